/*
 * Detects which git hook manager a repository uses and supplies config lines that run the gate
 * under it. detect_hook_manager checks three places in turn: a core.hooksPath ending in .husky/_,
 * then lefthook.yml or lefthook.yaml, then .pre-commit-config.yaml. The first hit wins and is
 * returned with the file to edit. hook_manager_config_lines has text only for lefthook and
 * pre-commit.
 */
#include "install/hook_manager.hpp"

#include "git/git.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace tidewall::install {
namespace fs = std::filesystem;

namespace {

// Both run the gate the way the hook block does; npx finds the engine in node_modules/.bin.
constexpr std::string_view kLefthookLines =
    "pre-commit:\n"
    "  commands:\n"
    "    tidewall:\n"
    "      run: npx --no -- tidewall --staged --config .tidewall/config.toml\n";
// Indented to sit as an item under an existing `repos:` list.
constexpr std::string_view kPreCommitLines =
    "  - repo: local\n"
    "    hooks:\n"
    "      - id: tidewall\n"
    "        name: tidewall\n"
    "        entry: npx --no -- tidewall --staged --config .tidewall/config.toml\n"
    "        language: system\n"
    "        pass_filenames: false\n"
    "        always_run: true\n";

}  // namespace

// none, and any value outside the enum, give an empty name.
std::string_view hook_manager_name(HookManager manager) {
  switch (manager) {
    case HookManager::husky:
      return "husky";
    case HookManager::lefthook:
      return "lefthook";
    case HookManager::pre_commit:
      return "pre-commit";
    case HookManager::none:
      break;
  }
  return "";
}

// `--type=path` lets git expand "~/..." the way it does when it looks for hooks itself; the
// raw value would put the hook in a directory named "~" inside the repository.
std::optional<fs::path> configured_hooks_dir(const std::string& root, const model::Environment& env) {
  auto result = git::run_git({"config", "--type=path", "core.hooksPath"}, root, env);
  // An unset key makes git exit with a failure, which gives no directory.
  if (!result || !result->succeeded()) return std::nullopt;
  std::string value = util::to_lossy_utf8(result->out);
  std::string_view trimmed = util::trim(value);
  if (trimmed.empty()) return std::nullopt;
  if (trimmed.starts_with('/')) return fs::path(trimmed);
  // A relative hooksPath is taken relative to the repository root.
  return fs::path(root) / trimmed;
}

// For example, ".husky/_/" normalises to a path with an empty filename, is cut to ".husky/_", and
// yields ".husky"; any other directory yields nothing.
std::optional<fs::path> husky_user_hooks_dir(const fs::path& hooks_dir) {
  fs::path normal = hooks_dir.lexically_normal();
  if (!normal.has_filename()) normal = normal.parent_path();
  if (normal.filename() != "_" || normal.parent_path().filename() != ".husky") return std::nullopt;
  return normal.parent_path();
}

FoundHookManager detect_hook_manager(const std::string& root, const model::Environment& env) {
  // Husky is only recognised through core.hooksPath; a .husky folder alone is not detected.
  if (auto dir = configured_hooks_dir(root, env)) {
    if (auto husky = husky_user_hooks_dir(*dir)) return {HookManager::husky, *husky / "pre-commit"};
  }
  for (std::string_view name : {"lefthook.yml", "lefthook.yaml"}) {
    if (util::path_exists(fs::path(root) / name)) return {HookManager::lefthook, fs::path(root) / name};
  }
  fs::path pre_commit = fs::path(root) / ".pre-commit-config.yaml";
  if (util::path_exists(pre_commit)) return {HookManager::pre_commit, pre_commit};
  return {};
}

std::string_view hook_manager_config_lines(HookManager manager) {
  if (manager == HookManager::lefthook) return kLefthookLines;
  if (manager == HookManager::pre_commit) return kPreCommitLines;
  // husky and none get no lines.
  return "";
}

}  // namespace tidewall::install
