#include "git/git.hpp"

#include <fmt/format.h>

#include "util/text.hpp"

namespace tidewall::git {

namespace {

// The fields of git's "-z" output: each ends in a NUL; empty fields are dropped.
std::vector<std::string> split_nul(std::string_view text) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\0', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) fields.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

}  // namespace

util::Result<util::ProcessResult> run_git(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
  util::ProcessRequest request;
  request.argv.reserve(args.size() + 1);
  request.argv.push_back("git");
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.cwd = cwd;
  return util::run_process(request);
}

util::Result<util::ProcessResult> run_git_checked(const std::vector<std::string>& args,
                                                  const std::filesystem::path& cwd) {
  std::string command = args.empty() ? std::string("git") : "git " + args.front();
  auto result = run_git(args, cwd);
  if (!result) return std::unexpected(util::CoreError::tool(fmt::format("{}: {}", command, result.error().detail)));
  if (!result->exit_code) {
    return std::unexpected(util::CoreError::tool(fmt::format("{} killed by signal {}", command, result->signal)));
  }
  if (*result->exit_code != 0) {
    std::string reason = util::to_lossy_utf8(util::trim(result->err));
    reason = reason.substr(0, reason.find('\n'));
    return std::unexpected(util::CoreError::tool(
        fmt::format("{} exited with status {}{}{}", command, *result->exit_code, reason.empty() ? "" : ": ", reason)));
  }
  return result;
}

util::Result<std::string> show_toplevel(const std::filesystem::path& dir) {
  auto result = run_git_checked({"rev-parse", "--show-toplevel"}, dir);
  if (!result) return std::unexpected(result.error());
  if (!util::is_valid_utf8(result->out)) {
    return std::unexpected(util::CoreError::tool("git rev-parse printed a path that is not valid UTF-8"));
  }
  return std::string(util::trim(result->out));
}

util::Result<std::vector<std::string>> staged_paths(const std::filesystem::path& root) {
  // NUL-separated and unquoted, so a path with non-ASCII characters, quotes or a tab is listed as
  // it is instead of in git's C-quoted form (which would slip past the roots test).
  auto result = run_git_checked({"diff", "--cached", "--name-only", "-z"}, root);
  if (!result) return std::unexpected(result.error());
  return split_nul(util::to_lossy_utf8(result->out));
}

util::Result<std::string> staged_rename_status(const std::filesystem::path& root) {
  // git C-quotes a path holding a quote or a backslash even with core.quotePath off, and the quoted
  // form would not name the file the baseline knows. The NUL-separated records carry every path as
  // it is; they are put back into git's "R{score}\told\tnew" lines.
  auto result = run_git_checked({"diff", "--cached", "-M", "--name-status", "--diff-filter=R", "-z"}, root);
  if (!result) return std::unexpected(result.error());
  std::vector<std::string> fields = split_nul(util::to_lossy_utf8(result->out));
  std::string lines;
  for (size_t i = 0; i + 3 <= fields.size(); i += 3) {
    lines += fields[i] + '\t' + fields[i + 1] + '\t' + fields[i + 2] + '\n';
  }
  return lines;
}

}  // namespace tidewall::git
