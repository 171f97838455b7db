#include "gate/suppress.hpp"

#include <gtest/gtest.h>

#include <string>

#include "gate/suppressions.hpp"

namespace tidewall::gate {
namespace {

const std::string kEntry =
    "{\n  \"id\": \"as-any-cast\",\n  \"file\": \"src/a.ts\",\n  \"lineHash\": \"h\",\n"
    "  \"reason\": \"vendor type\"\n}";

TEST(AddSuppressionText, KeepsEveryOtherByte) {
  struct Case {
    std::string name;
    std::optional<std::string> before;
    std::string after;
  };
  const std::string indented4 =
      "{\n      \"id\": \"as-any-cast\",\n      \"file\": \"src/a.ts\",\n      \"lineHash\": "
      "\"h\",\n      \"reason\": \"vendor type\"\n    }";
  const std::string indented2 =
      "{\n    \"id\": \"as-any-cast\",\n    \"file\": \"src/a.ts\",\n    \"lineHash\": \"h\",\n    \"reason\": "
      "\"vendor type\"\n  }";
  const Case cases[] = {
      {"no file yet", std::nullopt, "{\n  \"entries\": [\n    " + indented4 + "\n  ],\n  \"version\": 1\n}\n"},
      {"the empty document init writes", "{\n  \"entries\": [],\n  \"version\": 1\n}\n",
       "{\n  \"entries\": [\n    " + indented4 + "\n  ],\n  \"version\": 1\n}\n"},
      {"a foreign entry, its odd spacing and extra keys stay",
       "{\n  \"version\": 1,\n  \"note\": \"keep [me] {here} \\\" ]\",\n  \"entries\": [\n    {\"id\":\"x\",  "
       "\"file\":\"b.ts\",\"lineHash\":\"0\", \"why\": [1, {\"a\": \"]\"}]}\n  ]\n}",
       "{\n  \"version\": 1,\n  \"note\": \"keep [me] {here} \\\" ]\",\n  \"entries\": [\n    {\"id\":\"x\",  "
       "\"file\":\"b.ts\",\"lineHash\":\"0\", \"why\": [1, {\"a\": \"]\"}]},\n    " +
           indented4 + "\n  ]\n}"},
      {"an entries key inside an entry is not the top-level one",
       "{\"entries\": [\n  {\"id\": \"x\", \"file\": \"f\", \"lineHash\": \"0\", \"meta\": {\"entries\": []}}\n]}\n",
       "{\"entries\": [\n  {\"id\": \"x\", \"file\": \"f\", \"lineHash\": \"0\", \"meta\": {\"entries\": []}},\n  " +
           indented2 + "\n]}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = add_suppression_text(c.before, kEntry);
    ASSERT_TRUE(out) << out.error().text();
    EXPECT_EQ(*out, c.after);
    auto parsed = parse_suppressions(*out);
    ASSERT_TRUE(parsed) << parsed.error().text();
    EXPECT_EQ(parsed->back(), (SuppressionEntry{"as-any-cast", "src/a.ts", "h"}));
  }
}

TEST(AddSuppressionText, RefusesAFileItCannotReadAsSuppressions) {
  for (std::string_view bad : {"{\"entries\": {}}", "not json", "{\"entries\": [{\"id\": \"x\"}]}"}) {
    SCOPED_TRACE(bad);
    auto out = add_suppression_text(std::string(bad), kEntry);
    ASSERT_FALSE(out);
    EXPECT_NE(out.error().detail.find("nothing written"), std::string::npos) << out.error().detail;
  }
}

}  // namespace
}  // namespace tidewall::gate
