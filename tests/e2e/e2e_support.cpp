#include "e2e/e2e_support.hpp"

#include <filesystem>

namespace tidewall::testing {

bool GateRepo::link_node_tool(const std::string& name) const {
  std::filesystem::path source = std::filesystem::path(TIDEWALL_NODE_BIN) / name;
  std::error_code ec;
  if (!std::filesystem::exists(source, ec)) return false;
  std::filesystem::path bin = repo.path() / "node_modules" / ".bin";
  std::filesystem::create_directories(bin, ec);
  std::filesystem::create_symlink(std::filesystem::canonical(source, ec), bin / name, ec);
  return !ec;
}

}  // namespace tidewall::testing
