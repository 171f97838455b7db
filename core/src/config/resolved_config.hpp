#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/checker_settings.hpp"
#include "rules/pattern.hpp"

namespace tidewall::config {

// The loaded configuration. Paths are absolute texts. Owned by the command that loaded it
// and passed read-only to every stage.
struct ResolvedConfig {
  std::string repoRoot;
  std::string configDir;
  std::vector<std::string> roots;     // as written, relative to repoRoot ("src" by default)
  std::vector<std::string> rootDirs;  // repoRoot joined with each root
  std::set<std::string> exts;
  std::set<std::string> skipDirs;
  std::vector<rules::CheckedRule> rules;
  std::vector<std::string> astRuleDirs;
  std::set<std::string> astDisable;
  std::map<std::string, std::string> uxAstSeverity;
  std::string suppressionsPath;
  std::string baselinePath;
  std::vector<std::string> fixturesDirs;
  std::set<std::string> gateFile;
  std::set<std::string> gateStaged;
  std::map<std::string, CheckerSettings> checkers;  // checker name -> its settings
  uint32_t checkerConcurrency = 3;
};

}  // namespace tidewall::config
