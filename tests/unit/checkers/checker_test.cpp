#include "checkers/checker.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace tidewall::checkers {
namespace {

TEST(ClassifyToolMessage, FailureWordsMarkAnInfrastructureFailure) {
  struct Case {
    std::string_view text;
    Problem::Kind want;
  };
  constexpr Case kCases[] = {
      {"scanner failed: cannot open src", Problem::Kind::failure},
      {"worker crashed", Problem::Kind::failure},
      {"parser killed by signal 9", Problem::Kind::failure},
      {"rules JSON parse error: expected value", Problem::Kind::failure},
      {"3 files skipped (too large)", Problem::Kind::note},
      {"the rule FAILED to load", Problem::Kind::note},  // the words are matched as written
      {"failed without a colon", Problem::Kind::note},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Problem problem = classify_tool_message(std::string(c.text));
    EXPECT_EQ(problem.kind, c.want);
    EXPECT_EQ(problem.text, c.text);
  }
}

}  // namespace
}  // namespace tidewall::checkers
