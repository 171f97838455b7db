#include "gate/suppressions.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_repo.hpp"

namespace tidewall::gate {
namespace {

using model::ScanScope;
using model::Violation;
using model::Violations;

// printf '%s' 'const x = 1;' | sha1sum
constexpr std::string_view kLineSha1 = "749b17640bf18d96c509f518d6f1a4b41d8cdc60";
// printf '' | sha1sum
constexpr std::string_view kEmptySha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";

Violation finding(std::string rule, std::string file, std::string snippet, std::string severity = "high",
                  uint32_t line = 1) {
  Violation v;
  v.ruleId = std::move(rule);
  v.severity = std::move(severity);
  v.file = std::move(file);
  v.snippet = std::move(snippet);
  v.message = "m";
  v.resolution = "fix it";
  v.engine = "regex";
  v.line = line;
  return v;
}

// One entry for a line of rule "r" in src/a.ts, one for the empty snippet of a checker rule.
std::string two_entries() {
  return std::string(R"({"entries": [{"id": "r", "file": "src/a.ts", "lineHash": ")") + std::string(kLineSha1) +
         R"("}, {"id": "tsc-2322", "file": "src/a.ts", "lineHash": ")" + std::string(kEmptySha1) + R"("}]})";
}

config::ResolvedConfig make_config(const std::string& suppressions_path) {
  config::ResolvedConfig config;
  config.suppressionsPath = suppressions_path;
  config.gateFile = {"critical"};
  config.gateStaged = {"critical", "high"};
  return config;
}

TEST(ReadSuppressions, ReaderErrors) {
  struct Case {
    std::string_view name, text, error;
  };
  constexpr Case kCases[] = {
      {"entries is an object", R"({"entries": {}})", R"("entries" is not an array)"},
      {"top level array", "[]", R"("entries" is not an array)"},
      {"no entries", R"({"version": 1})", R"("entries" is not an array)"},
      {"second entry lacks lineHash",
       R"({"entries": [{"id": "r", "file": "f", "lineHash": "h"}, {"id": "r", "file": "f"}]})",
       "missing field `lineHash`"},
      {"key given twice", R"({"entries": [{"id": "r", "file": "f", "id": "s", "lineHash": "h"}]})",
       "duplicate field `id`"},
      {"number for id", R"({"entries": [{"id": 3, "file": "f", "lineHash": "h"}]})",
       "invalid type: integer `3`, expected a string"},
      {"negative number", R"({"entries": [{"id": -3, "file": "f", "lineHash": "h"}]})",
       "invalid type: integer `-3`, expected a string"},
      {"boolean for file", R"({"entries": [{"id": "r", "file": false, "lineHash": "h"}]})",
       "invalid type: boolean `false`, expected a string"},
      {"list for lineHash", R"({"entries": [{"id": "r", "file": "f", "lineHash": ["h"]}]})",
       "invalid type: sequence, expected a string"},
      {"entry is a float", R"({"entries": [1.5]})", "invalid type: floating point `1.5`, expected struct Entry"},
      {"entry is a whole float", R"({"entries": [2.0]})", "invalid type: floating point `2.0`, expected struct Entry"},
      {"entry is null", R"({"entries": [null]})", "invalid type: null, expected struct Entry"},
      {"entry is a string", R"({"entries": ["a\tb"]})", R"(invalid type: string "a\tb", expected struct Entry)"},
      {"short array entry", R"({"entries": [["r", "f"]]})", "invalid length 2, expected struct Entry with 3 elements"},
      {"long array entry", R"({"entries": [["r", "f", "h", "x"]]})",
       "invalid length 4, expected fewer elements in array"},
  };
  testing::TempDir dir;
  const std::string path = dir.str() + "/suppressions.json";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    dir.write("suppressions.json", c.text);
    auto list = read_suppressions(path);
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().detail, c.error);
  }
}

TEST(ReadSuppressions, MissingUnreadableAndBrokenFiles) {
  testing::TempDir dir;
  for (const std::string& path : {std::string(), dir.str() + "/suppressions.json"}) {
    auto list = read_suppressions(path);
    ASSERT_TRUE(list) << list.error();
    EXPECT_TRUE(list->empty());
  }

  std::filesystem::create_directories(dir.path() / "dir.json");
  auto unreadable = read_suppressions(dir.str() + "/dir.json");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().detail, "Is a directory");

  dir.write("broken.json", "{\"entries\": [\n  {\"id\": }\n]}");
  auto broken = read_suppressions(dir.str() + "/broken.json");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().detail.ends_with(" at line 2 column 10")) << broken.error();
}

TEST(ReadSuppressions, BothEntryFormsInFileOrder) {
  testing::TempDir dir;
  dir.write("suppressions.json", R"({
    "version": 2,
    "entries": [
      {"reason": {"nested": [[["ignored"]]]}, "lineHash": "h1", "file": "src/a.ts", "id": "r1"},
      ["r2", "src/b.ts", "h2"]
    ]
  })");
  auto list = read_suppressions(dir.str() + "/suppressions.json");
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(*list, (std::vector<SuppressionEntry>{{"r1", "src/a.ts", "h1"}, {"r2", "src/b.ts", "h2"}}));
}

TEST(ApplyGateFilter, SeverityListOfEachScope) {
  const Violations input{
      finding("a", "src/a.ts", "1", "low"),      finding("b", "src/a.ts", "2", "critical"),
      finding("c", "src/a.ts", "3", "high"),     finding("d", "src/a.ts", "4", "High"),
      finding("e", "src/a.ts", "5", "critical"),
  };
  config::ResolvedConfig config = make_config("");
  EXPECT_EQ(apply_gate_filter(input, config, ScanScope::file).kept, (Violations{input[1], input[4]}));
  EXPECT_EQ(apply_gate_filter(input, config, ScanScope::staged).kept, (Violations{input[1], input[2], input[4]}));
  EXPECT_EQ(apply_gate_filter(input, config, ScanScope::full).kept, (Violations{input[1], input[2], input[4]}));

  config.gateStaged.clear();
  EXPECT_TRUE(apply_gate_filter(input, config, ScanScope::staged).kept.empty());
}

TEST(ApplyGateFilter, SuppressionMatching) {
  testing::TempDir dir;
  dir.write("suppressions.json", two_entries());
  config::ResolvedConfig config = make_config(dir.str() + "/suppressions.json");

  struct Case {
    std::string_view name;
    Violation v;
    bool suppressed;
  };
  const Case cases[] = {
      {"same line", finding("r", "src/a.ts", "const x = 1;"), true},
      {"moved and re-indented", finding("r", "src/a.ts", "\t  const x = 1;   \r", "high", 80), true},
      {"one character changed", finding("r", "src/a.ts", "const x = 2;"), false},
      {"same line in another file", finding("r", "src/b.ts", "const x = 1;"), false},
      {"same line of another rule", finding("s", "src/a.ts", "const x = 1;"), false},
      {"empty snippet of the named rule", finding("tsc-2322", "src/a.ts", ""), true},
      {"white-space snippet counts as empty", finding("tsc-2322", "src/a.ts", "   "), true},
      {"empty snippet in another file", finding("tsc-2322", "src/c.ts", ""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GateFilterResult result = apply_gate_filter({c.v}, config, ScanScope::staged);
    EXPECT_EQ(result.warning, std::nullopt);
    EXPECT_EQ(result.kept.empty(), c.suppressed);
  }

  // An entry for a violation whose severity does not block changes nothing: it is dropped anyway.
  EXPECT_TRUE(apply_gate_filter({finding("r", "src/a.ts", "other", "low")}, config, ScanScope::staged).kept.empty());
}

TEST(ApplyGateFilter, KeepsInputOrder) {
  testing::TempDir dir;
  dir.write("suppressions.json", two_entries());
  const Violations input{
      finding("z", "src/z.ts", "z"),
      finding("r", "src/a.ts", "const x = 1;"),
      finding("a", "src/a.ts", "a"),
      finding("m", "src/m.ts", "m"),
  };
  EXPECT_EQ(apply_gate_filter(input, make_config(dir.str() + "/suppressions.json"), ScanScope::staged).kept,
            (Violations{input[0], input[2], input[3]}));
}

TEST(ApplyGateFilter, MalformedFileSuppressesNothing) {
  testing::TempDir dir;
  dir.write("suppressions.json", std::string(R"({"entries": [{"id": "r", "file": "src/a.ts", "lineHash": ")") +
                                     std::string(kLineSha1) + R"("}, {"id": "r", "file": "src/a.ts"}]})");
  const Violations input{finding("r", "src/a.ts", "const x = 1;")};
  GateFilterResult result = apply_gate_filter(input, make_config(dir.str() + "/suppressions.json"), ScanScope::file);
  EXPECT_EQ(result.warning,
            std::optional<std::string>("suppressions.json malformed (missing field `lineHash`) — treating as EMPTY"));
  // The scope's severities still apply.
  EXPECT_TRUE(result.kept.empty());
  result = apply_gate_filter(input, make_config(dir.str() + "/suppressions.json"), ScanScope::staged);
  EXPECT_EQ(result.kept, input);
}

}  // namespace
}  // namespace tidewall::gate
