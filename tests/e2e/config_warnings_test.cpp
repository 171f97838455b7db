// Configuration mistakes the file format accepts are named on every run that reads the file, and
// a configuration that checks nothing says so instead of passing quietly.
#include <gtest/gtest.h>

#include "e2e/e2e_support.hpp"

namespace tidewall::testing {
namespace {

// Printed whenever no pack or checker ends up enabled. It follows the misspelt-key warning because
// the ignored key leaves nothing on.
const std::string kNothing =
    "⚠ TIDEWALL: the configuration enables no rule pack and no checker — files are NOT checked by any rule pack or "
    "checker; add one, for example baseline = [\"no-stubs\", \"ts-suppress\", \"as-any\"]\n";

TEST(ConfigWarnings, EachMistakeIsPrintedOnEveryRun) {
  struct Case {
    std::string name, toml, want_err;
    int want_status;
  };
  // Status is 0 in every case: the first enables nothing, no-stubs does not match the cast, and a
  // gate listing only unknown severities blocks nothing.
  const Case cases[] = {
      {"misspelt pack key", "baselines = [\"as-any\"]\n",
       "⚠ TIDEWALL: unknown key `baselines` — did you mean `baseline`? (ignored)\n" + kNothing, 0},
      {"misspelt checker", "baseline = [\"no-stubs\"]\n[checkers.tsx]\n",
       "⚠ TIDEWALL: unknown checker `[checkers.tsx]` — did you mean `tsc`? (it never runs)\n", 0},
      {"severity words in capitals", "baseline = [\"as-any\"]\n[gate]\nfile = [\"Critical\", \"High\"]\n",
       "⚠ TIDEWALL: unknown severity `Critical` in [gate] — did you mean `critical`? (it blocks nothing)\n"
       "⚠ TIDEWALL: unknown severity `High` in [gate] — did you mean `high`? (it blocks nothing)\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh repository per case, without ast-grep linked.
    GateRepo g(GateRepo::AstGrep::absent);
    g.write_config(c.toml);
    g.repo.write("src/a.ts", "export const a = (window as any).x;\n");
    // Two rounds show the warnings are not one-time; nothing stored by the first run silences the
    // second.
    for (int round = 0; round < 2; ++round) {
      BinaryRun run = g.run({"--file", "src/a.ts", "--config", g.config()});
      // A prefix, since a run may print more after the warnings.
      EXPECT_TRUE(run.err.starts_with(c.want_err)) << run.err;
      EXPECT_EQ(run.status, c.want_status) << run.err;
    }
  }
}

// The self-test fails with status 1 rather than passing when there is nothing to test, after the
// same two warnings.
TEST(ConfigWarnings, SelfTestWithNothingToTestFails) {
  GateRepo g(GateRepo::AstGrep::absent);
  g.write_config("baselines = [\"no-stubs\"]\n");
  BinaryRun run = g.run({"--self-test", "--config", g.config()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(
      run.err,
      "⚠ TIDEWALL: unknown key `baselines` — did you mean `baseline`? (ignored)\n" + kNothing +
          "tidewall: self-test FAILED: nothing to test — the configuration enables no rule pack and no checker\n");
}

}  // namespace
}  // namespace tidewall::testing
