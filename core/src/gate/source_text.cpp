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

// A file passed over as plainly binary (util::looks_binary) is named like one that could not be
// read: a source file the rules never saw must not pass in silence.
constexpr std::string_view kLooksBinary = "looks binary";

// The working tree's bytes at a staged file's path when they are exactly the staged blob; nothing
// when they differ, cannot be read or are not a regular file.
std::optional<std::string> working_copy_of_blob(const config::ResolvedConfig& config,
                                                const enumerate::SourceFile& file) {
  auto bytes = util::read_file_text(util::join_path(config.repoRoot, file.disk));
  if (!bytes || git::blob_object_id(*bytes, file.blob->size()) != *file.blob) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

std::string unreadable_warning(const std::vector<std::string>& unreadable) {
  std::vector<std::string> named(unreadable.begin(), unreadable.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                              unreadable.size(), kNamedUnreadable)));
  std::string more =
      unreadable.size() > named.size() ? fmt::format(" and {} more", unreadable.size() - named.size()) : std::string();
  return fmt::format("NOT checked, cannot read: {}{}", util::join(named, ", "), more);
}

DiskRead read_from_disk(const config::ResolvedConfig& config, const enumerate::SourceFile& file) {
  DiskRead read;
  auto bytes = util::read_file_text(util::join_path(config.repoRoot, file.disk));
  if (!bytes) {
    read.unreadable = fmt::format("{} ({})", file.path, bytes.error().detail);
    return read;
  }
  util::SourceBytes decoded = util::decode_source_in_place(*bytes);
  if (decoded == util::SourceBytes::binary) {
    read.unreadable = fmt::format("{} ({})", file.path, kLooksBinary);
    return read;
  }
  read.text = SourceText{&file, std::move(*bytes), decoded == util::SourceBytes::unchanged};
  return read;
}

SourceTexts read_sources(const config::ResolvedConfig& config, const model::Environment& env,
                         const std::vector<enumerate::SourceFile>& files) {
  SourceTexts result;
  std::vector<std::string> unreadable;

  // A staged file is most often what the working tree holds: its bytes, hashed as git hashes a
  // blob, then give the staged id, and no git process is needed. Only the others are read from
  // the index.
  std::map<std::string, std::string> blobs;
  std::vector<std::string> ids;
  for (const enumerate::SourceFile& file : files) {
    if (!file.blob || blobs.contains(*file.blob)) continue;
    if (std::optional<std::string> same = working_copy_of_blob(config, file)) {
      blobs.emplace(*file.blob, std::move(*same));
    } else {
      ids.push_back(*file.blob);
    }
  }
  std::optional<std::string> git_failure;
  if (!ids.empty()) {
    auto read = git::read_blobs(config.repoRoot, ids, env);
    if (read) {
      blobs.merge(*read);
    } else {
      git_failure = read.error().detail;
    }
  }

  for (const enumerate::SourceFile& file : files) {
    if (file.deleted) continue;
    if (!file.fromIndex) {
      DiskRead read = read_from_disk(config, file);
      if (read.unreadable) unreadable.push_back(std::move(*read.unreadable));
      if (read.text) result.texts.push_back(std::move(*read.text));
      continue;
    }
    if (!file.blob) continue;  // a symbolic link or a submodule: no text of its own
    auto blob = blobs.find(*file.blob);
    if (blob == blobs.end()) {
      unreadable.push_back(fmt::format("{} ({})", file.path, git_failure.value_or("staged content missing")));
      continue;
    }
    std::optional<std::string> text = util::decode_source(blob->second);
    if (!text) {
      unreadable.push_back(fmt::format("{} ({})", file.path, kLooksBinary));
      continue;
    }
    result.texts.push_back(SourceText{&file, std::move(*text), false});
  }
  if (!unreadable.empty()) result.warnings.push_back(unreadable_warning(unreadable));
  return result;
}

}  // namespace tidewall::gate
