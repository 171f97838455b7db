#include "git/git.hpp"

#include "util/text.hpp"

namespace tidewall::git {

util::Result<util::ProcessResult> run_git(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
  util::ProcessRequest request;
  request.argv.reserve(args.size() + 1);
  request.argv.push_back("git");
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.cwd = cwd;
  return util::run_process(request);
}

std::optional<std::string> show_toplevel(const std::filesystem::path& dir) {
  auto result = run_git({"rev-parse", "--show-toplevel"}, dir);
  if (!result || !result->succeeded() || !util::is_valid_utf8(result->out)) return std::nullopt;
  return std::string(util::trim(result->out));
}

std::optional<std::vector<std::string>> staged_paths(const std::filesystem::path& root) {
  // NUL-separated and unquoted, so a path with non-ASCII characters, quotes or a tab is
  // listed as it is instead of in git's C-quoted form (which would slip past the roots test).
  auto result = run_git({"diff", "--cached", "--name-only", "-z"}, root);
  if (!result || !result->succeeded()) return std::nullopt;
  std::string text = util::to_lossy_utf8(result->out);
  std::vector<std::string> paths;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) paths.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

std::optional<std::string> staged_rename_status(const std::filesystem::path& root) {
  auto result = run_git({"-c", "core.quotePath=false", "diff", "--cached", "-M", "--name-status", "--diff-filter=R"}, root);
  if (!result || !result->succeeded()) return std::nullopt;
  return util::to_lossy_utf8(result->out);
}

}  // namespace tidewall::git
