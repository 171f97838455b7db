#include "install/pre_commit_hook.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "git/git.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace tidewall::install {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBeginMarker = "# tidewall-hook v1 BEGIN";
constexpr std::string_view kEndMarker = "# tidewall-hook v1 END";
constexpr std::string_view kShebang = "#!/usr/bin/env bash";
constexpr std::string_view kHookBlock =
    "# tidewall-hook v1 BEGIN\n"
    "TIDEWALL_ROOT=$(git rev-parse --show-toplevel 2>/dev/null)\n"
    "if [ -n \"$TIDEWALL_ROOT\" ] && [ -f \"$TIDEWALL_ROOT/.tidewall/config.toml\" ]; then\n"
    "  TIDEWALL_ENGINE=\"${TIDEWALL_BIN:-$(command -v tidewall)}\"\n"
    "  if [ -z \"$TIDEWALL_ENGINE\" ]; then\n"
    "    echo \"tidewall: engine not found on PATH (install tidewall or set TIDEWALL_BIN) — commit BLOCKED\" >&2\n"
    "    exit 1\n"
    "  fi\n"
    "  \"$TIDEWALL_ENGINE\" --staged --config \"$TIDEWALL_ROOT/.tidewall/config.toml\" || exit 1\n"
    "fi\n"
    "# tidewall-hook v1 END";
constexpr std::string_view kExecWord = "exec ";
constexpr std::string_view kExitWord = "exit";
constexpr unsigned kHookMode = 0755;

util::CoreError io_error(std::string_view what, const fs::path& path, std::string_view cause) {
  return util::CoreError::io(fmt::format("{} {}: {}", what, path.string(), cause));
}

fs::path under_root(const std::string& root, std::string_view value) {
  if (value.starts_with('/')) return fs::path(value);
  return fs::path(root) / value;
}

// `--type=path` lets git expand "~/..." the way it does when it looks for hooks itself; the
// raw value would put the hook in a directory named "~" inside the repository.
std::optional<fs::path> configured_hooks_dir(const std::string& root) {
  auto result = git::run_git({"config", "--type=path", "core.hooksPath"}, root);
  if (!result || !result->succeeded()) return std::nullopt;
  std::string value = util::to_lossy_utf8(result->out);
  std::string_view trimmed = util::trim(value);
  if (trimmed.empty()) return std::nullopt;
  return under_root(root, trimmed);
}

[[nodiscard]] util::Result<fs::path> hooks_dir(const std::string& root) {
  if (auto configured = configured_hooks_dir(root)) return *configured;
  auto result = git::run_git({"rev-parse", "--git-dir"}, root);
  if (!result) return std::unexpected(util::CoreError::tool("git rev-parse --git-dir: " + result.error().detail));
  if (!result->succeeded()) {
    return std::unexpected(util::CoreError::tool("git rev-parse --git-dir failed (not a git repository?)"));
  }
  std::string value = util::to_lossy_utf8(result->out);
  return under_root(root, util::trim(value)) / "hooks";
}

bool has_exec_line(std::string_view line) { return util::trim_start(line).starts_with(kExecWord); }

// An unindented `exit` command ("exit", "exit 0", "exit $?", "exit;"), not a word that merely
// starts with it ("exit_code=1").
bool is_top_level_exit(std::string_view line) {
  if (!line.starts_with(kExitWord)) return false;
  return line.size() == kExitWord.size() ||
         std::string_view(" \t;\r").find(line[kExitWord.size()]) != std::string_view::npos;
}

// The block goes right before the first `exec` line or top-level `exit`: a hook that hands its
// process over or ends never reaches anything placed after it.
std::optional<std::string> insert_before_handover(std::string_view existing) {
  std::vector<std::string_view> pieces = util::split_lines_keep_cr(existing);
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (!has_exec_line(pieces[i]) && !is_top_level_exit(pieces[i])) continue;
    std::vector<std::string> joined(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(i));
    joined.emplace_back(kHookBlock);
    joined.insert(joined.end(), pieces.begin() + static_cast<std::ptrdiff_t>(i), pieces.end());
    return util::join(joined, "\n");
  }
  return std::nullopt;
}

std::string new_content(const std::optional<std::string>& existing) {
  if (!existing) return fmt::format("{}\n{}\n", kShebang, kHookBlock);
  const std::string& text = *existing;
  if (size_t begin = text.find(kBeginMarker); begin != std::string::npos) {
    // The end marker is looked for after the begin marker: a stray one earlier in the file
    // would otherwise make the file grow by a copy of its middle on every install.
    size_t end = text.find(kEndMarker, begin + kBeginMarker.size());
    std::string after = end == std::string::npos ? std::string() : text.substr(end + kEndMarker.size());
    return text.substr(0, begin) + std::string(kHookBlock) + after;
  }
  if (auto inserted = insert_before_handover(text)) return *inserted;
  size_t keep = text.find_last_not_of('\n');
  std::string body = keep == std::string::npos ? std::string() : text.substr(0, keep + 1);
  return fmt::format("{}\n{}\n", body, kHookBlock);
}

// A hook that is a symbolic link (to a script kept in the repository, say) is written through
// the link, so the link survives the atomic replace.
fs::path write_target(const fs::path& hook) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(hook, ec))) return hook;
  fs::path target = fs::canonical(hook, ec);
  return ec ? hook : target;
}

[[nodiscard]] util::Result<void> make_executable(const fs::path& hook) {
  struct stat st;
  if (::stat(hook.c_str(), &st) != 0) return std::unexpected(io_error("metadata", hook, std::strerror(errno)));
  if (::chmod(hook.c_str(), kHookMode) != 0) return std::unexpected(io_error("chmod", hook, std::strerror(errno)));
  return {};
}

}  // namespace

std::string_view hook_outcome_name(HookOutcome outcome) {
  switch (outcome) {
    case HookOutcome::created:
      return "created";
    case HookOutcome::updated:
      return "updated";
    case HookOutcome::appended:
      return "appended";
    case HookOutcome::unchanged:
      return "unchanged";
  }
  return "unchanged";
}

util::Result<std::pair<fs::path, HookOutcome>> install_pre_commit_hook(const std::string& repo_root) {
  auto dir = hooks_dir(repo_root);
  if (!dir) return std::unexpected(dir.error());
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (ec)
    return std::unexpected(util::CoreError::io(fmt::format("create hooks dir {}: {}", dir->string(), ec.message())));

  fs::path hook = *dir / "pre-commit";
  std::optional<std::string> existing;
  if (util::path_exists(hook)) {
    auto text = util::read_file_text(hook);
    if (!text) return std::unexpected(io_error("read", hook, text.error()));
    existing = std::move(*text);
  }

  std::string content = new_content(existing);
  HookOutcome outcome = !existing                                           ? HookOutcome::created
                        : content == *existing                              ? HookOutcome::unchanged
                        : existing->find(kBeginMarker) != std::string::npos ? HookOutcome::updated
                                                                            : HookOutcome::appended;
  if (outcome != HookOutcome::unchanged) {
    auto written = util::write_file_atomic(write_target(hook), content, kHookMode);
    if (!written) return std::unexpected(written.error());
  }
  auto executable = make_executable(hook);
  if (!executable) return std::unexpected(executable.error());
  return std::pair{hook, outcome};
}

}  // namespace tidewall::install
