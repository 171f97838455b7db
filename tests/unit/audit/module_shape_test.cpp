// Per-file shape lines and the module graph's fan-out and fan-in.
#include "audit/module_shape.hpp"

#include <gtest/gtest.h>

namespace tidewall::audit {
namespace {

using checkers::depcruise::DepcruiseModule;

// Each case gives the text of one file at the fixed path src/m.ts and compares the whole list of
// lines, where an empty list means no finding. Six of six exported is reported but four of four is
// not, so a minimum declaration count lies between them. 9/10 is reported and 8/10 is not, so the
// exported share is compared inclusively at nine tenths. A file made only of re-exports, even with
// a trailing comment line, is a barrel.
TEST(FileShapeLines, ShallowSurfaceAndBarrel) {
  struct Case {
    std::string_view name, text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"six of six exported",
       "export const a = 1;\nexport const b = 1;\nexport const c = 1;\nexport const d = 1;\nexport const e = 1;\n"
       "export const f = 1;\n",
       {"shallow export surface: src/m.ts (6/6 exported)"}},
      {"four exported declarations are too few",
       "export const a = 1;\nexport const b = 1;\nexport const c = 1;\nexport const d = 1;\n",
       {}},
      {"nine of ten is exactly the threshold",
       "export const a = 1;\nexport const b = 1;\nexport const c = 1;\nexport const d = 1;\nexport const e = 1;\n"
       "export const f = 1;\nexport const g = 1;\nexport const h = 1;\nexport const i = 1;\nconst j = 1;\n",
       {"shallow export surface: src/m.ts (9/10 exported)"}},
      {"eight of ten is below it",
       "export const a = 1;\nexport const b = 1;\nexport const c = 1;\nexport const d = 1;\nexport const e = 1;\n"
       "export const f = 1;\nexport const g = 1;\nexport const h = 1;\nconst i = 1;\nconst j = 1;\n",
       {}},
      {"barrel", "export * from './a';\nexport { b } from './b';\n// done\n", {"barrel: src/m.ts"}},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE labels any failed expectation in this iteration with the case name, so a
    // mismatch inside the loop names its case.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file_shape_lines("src/m.ts", c.text), c.lines);
  }
}

std::vector<std::string> deps(std::string_view prefix, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(std::string(prefix) + std::to_string(i) + ".ts");
  return out;
}

TEST(ModuleGraph, FanOutAndSingleConsumer) {
  std::vector<DepcruiseModule> modules;
  // god imports eight distinct internal modules, one of them twice, plus itself and a package.
  std::vector<std::string> god = deps("src/d", 8);
  // The repeated d0, the self import and the package path bring god's list to 11 entries, yet its
  // out count is expected to stay at 8 distinct internal targets.
  god.push_back("src/d0.ts");
  god.push_back("src/god.ts");
  god.push_back("node_modules/react/index.js");
  modules.push_back({"src/god.ts", god});
  // almost imports seven.
  modules.push_back({"src/almost.ts", deps("src/d", 7)});
  // d0 to d7 are each listed as a module with no imports, so each gets its own stats entry and can
  // collect fan-in.
  for (const std::string& d : deps("src/d", 8)) modules.push_back({d, {}});
  // leaf is imported by nothing and imports d0 only; lib is imported by app only.
  modules.push_back({"src/app.ts", {"src/lib.ts", "src/unknown.ts"}});
  modules.push_back({"src/lib.ts", {"src/d0.ts"}});
  // A module under node_modules gets no stats entry, so its import of lib does not raise lib's in
  // count above the one from app.
  modules.push_back({"node_modules/react/index.js", {"src/lib.ts"}});

  // Stats come in insertion order: god, almost, d0 to d7, app, lib. That is 12 entries, so
  // stats[2] is d0 and stats[9] is d7.
  std::vector<ModuleStats> stats = module_stats(modules);
  ASSERT_EQ(stats.size(), 12u) << "node_modules sources are not internal";
  EXPECT_EQ(stats[0].out, 8u);
  EXPECT_EQ(stats[1].out, 7u);
  // God imports d0 twice, but that adds only one to d0's in count.
  EXPECT_EQ(stats[2].in, 3u) << "d0 is imported by god, almost and lib";
  EXPECT_EQ(stats[9].in, 1u) << "d7 by god alone, but it imports nothing";

  // Only god crosses the fan-out line: 8 is reported and almost's 7 is not. Lib is the single
  // consumer with in=1 and out=1, while d7, with in=1 but out=0, is not listed.
  std::vector<std::string> want = {
      "fan-out god: src/god.ts (out=8)",
      "single-consumer: src/lib.ts (in=1 out=1)",
  };
  EXPECT_EQ(module_graph_lines(stats), want);
}

}  // namespace
}  // namespace tidewall::audit
