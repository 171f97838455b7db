// The five tool checkers through the binary: a small TypeScript project with one planted fault
// per tool is committed with every checker configured, and the report must show each tool's
// finding in its exact words while checker health records every tool as working. Tools that are
// missing or lack their configuration fail open with their own reason.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/e2e_support.hpp"
#include "support/pinned_tools.hpp"
#include "util/fs.hpp"

namespace tidewall::testing {
namespace {

struct SourceFile {
  std::string_view path;
  std::string_view text;
};

// Long enough for jscpd's minimum size; discount.ts repeats its body.
constexpr std::string_view kPricing = R"(export function priceOf(amount: number): number {
  const base = amount * 100;
  const rounded = Math.round(base / 7) * 7;
  const taxed = rounded + Math.floor(rounded * 0.19);
  const shipping = taxed > 5000 ? 0 : 495;
  const handling = Math.max(shipping - 100, 0) + Math.min(taxed, 20);
  return (taxed + shipping + handling) / 100;
}
)";

// One fault per tool: a type error for tsc, an unused export and an unused file for knip, two
// functions sharing a body for jscpd, an import cycle for dependency-cruiser and an untyped
// JSON.parse result for type-coverage. Everything else is wired up from src/index.ts so that knip
// sees no other dead code.
constexpr SourceFile kProject[] = {
    {".gitignore", "node_modules/\n"},
    {"package.json", R"({
  "name": "shop",
  "private": true,
  "knip": { "project": ["src/**/*.ts"] }
}
)"},
    {"tsconfig.json", R"({
  "compilerOptions": {
    "strict": true,
    "target": "ES2022",
    "module": "ESNext",
    "moduleResolution": "Bundler",
    "noEmit": true
  },
  "include": ["src"]
}
)"},
    {".tidewall/depcruise.cjs", R"(module.exports = {
  forbidden: [{ name: "no-circular", severity: "error", from: {}, to: { circular: true } }],
};
)"},
    {"src/index.ts", R"(import { total } from "./cart";
import { label } from "./ring-a";
import { priceOf } from "./pricing";
import { discountOf } from "./discount";
import { readSettings } from "./settings";

export const summary = `${label()} ${total([1, 2])} ${priceOf(3)} ${discountOf(4)} ${readSettings("{}")}`;
)"},
    {"src/cart.ts", R"(export function total(items: number[]): number {
  const count: number = "three";
  return items.length + count;
}

export function unusedHelper(): string {
  return "never imported";
}
)"},
    {"src/orphan.ts", "export const orphaned = 1;\n"},
    {"src/ring-a.ts", R"(import { suffix } from "./ring-b";

export function label(): string {
  return "ring" + suffix();
}
)"},
    {"src/ring-b.ts", R"(import { label } from "./ring-a";

export function suffix(): string {
  return label.name;
}
)"},
    {"src/settings.ts", R"(export function readSettings(raw: string): string {
  const parsed = JSON.parse(raw);
  return String(parsed);
}
)"},
    {"src/pricing.ts", kPricing},
    {"src/discount.ts", R"(export function discountOf(amount: number): number {
  const base = amount * 100;
  const rounded = Math.round(base / 7) * 7;
  const taxed = rounded + Math.floor(rounded * 0.19);
  const shipping = taxed > 5000 ? 0 : 495;
  const handling = Math.max(shipping - 100, 0) + Math.min(taxed, 20);
  return (taxed + shipping + handling) / 100;
}
)"},
};

constexpr const char* kAllCheckers =
    "[checkers.tsc]\n"
    "[checkers.knip]\n"
    "[checkers.jscpd]\n"
    "[checkers.depcruise]\n"
    "rules = \"depcruise.cjs\"\n"
    "[checkers.type-coverage]\n";

const std::vector<std::string> kTools = {"tsc", "knip", "jscpd", "depcruise", "type-coverage"};

// The whole report of the seeded project: engines in byte order, files and lines in order within
// each engine.
std::string expected_report() {
  const std::string uncovered = "implicitly any: parsed";
  return kStagedBanner + report_header("checker:depcruise") +
         report_finding("CRITICAL", kRed, "depcruise-no-circular", "src/ring-a.ts:1",
                        "src/ring-a.ts → src/ring-b.ts violates no-circular",
                        "Respect the dependency rule — restructure the import, do not relax the rule.") +
         report_header("checker:jscpd") +
         report_finding("HIGH", kYellow, "jscpd-clone", "src/discount.ts:1", "duplicates src/pricing.ts:1-8 (8 lines)",
                        "Extract a shared util / import the existing implementation.") +
         report_header("checker:knip") +
         report_finding("HIGH", kYellow, "knip-exports", "src/cart.ts:6", "unused exports: unusedHelper",
                        "Remove the unused export (or its consumer was deleted by mistake).") +
         report_finding("HIGH", kYellow, "knip-files", "src/orphan.ts:1", "unused file: src/orphan.ts",
                        "Delete the unused file (or wire it in if it was meant to be used).") +
         report_header("checker:tsc") +
         report_finding("HIGH", kYellow, "tsc-TS2322", "src/cart.ts:2",
                        "Type 'string' is not assignable to type 'number'.", "Fix the type error — do not suppress.") +
         report_header("checker:type-coverage") +
         report_finding("HIGH", kYellow, "type-coverage-uncovered", "src/settings.ts:2", uncovered,
                        "Type this expression precisely.") +
         report_finding("HIGH", kYellow, "type-coverage-uncovered", "src/settings.ts:3", uncovered,
                        "Type this expression precisely.") +
         kBold + "7 violation(s) in 5 file(s). Fix → retry commit." + kReset + "\n" +
         "False positive? NEVER edit suppressions.json yourself — ask the user via AskUserQuestion.\n\n";
}

// Five real tools on a busy machine may pass the stage's 30-second budget; that warning depends on
// the clock, so it is taken out after checking that it has the exact form.
std::string without_budget_warning(std::string err) {
  const std::string prefix = "⚠ TIDEWALL: commit-tier checkers took ";
  const std::string suffix = "s (budget ~30s) — check tsc incremental cache / disable slow checkers; slowest: ";
  size_t at = err.find(prefix);
  if (at == std::string::npos) return err;
  size_t digits_end = err.find_first_not_of("0123456789", at + prefix.size());
  if (digits_end == at + prefix.size() || err.compare(digits_end, suffix.size(), suffix) != 0) return err;
  size_t line_end = err.find('\n', digits_end);
  if (line_end == std::string::npos) return err;
  err.erase(at, line_end + 1 - at);
  return err;
}

bool is_time_stamp(const nlohmann::json& value) {
  if (!value.is_string()) return false;
  const std::string text = value.get<std::string>();
  const std::string_view shape = "dddd-dd-ddTdd:dd:dd.000Z";
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool ok = shape[i] == 'd' ? (text[i] >= '0' && text[i] <= '9') : text[i] == shape[i];
    if (!ok) return false;
  }
  return true;
}

class Checkers : public ::testing::Test {
 protected:
  void SetUp() override { g.extra_env["TIDEWALL_BIN"] = TIDEWALL_BIN; }

  nlohmann::json health() const {
    auto text = util::read_file_text(g.repo.str() + "/.tidewall/cache/checker-health.json");
    if (!text) return nullptr;
    return nlohmann::json::parse(*text, nullptr, false);
  }

  BinaryRun git(const std::vector<std::string>& args) const {
    BinaryEnv env{g.home.path(), g.repo.path(), g.path_env, g.extra_env};
    return run_program("git", args, env);
  }

  GateRepo g;
};

TEST_F(Checkers, EveryToolReportsItsFindingThroughStagedRunAndCommitHook) {
  for (const std::string& tool : kTools) {
    TIDEWALL_REQUIRE_PINNED_TOOLS(tool);
    ASSERT_TRUE(g.link_node_tool(tool)) << tool;
  }
  for (const SourceFile& file : kProject) g.repo.write(file.path, file.text);
  g.write_config(kAllCheckers);
  g.repo.git({"add", "-A"});

  BinaryRun staged = g.run({"--staged", "--config", g.config()});
  EXPECT_EQ(staged.out, "");
  EXPECT_EQ(without_budget_warning(staged.err), kNoBaseline + expected_report());
  EXPECT_EQ(staged.status, 1);

  auto expect_all_healthy = [&] {
    nlohmann::json doc = health();
    ASSERT_TRUE(doc.is_object()) << "checker-health.json missing or not JSON";
    EXPECT_EQ(doc["version"], 1);
    ASSERT_TRUE(doc["checkers"].is_object());
    EXPECT_EQ(doc["checkers"].size(), kTools.size()) << doc.dump(2);
    for (const std::string& tool : kTools) {
      SCOPED_TRACE(tool);
      const nlohmann::json& entry = doc["checkers"][tool];
      ASSERT_TRUE(entry.is_object()) << doc.dump(2);
      EXPECT_EQ(entry.value("consecutiveFailures", -1), 0);
      EXPECT_TRUE(is_time_stamp(entry.value("lastOk", nlohmann::json()))) << entry.dump();
      EXPECT_TRUE(entry.contains("lastDurationSeconds") && entry["lastDurationSeconds"].is_number()) << entry.dump();
      EXPECT_FALSE(entry.contains("lastError")) << entry.dump();
      EXPECT_FALSE(entry.contains("lastFailure")) << entry.dump();
    }
  };
  expect_all_healthy();
  EXPECT_EQ(g.repo.read(".tidewall/cache/.gitignore"), "*\n");

  // The same project through git: the installed hook runs the gate, whose report reaches the
  // person committing unchanged, and the commit does not happen. tsc now reads its build-info
  // file from the cache and must still report the error.
  BinaryRun hook = g.run({"install-hooks", "--config", g.config()});
  ASSERT_EQ(hook.status, 0) << hook.err;
  BinaryRun commit = git({"commit", "-q", "-m", "seeded faults"});
  EXPECT_EQ(without_budget_warning(commit.err), kNoBaseline + expected_report());
  EXPECT_EQ(commit.status, 1);
  EXPECT_NE(git({"rev-parse", "--verify", "-q", "HEAD"}).status, 0) << "the blocked commit was made";
  expect_all_healthy();
}

// A tool that cannot take part says why on every commit run, and from the second run in a row
// warns that its checks are off. Each case leaves out a different precondition of detection.
TEST_F(Checkers, UnavailableToolIsSkippedWithItsReasonAndTurnsOff) {
  struct Case {
    const char* checker;
    std::vector<std::string> linked;
    std::vector<SourceFile> files;
    const char* reason;
  };
  const Case cases[] = {
      {"knip", {}, {{"package.json", R"({"name": "shop", "knip": {}})"}}, "no local knip binary"},
      {"knip", {"knip"}, {{"package.json", R"({"name": "shop"})"}}, "no knip config"},
      {"knip", {"knip"}, {{"package.json", R"({"name": "shop", "knip": )"}}, "no knip config"},
      {"jscpd", {}, {}, "no local jscpd binary"},
      {"depcruise", {"depcruise"}, {}, "no depcruise rules file"},
      {"type-coverage", {"type-coverage"}, {}, "no tsconfig.json"},
      {"type-coverage", {}, {{"tsconfig.json", "{}\n"}}, "no local type-coverage binary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.checker) + ": " + c.reason);
    GateRepo fresh;
    for (const std::string& tool : c.linked) {
      TIDEWALL_REQUIRE_PINNED_TOOLS(tool);
      ASSERT_TRUE(fresh.link_node_tool(tool)) << tool;
    }
    for (const SourceFile& file : c.files) fresh.repo.write(file.path, file.text);
    fresh.write_config(std::string("[checkers.") + c.checker + "]\n");
    fresh.repo.write_and_stage("src/ok.ts", "export const ok = 1;\n");

    const std::string skipped = std::string("⚠ TIDEWALL: skipped: ") + c.checker + " (" + c.reason + ")\n";
    BinaryRun first = fresh.run({"--staged", "--config", fresh.config()});
    EXPECT_EQ(first.err, skipped);
    EXPECT_EQ(first.status, 0);

    BinaryRun second = fresh.run({"--staged", "--config", fresh.config()});
    EXPECT_EQ(second.err, skipped + "⚠ TIDEWALL: CHECKER OFF: " + c.checker +
                              " infra-failed 2 consecutive commit runs — its checks are NOT gating (fail-open). "
                              "Last error: skipped: " +
                              c.reason + "\n");
    EXPECT_EQ(second.status, 0);
  }
}

TEST_F(Checkers, FirstGoodRunClearsTheCountButKeepsTheLastFailure) {
  g.write_config("[checkers.jscpd]\n");
  // jscpd writes no report at all when no file reaches its minimum size, so the file is one of
  // real length.
  g.repo.write_and_stage("src/pricing.ts", kPricing);
  for (int run = 0; run < 2; ++run) g.run({"--staged", "--config", g.config()});
  nlohmann::json failing = health()["checkers"]["jscpd"];
  ASSERT_TRUE(failing.is_object()) << health().dump(2);
  ASSERT_EQ(failing.value("consecutiveFailures", -1), 2) << failing.dump();
  EXPECT_FALSE(failing.contains("lastOk")) << failing.dump();
  EXPECT_FALSE(failing.contains("lastDurationSeconds")) << "a skipped checker never ran: " << failing.dump();

  TIDEWALL_REQUIRE_PINNED_TOOLS("jscpd");
  ASSERT_TRUE(g.link_node_tool("jscpd"));
  BinaryRun good = g.run({"--staged", "--config", g.config()});
  EXPECT_EQ(without_budget_warning(good.err), "") << "one file has no clone";
  EXPECT_EQ(good.status, 0);

  nlohmann::json entry = health()["checkers"]["jscpd"];
  ASSERT_TRUE(entry.is_object()) << health().dump(2);
  EXPECT_EQ(entry.value("consecutiveFailures", -1), 0) << entry.dump();
  EXPECT_TRUE(is_time_stamp(entry.value("lastOk", nlohmann::json()))) << entry.dump();
  EXPECT_EQ(entry.value("lastError", ""), "skipped: no local jscpd binary");
  EXPECT_EQ(entry.value("lastFailure", ""), failing.value("lastFailure", "-")) << entry.dump();
  EXPECT_TRUE(entry.contains("lastDurationSeconds") && entry["lastDurationSeconds"].is_number()) << entry.dump();
}

}  // namespace
}  // namespace tidewall::testing
