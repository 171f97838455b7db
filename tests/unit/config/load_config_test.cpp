/*
 * Checks how load_config and config_from_text turn a config.toml into a ResolvedConfig: defaults
 * for absent keys, given values, edge values of single keys, UX sub-modules, built-in folders
 * taken from the installation, per-checker settings, discovery of the repository root and relative
 * paths, and the exact text of each error. load passes an empty installation path, so built-in
 * folders resolve inside the repository. message adds the "tidewall: " prefix that the command
 * line prints. Tests that change the working directory hold a CwdGuard so that later tests start
 * where they expect.
 */
#include "config/load_config.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "git/git.hpp"
#include "support/environment.hpp"
#include "support/temp_repo.hpp"

namespace tidewall::config {
namespace {

using testing::kEnv;

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TempRepo;
using Strings = std::vector<std::string>;
using StringSet = std::set<std::string>;

// No installation to fall back on: the built-in folders are the repository's.
util::Result<ResolvedConfig> load(std::string_view path) { return load_config(path, fs::path(), kEnv); }

// What the command line prints for a failed load.
std::string message(const util::Result<ResolvedConfig>& loaded) { return "tidewall: " + loaded.error().text(); }

// git reports the repository root with symbolic links resolved.
std::string real(const fs::path& path) { return fs::weakly_canonical(path).string(); }

// Restores the working directory when the test ends.
class CwdGuard {
 public:
  // Records the working directory at construction, so the destructor returns to it even after an
  // ASSERT ends the test early.
  CwdGuard() : saved_(fs::current_path()) {}
  ~CwdGuard() { fs::current_path(saved_); }
  // Copying is deleted so that only one guard restores a given saved directory.
  CwdGuard(const CwdGuard&) = delete;
  CwdGuard& operator=(const CwdGuard&) = delete;

 private:
  fs::path saved_;
};

// Collects rule ids in the order the configuration holds them, so comparisons also check that
// order.
std::vector<std::string> rule_ids(const ResolvedConfig& config) {
  std::vector<std::string> ids;
  for (const auto& checked : config.rules) ids.push_back(checked.rule.id);
  return ids;
}

TEST(LoadConfig, DefaultsFillEveryAbsentKey) {
  TempRepo repo;
  repo.write(".tidewall/config.toml", "baseline = [\"no-stubs\"]\n");
  // repoRoot comes from git with symbolic links resolved, while configDir below is built from the
  // path as given, so each is compared against its own form.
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
  // Without a [gate] table, both lists default to critical and high.
  EXPECT_EQ(config->gateFile, (StringSet{"critical", "high"}));
  EXPECT_EQ(config->gateStaged, (StringSet{"critical", "high"}));
  EXPECT_TRUE(config->checkers.empty());
  // The default limit is 3.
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
  // An empty exts list stays empty, unlike roots, where an empty list falls back to src.
  EXPECT_TRUE(config->exts.empty());
  // skipDirs is a set, so the repeated vendor collapses into one entry.
  EXPECT_EQ(config->skipDirs, StringSet{"vendor"});
  EXPECT_EQ(config->astDisable, StringSet{"ux-div-onclick"});
  // The project AST folder is resolved against the config directory and appended after the
  // built-in folder.
  EXPECT_EQ(config->astRuleDirs, (Strings{root + "/rules/baseline/ast", dir + "/project-ast"}));
  EXPECT_EQ(config->suppressionsPath, "/etc/tidewall/suppressions.json");
  // Not normalised, and listed although nothing exists there.
  EXPECT_EQ(config->fixturesDirs, (Strings{root + "/rules/baseline/fixtures", dir + "/../fixtures"}));
  // The [gate] table exists but has no file key, so gateFile is empty rather than the default.
  EXPECT_TRUE(config->gateFile.empty());
  EXPECT_EQ(config->gateStaged, StringSet{"critical"});
  // Zero is accepted as given. someFutureKey caused no error either, since the load succeeded.
  EXPECT_EQ(config->checkerConcurrency, 0u);
  // No baseline or other pack is listed, so no rules are resolved.
  EXPECT_TRUE(config->rules.empty());
}

TEST(LoadConfig, EdgeValuesOfSingleKeys) {
  struct Case {
    std::string_view name, body;
    // Non-capturing lambdas convert to this plain function pointer, which lets each case carry its
    // own checks.
    void (*check)(const ResolvedConfig&);
  };
  // 4294967295 is the largest 32-bit value and loads, while one more is rejected in kErrorCases. A
  // missing astRules folder leaves only the built-in baseline folder.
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

  // advisory and a11y are on and taste is off. The rule ids and the severity map come from the
  // enabled modules, and rules/ux/ast is added after the baseline folder.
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
  // The installation gets one file in each built-in folder, so every folder exists there.
  for (const char* rel : {"rules/baseline/ast/canary.yml", "rules/ux/ast/ux.yml", "rules/baseline/fixtures/a.ts"}) {
    engine.write(rel, "x\n");
  }
  const std::string config_text = "[ux]\na11y = true\n";

  TempRepo bare;
  bare.write(".tidewall/config.toml", config_text);
  // bare has no rules folder of its own, so both AST folders and the fixtures folder come from the
  // installation.
  auto installed = load_config(bare.str() + "/.tidewall/config.toml", engine.path(), kEnv);
  ASSERT_TRUE(installed) << installed.error();
  const std::string from = engine.str();
  EXPECT_EQ(installed->astRuleDirs, (Strings{from + "/rules/baseline/ast", from + "/rules/ux/ast"}));
  EXPECT_EQ(installed->fixturesDirs, Strings{from + "/rules/baseline/fixtures"});

  TempRepo vendored;
  vendored.write(".tidewall/config.toml", config_text);
  for (const char* rel : {"rules/baseline/ast/own.yml", "rules/ux/ast/own.yml", "rules/baseline/fixtures/own.ts"}) {
    vendored.write(rel, "x\n");
  }
  // vendored holds its own copies of the same folders, and the same installation is offered.
  auto own = load_config(vendored.str() + "/.tidewall/config.toml", engine.path(), kEnv);
  ASSERT_TRUE(own) << own.error();
  const std::string root = real(vendored.path());
  EXPECT_EQ(own->astRuleDirs, (Strings{root + "/rules/baseline/ast", root + "/rules/ux/ast"}))
      << "the repository's own copy keeps precedence";
  EXPECT_EQ(own->fixturesDirs, Strings{root + "/rules/baseline/fixtures"});

  TempDir empty_engine;
  // Neither the repository nor this installation has the folders.
  auto neither = load_config(bare.str() + "/.tidewall/config.toml", empty_engine.path(), kEnv);
  ASSERT_TRUE(neither) << neither.error();
  EXPECT_EQ(neither->astRuleDirs.front(), real(bare.path()) + "/rules/baseline/ast")
      << "with no copy anywhere the repository's path is named";
}

// Every field of the settings, for a failure message.
std::string describe(const CheckerSettings& s) {
  // Formats every field so a failing comparison shows which setting differs. The timeout prints as
  // milliseconds, or as "none" when unset.
  return fmt::format(
      "timeout={} tsconfig=[{}] incremental={} minTokens={} depcruise.rules={} bin={} seamprobe.rules={} maxDirs={}",
      s.timeout ? std::to_string(s.timeout->count()) + "ms" : "none", fmt::join(s.tsc.tsconfig, ", "),
      s.tsc.incremental, s.jscpd.minTokens, s.depcruise.rules.value_or("none"), s.seamprobe.bin.value_or("none"),
      s.seamprobe.rules, s.diffShape.maxDirs);
}

// The configuration of `text` as config_from_text reads it, for a repository at "/p".
util::Result<ResolvedConfig> from_text(std::string_view text) {
  // The root callback always returns "/p" and the installation path is empty, so no git process
  // runs.
  return config_from_text(
      text, "/p/.tidewall/config.toml", "/p/.tidewall", [] { return std::string("/p"); }, fs::path());
}

TEST(LoadConfig, CheckersTakePartByName) {
  // Only [checkers.jscpd] is a table here. Every other value (true, a string, an array, nan, a
  // date-time) switches its checker on with default settings, while false leaves knip out.
  auto config = from_text(R"(
[checkers]
tsc = true
knip = false
seamprobe = "strict"
depcruise = ["a", 2, 1.5, true]
type-coverage = nan
diff-shape = 1979-05-27T07:32:00Z
tcs = true

[checkers.jscpd]
minTokens = 7
)");
  ASSERT_TRUE(config) << config.error();
  std::vector<std::string> names;
  for (const auto& [name, settings] : config->checkers) {
    names.push_back(name);
    if (name != "jscpd") {
      EXPECT_EQ(settings, CheckerSettings{}) << name << ": a value that is not a table";
    }
  }
  // Byte order; knip is left out; a misspelt name is kept (it is warned about and never runs).
  EXPECT_EQ(names, (Strings{"depcruise", "diff-shape", "jscpd", "seamprobe", "tcs", "tsc", "type-coverage"}));
  // minTokens is 7 and every other field keeps its default.
  EXPECT_EQ(config->checkers.at("jscpd"), CheckerSettings{.jscpd = {.minTokens = 7}});
}

// Each setting read from its [checkers.<name>] table: its default, the value of its own kind, and
// values of other kinds, which count as absent.
TEST(LoadConfig, CheckerSettingsAreReadOnceWithTheirKinds) {
  using std::chrono::milliseconds;
  struct Case {
    std::string_view checker;
    std::string_view table;  // the lines under [checkers.{checker}]
    CheckerSettings want;
  };
  // A single tsconfig string becomes a one-element list. Inside an array, numbers and nested
  // arrays are dropped while the local date is kept as its text. Negative or fractional integers,
  // and values of the wrong kind, count as absent and leave the default. For timeouts, 0.0001 s is
  // 0.1 ms and rounds up to 1 ms, and 1e9 s gives 1e12 ms, while 1.5e9 s counts as no limit.
  const Case cases[] = {
      {"tsc", "", {}},
      {"tsc", R"(tsconfig = "apps/web/tsconfig.json")", {.tsc = {.tsconfig = {"apps/web/tsconfig.json"}}}},
      {"tsc",
       R"(tsconfig = ["a.json", 3, ["b.json"], "c.json", 1979-05-27])",
       {.tsc = {.tsconfig = {"a.json", "c.json", "1979-05-27"}}}},
      {"tsc", "tsconfig = []", {.tsc = {.tsconfig = {}}}},
      {"tsc", "tsconfig = 7", {}},
      {"tsc", "tsconfig = { path = \"a.json\" }", {}},
      {"tsc", "incremental = false", {.tsc = {.incremental = false}}},
      {"tsc", R"(incremental = "no")", {}},
      {"jscpd", "minTokens = 0", {.jscpd = {.minTokens = 0}}},
      {"jscpd", "minTokens = 120", {.jscpd = {.minTokens = 120}}},
      {"jscpd", "minTokens = -5", {}},
      {"jscpd", "minTokens = 2.0", {}},
      {"jscpd", R"(minTokens = "80")", {}},
      {"depcruise", R"(rules = "deps.cjs")", {.depcruise = {.rules = "deps.cjs"}}},
      {"depcruise", "rules = 5", {}},
      {"seamprobe", "", {}},
      {"seamprobe",
       R"(bin = "tools/probe"
rules = "strict.json")",
       {.seamprobe = {.bin = "tools/probe", .rules = "strict.json"}}},
      {"seamprobe", "bin = [\"tools/probe\"]\nrules = false", {}},
      {"diff-shape", "maxDirs = 0", {.diffShape = {.maxDirs = 0}}},
      {"diff-shape", "maxDirs = 3", {.diffShape = {.maxDirs = 3}}},
      {"diff-shape", "maxDirs = -1", {}},
      {"diff-shape", R"(maxDirs = "0")", {}},
      // Every checker reads its own part only: these belong to other checkers.
      {"knip", "tsconfig = \"a.json\"\nmaxDirs = 1\nminTokens = 3\nrules = \"r\"\nbin = \"b\"", {}},
      {"diff-shape", "tsconfig = \"a.json\"\nminTokens = 3", {}},
      // The timeout, which every checker has: a positive number of seconds, rounded up to whole
      // milliseconds; anything else is no limit.
      {"knip", "timeout = 5", {.timeout = milliseconds(5000)}},
      {"type-coverage", "timeout = 2.5", {.timeout = milliseconds(2500)}},
      {"tsc", "timeout = 0.0001", {.timeout = milliseconds(1)}},
      {"jscpd", "timeout = 1e9", {.timeout = milliseconds(1'000'000'000'000)}},
      {"jscpd", "timeout = 1.5e9", {}},
      {"knip", "timeout = 0", {}},
      {"knip", "timeout = -3", {}},
      {"knip", "timeout = inf", {}},
      {"knip", "timeout = nan", {}},
      {"knip", R"(timeout = "5")", {}},
      {"knip", "timeout = true", {}},
      {"tcs", "timeout = 5", {.timeout = milliseconds(5000)}},
  };
  for (const Case& c : cases) {
    const std::string text = fmt::format("[checkers.{}]\n{}\n", c.checker, c.table);
    SCOPED_TRACE(text);
    auto config = from_text(text);
    ASSERT_TRUE(config) << config.error();
    // Each text holds only one checker table, so the map must have exactly one entry, under that
    // checker's name.
    ASSERT_EQ(config->checkers.size(), 1u);
    const CheckerSettings& got = config->checkers.at(std::string(c.checker));
    EXPECT_EQ(got, c.want) << describe(got);
  }
}

TEST(LoadConfig, OutsideGitTheRootIsTheParentOfTheConfigDirectory) {
  TempDir dir;
  auto probe = git::show_toplevel(dir.path(), kEnv);
  // If git finds a work tree here, the root would come from git instead, so the test cannot check
  // the fallback and is skipped.
  if (probe) GTEST_SKIP() << "the temporary directory lies inside a git work tree: " << *probe;
  dir.write("p/.tidewall/config.toml", "");

  auto config = load(dir.str() + "/p/.tidewall/config.toml");
  ASSERT_TRUE(config) << config.error();
  // Without git, the root is the parent of .tidewall, and roots default to src beneath it.
  EXPECT_EQ(config->repoRoot, dir.str() + "/p");
  EXPECT_EQ(config->rootDirs, Strings{dir.str() + "/p/src"});
}

TEST(LoadConfig, RelativePathIsTakenFromTheWorkingDirectory) {
  TempDir dir;
  dir.write("cfg/x.toml", "");
  CwdGuard guard;
  fs::current_path(dir.path());
  // Read after the change, so the expected paths use the same form of the directory that the
  // loader sees.
  const std::string cwd = fs::current_path().string();

  auto config = load("cfg/x.toml");
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->configDir, cwd + "/cfg");

  auto missing = load("cfg/y.toml");
  ASSERT_FALSE(missing);
  // Even a missing file is reported with its absolute path.
  EXPECT_EQ(message(missing), fmt::format("tidewall: config not found: {}/cfg/y.toml", cwd));
}

TEST(LoadConfig, LostWorkingDirectory) {
  TempDir dir;
  fs::create_directory(dir.path() / "gone");
  CwdGuard guard;
  fs::current_path(dir.path() / "gone");
  // The directory is removed while it is still the working directory, so the loader cannot resolve
  // a relative path. The guard later returns to the saved directory.
  fs::remove(dir.path() / "gone");

  auto config = load("config.toml");
  ASSERT_FALSE(config);
  EXPECT_TRUE(message(config).starts_with("tidewall: cwd unavailable: ")) << config.error();
}

// One expected load error. When exact is false, want only needs to begin the message, and also
// must appear somewhere in it.
struct ErrorCase {
  std::string_view name;
  std::string_view body;       // written to config.toml
  std::string_view want;       // "{path}" stands for the absolute configuration path
  bool exact;                  // else `want` must begin the message
  // When left empty, find("") returns 0, so that check always passes.
  std::string_view also = {};  // a further part the message must contain
};

// Schema errors share the "parse config {path}: " prefix and name the offending key later in the
// text, while pack, ux and severity errors are matched in full. The "nope" case shows that
// baseline packs are checked before project rule packs.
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
    // Only the first "{path}" is replaced; 6 is the length of that placeholder.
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
  // The byte \xe9 followed by a quote is not valid UTF-8, so reading fails before any parsing.
  dir.write("bad.toml", "roots = [\"caf\xe9\"]\n");
  // A directory named dir.toml makes reading fail with the system's "Is a directory" text.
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
  // Only the valid text reaches the root callback. UTF-8, syntax and schema failures all return
  // before it, so calls stays 0 for them.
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
    // The empty installation path matches the one from_text passes.
    auto config = config_from_text(c.text, "/work/repo/.tidewall/config.toml", "/work/repo/.tidewall", root, {});
    EXPECT_EQ(calls, c.calls);
    // A result exists only in the case that asked for the root.
    EXPECT_EQ(config.has_value(), c.calls == 1);
    if (config) {
      // rootDirs is built from the root that the callback returned.
      EXPECT_EQ(config->rootDirs, Strings{"/work/repo/app"});
    }
  }
}

}  // namespace
}  // namespace tidewall::config
