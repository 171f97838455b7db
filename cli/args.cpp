/*
 * Looks up flags in the text form of the arguments by exact whole-argument match. raw_value_after
 * finds the flag's position in the text list and reads the next index of the raw list, so it
 * relies on both lists being the same length and order.
 */
#include "cli/args.hpp"

#include <algorithm>

namespace tidewall::cli {

bool Args::present(std::string_view word) const { return std::find(args_.begin(), args_.end(), word) != args_.end(); }

std::optional<std::string> Args::value_after(std::string_view flag) const {
  auto it = std::find(args_.begin(), args_.end(), flag);
  if (it == args_.end() || std::next(it) == args_.end()) return std::nullopt;
  return *std::next(it);
}

std::optional<std::string> Args::raw_value_after(std::string_view flag) const {
  auto it = std::find(args_.begin(), args_.end(), flag);
  if (it == args_.end() || std::next(it) == args_.end()) return std::nullopt;
  return raw_[static_cast<size_t>(std::distance(args_.begin(), it)) + 1];
}

}  // namespace tidewall::cli
