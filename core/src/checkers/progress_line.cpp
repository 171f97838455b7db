#include "checkers/progress_line.hpp"

#include <fmt/format.h>

#include <system_error>

namespace tidewall::checkers {
namespace {

// Carriage return, then erase the whole row.
constexpr std::string_view kEraseRow = "\r\x1b[2K";
constexpr size_t kMaxColumns = 79;

}  // namespace

std::string progress_text(const std::map<size_t, std::string>& running, double seconds) {
  std::string names;
  for (const auto& [job, name] : running) {
    if (!names.empty()) names += ", ";
    names += name;
  }
  std::string text = fmt::format("tidewall: checkers running — {} ({}s)", names, static_cast<long long>(seconds));
  // Checker names are ASCII; only the dash takes more than one byte for its one column.
  const size_t extra_bytes = std::string_view("—").size() - 1;
  if (text.size() > kMaxColumns + extra_bytes) {
    text.resize(kMaxColumns + extra_bytes - 3);
    text += "...";
  }
  return text;
}

ProgressLine::ProgressLine(util::Sink& terminal) : terminal_(terminal) {
  try {
    ticker_ = std::jthread([this] { tick(); });
  } catch (const std::system_error&) {
    // Without its thread the line is still redrawn whenever a checker starts or ends.
  }
}

ProgressLine::~ProgressLine() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (ticker_.joinable()) ticker_.join();
  if (drawn_) terminal_.write(kEraseRow);
}

void ProgressLine::started(size_t job, std::string_view name) {
  std::lock_guard lock(mutex_);
  running_[job] = std::string(name);
  draw_locked();
}

void ProgressLine::finished(size_t job) {
  std::lock_guard lock(mutex_);
  running_.erase(job);
  draw_locked();
}

void ProgressLine::draw_locked() {
  if (stopping_) return;
  if (running_.empty()) {
    if (drawn_) terminal_.write(kEraseRow);
    drawn_ = false;
    return;
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  terminal_.write(std::string(kEraseRow) + progress_text(running_, seconds));
  drawn_ = true;
}

void ProgressLine::tick() {
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; })) draw_locked();
}

}  // namespace tidewall::checkers
