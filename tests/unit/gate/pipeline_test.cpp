#include "gate/pipeline.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/load_config.hpp"
#include "support/temp_repo.hpp"

namespace tidewall::gate {
namespace {

namespace fs = std::filesystem;

// A minified bundle's one line matched by several rules: every finding carries the whole line, and
// the findings of that line share one text instead of holding a copy each (a 3 MB line matched by
// eight rules was 24 MB of copies in a full scan).
TEST(Pipeline, FindingsOfOneLineShareItsText) {
  testing::TempRepo repo;
  repo.write(".tidewall/config.toml", "baseline = [\"as-any\", \"eval-ban\"]\n");
  const std::string line = "const run = eval(code as any);" + std::string(200000, 'x');
  repo.write("src/bundle.ts", "// first\n" + line + "\n");
  auto config = config::load_config((repo.path() / ".tidewall/config.toml").string(), fs::path());
  ASSERT_TRUE(config) << config.error();
  model::Environment env;
  env.searchPath = repo.str() + "/no-tools";

  for (model::ScanScope scope : {model::ScanScope::full, model::ScanScope::file}) {
    SCOPED_TRACE(scope == model::ScanScope::full ? "full scope" : "file scope");
    PipelineResult result =
        run_pipeline(*config, env, scope, model::Tier::fast,
                     scope == model::ScanScope::file ? std::optional<std::string>("src/bundle.ts") : std::nullopt);
    std::vector<const model::Violation*> on_line;
    for (const model::Violation& v : result.violations) {
      if (v.engine == "regex" && v.line == 2) on_line.push_back(&v);
    }
    ASSERT_GE(on_line.size(), 2u);
    for (const model::Violation* v : on_line) {
      EXPECT_EQ(v->snippet, line) << v->ruleId;
      EXPECT_EQ(v->snippet.view().data(), on_line.front()->snippet.view().data()) << v->ruleId << " holds a copy";
    }
  }
}

}  // namespace
}  // namespace tidewall::gate
