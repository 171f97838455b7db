#include "gate/pipeline.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/load_config.hpp"
#include "support/environment.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_repo.hpp"
#include "util/text.hpp"

namespace tidewall::gate {
namespace {

using testing::kEnv;

namespace fs = std::filesystem;

// A minified bundle's one line matched by several rules: every finding carries the whole line, and
// the findings of that line share one text instead of holding a copy each (a 3 MB line matched by
// eight rules was 24 MB of copies in a full scan).
TEST(Pipeline, FindingsOfOneLineShareItsText) {
  testing::TempRepo repo;
  repo.write(".tidewall/config.toml", "baseline = [\"as-any\", \"eval-ban\"]\n");
  const std::string line = "const run = eval(code as any);" + std::string(200000, 'x');
  repo.write("src/bundle.ts", "// first\n" + line + "\n");
  auto config = config::load_config((repo.path() / ".tidewall/config.toml").string(), fs::path(), kEnv);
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

// Rules about code skip comments and literals of a whole file, the spans carried across lines; in a
// file that is not JavaScript or TypeScript the tokenizer has no say and a rule applies anywhere.
TEST(Pipeline, CodeRulesSkipCommentsAndLiteralsOnlyInScriptFiles) {
  testing::TempRepo repo;
  repo.write(".tidewall/config.toml",
             "exts = [\".ts\", \".css\"]\nbaseline = [\"as-any\", \"eval-ban\", \"raw-hex\"]\n");
  repo.write("src/a.ts",
             "/*\n"
             " * as any other value; never eval(x)\n"
             " */\n"
             "const help = `\n"
             "  as any, eval(x)\n"
             "`;\n"
             "const y = z as any;\n"
             "const c = '#0af';\n");
  repo.write("src/b.css", "a { color: #ff0044; }\n");
  auto config = config::load_config((repo.path() / ".tidewall/config.toml").string(), fs::path(), kEnv);
  ASSERT_TRUE(config) << config.error();
  model::Environment env;
  env.searchPath = repo.str() + "/no-tools";
  PipelineResult result = run_pipeline(*config, env, model::ScanScope::full, model::Tier::fast, std::nullopt);
  std::vector<std::string> found;
  for (const model::Violation& v : result.violations) {
    if (v.engine == "regex") found.push_back(v.ruleId + " " + v.file + ":" + std::to_string(v.line));
  }
  EXPECT_EQ(found, (std::vector<std::string>{"as-any-cast src/a.ts:7", "raw-hex-color src/a.ts:8",
                                             "raw-hex-color src/b.css:1"}));
}

// The commit hook starts git before it reads its configuration; that git only counts when it runs
// in the configuration's own repository.
TEST(Pipeline, AnEarlyStagedListCountsOnlyForTheConfigurationsRepository) {
  testing::TempRepo mine;
  mine.write(".tidewall/config.toml", "baseline = [\"as-any\"]\n");
  mine.write_and_stage("src/a.ts", "const a = b as any;\n");
  testing::TempRepo other;
  other.write(".tidewall/config.toml", "baseline = [\"as-any\"]\n");
  const std::string mine_config = (mine.path() / ".tidewall/config.toml").string();
  auto config = config::load_config(mine_config, fs::path(), kEnv);
  ASSERT_TRUE(config) << config.error();
  // A search path that holds git and no other tool: the run's git is looked up there too.
  model::Environment env;
  env.searchPath = mine.str() + "/only-git";
  fs::create_directories(mine.path() / "only-git");
  fs::create_symlink(testing::program_on_path("git"), mine.path() / "only-git/git");

  std::optional<git::PendingStagedChange> early = start_staged_change_early(mine_config, env);
  ASSERT_TRUE(early.has_value());
  EXPECT_EQ(early->root(), fs::path(config->repoRoot));
  EXPECT_FALSE(start_staged_change_early(mine.str() + "/no-such-config.toml", env).has_value());

  for (bool same : {true, false}) {
    SCOPED_TRACE(same ? "started in the same repository" : "started in another repository");
    EarlyStart started{start_staged_change_early((same ? mine : other).str() + "/.tidewall/config.toml", env),
                       std::nullopt};
    ASSERT_TRUE(started.stagedChange.has_value());
    GateOutcome outcome =
        run_gate(*config, env, model::ScanScope::staged, model::Tier::fast, std::nullopt, nullptr, std::move(started));
    ASSERT_EQ(outcome.blocking.size(), 1u) << util::join(outcome.warnings, "\n");
    EXPECT_EQ(outcome.blocking[0].file, "src/a.ts");
  }
}

}  // namespace
}  // namespace tidewall::gate
