/*
 * Manages the content-named script folders under ~/.local/share/tidewall/hooks and the record of
 * commands written into agents' settings. read_scripts loads every script in kHookScripts from the
 * engine root, and folder_for names the folder by a hash of their names and text.
 * install_hook_scripts creates that folder by filling a scratch directory and renaming it into
 * place. hook_command builds the shell command for an agent and command_script undoes its quoting.
 * record_commands keeps commands.json, and is_own_command combines that record with path and
 * header checks to tell the gate's entries from foreign ones.
 */
#include "install/hook_home.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>

#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/sha.hpp"
#include "util/text.hpp"

namespace tidewall::install {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view kRecordFile = "commands.json";
// These suffixes are matched against the whole command string of an entry.
constexpr std::string_view kLegacyScripts[] = {"/hooks/commit-hook.sh", "/hooks/edit-hook.sh",
                                               "/hooks/session-start.sh"};
// The second line of each hook script, old and new: how a script on disk is known as ours.
constexpr std::string_view kScriptHeaders[] = {"# Pre-tool hook of a coding agent",
                                               "# Post-tool hook of a coding agent",
                                               "# Session-start hook of a coding agent"};

struct Script {
  std::string name;
  std::string text;
};

// Collects every missing script before failing, so the error names all of them; one missing script
// fails the whole read.
util::Result<std::vector<Script>> read_scripts(const fs::path& engine_root) {
  std::vector<Script> scripts;
  std::vector<std::string> missing;
  for (std::string_view name : kHookScripts) {
    auto text = util::read_file(engine_root / "hooks" / name);
    if (!text) {
      missing.push_back("hooks/" + std::string(name));
      continue;
    }
    scripts.push_back(Script{std::string(name), std::move(*text)});
  }
  if (!missing.empty()) {
    return std::unexpected(util::CoreError::plain(
        fmt::format("the engine root {} lacks the hook scripts ({}): agent hooks are not installed; set "
                    "TIDEWALL_ENGINE_ROOT to the folder that holds hooks/",
                    engine_root.string(), util::join(missing, ", "))));
  }
  return scripts;
}

fs::path folder_for(const fs::path& home, const std::vector<Script>& scripts) {
  std::string all;
  // NUL separators keep ("ab","c") and ("a","bc") apart; changing any script's text changes the
  // folder name.
  for (const Script& script : scripts) all += script.name + '\0' + script.text + '\0';
  // The first 16 hex digits (64 bits) of the hash name the version folder.
  return hook_home_base(home) / util::sha256_hex(all).substr(0, 16);
}

// Rewrites only files whose content differs, marking them executable (0755), and stops at the
// first failed write.
util::Result<void> fill_folder(const fs::path& folder, const std::vector<Script>& scripts) {
  for (const Script& script : scripts) {
    fs::path target = folder / script.name;
    auto held = util::read_file(target);
    if (held && *held == script.text) continue;
    if (auto written = util::write_file_atomic(target, script.text, 0755); !written) return written;
  }
  return {};
}

// Characters the shell takes literally; any other character in a path forces the whole path into
// single quotes.
bool is_safe_path_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("/._-+@%:,").find(c) != std::string_view::npos;
}

bool file_is_ours(const fs::path& path) {
  // Reads at most 1 MiB. The header must follow a newline, so it is found on any line but the
  // first, such as right after a shebang.
  auto text = util::read_file(path, size_t{1} << 20);
  if (!text) return false;
  for (std::string_view header : kScriptHeaders) {
    if (text->find(std::string("\n") + std::string(header)) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

fs::path hook_home_base(const fs::path& home) { return home / ".local" / "share" / "tidewall" / "hooks"; }

util::Result<fs::path> hook_scripts_folder(const fs::path& home, const fs::path& engine_root) {
  auto scripts = read_scripts(engine_root);
  if (!scripts) return std::unexpected(scripts.error());
  return folder_for(home, *scripts);
}

util::Result<fs::path> install_hook_scripts(const fs::path& home, const fs::path& engine_root) {
  auto scripts = read_scripts(engine_root);
  if (!scripts) return std::unexpected(scripts.error());
  fs::path folder = folder_for(home, *scripts);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    fs::create_directories(folder.parent_path(), ec);
    if (ec) {
      return std::unexpected(
          util::CoreError::io(fmt::format("mkdir {}: {}", folder.parent_path().string(), ec.message())));
    }
    // Written aside and renamed, so that no agent runs a folder half written.
    fs::path scratch = folder;
    // The process id keeps two concurrent runs from sharing one scratch folder.
    scratch += fmt::format(".tmp-{}", ::getpid());
    // Clears leftovers from an earlier run that had the same pid.
    fs::remove_all(scratch, ec);
    fs::create_directory(scratch, ec);
    if (ec) return std::unexpected(util::CoreError::io(fmt::format("mkdir {}: {}", scratch.string(), ec.message())));
    auto filled = fill_folder(scratch, *scripts);
    // If another run created the folder meanwhile, the rename fails; the scratch copy is dropped
    // and the existing folder is topped up below.
    if (filled && std::rename(scratch.c_str(), folder.c_str()) == 0) return folder;
    fs::remove_all(scratch, ec);
    if (!filled) return std::unexpected(filled.error());
  }
  // Present already (another run made it): make sure every script is whole.
  if (auto filled = fill_folder(folder, *scripts); !filled) return std::unexpected(filled.error());
  return folder;
}

// For example, "/h/.local/share/tidewall/hooks/ab12/edit-hook.sh claude"; a path containing a
// space becomes "'/x y/edit-hook.sh' claude", and each single quote in it becomes '\''. The agent
// id is appended unquoted.
std::string hook_command(const fs::path& folder, std::string_view script, std::string_view agent) {
  std::string path = util::to_lossy_utf8((folder / script).string());
  bool plain = std::all_of(path.begin(), path.end(), is_safe_path_char);
  if (!plain) {
    std::string quoted = "'";
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    path = quoted + "'";
  }
  return path + " " + std::string(agent);
}

// An unquoted command yields everything up to its first space, or the whole command if it has
// none; a quoted one yields the text up to the closing quote, with each '\'' turned back into a
// quote.
std::string command_script(std::string_view command) {
  if (!command.starts_with('\'')) return std::string(command.substr(0, command.find(' ')));
  std::string path;
  for (size_t i = 1; i < command.size(); ++i) {
    if (command[i] != '\'') {
      path += command[i];
    } else if (command.substr(i, 4) == "'\\''") {
      path += '\'';
      i += 3;
    } else {
      break;
    }
  }
  return path;
}

// A missing or unparseable file yields an empty set.
std::set<std::string> recorded_commands(const fs::path& home) {
  std::set<std::string> commands;
  auto text = util::read_file(hook_home_base(home) / kRecordFile);
  if (!text) return commands;
  auto doc = util::parse_json(*text);
  if (!doc) return commands;
  for (std::string& command : util::text_array_member(*doc, "commands")) commands.insert(std::move(command));
  return commands;
}

// Merges the new commands into the recorded set and skips writing when nothing new was added and
// the file already exists; the result is written in sorted order.
util::Result<void> record_commands(const fs::path& home, const std::vector<std::string>& commands) {
  std::set<std::string> all = recorded_commands(home);
  size_t before = all.size();
  all.insert(commands.begin(), commands.end());
  if (all.size() == before && util::path_exists(hook_home_base(home) / kRecordFile)) return {};
  std::error_code ec;
  // A failure here is ignored; the write below reports it instead.
  fs::create_directories(hook_home_base(home), ec);
  json doc{{"commands", json(std::vector<std::string>(all.begin(), all.end()))}};
  return util::write_file_atomic(hook_home_base(home) / kRecordFile, util::to_pretty(doc));
}

bool is_own_command(std::string_view command, const std::set<std::string>& recorded, const fs::path& home) {
  // Checks are tried in order: an exact recorded command first, then a script in the stable home,
  // then a legacy script path.
  if (recorded.contains(std::string(command))) return true;
  fs::path script(command_script(command));
  std::string base = util::to_lossy_utf8(hook_home_base(home).string()) + "/";
  // The script must sit exactly one folder (the version) below the hook home, and only the three
  // hook entry scripts count, not hook-lib.sh or json-text.awk.
  if (script.string().starts_with(base) && script.parent_path().parent_path() == hook_home_base(home)) {
    std::string name = script.filename().string();
    if (name == "commit-hook.sh" || name == "edit-hook.sh" || name == "session-start.sh") return true;
  }
  if (!command.starts_with('/')) return false;
  bool script_path = false;
  for (std::string_view suffix : kLegacyScripts) script_path = script_path || command.ends_with(suffix);
  // A legacy command is the bare absolute path of the script, with no argument after it.
  if (!script_path || command.find(' ') != std::string_view::npos) return false;
  fs::path path{std::string(command)};
  if (util::path_exists(path)) return file_is_ours(path);
  // A legacy script that no longer exists counts as ours only if it was inside a
  // node_modules/tidewall package.
  return command.find("/node_modules/tidewall") != std::string_view::npos;
}

}  // namespace tidewall::install
