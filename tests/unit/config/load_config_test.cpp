#include "config/load_config.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "git/git.hpp"
#include "support/temp_repo.hpp"

namespace tidewall::config {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TempRepo;
using Strings = std::vector<std::string>;
using StringSet = std::set<std::string>;

// No installation to fall back on: the built-in folders are the repository's.
util::Result<ResolvedConfig> load(std::string_view path) { return load_config(path, fs::path()); }

// What the command line prints for a failed load.
std::string message(const util::Result<ResolvedConfig>& loaded) { return "tidewall: " + loaded.error().text(); }

// git reports the repository root with symbolic links resolved.
std::string real(const fs::path& path) { return fs::weakly_canonical(path).string(); }

// Restores the working directory when the test ends.
class CwdGuard {
 public:
  CwdGuard() : saved_(fs::current_path()) {}
  ~CwdGuard() { fs::current_path(saved_); }
  CwdGuard(const CwdGuard&) = delete;
  CwdGuard& operator=(const CwdGuard&) = delete;

 private:
  fs::path saved_;
};

std::vector<std::string> rule_ids(const ResolvedConfig& config) {
  std::vector<std::string> ids;
  for (const auto& checked : config.rules) ids.push_back(checked.rule.id);
  return ids;
}

TEST(LoadConfig, DefaultsFillEveryAbsentKey) {
  TempRepo repo;
  repo.write(".tidewall/config.toml", "baseline = [\"no-stubs\"]\n");
  const std::string root = real(repo.path());

  auto config = load((repo.path() / ".tidewall/config.toml").string());
  ASSERT_TRUE(config) << config.error();

  const std::string dir = repo.str() + "/.tidewall";
  EXPECT_EQ(config->repoRoot, root);
  EXPECT_EQ(config->configDir, dir);
  EXPECT_EQ(config->roots, Strings{"src"});
  EXPECT_EQ(config->rootDirs, Strings{root + "/src"});
  EXPECT_EQ(config->exts, (StringSet{".ts", ".tsx", ".astro"}));
  EXPECT_EQ(config->skipDirs, (StringSet{"node_modules", "dist", "tests"}));
  EXPECT_EQ(rule_ids(*config), Strings{"no-stubs-placeholder"});
  EXPECT_EQ(config->astRuleDirs, Strings{root + "/rules/baseline/ast"});
  EXPECT_TRUE(config->astDisable.empty());
  EXPECT_TRUE(config->uxAstSeverity.empty());
  EXPECT_EQ(config->suppressionsPath, dir + "/suppressions.json");
  EXPECT_EQ(config->baselinePath, dir + "/baseline.json");
  EXPECT_EQ(config->fixturesDirs, Strings{root + "/rules/baseline/fixtures"});
  EXPECT_EQ(config->gateFile, (StringSet{"critical", "high"}));
  EXPECT_EQ(config->gateStaged, (StringSet{"critical", "high"}));
  EXPECT_TRUE(config->checkers.empty());
  EXPECT_EQ(config->checkerConcurrency, 3u);
}

TEST(LoadConfig, GivenValuesReplaceTheDefaults) {
  TempRepo repo;
  repo.write(".tidewall/project-ast/rule.yml", "id: x\n");
  repo.write(".tidewall/config.toml", R"(
roots = ["app", "lib"]
exts = []
skipDirs = ["vendor", "vendor"]
astDisable = ["ux-div-onclick"]
astRules = "project-ast"
suppressions = "/etc/tidewall/suppressions.json"
fixtures = "../fixtures"
checkerConcurrency = 0
someFutureKey = "ignored"

[gate]
staged = ["critical"]
)");
  const std::string root = real(repo.path());
  const std::string dir = repo.str() + "/.tidewall";

  auto config = load(dir + "/config.toml");
  ASSERT_TRUE(config) << config.error();

  EXPECT_EQ(config->roots, (Strings{"app", "lib"}));
  EXPECT_EQ(config->rootDirs, (Strings{root + "/app", root + "/lib"}));
  EXPECT_TRUE(config->exts.empty());
  EXPECT_EQ(config->skipDirs, StringSet{"vendor"});
  EXPECT_EQ(config->astDisable, StringSet{"ux-div-onclick"});
  EXPECT_EQ(config->astRuleDirs, (Strings{root + "/rules/baseline/ast", dir + "/project-ast"}));
  EXPECT_EQ(config->suppressionsPath, "/etc/tidewall/suppressions.json");
  // Not normalised, and listed although nothing exists there.
  EXPECT_EQ(config->fixturesDirs, (Strings{root + "/rules/baseline/fixtures", dir + "/../fixtures"}));
  EXPECT_TRUE(config->gateFile.empty());
  EXPECT_EQ(config->gateStaged, StringSet{"critical"});
  EXPECT_EQ(config->checkerConcurrency, 0u);
  EXPECT_TRUE(config->rules.empty());
}

TEST(LoadConfig, EdgeValuesOfSingleKeys) {
  struct Case {
    std::string_view name, body;
    void (*check)(const ResolvedConfig&);
  };
  const Case cases[] = {
      {"empty roots give src", "roots = []\n", [](const ResolvedConfig& c) { EXPECT_EQ(c.roots, Strings{"src"}); }},
      {"missing astRules directory is left out", "astRules = \"nowhere\"\n",
       [](const ResolvedConfig& c) { EXPECT_EQ(c.astRuleDirs.size(), 1u); }},
      {"empty gate table blocks nothing", "[gate]\n",
       [](const ResolvedConfig& c) {
         EXPECT_TRUE(c.gateFile.empty());
         EXPECT_TRUE(c.gateStaged.empty());
       }},
      {"largest checkerConcurrency", "checkerConcurrency = 4294967295\n",
       [](const ResolvedConfig& c) { EXPECT_EQ(c.checkerConcurrency, 4294967295u); }},
      {"relative suppressions with dot-dot", "suppressions = \"../s.json\"\n",
       [](const ResolvedConfig& c) { EXPECT_EQ(c.suppressionsPath, c.configDir + "/../s.json"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    TempDir dir;
    dir.write("config.toml", c.body);
    auto config = load(dir.str() + "/config.toml");
    ASSERT_TRUE(config) << config.error();
    c.check(*config);
  }
}

TEST(LoadConfig, UxSubModulesAddRulesAndAstDirectory) {
  TempRepo repo;
  repo.write(".tidewall/config.toml", R"(
[ux]
advisory = true
a11y = true
taste = false
)");
  const std::string root = real(repo.path());
  auto config = load(repo.str() + "/.tidewall/config.toml");
  ASSERT_TRUE(config) << config.error();

  EXPECT_EQ(rule_ids(*config), (Strings{"ux-positive-tabindex", "ux-list-index-key", "ux-url-state-not-synced"}));
  EXPECT_EQ(config->astRuleDirs, (Strings{root + "/rules/baseline/ast", root + "/rules/ux/ast"}));
  const std::map<std::string, std::string> want{{"ux-anchor-no-href", "high"},
                                                {"ux-button-no-type", "high"},
                                                {"ux-div-onclick", "high"},
                                                {"ux-img-no-alt", "high"},
                                                {"ux-modal-no-close", "medium"}};
  EXPECT_EQ(config->uxAstSeverity, want);
}

TEST(LoadConfig, BuiltInRulesAndFixturesComeFromTheInstallationWhenTheRepositoryHasNone) {
  TempDir engine;
  for (const char* rel : {"rules/baseline/ast/canary.yml", "rules/ux/ast/ux.yml", "rules/baseline/fixtures/a.ts"}) {
    engine.write(rel, "x\n");
  }
  const std::string config_text = "[ux]\na11y = true\n";

  TempRepo bare;
  bare.write(".tidewall/config.toml", config_text);
  auto installed = load_config(bare.str() + "/.tidewall/config.toml", engine.path());
  ASSERT_TRUE(installed) << installed.error();
  const std::string from = engine.str();
  EXPECT_EQ(installed->astRuleDirs, (Strings{from + "/rules/baseline/ast", from + "/rules/ux/ast"}));
  EXPECT_EQ(installed->fixturesDirs, Strings{from + "/rules/baseline/fixtures"});

  TempRepo vendored;
  vendored.write(".tidewall/config.toml", config_text);
  for (const char* rel : {"rules/baseline/ast/own.yml", "rules/ux/ast/own.yml", "rules/baseline/fixtures/own.ts"}) {
    vendored.write(rel, "x\n");
  }
  auto own = load_config(vendored.str() + "/.tidewall/config.toml", engine.path());
  ASSERT_TRUE(own) << own.error();
  const std::string root = real(vendored.path());
  EXPECT_EQ(own->astRuleDirs, (Strings{root + "/rules/baseline/ast", root + "/rules/ux/ast"}))
      << "the repository's own copy keeps precedence";
  EXPECT_EQ(own->fixturesDirs, Strings{root + "/rules/baseline/fixtures"});

  TempDir empty_engine;
  auto neither = load_config(bare.str() + "/.tidewall/config.toml", empty_engine.path());
  ASSERT_TRUE(neither) << neither.error();
  EXPECT_EQ(neither->astRuleDirs.front(), real(bare.path()) + "/rules/baseline/ast")
      << "with no copy anywhere the repository's path is named";
}

TEST(LoadConfig, CheckersBecomeJsonSettings) {
  TempDir dir;
  dir.write("config.toml", R"(
[checkers]
tsc = true
knip = false
seamprobe = "strict"
depcruise = ["a", 2, 1.5, true]
type-coverage = nan
diff-shape = 1979-05-27T07:32:00Z

[checkers.jscpd]
minTokens = 50
nested = { limit = inf, on = false }
)");
  auto config = load(dir.str() + "/config.toml");
  ASSERT_TRUE(config) << config.error();

  nlohmann::json got(config->checkers);
  const auto want = nlohmann::json::parse(R"({
    "depcruise": ["a", 2, 1.5, true],
    "diff-shape": "1979-05-27T07:32:00Z",
    "jscpd": {"minTokens": 50, "nested": {"limit": null, "on": false}},
    "seamprobe": "strict",
    "tsc": {},
    "type-coverage": null
  })");
  EXPECT_EQ(got, want) << got.dump();
}

TEST(LoadConfig, OutsideGitTheRootIsTheParentOfTheConfigDirectory) {
  TempDir dir;
  auto probe = git::show_toplevel(dir.path());
  if (probe) GTEST_SKIP() << "the temporary directory lies inside a git work tree: " << *probe;
  dir.write("p/.tidewall/config.toml", "");

  auto config = load(dir.str() + "/p/.tidewall/config.toml");
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->repoRoot, dir.str() + "/p");
  EXPECT_EQ(config->rootDirs, Strings{dir.str() + "/p/src"});
}

TEST(LoadConfig, RelativePathIsTakenFromTheWorkingDirectory) {
  TempDir dir;
  dir.write("cfg/x.toml", "");
  CwdGuard guard;
  fs::current_path(dir.path());
  const std::string cwd = fs::current_path().string();

  auto config = load("cfg/x.toml");
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->configDir, cwd + "/cfg");

  auto missing = load("cfg/y.toml");
  ASSERT_FALSE(missing);
  EXPECT_EQ(message(missing), fmt::format("tidewall: config not found: {}/cfg/y.toml", cwd));
}

TEST(LoadConfig, LostWorkingDirectory) {
  TempDir dir;
  fs::create_directory(dir.path() / "gone");
  CwdGuard guard;
  fs::current_path(dir.path() / "gone");
  fs::remove(dir.path() / "gone");

  auto config = load("config.toml");
  ASSERT_FALSE(config);
  EXPECT_TRUE(message(config).starts_with("tidewall: cwd unavailable: ")) << config.error();
}

struct ErrorCase {
  std::string_view name;
  std::string_view body;       // written to config.toml
  std::string_view want;       // "{path}" stands for the absolute configuration path
  bool exact;                  // else `want` must begin the message
  std::string_view also = {};  // a further part the message must contain
};

const ErrorCase kErrorCases[] = {
    {"TOML syntax", "roots = [\"src\"\n", "tidewall: parse config {path}: ", false, "line"},
    {"duplicate key", "exts = []\nexts = []\n", "tidewall: parse config {path}: ", false, "exts"},
    {"string where an array belongs", "roots = \"src\"\n", "tidewall: parse config {path}: ", false, "roots"},
    {"number inside a string array", "exts = [\".ts\", 3]\n", "tidewall: parse config {path}: ", false, "exts"},
    {"array where a string belongs", "astRules = [\"a\"]\n", "tidewall: parse config {path}: ", false, "astRules"},
    {"gate is not a table", "gate = [\"high\"]\n", "tidewall: parse config {path}: ", false, "gate"},
    {"checkers is not a table", "checkers = true\n", "tidewall: parse config {path}: ", false, "checkers"},
    {"gate list of numbers", "[gate]\nfile = [1]\n", "tidewall: parse config {path}: ", false, "gate.file"},
    {"negative checkerConcurrency", "checkerConcurrency = -1\n", "tidewall: parse config {path}: ", false,
     "checkerConcurrency"},
    {"checkerConcurrency above 32 bits", "checkerConcurrency = 4294967296\n", "tidewall: parse config {path}: ", false,
     "checkerConcurrency"},
    {"float checkerConcurrency", "checkerConcurrency = 2.0\n", "tidewall: parse config {path}: ", false,
     "checkerConcurrency"},
    {"unknown gate key", "[gate]\nfile = []\nblocking = [\"high\"]\n", "tidewall: parse config {path}: ", false,
     "unexpected keys in table: blocking, available keys: file, staged"},
    {"unknown baseline pack", "baseline = [\"no-stubs\", \"nostubs\"]\n",
     "tidewall: unknown baseline pack \"nostubs\" (known: as-any, eval-ban, "
     "kv-ban, live-secrets, no-stubs, "
     "pii-logs, provider-secrets, raw-hex, sql-safety, ts-suppress, weak-hash)",
     true},
    {"unknown stack pack", "stack = [\"vercel\"]\n", "tidewall: unknown stack pack \"vercel\" (known: cloudflare)",
     true},
    {"project rule pack", "baseline = [\"no-stubs\"]\nrules = [\"team\", \"more\"]\n",
     "tidewall: project rule pack \"team\" cannot be loaded by the native TOML "
     "resolver (PHASE-2: project rule "
     "packs)",
     true},
    {"baseline packs are checked before project packs", "baseline = [\"nope\"]\nrules = [\"team\"]\n",
     "tidewall: unknown baseline pack \"nope\"", false},
    {"ux key in the wrong case", "[ux]\na11Y = true\n",
     "tidewall: unknown ux sub-module \"a11Y\" (known: a11y, advisory, cls, "
     "feedback, taste)",
     true},
    {"empty ux severity", "[ux]\ntaste = \"\"\n",
     "tidewall: rule missing \"severity\" (id=ux-emoji-in-ui) (from ux:taste)", true},
};

TEST(LoadConfig, ErrorTexts) {
  for (const ErrorCase& c : kErrorCases) {
    SCOPED_TRACE(std::string(c.name));
    TempDir dir;
    dir.write("config.toml", c.body);
    const std::string path = dir.str() + "/config.toml";
    auto config = load(path);
    ASSERT_FALSE(config);
    std::string want = std::string(c.want);
    if (auto at = want.find("{path}"); at != std::string::npos) want.replace(at, 6, path);
    if (c.exact) {
      EXPECT_EQ(message(config), want);
    } else {
      EXPECT_TRUE(message(config).starts_with(want)) << config.error();
    }
    EXPECT_NE(message(config).find(c.also), std::string::npos) << config.error();
  }
}

TEST(LoadConfig, FileSystemErrorTexts) {
  TempDir dir;
  dir.write("bad.toml", "roots = [\"caf\xe9\"]\n");
  fs::create_directory(dir.path() / "dir.toml");
  const std::string base = dir.str();

  struct Case {
    std::string_view name, file, want;
  };
  const Case cases[] = {
      {"nothing at the path", "missing.toml", "tidewall: config not found: {path}"},
      {"a directory at the path", "dir.toml", "tidewall: read config {path}: Is a directory"},
      {"invalid UTF-8", "bad.toml", "tidewall: read config {path}: file is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const std::string path = base + "/" + std::string(c.file);
    auto config = load(path);
    ASSERT_FALSE(config);
    std::string want(c.want);
    want.replace(want.find("{path}"), 6, path);
    EXPECT_EQ(message(config), want);
  }
}

// The repository root costs a git process: a text refused by its own checks never asks for it.
TEST(ConfigFromText, AsksForTheRepositoryRootOnlyForATextThatPassesItsChecks) {
  struct Case {
    std::string_view name;
    std::string_view text;
    int calls;
  };
  const Case cases[] = {
      {"not UTF-8", "roots = [\"caf\xe9\"]\n", 0},
      {"TOML syntax", "roots = [\"src\"\n", 0},
      {"schema", "roots = \"src\"\n", 0},
      {"valid", "roots = [\"app\"]\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    int calls = 0;
    auto root = [&] {
      ++calls;
      return std::string("/work/repo");
    };
    auto config = config_from_text(c.text, "/work/repo/.tidewall/config.toml", "/work/repo/.tidewall", root, {});
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(config.has_value(), c.calls == 1);
    if (config) {
      EXPECT_EQ(config->rootDirs, Strings{"/work/repo/app"});
    }
  }
}

}  // namespace
}  // namespace tidewall::config
