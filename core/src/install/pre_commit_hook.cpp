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
#include "install/hook_manager.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace tidewall::install {
namespace fs = std::filesystem;

namespace {

// Version 1 of the block looked for the engine only on the search path, which never holds a
// project's node_modules/.bin when git starts the hook, and under `sh -e` (husky runs hooks that
// way) a failed `command -v` in its assignment ended the script before the "engine not found"
// message. Its markers are still recognised so the block is replaced in place.
constexpr std::string_view kLegacyBeginMarker = "# tidewall-hook v1 BEGIN";
constexpr std::string_view kLegacyEndMarker = "# tidewall-hook v1 END";
constexpr std::string_view kBeginMarker = "# tidewall-hook v2 BEGIN";
constexpr std::string_view kEndMarker = "# tidewall-hook v2 END";
constexpr std::string_view kShebang = "#!/usr/bin/env bash";
// Every command substitution ends in `|| true` and every test sits in an `if`, so the block runs
// the same under `sh -e`. The project's own pinned engine comes before one on the search path.
constexpr std::string_view kHookBlock =
    "# tidewall-hook v2 BEGIN\n"
    "TIDEWALL_ROOT=$(git rev-parse --show-toplevel 2>/dev/null || true)\n"
    "if [ -n \"$TIDEWALL_ROOT\" ] && [ -f \"$TIDEWALL_ROOT/.tidewall/config.toml\" ]; then\n"
    "  TIDEWALL_ENGINE=\"${TIDEWALL_BIN:-}\"\n"
    "  if [ -z \"$TIDEWALL_ENGINE\" ] && [ -x \"$TIDEWALL_ROOT/node_modules/.bin/tidewall\" ]; then\n"
    "    TIDEWALL_ENGINE=\"$TIDEWALL_ROOT/node_modules/.bin/tidewall\"\n"
    "  fi\n"
    "  if [ -z \"$TIDEWALL_ENGINE\" ]; then\n"
    "    TIDEWALL_ENGINE=$(command -v tidewall || true)\n"
    "  fi\n"
    "  if [ -z \"$TIDEWALL_ENGINE\" ]; then\n"
    "    echo \"tidewall: engine not found on PATH (install tidewall or set TIDEWALL_BIN) — commit BLOCKED\" >&2\n"
    "    exit 1\n"
    "  fi\n"
    "  \"$TIDEWALL_ENGINE\" --staged --config \"$TIDEWALL_ROOT/.tidewall/config.toml\" || exit 1\n"
    "fi\n"
    "# tidewall-hook v2 END";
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

[[nodiscard]] util::Result<fs::path> hooks_dir(const std::string& root) {
  if (auto configured = configured_hooks_dir(root)) {
    return husky_user_hooks_dir(*configured).value_or(*configured);
  }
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

struct Markers {
  std::string_view begin, end;
};
constexpr Markers kMarkerVersions[] = {{kBeginMarker, kEndMarker}, {kLegacyBeginMarker, kLegacyEndMarker}};

// The text with its marked span (current version first, else the old one) replaced by the block.
std::optional<std::string> replace_marked_block(const std::string& text) {
  for (const Markers& m : kMarkerVersions) {
    size_t begin = text.find(m.begin);
    if (begin == std::string::npos) continue;
    // The end marker is looked for after the begin marker: a stray one earlier in the file
    // would otherwise make the file grow by a copy of its middle on every install.
    size_t end = text.find(m.end, begin + m.begin.size());
    std::string after = end == std::string::npos ? std::string() : text.substr(end + m.end.size());
    return text.substr(0, begin) + std::string(kHookBlock) + after;
  }
  return std::nullopt;
}

bool holds_marked_block(std::string_view text) {
  return text.find(kBeginMarker) != std::string_view::npos || text.find(kLegacyBeginMarker) != std::string_view::npos;
}

std::string new_content(const std::optional<std::string>& existing) {
  if (!existing) return fmt::format("{}\n{}\n", kShebang, kHookBlock);
  const std::string& text = *existing;
  if (auto replaced = replace_marked_block(text)) return *replaced;
  if (auto inserted = insert_before_handover(text)) return *inserted;
  size_t keep = text.find_last_not_of('\n');
  std::string body = keep == std::string::npos ? std::string() : text.substr(0, keep + 1);
  return fmt::format("{}\n{}\n", body, kHookBlock);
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
  HookOutcome outcome = !existing                       ? HookOutcome::created
                        : content == *existing          ? HookOutcome::unchanged
                        : holds_marked_block(*existing) ? HookOutcome::updated
                                                        : HookOutcome::appended;
  if (outcome != HookOutcome::unchanged) {
    auto written = util::write_file_atomic(util::write_target(hook), content, kHookMode);
    if (!written) return std::unexpected(written.error());
  }
  auto executable = make_executable(hook);
  if (!executable) return std::unexpected(executable.error());
  return std::pair{hook, outcome};
}

}  // namespace tidewall::install
