#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tidewall::init {

// A checker switched on by detection: with its default settings (no table) or with a table of
// integer settings.
using CheckerSettings = std::optional<std::map<std::string, std::int64_t>>;

// What init guesses about a project. Paths are relative to the project directory, with "/".
struct StackProfile {
  std::vector<std::string> workspaces;
  std::vector<std::string> roots;  // sorted, never empty
  bool rootsDefaulted = false;     // nothing found: roots is ["src"]
  std::vector<std::string> exts;   // in the fixed order of the known extensions, never empty
  std::vector<std::string> skipDirs;
  std::map<std::string, CheckerSettings> checkers;
  // Places left out because they lie outside the project (a workspace pattern such as "../*", a
  // symbolic link such as `src -> /`), one sentence each.
  std::vector<std::string> warnings;
};

// Files an agent should read to derive project rules; each list sorted by byte order.
struct ConventionSources {
  std::vector<std::string> claude_md;
  std::vector<std::string> skills;
  std::vector<std::string> agents;
  std::vector<std::string> commands;
  std::vector<std::string> editor_rules;
  std::vector<std::string> knowledge_docs;
};

// Read-only and tolerant: what cannot be read or parsed contributes nothing. No scan enters
// the gate's own .tidewall directory, so a second init sees the project as the first did, and
// no scan leaves the project: symbolic links out of it are not followed.
StackProfile detect_stack(const std::filesystem::path& project);
ConventionSources find_convention_sources(const std::filesystem::path& project);

}  // namespace tidewall::init
