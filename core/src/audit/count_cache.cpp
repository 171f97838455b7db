/*
 * Keeps the baseline entry-count cache as a line-based text file: the heading, the baseline's
 * path, then one "hash count" line per version, with "-" for a version that has no count. Reading
 * refuses the whole file on any line out of form, so a partly valid file gives no counts at all.
 * Writing skips keys that are not commit hashes and stops at kMaxCachedVersions lines.
 */
#include "audit/count_cache.hpp"

#include <fmt/format.h>

#include <charconv>

#include "util/fs.hpp"
#include "util/text.hpp"

namespace tidewall::audit {
namespace {

// The form's first line; a change of the counting rules changes it, so older answers are dropped.
constexpr std::string_view kHeading = "tidewall baseline entry counts 1";

// Only full lowercase hex object names of 40 or 64 characters pass (git's SHA-1 and SHA-256
// lengths); uppercase or abbreviated hashes are refused.
bool is_commit_hash(std::string_view text) {
  if (text.size() != 40 && text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The path is stored as a line of its own, so a path holding a line feed or carriage return could
// not be read back as itself.
bool names_a_path(std::string_view rel) {
  return !rel.empty() && rel.find('\n') == std::string_view::npos && rel.find('\r') == std::string_view::npos;
}

}  // namespace

VersionCounts read_count_cache(const std::filesystem::path& file, std::string_view rel) {
  if (!names_a_path(rel)) return {};
  auto text = util::read_file_text(file);
  // Requiring a final line feed means next_line always finds one; otherwise end would be npos and
  // remove_prefix(npos + 1) would remove nothing, so the loop would never end.
  if (!text || !text->ends_with('\n')) return {};
  std::string_view rest(*text);
  auto next_line = [&rest]() {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    return line;
  };
  // A file holding only the heading is refused here, before its missing path line is read.
  if (next_line() != kHeading || rest.empty() || next_line() != rel) return {};
  VersionCounts counts;
  while (!rest.empty()) {
    std::string_view line = next_line();
    size_t space = line.find(' ');
    if (space == std::string_view::npos || !is_commit_hash(line.substr(0, space))) return {};
    std::string_view value = line.substr(space + 1);
    std::optional<size_t> count;
    // "-" reads back as no count; any other value must be plain decimal digits that fit size_t, so
    // "", "12x" or an overflowing number refuses the whole file.
    if (value != "-") {
      size_t n = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (value.empty() || ec != std::errc() || end != value.data() + value.size()) return {};
      count = n;
    }
    // A repeated hash keeps its first count, since emplace does not overwrite.
    counts.emplace(std::string(line.substr(0, space)), count);
  }
  return counts;
}

void write_count_cache(const std::filesystem::path& file, std::string_view rel,
                       const std::vector<std::pair<std::string, std::optional<size_t>>>& counts) {
  if (!names_a_path(rel)) return;
  std::string text = fmt::format("{}\n{}\n", kHeading, rel);
  size_t kept = 0;
  for (const auto& [commit, count] : counts) {
    // The input is taken newest first, so stopping at the cap drops the oldest versions.
    if (kept == kMaxCachedVersions) break;
    if (!is_commit_hash(commit)) continue;
    text += count ? fmt::format("{} {}\n", commit, *count) : fmt::format("{} -\n", commit);
    ++kept;
  }
  // Only the next audit's time is at stake.
  (void)util::write_file_atomic(file, text);
}

}  // namespace tidewall::audit
