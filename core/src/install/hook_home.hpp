#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace tidewall::install {

// The stable per-user home of the agent hook scripts. Agents' settings are user-wide, so the
// commands written there must not point into one project's node_modules: the scripts are copied
// to "{home}/.local/share/tidewall/hooks/{version}/", where the version names their content, and
// they find each project's gate program when they run. A folder is never removed or changed once
// written (another installation may use it); commands.json beside the folders records every
// command written into an agent's settings, so that later runs know them as the gate's own.
inline constexpr std::string_view kHookScripts[] = {"commit-hook.sh", "edit-hook.sh", "session-start.sh", "hook-lib.sh",
                                                    "json-text.awk"};

std::filesystem::path hook_home_base(const std::filesystem::path& home);

// The folder that this engine root's scripts go to; the error names the scripts the engine root
// lacks (a copied binary has no hooks/ beside it).
[[nodiscard]] util::Result<std::filesystem::path> hook_scripts_folder(const std::filesystem::path& home,
                                                                      const std::filesystem::path& engine_root);

// Copies the scripts there (a new folder appears whole, by rename) and returns the folder.
[[nodiscard]] util::Result<std::filesystem::path> install_hook_scripts(const std::filesystem::path& home,
                                                                       const std::filesystem::path& engine_root);

// The command an agent runs: the script's path (quoted for the shell when it needs it) and the
// agent's id.
std::string hook_command(const std::filesystem::path& folder, std::string_view script, std::string_view agent);

// The script a command runs: its first word, unquoted.
std::string command_script(std::string_view command);

// The commands recorded in commands.json (none when it is missing or unreadable).
std::set<std::string> recorded_commands(const std::filesystem::path& home);
[[nodiscard]] util::Result<void> record_commands(const std::filesystem::path& home,
                                                 const std::vector<std::string>& commands);

// Whether a settings entry's command is one of the gate's: recorded by us, or exactly the path of
// a hook script of an earlier version (…/hooks/commit-hook.sh, edit-hook.sh or session-start.sh)
// whose file is ours, or gone from a node_modules/tidewall package, or a hook script of the stable
// home below `home`. Anything else is foreign.
bool is_own_command(std::string_view command, const std::set<std::string>& recorded, const std::filesystem::path& home);

}  // namespace tidewall::install
