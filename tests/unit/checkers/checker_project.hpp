#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "checkers/checker.hpp"
#include "config/resolved_config.hpp"
#include "model/environment.hpp"
#include "util/json.hpp"

namespace tidewall::testing {

// The configuration a checker sees for a project at `root`: the usual ".tidewall" directory and
// the given source roots.
inline config::ResolvedConfig project_config(const std::filesystem::path& root,
                                             std::vector<std::string> roots = {"src"}) {
  config::ResolvedConfig config;
  config.repoRoot = root.string();
  config.configDir = (root / ".tidewall").string();
  config.roots = std::move(roots);
  for (const std::string& r : config.roots) config.rootDirs.push_back((root / r).string());
  return config;
}

// Tool output written as JSON text in a test; a typo fails the test.
inline nlohmann::json json(std::string_view text) {
  auto value = util::parse_json(text);
  EXPECT_TRUE(value) << value.error();
  return value ? *value : nlohmann::json();
}

}  // namespace tidewall::testing

namespace tidewall::checkers {

// The environment of the test process itself: its own search path, no overrides.
inline const model::Environment kEnv{};

// The settings of a checker enabled with `name = true`.
inline const config::CheckerSettings kDefaultSettings{};

// The texts of a run's problems, in order, whatever their kind.
inline std::vector<std::string> problem_texts(const RunResult& result) {
  std::vector<std::string> texts;
  for (const Problem& problem : result.problems) texts.push_back(problem.text);
  return texts;
}

}  // namespace tidewall::checkers
