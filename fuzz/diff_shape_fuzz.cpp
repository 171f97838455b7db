// The staged-change shape check over any roots, staged paths and area limit. The input is lines:
// the first holds the limit, the lines up to an empty one the roots, the rest the staged files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "checkers/diff_shape.hpp"
#include "config/resolved_config.hpp"
#include "fuzz_check.hpp"
#include "model/environment.hpp"
#include "util/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tidewall;
  std::vector<std::string_view> lines = util::split_lines(fuzz::as_text(data, size));
  config::ResolvedConfig config;
  checkers::CheckScope scope{model::ScanScope::staged, std::vector<std::string>{}};
  config::CheckerSettings settings;
  bool in_roots = true;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == 0) {
      if (lines[0].size() >= 2) settings.diffShape.maxDirs = lines[0].size() - 2;
    } else if (in_roots && lines[i].empty()) {
      in_roots = false;
    } else {
      (in_roots ? config.roots : *scope.files).emplace_back(lines[i]);
    }
  }
  model::Environment env;
  checkers::RunResult result = checkers::diff_shape::run(checkers::CheckerInput{config, env, settings}, scope);
  fuzz::require(result.violations.size() <= 1, "one commit gets at most one shape finding");
  if (!result.violations.empty()) {
    fuzz::require(result.violations[0].file == scope.files->front(), "the finding names the first staged file");
  }
  return 0;
}
