#include "git/discover.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <string_view>

#include "git/git.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace tidewall::git {

namespace {

namespace fs = std::filesystem;

// What is looked at are the variables the git this would start gets (model::child_environment),
// so that the answer is git's whatever this process's own environment says. Variables git itself
// sets for hooks, or that only name people, editors and transports, change nothing here. Any other
// GIT_ variable (GIT_DIR, GIT_WORK_TREE, GIT_CEILING_DIRECTORIES, GIT_CONFIG_PARAMETERS, ...) may
// change what git finds, so git is asked.
constexpr std::array<std::string_view, 17> kHarmless = {
    "GIT_INDEX_FILE",   "GIT_EDITOR",        "GIT_EXEC_PATH",       "GIT_PREFIX",          "GIT_AUTHOR_NAME",
    "GIT_AUTHOR_EMAIL", "GIT_AUTHOR_DATE",   "GIT_COMMITTER_NAME",  "GIT_COMMITTER_EMAIL", "GIT_COMMITTER_DATE",
    "GIT_SSL_CAINFO",   "GIT_REFLOG_ACTION", "GIT_TERMINAL_PROMPT", "GIT_PAGER",           "GIT_SEQUENCE_EDITOR",
    "GIT_ASKPASS",      "GIT_SSH_COMMAND"};

bool environment_may_steer_git(const model::Environment& env) {
  bool sudo = false;
  for (const std::string& entry : model::child_environment(env)) {
    std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    if (name == "SUDO_UID") sudo = true;
    if (!name.starts_with("GIT_")) continue;
    if (std::find(kHarmless.begin(), kHarmless.end(), name) == kHarmless.end()) return true;
  }
  // Run through sudo, git compares ownership against the invoking user, not root.
  return sudo && geteuid() == 0;
}

std::optional<struct stat> stat_of(const fs::path& path, bool follow) {
  struct stat st {};
  int status = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (status != 0) return std::nullopt;
  return st;
}

bool is_dir(const fs::path& path) {
  auto st = stat_of(path, true);
  return st && S_ISDIR(st->st_mode);
}

bool owned_by_me(const fs::path& path) {
  auto st = stat_of(path, true);
  return st && st->st_uid == geteuid();
}

// A regular file of at most 1 MiB (read_file_text refuses anything else).
std::optional<std::string> read_small_file(const fs::path& path) {
  auto text = util::read_file_text(path, 1 << 20);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::string without_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A repository configuration that git reads the same way whatever it holds: no work tree or bare
// setting other than "bare = false", no includes, no extensions, format version 0 or 1.
bool plain_configuration(const fs::path& config_file) {
  auto text = read_small_file(config_file);
  if (!text) return false;
  std::string lower = *text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower.find("worktree") != std::string::npos || lower.find("include") != std::string::npos ||
      lower.find("extensions") != std::string::npos) {
    return false;
  }
  size_t start = 0;
  while (start < lower.size()) {
    size_t end = lower.find('\n', start);
    if (end == std::string::npos) end = lower.size();
    std::string_view line = util::trim(std::string_view(lower).substr(start, end - start));
    start = end + 1;
    size_t equals = line.find('=');
    std::string_view key = util::trim(line.substr(0, equals));
    std::string_view value = equals == std::string_view::npos ? "" : util::trim(line.substr(equals + 1));
    if (key == "bare" && value != "false") return false;
    if (key == "repositoryformatversion" && value != "0" && value != "1") return false;
  }
  return true;
}

// The folder git would take as the repository for a work tree at `top`, when it plainly is one.
bool plain_repository(const fs::path& git_dir, const fs::path& top) {
  if (!is_dir(git_dir) || !owned_by_me(git_dir) || !owned_by_me(top)) return false;
  // Git passes over a folder whose HEAD is not a symbolic ref or an object id, so that case is
  // left to it.
  auto head = stat_of(git_dir / "HEAD", false);
  if (!head || !S_ISREG(head->st_mode)) return false;
  auto head_text = read_small_file(git_dir / "HEAD");
  if (!head_text) return false;
  std::string_view named_head = util::trim(*head_text);
  bool object_id =
      named_head.size() >= 40 && named_head.find_first_not_of("0123456789abcdef") == std::string_view::npos;
  if (!named_head.starts_with("ref: refs/") && !object_id) return false;
  fs::path common = git_dir;
  if (auto link = read_small_file(git_dir / "commondir")) {
    fs::path named = without_line_end(*link);
    common = named.is_absolute() ? named : git_dir / named;
    if (!owned_by_me(common)) return false;
  }
  return is_dir(common / "objects") && is_dir(common / "refs") && plain_configuration(common / "config");
}

}  // namespace

std::optional<std::string> find_toplevel_in_process(const fs::path& dir, const model::Environment& env) {
  if (environment_may_steer_git(env)) return std::nullopt;
  std::error_code error;
  fs::path start = fs::canonical(dir, error);
  if (error) return std::nullopt;
  auto first = stat_of(start, true);
  if (!first || !S_ISDIR(first->st_mode)) return std::nullopt;

  for (fs::path here = start;; here = here.parent_path()) {
    if (here.filename() == ".git") return std::nullopt;
    auto st = stat_of(here, true);
    // Git stops at a file system boundary unless told otherwise.
    if (!st || st->st_dev != first->st_dev) return std::nullopt;

    fs::path dot_git = here / ".git";
    errno = 0;
    if (auto entry = stat_of(dot_git, false)) {
      bool found = false;
      if (S_ISDIR(entry->st_mode)) {
        found = plain_repository(dot_git, here);
      } else if (S_ISREG(entry->st_mode) && entry->st_uid == geteuid()) {
        auto text = read_small_file(dot_git);
        if (text && text->starts_with("gitdir: ")) {
          fs::path named = without_line_end(text->substr(8));
          found = !named.empty() && plain_repository(named.is_absolute() ? named : here / named, here);
        }
      }
      if (!found) return std::nullopt;
      std::string top = here.string();
      if (!util::is_valid_utf8(top)) return std::nullopt;
      return top;
    }
    if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
    // A folder that is itself a repository (a bare one, or the inside of `.git`): git decides.
    if (stat_of(here / "HEAD", false) && is_dir(here / "objects")) return std::nullopt;
    if (here == here.root_path()) return std::nullopt;
  }
}

std::optional<std::string> work_tree_as_named(const fs::path& config_dir, const std::string& resolved_root,
                                              const model::Environment& env) {
  fs::path named = config_dir.lexically_normal();
  if (!named.has_filename()) named = named.parent_path();
  fs::path parent = named.parent_path();
  if (parent.empty() || parent == named) return std::nullopt;
  std::error_code ec;
  fs::path real_dir = fs::canonical(named, ec);
  if (ec) return std::nullopt;
  fs::path real_parent = fs::canonical(parent, ec);
  if (ec || real_dir == real_parent / named.filename()) return std::nullopt;  // no link on the last step
  auto top = show_toplevel(parent, env);
  if (!top) return std::nullopt;
  fs::path real_top = fs::canonical(*top, ec);
  if (ec) return std::nullopt;
  fs::path real_resolved = fs::canonical(resolved_root, ec);
  if (!ec && real_top == real_resolved) return std::nullopt;
  return std::move(*top);
}

}  // namespace tidewall::git
