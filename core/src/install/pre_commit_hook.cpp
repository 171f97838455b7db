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
    "    echo \"  reinstall it:        npm i\" >&2\n"
    "    echo \"  or point at one:     TIDEWALL_BIN=/path/to/tidewall git commit ...\" >&2\n"
    "    echo \"  or remove the gate:  tidewall uninstall, or delete the lines between the tidewall-hook markers in "
    "$0\" >&2\n"
    "    exit 1\n"
    "  fi\n"
    "  \"$TIDEWALL_ENGINE\" --staged --config \"$TIDEWALL_ROOT/.tidewall/config.toml\" || exit 1\n"
    "fi\n"
    "# tidewall-hook v2 END";
constexpr unsigned kHookMode = 0755;

util::CoreError io_error(std::string_view what, const fs::path& path, std::string_view cause) {
  return util::CoreError::io(fmt::format("{} {}: {}", what, path.string(), cause));
}

fs::path under_root(const std::string& root, std::string_view value) {
  if (value.starts_with('/')) return fs::path(value);
  return fs::path(root) / value;
}

[[nodiscard]] util::Result<fs::path> hooks_dir(const std::string& root, const model::Environment& env) {
  if (auto configured = configured_hooks_dir(root, env)) {
    return husky_user_hooks_dir(*configured).value_or(*configured);
  }
  auto result = git::run_git({"rev-parse", "--git-dir"}, root, env);
  if (!result) return std::unexpected(util::CoreError::tool("git rev-parse --git-dir: " + result.error().detail));
  if (!result->succeeded()) {
    return std::unexpected(util::CoreError::tool("git rev-parse --git-dir failed (not a git repository?)"));
  }
  std::string value = util::to_lossy_utf8(result->out);
  return under_root(root, util::trim(value)) / "hooks";
}

struct Markers {
  std::string_view begin, end;
};
constexpr Markers kMarkerVersions[] = {{kBeginMarker, kEndMarker}, {kLegacyBeginMarker, kLegacyEndMarker}};

// Where a marked block (of any version) sits: from its begin marker through its end marker and
// the line feed after it; to the end of the file when the end marker is missing.
struct Span {
  size_t begin, end;
};

std::optional<Span> find_marked_block(std::string_view text) {
  for (const Markers& m : kMarkerVersions) {
    size_t begin = text.find(m.begin);
    if (begin == std::string_view::npos) continue;
    // The end marker is looked for after the begin marker: a stray one earlier in the file
    // would otherwise make the file grow by a copy of its middle on every install.
    size_t end = text.find(m.end, begin + m.begin.size());
    if (end == std::string_view::npos) return Span{begin, text.size()};
    end += m.end.size();
    if (end < text.size() && text[end] == '\n') ++end;
    return Span{begin, end};
  }
  return std::nullopt;
}

// The block goes right after the shebang and the comment lines that head the file, so it runs
// whatever the rest of the hook does: a foreign hook may end in any of many ways (an `exit` in
// an `if`, `true && exit 0`, a function that exits, `exec`), and a block placed after that end
// would never run.
size_t block_position(std::string_view text) {
  size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    std::string_view line = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    bool heading = first ? line.starts_with("#!") || util::trim_start(line).starts_with('#')
                         : util::trim_start(line).starts_with('#');
    if (!heading) break;
    first = false;
    pos = eol == std::string_view::npos ? text.size() : eol + 1;
  }
  return pos;
}

std::string with_block_at_top(std::string_view text) {
  size_t pos = block_position(text);
  std::string out(text.substr(0, pos));
  if (!out.empty() && out.back() != '\n') out += '\n';
  out += kHookBlock;
  out += '\n';
  out += text.substr(pos);
  return out;
}

bool holds_marked_block(std::string_view text) { return find_marked_block(text).has_value(); }

std::string new_content(const std::optional<std::string>& existing) {
  if (!existing) return fmt::format("{}\n{}\n", kShebang, kHookBlock);
  std::string foreign = without_marked_blocks(*existing);
  if (util::trim(foreign).empty()) return fmt::format("{}\n{}\n", kShebang, kHookBlock);
  return with_block_at_top(foreign);
}

[[nodiscard]] util::Result<void> make_executable(const fs::path& hook) {
  struct stat st;
  if (::stat(hook.c_str(), &st) != 0) return std::unexpected(io_error("metadata", hook, std::strerror(errno)));
  if (::chmod(hook.c_str(), kHookMode) != 0) return std::unexpected(io_error("chmod", hook, std::strerror(errno)));
  return {};
}

}  // namespace

std::string without_marked_blocks(std::string_view text) {
  std::string out(text);
  while (auto span = find_marked_block(out)) out.erase(span->begin, span->end - span->begin);
  return out;
}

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

util::Result<std::pair<fs::path, HookOutcome>> install_pre_commit_hook(const std::string& repo_root,
                                                                       const model::Environment& env) {
  auto dir = hooks_dir(repo_root, env);
  if (!dir) return std::unexpected(dir.error());
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (ec)
    return std::unexpected(util::CoreError::io(fmt::format("create hooks dir {}: {}", dir->string(), ec.message())));

  fs::path hook = *dir / "pre-commit";
  std::optional<std::string> existing;
  if (util::path_exists(hook)) {
    auto text = util::read_file_text(hook);
    if (!text) return std::unexpected(io_error("read", hook, text.error().detail));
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

namespace {

// Every place an installer of this or an earlier version may have put the block: the hooks
// directory git runs now (husky's own file when husky owns it), the default .git/hooks, and
// husky's .husky/pre-commit even when core.hooksPath no longer points at husky.
std::vector<fs::path> candidate_hooks(const std::string& root, const model::Environment& env) {
  std::vector<fs::path> found;
  auto add = [&](const fs::path& hook) {
    std::error_code ec;
    fs::path key = fs::weakly_canonical(hook, ec);
    if (ec) key = hook;
    for (const fs::path& seen : found) {
      std::error_code seen_ec;
      fs::path seen_key = fs::weakly_canonical(seen, seen_ec);
      if ((seen_ec ? seen : seen_key) == key) return;
    }
    found.push_back(hook);
  };
  if (auto configured = configured_hooks_dir(root, env)) {
    add(husky_user_hooks_dir(*configured).value_or(*configured) / "pre-commit");
  }
  auto git_dir = git::run_git({"rev-parse", "--git-dir"}, root, env);
  if (git_dir && git_dir->succeeded()) {
    std::string value = util::to_lossy_utf8(git_dir->out);
    add(under_root(root, util::trim(value)) / "hooks" / "pre-commit");
  }
  add(fs::path(root) / ".husky" / "pre-commit");
  return found;
}

}  // namespace

std::string_view hook_removal_name(HookRemoval removal) {
  return removal == HookRemoval::file_removed ? "removed (the file held only the gate)" : "block removed";
}

util::Result<std::vector<RemovedHook>> remove_pre_commit_hooks(const std::string& repo_root,
                                                               const model::Environment& env) {
  std::vector<RemovedHook> removed;
  for (const fs::path& hook : candidate_hooks(repo_root, env)) {
    if (!util::path_exists(hook)) continue;
    auto text = util::read_file_text(hook);
    if (!text) return std::unexpected(io_error("read", hook, text.error().detail));
    if (!holds_marked_block(*text)) continue;
    std::string rest = without_marked_blocks(*text);
    // Exactly what the installer writes around the block when it creates the file: nobody
    // else's lines are lost by removing it, and a hook of a shebang alone would do nothing.
    if (rest == fmt::format("{}\n", kShebang) || rest == kShebang || rest.empty()) {
      std::error_code ec;
      fs::remove(hook, ec);
      if (ec) return std::unexpected(io_error("remove", hook, ec.message()));
      removed.push_back({hook, HookRemoval::file_removed});
      continue;
    }
    auto written = util::write_file_atomic(util::write_target(hook), rest, kHookMode);
    if (!written) return std::unexpected(written.error());
    removed.push_back({hook, HookRemoval::block_removed});
  }
  return removed;
}

}  // namespace tidewall::install
