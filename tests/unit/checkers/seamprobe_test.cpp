#include "checkers/seamprobe.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/scoped_env.hpp"
#include "support/temp_repo.hpp"
#include "unit/checkers/checker_project.hpp"
#include "util/json.hpp"

namespace tidewall::checkers::seamprobe {
namespace {

namespace fs = std::filesystem;
using testing::json;
using testing::TempDir;
using testing::write_script;

// The resolution text every seamprobe finding carries, whatever its rule.
constexpr std::string_view kResolution =
    "Route I/O through a service layer / API client — the component depends on the abstraction, not the "
    "transport.";
// Relative to the repository root; it is the release-build candidate in the search order.
constexpr std::string_view kReleasePath = "tools/seamprobe/target/release/seamprobe";

// A repository with its own (empty) engine root, so that neither the developer's environment nor an
// installed scanner decides which executable the checker finds.
struct Project {
  TempDir root;
  // Empty engine root, so a bin/seamprobe is found there only when a test writes one.
  TempDir engine;

  // seamprobe_bin plays the SEAMPROBE_BIN value; nullopt means it is not set.
  model::Environment env(std::optional<std::string> seamprobe_bin = std::nullopt) const {
    model::Environment e;
    e.engineRoot = engine.path();
    e.seamprobeBin = std::move(seamprobe_bin);
    return e;
  }

  config::ResolvedConfig config(std::vector<std::string> roots = {"src"}) const {
    config::ResolvedConfig c;
    c.repoRoot = root.str();
    c.configDir = (root.path() / ".tidewall").string();
    c.roots = std::move(roots);
    // rootDirs holds the absolute form of each root, built alongside the relative roots.
    for (const std::string& r : c.roots) c.rootDirs.push_back((root.path() / r).string());
    return c;
  }

  // A scanner at the release build location that runs `body` as a shell script.
  void scanner(std::string_view body) const { write_script(root, kReleasePath, fmt::format("#!/bin/sh\n{}\n", body)); }

  // Runs with the default scope and the given settings and roots, through the same config and env
  // as detect.
  RunResult run(const config::CheckerSettings& settings = {}, std::vector<std::string> roots = {"src"}) const {
    return seamprobe::run(CheckerInput{config(std::move(roots)), env(), settings}, CheckScope{});
  }
};

// Expected violation as the reader builds it: the rule gets a "seamprobe-" prefix, the category is
// always boundary, and the line defaults to 1.
model::Violation boundary(std::string severity, std::string file, std::string rule, std::string message,
                          uint32_t line = 1, std::string snippet = "") {
  return model::Violation{
      .ruleId = "seamprobe-" + rule,
      .severity = std::move(severity),
      .category = "boundary",
      .file = std::move(file),
      .snippet = std::move(snippet),
      .message = std::move(message),
      .resolution = std::string(kResolution),
      .engine = "checker:seamprobe",
      .line = line,
  };
}

TEST(ReadSeamprobeOutput, TurnsFindingsIntoBoundaryViolations) {
  struct Case {
    std::string_view name;
    std::string_view output;
    model::Violations want;
  };
  // 120 characters, longer than the 90 the reader keeps.
  const std::string long_message(120, 'm');
  const Case cases[] = {
      {"every member given",
       R"({"violations":[{"severity":"high","file":"src/ui/page.tsx","rule":"fetch-in-component","line":12,
           "snippet":"  const r = await fetch(url);","message":"component calls fetch directly"}]})",
       {boundary("high", "src/ui/page.tsx", "fetch-in-component", "component calls fetch directly", 12,
                 "  const r = await fetch(url);")}},
      {"missing or non-text severity counts as critical",
       R"({"violations":[{"file":"a.ts","rule":"r"},{"file":"b.ts","rule":"r","severity":3}]})",
       {boundary("critical", "a.ts", "r", "r"), boundary("critical", "b.ts", "r", "r")}},
      {"severities outside the three are dropped, not mapped",
       R"({"violations":[{"file":"a.ts","severity":"low"},{"file":"b.ts","severity":"warning"},
           {"file":"c.ts","severity":"Critical"},{"file":"d.ts","severity":"medium"}]})",
       {boundary("medium", "d.ts", "unknown", "unknown")}},
      {"message falls back to the rule, then to unknown",
       R"({"violations":[{"file":"a.ts","rule":"direct-db"},{"file":"b.ts","message":7}]})",
       {boundary("critical", "a.ts", "direct-db", "direct-db"), boundary("critical", "b.ts", "unknown", "unknown")}},
      {"a file that is empty, missing or not a text drops the element",
       R"({"violations":[{"file":"","rule":"r"},{"rule":"r"},{"file":4,"rule":"r"},"src/x.ts",
           {"file":"kept.ts","rule":"r"}]})",
       {boundary("critical", "kept.ts", "r", "r")}},
      {"a line that is not a non-negative 32-bit integer reads as 1",
       R"({"violations":[{"file":"a.ts","line":-3},{"file":"b.ts","line":2.5},{"file":"c.ts","line":"7"},
           {"file":"d.ts","line":5000000000},{"file":"e.ts","line":4294967295}]})",
       {boundary("critical", "a.ts", "unknown", "unknown"), boundary("critical", "b.ts", "unknown", "unknown"),
        boundary("critical", "c.ts", "unknown", "unknown"), boundary("critical", "d.ts", "unknown", "unknown"),
        boundary("critical", "e.ts", "unknown", "unknown", 4294967295u)}},
      {"a non-text snippet is empty",
       R"({"violations":[{"file":"a.ts","rule":"r","snippet":["x"]}]})",
       {boundary("critical", "a.ts", "r", "r")}},
      {"top level array", R"([{"file":"a.ts","rule":"r"}])", {}},
      {"violations not an array", R"({"violations":{"file":"a.ts"}})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult got = read_seamprobe_output(json(c.output));
    EXPECT_EQ(got.violations, c.want);
    // None of these inputs produce a problem, however malformed their elements are.
    EXPECT_TRUE(problem_texts(got).empty());
  }

  RunResult cut = read_seamprobe_output(
      nlohmann::json{{"violations", {{{"file", "a.ts"}, {"rule", "r"}, {"message", long_message}}}}});
  ASSERT_EQ(cut.violations.size(), 1u);
  // A 120-character message is cut to its first 90 characters.
  EXPECT_EQ(cut.violations[0].message, std::string(90, 'm'));
}

TEST(ReadSeamprobeOutput, PassesTextErrorsThroughInOrder) {
  RunResult got = read_seamprobe_output(json(
      R"({"errors":[3,"rules file seamprobe.json: unknown key \"layer\"",null,"src/gen.ts: failed: cannot parse"],
          "violations":[{"file":"a.ts","rule":"r","severity":"high"}]})"));
  // Non-text entries 3 and null are skipped and the order is kept; the rules-file text becomes a
  // note and the "failed:" text a failure.
  EXPECT_EQ(got.problems, (std::vector<Problem>{Problem::note(R"(rules file seamprobe.json: unknown key "layer")"),
                                                Problem::failure("src/gen.ts: failed: cannot parse")}))
      << "the scanner's own texts are judged by their wording";
  EXPECT_EQ(got.violations, model::Violations{boundary("high", "a.ts", "r", "r")});
  // An errors member that is not an array is ignored.
  EXPECT_TRUE(read_seamprobe_output(json(R"({"errors":"broken"})")).problems.empty());
}

// For each case only the candidates listed in placed exist; want names the one the checker must
// pick.
TEST(SeamprobeChecker, FindsTheScannerThroughItsCandidatesInOrder) {
  // Each placed scanner names its own place in its answer, so the error text shows which one ran.
  struct Case {
    std::string_view name;
    std::vector<std::string_view> placed;  // "root:{rel}", "engine:bin/seamprobe" or "outside:probe"
    std::optional<std::string_view> bin;   // the setting; "{outside}" stands for the outside directory
    std::optional<std::string_view> env;   // SEAMPROBE_BIN; "{outside}" as above
    std::string_view want;
  };
  const Case cases[] = {
      {"setting relative to the root",
       {"root:scripts/probe", "outside:probe", "engine:bin/seamprobe", "root:tools/seamprobe/target/release/seamprobe"},
       "scripts/probe",
       "{outside}/probe",
       "root:scripts/probe"},
      {"absolute setting stays absolute",
       {"outside:probe", "root:tools/seamprobe/target/release/seamprobe"},
       "{outside}/probe",
       std::nullopt,
       "outside:probe"},
      {"missing setting falls through to SEAMPROBE_BIN",
       {"outside:probe", "engine:bin/seamprobe"},
       "scripts/gone",
       "{outside}/probe",
       "outside:probe"},
      {"no setting: SEAMPROBE_BIN first",
       {"outside:probe", "engine:bin/seamprobe"},
       std::nullopt,
       "{outside}/probe",
       "outside:probe"},
      {"empty SEAMPROBE_BIN is skipped",
       {"engine:bin/seamprobe", "root:tools/seamprobe/target/release/seamprobe"},
       std::nullopt,
       "",
       "engine:bin/seamprobe"},
      {"release build before debug build",
       {"root:tools/seamprobe/target/debug/seamprobe", "root:tools/seamprobe/target/release/seamprobe"},
       std::nullopt,
       std::nullopt,
       "root:tools/seamprobe/target/release/seamprobe"},
      {"debug build last",
       {"root:tools/seamprobe/target/debug/seamprobe"},
       std::nullopt,
       "{outside}/missing",
       "root:tools/seamprobe/target/debug/seamprobe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project project;
    TempDir outside;
    auto expand = [&](std::string_view text) {
      std::string out(text);
      // 9 is the length of "{outside}", so only the placeholder is replaced.
      if (auto at = out.find("{outside}"); at != std::string::npos) out.replace(at, 9, outside.str());
      return out;
    };
    for (std::string_view place : c.placed) {
      // Splits "where:rel" at the first colon into the directory label and the path under it.
      std::string_view where = place.substr(0, place.find(':'));
      std::string_view rel = place.substr(place.find(':') + 1);
      const TempDir& dir = where == "root" ? project.root : where == "engine" ? project.engine : outside;
      // The script reports its own label as an error, so the single problem text shows which
      // scanner ran.
      write_script(dir, rel, fmt::format("#!/bin/sh\necho '{{\"errors\":[\"{}\"]}}'\n", place));
    }
    const model::Environment env = project.env(c.env ? std::optional(expand(*c.env)) : std::nullopt);
    config::CheckerSettings settings;
    if (c.bin) settings.seamprobe.bin = expand(*c.bin);

    DetectResult detected = detect(CheckerInput{project.config(), env, settings});
    // Detection must agree with run: some candidate exists in every case.
    EXPECT_TRUE(detected.available) << detected.reason.value_or("");
    RunResult result = seamprobe::run(CheckerInput{project.config(), env, settings}, CheckScope{});
    EXPECT_EQ(problem_texts(result), std::vector<std::string>{std::string(c.want)});
  }
}

TEST(SeamprobeChecker, RelativeSeamprobeBinRunsTheFileThatWasFound) {
  Project project;
  TempDir outside;
  // The scanner reports "outside probe", proving that this file and not a repo candidate ran.
  write_script(outside, "probe", "#!/bin/sh\necho '{\"errors\":[\"outside probe\"]}'\n");
  // Relative to our own directory, not to the repository root the scanner starts in.
  fs::path relative = fs::relative(outside.path() / "probe", fs::current_path());
  ASSERT_FALSE(relative.empty());
  ASSERT_TRUE(relative.is_relative());
  const model::Environment env = project.env(relative.string());
  // A root deeper than our own directory, so the same text taken from the root cannot climb to the
  // same place by chance.
  fs::path nested = project.root.path();
  // One "n" per component of the current path makes the nested root at least as deep as that path.
  // The relative path's ".." steps, resolved from there, therefore stay inside the temporary root
  // and cannot reach the probe.
  for (const auto& part : fs::current_path()) {
    if (!part.empty()) nested /= "n";
  }
  fs::create_directories(nested);
  config::ResolvedConfig config = project.config();
  config.repoRoot = nested.string();
  config.configDir = (nested / ".tidewall").string();
  // The run starts from the nested root, so only a path resolved against the test's own directory
  // reaches the probe.
  RunResult result = seamprobe::run(CheckerInput{config, env, kDefaultSettings}, CheckScope{});
  EXPECT_EQ(problem_texts(result), std::vector<std::string>{"outside probe"});
}

TEST(SeamprobeChecker, NoScannerIsAReasonWithTheBuildCommandAndAPlainError) {
  Project project;
  // A build tree without the executable in it does not count.
  project.root.write("tools/seamprobe/Cargo.toml", "[package]\nname = \"seamprobe\"\n");
  // The bin setting names a missing file and nothing else exists, so every candidate fails.
  DetectResult detected = detect(CheckerInput{project.config(), project.env(), {.seamprobe = {.bin = "scripts/gone"}}});
  EXPECT_FALSE(detected.available);
  // The reason adds the cargo command that would build the release binary.
  EXPECT_EQ(detected.reason,
            "no seamprobe binary (build tools/seamprobe: cargo build --release --manifest-path "
            "tools/seamprobe/Cargo.toml)");
  RunResult result = project.run();
  EXPECT_TRUE(result.violations.empty());
  // run reports the short form of the reason, without the build hint, and no findings.
  EXPECT_EQ(problem_texts(result), std::vector<std::string>{"no seamprobe binary"});
}

// A rules file is passed as --config with its absolute path only when it exists; the roots follow
// as separate arguments.
TEST(SeamprobeChecker, PassesRulesFileOnlyWhenItExistsThenTheRoots) {
  struct Case {
    std::string_view name;
    std::vector<std::string_view> rules_files;  // under the configuration directory
    config::CheckerSettings settings;
    std::vector<std::string> roots;
    std::string_view want_args;  // "{config}" stands for the configuration directory
  };
  const Case cases[] = {
      {"default rules file", {"seamprobe.json"}, {}, {"src"}, "--config {config}/seamprobe.json src"},
      {"no rules file: just the roots", {}, {}, {"src", "packages/web"}, "src packages/web"},
      {"rules setting",
       {"seamprobe.json", "strict.json"},
       {.seamprobe = {.rules = "strict.json"}},
       {"app"},
       "--config {config}/strict.json app"},
      {"rules setting naming a missing file",
       {"seamprobe.json"},
       {.seamprobe = {.rules = "gone.json"}},
       {"src"},
       "src"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project project;
    for (std::string_view file : c.rules_files) project.root.write(fmt::format(".tidewall/{}", file), "{}\n");
    // One argument per line shows where each argument begins and ends.
    project.scanner(
        R"sh(printf '{"errors":["%s"]}' "$(pwd -P)"; for a in "$@"; do printf '%s\n' "$a" >> args; done)sh");
    RunResult result = project.run(c.settings, c.roots);
    std::string config_dir = (project.root.path() / ".tidewall").string();
    std::string want(c.want_args);
    // 8 is the length of "{config}".
    if (auto at = want.find("{config}"); at != std::string::npos) want.replace(at, 8, config_dir);
    std::string got_args = project.root.read("args");
    std::replace(got_args.begin(), got_args.end(), '\n', ' ');
    // Each argument ended with a newline, now a space, hence the extra trailing space.
    EXPECT_EQ(got_args, want + " ");
    // The scanner runs in the repository root, compared in canonical form because pwd -P resolves
    // symbolic links.
    EXPECT_EQ(problem_texts(result), std::vector<std::string>{fs::canonical(project.root.path()).string()});
  }
}

TEST(SeamprobeChecker, ReadsFindingsWhateverTheExitStatus) {
  Project project;
  project.scanner(R"sh(cat <<'EOF'
{"errors":["rules: layer \"ui\" has no files"],
 "violations":[{"severity":"high","file":"src/ui/page.tsx","rule":"fetch-in-component","line":3,
                "snippet":"fetch('/api')","message":"fetch called from a component"},
               {"severity":"low","file":"src/ui/other.tsx","rule":"minor"}]}
EOF
exit 2)sh");
  // The scanner exits with status 2, yet its output is still read.
  RunResult result = project.run();
  EXPECT_EQ(problem_texts(result), std::vector<std::string>{R"(rules: layer "ui" has no files)"});
  // The "low" finding is dropped, leaving only the high one.
  EXPECT_EQ(result.violations, model::Violations{boundary("high", "src/ui/page.tsx", "fetch-in-component",
                                                          "fetch called from a component", 3, "fetch('/api')")});
}

TEST(SeamprobeChecker, ScannerFailuresBecomeInfrastructureErrors) {
  struct Case {
    std::string_view name;
    std::string_view script;
    std::string_view want;  // the whole error, or its start when it ends in ": "
  };
  // Text that is not JSON and empty output both give the parse-error prefix followed by the
  // parser's own description.
  const Case cases[] = {
      {"output that is not JSON", "echo 'thread main panicked at src/main.rs:3'", "seamprobe JSON parse error: "},
      {"nothing printed", "exit 0", "seamprobe JSON parse error: "},
      {"JSON cut short by a signal", "printf '{\"violations\":[]}'; kill -9 $$",
       "seamprobe failed: killed by signal 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project project;
    project.scanner(c.script);
    RunResult result = project.run();
    EXPECT_TRUE(result.violations.empty());
    ASSERT_EQ(problem_texts(result).size(), 1u);
    // A want ending in ": " is a prefix, and the text must also be longer than it.
    if (c.want.ends_with(": ")) {
      EXPECT_TRUE(problem_texts(result)[0].starts_with(c.want)) << problem_texts(result)[0];
      EXPECT_GT(problem_texts(result)[0].size(), c.want.size()) << "the reader's description is missing";
    } else {
      EXPECT_EQ(problem_texts(result)[0], c.want);
    }
  }
}

TEST(SeamprobeChecker, ExecutableThatCannotStartIsAFailure) {
  Project project;
  project.root.write(kReleasePath, "#!/bin/sh\necho '{}'\n");
  // Read and write permission only: the file exists but cannot be executed.
  fs::permissions(project.root.path() / kReleasePath, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(detect(CheckerInput{project.config(), project.env(), kDefaultSettings}).available)
      << "only existence decides detection";
  RunResult result = project.run();
  // Starting the file fails, and the system error text is reported after "seamprobe failed: ".
  EXPECT_EQ(problem_texts(result), std::vector<std::string>{"seamprobe failed: Permission denied"});
}

}  // namespace
}  // namespace tidewall::checkers::seamprobe
