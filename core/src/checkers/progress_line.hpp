#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "util/streams.hpp"

namespace tidewall::checkers {

// The text of the live line: the running checkers in start order and the whole seconds since
// the stage began, cut to fit one row of an 80-column terminal.
std::string progress_text(const std::map<size_t, std::string>& running, double seconds);

// One live line on a terminal while the checkers run: which are still running and for how long,
// redrawn every second and whenever a checker starts or ends, and erased when the stage is over,
// so the report begins on a clean line. Only a terminal gets one (the caller decides).
class ProgressLine {
 public:
  explicit ProgressLine(util::Sink& terminal);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void started(size_t job, std::string_view name);
  void finished(size_t job);

 private:
  using Clock = std::chrono::steady_clock;

  void draw_locked();
  void tick();

  util::Sink& terminal_;
  const Clock::time_point start_ = Clock::now();
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool drawn_ = false;
  std::map<size_t, std::string> running_;
  std::jthread ticker_;
};

}  // namespace tidewall::checkers
