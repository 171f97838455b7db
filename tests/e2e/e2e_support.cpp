#include "e2e/e2e_support.hpp"

#include <filesystem>

namespace tidewall::testing {

// The middle line is passed already padded to the frame width. A blank line precedes the frame and
// another follows it.
std::string report_banner(std::string_view middle) {
  return "\n" + kBold + kRed + "╔═ TIDEWALL ═════════════════════════════════════════╗" + kReset + "\n" + kBold + kRed +
         std::string(middle) + kReset + "\n" + kBold + kRed +
         "╚═════════════════════════════════════════════════════╝" + kReset + "\n\n";
}

std::string report_header(std::string_view engine) {
  return kBold + "── " + std::string(engine) + " ──" + kReset + "\n";
}

// The colour goes only on the bracketed tag. The message line starts with a dim cross, the
// resolution line with a bold tick, and a blank line closes each finding.
std::string report_finding(std::string_view tag, std::string_view colour, std::string_view rule, std::string_view where,
                           std::string_view message, std::string_view resolution) {
  return kBold + std::string(colour) + "[" + std::string(tag) + "]" + kReset + " " + kBold + std::string(rule) +
         kReset + " " + kDim + std::string(where) + kReset + "\n  " + kDim + "×" + kReset + " " + std::string(message) +
         "\n  " + kBold + "✓" + kReset + " " + std::string(resolution) + "\n\n";
}

// Example: (2, 2, "Fix → retry commit.") gives the bold line "2 violation(s) in 2 file(s). Fix →
// retry commit." followed by a reset.
std::string report_summary(size_t violations, size_t files, std::string_view advice) {
  return kBold + std::to_string(violations) + " violation(s) in " + std::to_string(files) + " file(s). " +
         std::string(advice) + kReset + "\n";
}

GateRepo::GateRepo(AstGrep ast_grep) {
  // The boolean result is dropped, so if the toolchain has no ast-grep the repository simply stays
  // without one.
  if (ast_grep == AstGrep::installed) link_node_tool("ast-grep");
}

// Returns false when the tool is absent from the toolchain. Returns true at once if a file of that
// name is already linked, without checking its target. Otherwise the result reflects whether the
// last filesystem call in the sequence set no error.
bool GateRepo::link_node_tool(const std::string& name) const {
  std::filesystem::path source = std::filesystem::path(TIDEWALL_NODE_BIN) / name;
  std::error_code ec;
  if (!std::filesystem::exists(source, ec)) return false;
  std::filesystem::path bin = repo.path() / "node_modules" / ".bin";
  if (std::filesystem::exists(bin / name, ec)) return true;
  std::filesystem::create_directories(bin, ec);
  std::filesystem::create_symlink(std::filesystem::canonical(source, ec), bin / name, ec);
  return !ec;
}

}  // namespace tidewall::testing
