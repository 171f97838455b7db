#include "git/git.hpp"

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

std::optional<std::string> show_toplevel(const std::filesystem::path& dir) {
  auto result = run_git({"rev-parse", "--show-toplevel"}, dir);
  if (!result || !result->succeeded() || !util::is_valid_utf8(result->out)) return std::nullopt;
  return std::string(util::trim(result->out));
}

std::optional<std::vector<std::string>> staged_paths(const std::filesystem::path& root) {
  // NUL-separated and unquoted, so a path with non-ASCII characters, quotes or a tab is listed as
  // it is instead of in git's C-quoted form (which would slip past the roots test).
  auto result = run_git({"diff", "--cached", "--name-only", "-z"}, root);
  if (!result || !result->succeeded()) return std::nullopt;
  return split_nul(util::to_lossy_utf8(result->out));
}

std::optional<std::string> staged_rename_status(const std::filesystem::path& root) {
  // git C-quotes a path holding a quote or a backslash even with core.quotePath off, and the quoted
  // form would not name the file the baseline knows. The NUL-separated records carry every path as
  // it is; they are put back into git's "R{score}\told\tnew" lines.
  auto result = run_git({"diff", "--cached", "-M", "--name-status", "--diff-filter=R", "-z"}, root);
  if (!result || !result->succeeded()) return std::nullopt;
  std::vector<std::string> fields = split_nul(util::to_lossy_utf8(result->out));
  std::string lines;
  for (size_t i = 0; i + 3 <= fields.size(); i += 3) {
    lines += fields[i] + '\t' + fields[i + 1] + '\t' + fields[i + 2] + '\n';
  }
  return lines;
}

}  // namespace tidewall::git
