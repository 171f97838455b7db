/*
 * Looks up pinned tools by name in the TIDEWALL_NODE_BIN folder, and reads the CI variable to
 * decide whether a missing one must fail.
 */
#include "support/pinned_tools.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tidewall::testing {

std::optional<std::string> missing_pinned_tool(std::initializer_list<std::string_view> tools) {
  const std::filesystem::path bin(TIDEWALL_NODE_BIN);
  for (std::string_view tool : tools) {
    std::error_code ec;
    // Any filesystem error counts as the tool being absent.
    if (!std::filesystem::exists(bin / tool, ec)) {
      return std::string(tool) + " is not installed in " + bin.string();
    }
  }
  return std::nullopt;
}

bool pinned_tools_required() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

}  // namespace tidewall::testing
