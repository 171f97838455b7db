#include "support/pinned_tools.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/scoped_env.hpp"

namespace tidewall::testing {
namespace {

void needs_a_tool_nobody_installs() { TIDEWALL_REQUIRE_PINNED_TOOLS("no-such-pinned-tool"); }

// In CI a missing pinned tool fails the test that needs it: a skip there would hide a broken
// install. Any non-empty value of CI counts, as CI services set it to "true", "1" or their name.
TEST(PinnedTools, AMissingToolFailsTheTestInCi) {
  for (const char* ci : {"true", "1"}) {
    SCOPED_TRACE(ci);
    ScopedEnv env("CI", std::string(ci));
    EXPECT_FATAL_FAILURE(needs_a_tool_nobody_installs(), "no-such-pinned-tool is not installed in");
  }
}

TEST(PinnedTools, OnlyANonEmptyCiVariableRequiresThem) {
  struct Case {
    std::optional<std::string> ci;
    bool required;
  };
  const Case cases[] = {{std::nullopt, false}, {"", false}, {"true", true}, {"1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ci.value_or("(unset)"));
    ScopedEnv env("CI", c.ci);
    EXPECT_EQ(pinned_tools_required(), c.required);
  }
}

}  // namespace
}  // namespace tidewall::testing
