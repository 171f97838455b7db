#include "gate/source_text.hpp"

#include <fmt/format.h>

#include <map>

#include "git/git.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace tidewall::gate {
namespace {

// More names than this in the warning would bury the report; the rest are counted.
constexpr size_t kNamedUnreadable = 10;

std::string unreadable_warning(const std::vector<std::string>& unreadable) {
  std::vector<std::string> named(unreadable.begin(), unreadable.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                              unreadable.size(), kNamedUnreadable)));
  std::string more =
      unreadable.size() > named.size() ? fmt::format(" and {} more", unreadable.size() - named.size()) : std::string();
  return fmt::format("not checked, cannot read: {}{}", util::join(named, ", "), more);
}

}  // namespace

SourceTexts read_sources(const config::ResolvedConfig& config, const std::vector<enumerate::SourceFile>& files) {
  SourceTexts result;
  std::vector<std::string> unreadable;

  std::vector<std::string> ids;
  for (const enumerate::SourceFile& file : files) {
    if (file.blob) ids.push_back(*file.blob);
  }
  std::map<std::string, std::string> blobs;
  std::optional<std::string> git_failure;
  if (!ids.empty()) {
    auto read = git::read_blobs(config.repoRoot, ids);
    if (read) {
      blobs = std::move(*read);
    } else {
      git_failure = read.error().detail;
    }
  }

  for (const enumerate::SourceFile& file : files) {
    if (file.deleted) continue;
    std::string bytes;
    if (file.fromIndex) {
      if (!file.blob) continue;  // a symbolic link or a submodule: no text of its own
      auto blob = blobs.find(*file.blob);
      if (blob == blobs.end()) {
        unreadable.push_back(fmt::format("{} ({})", file.path, git_failure.value_or("staged content missing")));
        continue;
      }
      bytes = std::move(blob->second);
    } else {
      auto text = util::read_file_text(util::join_path(config.repoRoot, file.disk));
      if (!text) {
        unreadable.push_back(fmt::format("{} ({})", file.path, text.error()));
        continue;
      }
      bytes = std::move(*text);
    }
    std::optional<std::string> text = util::decode_source(bytes);
    if (!text) continue;  // looks binary
    bool same = !file.fromIndex && *text == bytes;
    result.texts.push_back(SourceText{&file, std::move(*text), same});
  }
  if (!unreadable.empty()) result.warnings.push_back(unreadable_warning(unreadable));
  return result;
}

}  // namespace tidewall::gate
