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
  // `args` are the arguments as text (invalid UTF-8 replaced), `raw` the same arguments as the
  // process received them.
  Args(const std::vector<std::string>& args, const std::vector<std::string>& raw) : args_(args), raw_(raw) {}

  bool empty() const { return args_.empty(); }
  const std::vector<std::string>& all() const { return args_; }
  const std::string& first() const { return args_.front(); }
  bool present(std::string_view word) const;
  // The argument directly after the first occurrence of `flag`; absent when `flag` is missing
  // or last.
  std::optional<std::string> value_after(std::string_view flag) const;
  // The same argument as the process received it: a path given with --file is opened by its
  // bytes, which need not be UTF-8.
  std::optional<std::string> raw_value_after(std::string_view flag) const;

 private:
  const std::vector<std::string>& args_;
  const std::vector<std::string>& raw_;
};

}  // namespace tidewall::cli
