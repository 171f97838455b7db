#include "regex/filter.hpp"

#include <re2/re2.h>
#include <re2/set.h>

namespace tidewall::regex {

namespace {

// Room for the set's automaton: a busy set on a large file otherwise runs out and the filter
// has to give up on that file.
constexpr int64_t kSetMemory = int64_t{8} << 20;

re2::RE2::Options set_options() {
  re2::RE2::Options options;
  options.set_log_errors(false);
  options.set_encoding(re2::RE2::Options::EncodingUTF8);
  options.set_max_mem(kSetMemory);
  return options;
}

}  // namespace

struct PatternFilter::Set {
  re2::RE2::Set set{set_options(), re2::RE2::UNANCHORED};
  bool ready = false;
};

PatternFilter::PatternFilter(const std::vector<const CompiledPattern*>& patterns) {
  auto set = std::make_unique<Set>();
  slot_.assign(patterns.size(), -1);
  for (size_t i = 0; i < patterns.size(); ++i) {
    std::string_view text = filter_pattern(*patterns[i]);
    if (text.empty()) continue;
    slot_[i] = set->set.Add(re2::StringPiece(text.data(), text.size()), nullptr);
  }
  set->ready = set->set.Compile();
  set_ = std::move(set);
}

PatternFilter::~PatternFilter() = default;
PatternFilter::PatternFilter(PatternFilter&&) noexcept = default;
PatternFilter& PatternFilter::operator=(PatternFilter&&) noexcept = default;

std::vector<bool> PatternFilter::candidates(std::string_view text) const {
  std::vector<bool> out(slot_.size(), true);
  if (!set_->ready) return out;
  std::vector<int> matched;
  re2::RE2::Set::ErrorInfo error{};
  if (!set_->set.Match(re2::StringPiece(text.data(), text.size()), &matched, &error)) {
    // No pattern matched, or the automaton ran out of memory: only the first is an answer.
    if (error.kind != re2::RE2::Set::kNoError) return out;
  }
  std::vector<bool> hit(slot_.size(), false);
  for (int index : matched) {
    if (index >= 0 && static_cast<size_t>(index) < hit.size()) hit[static_cast<size_t>(index)] = true;
  }
  for (size_t i = 0; i < slot_.size(); ++i) {
    if (slot_[i] >= 0) out[i] = hit[static_cast<size_t>(slot_[i])];
  }
  return out;
}

}  // namespace tidewall::regex
