/*
 * Checks the JSON helpers against exact error texts. parse_json and parse_ordered_json must refuse
 * malformed, over-deep or, under a DuplicatePolicy, repeated-name input with a parse error. The
 * member readers and read_text_record must pull typed values out of an already parsed
 * nlohmann::json. Table tests loop over Case arrays under SCOPED_TRACE, so a failing row names
 * itself. kRecords refuses repeats in every object, while a local policy with mapDepth 2 lets one
 * object level act as a map.
 */
#include "util/json.hpp"

#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tidewall::util {
namespace {

// Refuses a repeated name in any object; with mapDepth left empty, no level is treated as a map
// whose later value wins.
const DuplicatePolicy kRecords{.duplicates = DuplicateKeys::refuse, .mapDepth = std::nullopt};

TEST(ParseJson, RefusesWhatCannotBeReadAsOneDocument) {
  struct Case {
    std::string_view name, text, error;
  };
  const Case cases[] = {
      {"syntax error with its place", "{\n  \"a\": ]\n}",
       "syntax error while parsing value - unexpected ']'; expected '[', '{', or a literal at line 2 column 8"},
      {"number beyond a double", "{\"n\": 1e400}", "number overflow parsing '1e400' at line 1 column 11"},
      {"empty text", "",
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
       "literal at line 1 column 1"},
      {"NUL after a document", std::string_view("{}\0{\"x\": 1}", 12), "unexpected NUL byte at line 1 column 3"},
      {"two values", "{} {}",
       "syntax error while parsing value - unexpected '{'; expected end of input at line 1 "
       "column 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_json(c.text);
    // ASSERT_FALSE returns from the whole test on a success, so error() is never read from a value
    // holding a document, and the remaining rows are skipped.
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().kind, CoreError::Kind::parse);
    EXPECT_EQ(parsed.error().detail, c.error);
  }
}

TEST(ParseJson, DeepNestingIsRefusedWithoutRecursion) {
  const size_t depth = 200000;  // far beyond what a recursive reader or writer survives
  // 200000 '[' followed by as many ']' is well formed, so the failure must come from depth alone.
  std::string deep(depth, '[');
  deep += std::string(depth, ']');
  auto parsed = parse_json(deep);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().detail, "nesting deeper than 512 levels");

  // Exactly kMaxJsonDepth levels still parse, so the boundary itself is accepted.
  std::string fits(kMaxJsonDepth, '[');
  fits += std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(parse_json(fits));
}

TEST(ParseJson, DuplicateNamesAreRefusedInRecordsAndTakeTheLaterValueInMaps) {
  // With no policy given, a repeated name is allowed and the later value 2 replaces 1.
  EXPECT_EQ(*parse_json(R"({"a": 1, "a": 2})"), nlohmann::json({{"a", 2}})) << "allowed unless asked";

  // The repeat sits inside an array element two levels down and is still found under kRecords.
  auto record = parse_json(R"({"entries": [{"id": "x", "id": "y"}]})", kRecords);
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().detail, "duplicate field `id`");
  EXPECT_TRUE(parse_json(R"([{"id": 1}, {"id": 2}])", kRecords)) << "equal names in different objects are fine";

  // A baseline-like document: its second level is a map keyed by data.
  const DuplicatePolicy map_below_top{.duplicates = DuplicateKeys::refuse, .mapDepth = 2};
  // mapDepth 2 makes the object under "entries" a map: the second "k" replaces the value of the
  // first but keeps its first position, so "j" still follows it.
  auto merged = parse_ordered_json(R"({"entries": {"k": {"f": 1}, "j": {}, "k": {"f": 2}}})", map_below_top);
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_EQ(util::to_compact(*merged), R"({"entries":{"k":{"f":2},"j":{}}})") << "file order, later value";
  // The refuse rule still holds above and below the map level: a repeated "f" inside a map value
  // and a repeated top-level "entries" both fail.
  EXPECT_FALSE(parse_ordered_json(R"({"entries": {"k": {"f": 1, "f": 2}}})", map_below_top));
  EXPECT_FALSE(parse_ordered_json(R"({"entries": {}, "entries": {}})", map_below_top));
}

// These readers never return an error: an absent member, a member of another kind or a non-object
// gives nullopt, nullptr or an empty vector.
TEST(MemberReaders, ReadOnlyMembersOfTheExpectedKind) {
  const nlohmann::json doc = nlohmann::json::parse(
      R"({"text": "t", "n": 7, "neg": -1, "big": 4294967296, "float": 3.0, "list": ["a", 1, "b", null], "null": null})");
  EXPECT_EQ(text_member(doc, "text"), "t");
  EXPECT_EQ(text_member(doc, "n"), std::nullopt);
  EXPECT_EQ(text_member(nlohmann::json::array(), "text"), std::nullopt) << "not an object";
  EXPECT_EQ(unsigned_member(doc, "n"), 7u);
  // Neither a negative integer nor a float is taken, not even 3.0, whose value is whole.
  EXPECT_EQ(unsigned_member(doc, "neg"), std::nullopt);
  EXPECT_EQ(unsigned_member(doc, "float"), std::nullopt);
  EXPECT_EQ(line_member(doc, "n"), 7u);
  // 4294967296 is 2^32, one past the largest 32-bit value, so line_member refuses it while
  // unsigned_member has no such limit shown.
  EXPECT_EQ(line_member(doc, "big"), std::nullopt) << "beyond 32 bits";
  // Non-string elements are skipped and the strings keep their order.
  EXPECT_EQ(text_array_member(doc, "list"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(text_array_member(doc, "text").empty());
  EXPECT_EQ(find_member(doc, "missing"), nullptr);
}

// Unlike the member readers, these return an expected: absent and null succeed with nullopt, and
// only a present value of the wrong kind is an error naming what was found and what was expected.
TEST(StrictReaders, AbsentAndNullAreNothingAnotherKindIsAnError) {
  const nlohmann::json doc = nlohmann::json::parse(R"({"s": "x", "null": null, "n": 2, "f": 1.5, "neg": -2})");
  EXPECT_EQ(*optional_text(doc, "s"), "x");
  EXPECT_EQ(*optional_text(doc, "null"), std::nullopt);
  EXPECT_EQ(*optional_text(doc, "absent"), std::nullopt);
  EXPECT_EQ(optional_text(doc, "n").error().detail, "invalid type: integer `2`, expected a string");
  EXPECT_EQ(*optional_u32(doc, "n"), 2u);
  EXPECT_FALSE(optional_u32(doc, "neg"));
  EXPECT_FALSE(optional_u32(doc, "f"));
  EXPECT_EQ(*optional_number(doc, "f"), 1.5);
  EXPECT_EQ(optional_number(doc, "s").error().detail, "invalid type: string \"x\", expected f64");
}

// A record is read either from an object, by field name in any order with extra members ignored,
// or from an array by position. Both forms give the values in the order of the shape's fields.
TEST(ReadTextRecord, ObjectOrArrayFormWithTheReadersErrorTexts) {
  constexpr std::array<std::string_view, 2> kFields = {"ruleId", "file"};
  // The name given here appears only in the errors about the whole record or its length.
  const RecordShape shape{"BaselineEntry", kFields};
  struct Case {
    std::string_view text, error;
  };
  const Case cases[] = {
      {R"({"file": "f", "ruleId": "r", "other": [1]})", ""},
      {R"(["r", "f"])", ""},
      {R"({"ruleId": "r"})", "missing field `file`"},
      {R"({"ruleId": 3, "file": "f"})", "invalid type: integer `3`, expected a string"},
      {R"({"ruleId": 2.0, "file": "f"})", "invalid type: floating point `2.0`, expected a string"},
      {R"(["r"])", "invalid length 1, expected struct BaselineEntry with 2 elements"},
      {R"(["r", "f", "x"])", "invalid length 3, expected fewer elements in array"},
      {R"("r\"\n")", R"(invalid type: string "r\"\n", expected struct BaselineEntry)"},
      {"true", "invalid type: boolean `true`, expected struct BaselineEntry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto record = read_text_record(nlohmann::json::parse(c.text), shape);
    // An empty expected error marks a row that must succeed with {"r", "f"}.
    if (c.error.empty()) {
      ASSERT_TRUE(record) << record.error();
      EXPECT_EQ(*record, (std::vector<std::string>{"r", "f"}));
    } else {
      ASSERT_FALSE(record);
      EXPECT_EQ(record.error().detail, c.error);
    }
  }
}

}  // namespace
}  // namespace tidewall::util
