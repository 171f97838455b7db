/*
 * Checks the warnings produced while reading a configuration. Unknown keys, checker names and gate
 * severities each name the closest known spelling, and nothing_enabled_warning flags a
 * configuration that checks nothing. read writes the TOML into a temporary repository, reads it
 * with read_config, resolves its rules and returns both results, so every case goes through the
 * same steps a command takes.
 */
#include "config/config_warnings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/load_config.hpp"
#include "support/environment.hpp"
#include "support/temp_repo.hpp"

namespace tidewall::config {
namespace {

using testing::kEnv;

namespace fs = std::filesystem;
using testing::TempRepo;
using Strings = std::vector<std::string>;

// The warnings and the nothing-enabled warning of a configuration text, read and resolved the
// way every command reads it.
struct Read {
  // Messages collected by read_config, in the order it emits them.
  Strings warnings;
  // Holds the nothing-enabled text when nothing_enabled_warning returns one. The cases show that a
  // rule pack, a checker, a UX module or a project AST rule each suppresses it.
  std::optional<std::string> nothing;
};

// On a failed read, the expectation reports the error and an empty Read is returned.
// resolve_config_rules still runs so that resolution errors also fail the test, although the
// warnings come from the read step.
Read read(const TempRepo& repo, std::string_view toml) {
  repo.write(".tidewall/config.toml", toml);
  auto pending = read_config(repo.str() + "/.tidewall/config.toml", fs::path(), kEnv);
  EXPECT_TRUE(pending) << pending.error().text();
  if (!pending) return {};
  auto resolved = resolve_config_rules(*pending);
  EXPECT_TRUE(resolved) << resolved.error().text();
  return {pending->warnings, nothing_enabled_warning(pending->config)};
}

TEST(ConfigWarnings, EachMistakeNamesTheClosestKnownName) {
  struct Case {
    std::string name, toml;
    Strings want;
  };
  // In the severity case, "Critical" appears under both file and staged yet is warned about once.
  // The last case lists every known key and checker to show that none of them warns.
  const Case cases[] = {
      {"a plural top-level key",
       "baselines = [\"no-stubs\"]\n",
       {"unknown key `baselines` — did you mean `baseline`? (ignored)"}},
      {"letter case",
       "Roots = [\"src\"]\nbaseline = [\"no-stubs\"]\n",
       {"unknown key `Roots` — did you mean `roots`? (ignored)"}},
      {"a checker name",
       "baseline = [\"no-stubs\"]\n[checkers.tsx]\n[checkers.tsc]\n",
       {"unknown checker `[checkers.tsx]` — did you mean `tsc`? (it never runs)"}},
      {"a checker switched on by value",
       "baseline = [\"no-stubs\"]\n[checkers]\ntypecoverage = true\n",
       {"unknown checker `[checkers.typecoverage]` — did you mean `type-coverage`? (it never runs)"}},
      {"severity words, each once",
       "baseline = [\"no-stubs\"]\n[gate]\nfile = [\"Critical\", \"High\"]\nstaged = [\"Critical\"]\n",
       {"unknown severity `Critical` in [gate] — did you mean `critical`? (it blocks nothing)",
        "unknown severity `High` in [gate] — did you mean `high`? (it blocks nothing)"}},
      {"every known name passes",
       "roots = []\nexts = []\nskipDirs = []\nbaseline = [\"no-stubs\"]\nstack = []\nrules = []\nastRules = \"a\"\n"
       "astDisable = []\nsuppressions = \"s\"\nfixtures = \"f\"\ncheckerConcurrency = 1\n[ux]\n[gate]\n"
       "file = [\"critical\", \"high\", \"medium\", \"low\"]\n[checkers]\ntsc = true\nknip = false\njscpd = true\n"
       "depcruise = true\nseamprobe = true\ntype-coverage = true\ndiff-shape = true\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo repo;
    EXPECT_EQ(read(repo, c.toml).warnings, c.want);
  }
}

TEST(ConfigWarnings, NothingEnabled) {
  struct Case {
    std::string name, toml;
    bool warns;
  };
  // An astRules folder counts only if it holds a rule. Both AST cases use the same text and differ
  // only in whether rule.yml exists.
  const Case cases[] = {
      {"a misspelt pack key leaves nothing", "baselines = [\"no-stubs\"]\n", true},
      {"an empty file", "", true},
      {"only an unknown checker", "[checkers.tsx]\n", true},
      {"an empty project AST folder", "astRules = \"ast\"\n", true},
      {"a rule pack", "baseline = [\"as-any\"]\n", false},
      {"a checker alone", "[checkers.knip]\n", false},
      {"UX AST rules", "[ux]\na11y = true\n", false},
      {"a project AST rule", "astRules = \"ast\"\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo repo;
    // Created for every case, so the empty-folder case and the project-rule case differ by the
    // rule file alone.
    fs::create_directories(repo.path() / ".tidewall" / "ast");
    if (c.name == "a project AST rule") repo.write(".tidewall/ast/rule.yml", "id: mine\n");
    std::optional<std::string> nothing = read(repo, c.toml).nothing;
    EXPECT_EQ(nothing.has_value(), c.warns);
    if (nothing) {
      // Each warning, whatever triggered it, is expected to contain "NOT checked".
      EXPECT_NE(nothing->find("NOT checked"), std::string::npos) << *nothing;
    }
  }
}

}  // namespace
}  // namespace tidewall::config
