#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewall::cli {

// The argument list with the only two questions the command line asks of it. Every test is an
// exact, case-sensitive comparison of whole arguments.
class Args {
 public:
  explicit Args(const std::vector<std::string>& args) : args_(args) {}

  bool empty() const { return args_.empty(); }
  const std::string& first() const { return args_.front(); }
  bool present(std::string_view word) const;
  // The argument directly after the first occurrence of `flag`; absent when `flag` is missing
  // or last.
  std::optional<std::string> value_after(std::string_view flag) const;

 private:
  const std::vector<std::string>& args_;
};

}  // namespace tidewall::cli
