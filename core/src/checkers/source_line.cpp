/*
 * Reads one line of a repository file as a violation snippet, and cuts message text to the
 * violation model's length limit.
 */
#include "checkers/source_line.hpp"

#include <filesystem>
#include <vector>

#include "model/violation.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace tidewall::checkers {
namespace {

constexpr size_t kMessageChars = model::kMessageLimit;

}  // namespace

std::string source_line(const std::string& repo_root, std::string_view file, uint32_t line) {
  if (line == 0) return "";
  auto text = util::read_file(std::filesystem::path(repo_root) / std::filesystem::path(std::string(file)));
  if (!text || !util::is_valid_utf8(*text)) return "";
  std::vector<std::string_view> lines = util::split_lines(*text);
  if (line > lines.size()) return "";
  return std::string(lines[line - 1]);
}

std::string truncate_message(std::string_view text) { return util::truncate_chars(text, kMessageChars); }

}  // namespace tidewall::checkers
