// The command line's fixed answers: help, version, and every usage error reachable without a
// repository, each checked byte for byte with its stream and exit status.
#include <gtest/gtest.h>

#include "e2e/e2e_support.hpp"
#include "util/fs.hpp"

namespace tidewall::testing {
namespace {

// The expected help text is kept as its own file, byte for byte, apart from the program.
const std::string kHelp = util::read_file(std::string(TIDEWALL_SOURCE_DIR) + "/tests/e2e/expected/help.txt").value();
// The usage error several cases share. It is expected on stderr with exit status 2.
const std::string kConfigRequired = "tidewall: --config <path> required — run 'tidewall --help'\n";

// One invocation: a trace label, the arguments, and the exact stdout, stderr and exit status
// expected.
struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
};

// The array is taken by reference so N is deduced. Every case runs against the one GateRepo, so
// all cases share its repository and HOME. EXPECT rather than ASSERT lets every mismatch in every
// case be reported.
template <size_t N>
void expect_runs(const GateRepo& g, const Case (&cases)[N]) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryRun run = g.run(c.args);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
  }
}

// Per the cases: -h and --help win wherever they appear, but the word help only counts when first;
// otherwise it is a gate word that needs --config. Usage errors exit 2.
TEST(CommandLine, FixedAnswers) {
  GateRepo g;
  // A valid one-pack config, so cases that pass cfg get past loading and reach the argument check
  // under test.
  g.write_config("baseline = [\"no-stubs\"]\n");
  // Absolute path, so the cases do not depend on the working directory.
  const std::string cfg = g.config();
  const Case cases[] = {
      {"no arguments", {}, kHelp, "", 0},
      {"help word first", {"help"}, kHelp, "", 0},
      {"-h anywhere", {"baseline", "-h"}, kHelp, "", 0},
      {"--help anywhere", {"stats", "--json", "--help"}, kHelp, "", 0},
      {"version", {"--version"}, "tidewall-rs 0.1.0\n", "", 0},
      {"help word not first is a gate word", {"x", "help"}, "", kConfigRequired, 2},
      {"lone unknown word", {"frobnicate"}, "", kConfigRequired, 2},
      {"--config last", {"--staged", "--config"}, "", kConfigRequired, 2},
      {"config only", {"--config", cfg}, "", "tidewall: unknown command — run 'tidewall --help'\n", 2},
      {"--file without path",
       {"--config", cfg, "--file"},
       "",
       "tidewall: unknown command — run 'tidewall --help'\n",
       2},
      {"tier in upper case",
       {"--staged", "--config", cfg, "--tier", "FAST"},
       "",
       "tidewall: --tier must be fast|commit\n",
       2},
      {"tier checked before --file",
       {"--file", "x.ts", "--config", cfg, "--tier", "slow"},
       "",
       "tidewall: --tier must be fast|commit\n",
       2},
      {"--by without value",
       {"stats", "--by"},
       "",
       "tidewall: --by must be rule|model|project|severity|engine|category\n",
       2},
      {"--by wrong case",
       {"stats", "--by", "Model"},
       "",
       "tidewall: --by must be rule|model|project|severity|engine|category\n",
       2},
      {"--by followed by a flag",
       {"stats", "--by", "--json"},
       "",
       "tidewall: --by must be rule|model|project|severity|engine|category\n",
       2},
      {"stats without log", {"stats"}, "0 incident(s) stopped\n", "", 0},
      {"stats, --version not first", {"stats", "--version"}, "0 incident(s) stopped\n", "", 0},
      {"baseline without config", {"baseline"}, "", kConfigRequired, 2},
      {"install-hooks without config", {"install-hooks"}, "", kConfigRequired, 2},
      {"audit days zero",
       {"audit", "--config", cfg, "--since-days", "0"},
       "",
       "tidewall: --since-days must be a positive number\n",
       2},
      {"audit days negative",
       {"audit", "--config", cfg, "--since-days", "-3"},
       "",
       "tidewall: --since-days must be a positive number\n",
       2},
      {"audit days word",
       {"audit", "--config", cfg, "--since-days", "abc"},
       "",
       "tidewall: --since-days must be a positive number\n",
       2},
      {"audit days inf",
       {"audit", "--config", cfg, "--since-days", "inf"},
       "",
       "tidewall: --since-days must be a positive number\n",
       2},
      {"audit days nan",
       {"audit", "--config", cfg, "--since-days", "nan"},
       "",
       "tidewall: --since-days must be a positive number\n",
       2},
      {"unknown agent",
       {"agent-hooks", "install", "--agent", "claude, cursor-agent"},
       "",
       "tidewall: unknown agent(s): cursor-agent — valid: claude, codex, grok, gemini, cursor\n",
       2},
  };
  // "stats without log" expects zero incidents, which holds only while no earlier case writes to
  // this HOME's stats log.
  expect_runs(g, cases);
}

// Goes through /bin/sh so stdout can be sent to /dev/full, where every write fails with ENOSPC.
// exec replaces the shell, so the status seen is the binary's. "$0" expands to TIDEWALL_BIN.
TEST(CommandLine, HelpThatCannotBeWrittenIsAnError) {
  TempDir home;
  // HOME and working directory are the same empty temporary directory, the PATH is minimal and
  // there are no extra variables.
  BinaryEnv env{home.path(), home.path(), "/usr/local/bin:/usr/bin:/bin", {}};
  BinaryRun run = run_program("/bin/sh", {"-c", "exec \"$0\" --help >/dev/full", TIDEWALL_BIN}, env);
  // A failed help write becomes a one-line OS error with status 1, not the help's usual 0.
  EXPECT_EQ(run.err, "tidewall: No space left on device\n");
  EXPECT_EQ(run.status, 1);
}

// Configuration failures exit 1, apart from usage errors, which exit 2.
TEST(CommandLine, ConfigurationErrorsExitOne) {
  GateRepo g;
  const std::string dir = g.repo.str() + "/.tidewall";
  struct ConfigCase {
    const char* name;
    const char* toml;  // nullptr: no file at all
    // A prefix, because parse errors go on with parser detail after the path.
    std::string err_prefix;
  };
  // Shared by the syntax, type and unknown-key cases, whose tails come from the parser.
  const std::string parse = "tidewall: parse config " + dir + "/config.toml: ";
  const ConfigCase cases[] = {
      {"missing file", nullptr, "tidewall: config not found: " + dir + "/config.toml\n"},
      {"syntax error", "roots = [\n", parse},
      {"wrong type", "roots = 3\n", parse},
      {"unknown gate key", "[gate]\nfile = []\nsoon = []\n", parse},
      {"unknown pack", "baseline = [\"nostubs\"]\n",
       "tidewall: unknown baseline pack \"nostubs\" (known: as-any, eval-ban, kv-ban, live-secrets, no-stubs, "
       "pii-logs, provider-secrets, raw-hex, sql-safety, ts-suppress, weak-hash)\n"},
      {"project rule pack", "rules = [\"mine\"]\n",
       "tidewall: project rule pack \"mine\" cannot be loaded by the native TOML resolver (PHASE-2: project rule "
       "packs)\n"},
      {"unknown ux sub-module", "[ux]\na11Y = true\n",
       "tidewall: unknown ux sub-module \"a11Y\" (known: a11y, advisory, cls, feedback, taste)\n"},
      {"empty taste severity", "[ux]\ntaste = \"\"\n",
       "tidewall: rule missing \"severity\" (id=ux-emoji-in-ui) (from ux:taste)\n"},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's file first, so "missing file" really has no config and no case
    // sees another's.
    std::filesystem::remove_all(dir);
    // With a null toml nothing is written, so --config names a file that does not exist.
    if (c.toml) g.write_config(c.toml);
    BinaryRun run = g.run({"--staged", "--config", g.config()});
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with(c.err_prefix)) << run.err;
    EXPECT_TRUE(run.err.ends_with("\n"));
    // Exactly one newline: each configuration error must be a single line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.status, 1);
  }
}

TEST(CommandLine, DirectoryAsConfigIsAReadError) {
  GateRepo g;
  std::filesystem::create_directories(g.repo.path() / "cfgdir");
  // A relative path; the expected message shows it resolved against the repository, the child's
  // working directory.
  BinaryRun run = g.run({"--staged", "--config", "cfgdir"});
  EXPECT_TRUE(run.err.starts_with("tidewall: read config " + g.repo.str() + "/cfgdir: ")) << run.err;
  EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace tidewall::testing
