#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tidewall::testing {

// The first of `tools` (names in tests/node_modules/.bin, where `make node-tools` installs the
// pinned toolchain of tests/package.json) that is missing, as a sentence; nothing when all are there.
std::optional<std::string> missing_pinned_tool(std::initializer_list<std::string_view> tools);

// True in CI (the CI environment variable set and not empty, as CI services and .ci/run set it):
// there every pinned tool must be installed.
bool pinned_tools_required();

}  // namespace tidewall::testing

// For a test that runs pinned tools for real: without one, it skips on a developer's machine and
// fails in CI, where a skip would hide a broken install. Ends the calling function either way.
#define TIDEWALL_REQUIRE_PINNED_TOOLS(...)                                                             \
  do {                                                                                                 \
    if (auto tidewall_missing_ = ::tidewall::testing::missing_pinned_tool({__VA_ARGS__})) {            \
      if (::tidewall::testing::pinned_tools_required()) {                                              \
        GTEST_FAIL() << *tidewall_missing_ << "; CI must install every pinned tool (make node-tools)"; \
      }                                                                                                \
      GTEST_SKIP() << *tidewall_missing_ << " (make node-tools)";                                      \
    }                                                                                                  \
  } while (false)
