/*
 * Copies the skill directories shipped under a source folder into a destination folder.
 * install_skills lists the source's top level and skips anything that is not a real directory. A
 * skill already present without `force` is recorded as skipped; every other skill goes to
 * copy_tree, which creates the target and walks the source recursively, handing each entry to
 * copy_entry to mirror directories and overwrite files. Failures become io errors naming the
 * operation and the path, and the first one stops the whole install.
 */
#include "install/skills.hpp"

#include <fmt/format.h>

#include <system_error>

#include "util/fs.hpp"
#include "util/text.hpp"

namespace tidewall::install {
namespace fs = std::filesystem;

namespace {

util::CoreError io_error(std::string_view what, const fs::path& path, const std::error_code& ec) {
  return util::CoreError::io(fmt::format("{} {}: {}", what, path.string(), ec.message()));
}

[[nodiscard]] util::Result<void> make_dirs(const fs::path& path) {
  std::error_code ec;
  // create_directories reports no error when the directory already exists, so repeated installs
  // pass.
  fs::create_directories(path, ec);
  if (ec) return std::unexpected(io_error("mkdir", path, ec));
  return {};
}

[[nodiscard]] util::Result<void> copy_entry(const fs::directory_entry& entry, const fs::path& skill_source,
                                            const fs::path& target) {
  std::error_code ec;
  // With skill_source "src/foo", the entry "src/foo/a/b.md" maps to "{target}/a/b.md".
  fs::path to = target / entry.path().lexically_relative(skill_source);
  // symlink_status judges the entry itself, so a link to a directory is not created as a directory
  // here.
  if (fs::is_directory(entry.symlink_status(ec))) return make_dirs(to);
  // The parent is made first, so a file copy never fails for want of its directory.
  if (auto made = make_dirs(to.parent_path()); !made) return made;
  // copy_file carries the permission bits over, also onto a file it replaces.
  fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    return std::unexpected(
        util::CoreError::io(fmt::format("copy {} -> {}: {}", entry.path().string(), to.string(), ec.message())));
  }
  return {};
}

// The skill's tree, each directory before its contents; symbolic links are copied as the
// files they point to, never walked into.
[[nodiscard]] util::Result<void> copy_tree(const fs::path& skill_source, const fs::path& target) {
  if (auto made = make_dirs(target); !made) return made;
  std::error_code ec;
  // Without follow_directory_symlink the walk does not descend through linked directories.
  fs::recursive_directory_iterator walk(skill_source, ec);
  if (ec) return std::unexpected(io_error("walk", skill_source, ec));
  // increment reports failure through `ec` instead of throwing. The loop checks `ec` at the top,
  // and again after the loop in case the failing increment ended the walk.
  for (; walk != fs::recursive_directory_iterator(); walk.increment(ec)) {
    if (ec) return std::unexpected(io_error("walk", skill_source, ec));
    if (auto copied = copy_entry(*walk, skill_source, target); !copied) return copied;
  }
  if (ec) return std::unexpected(io_error("walk", skill_source, ec));
  return {};
}

}  // namespace

std::string_view skill_outcome_name(SkillOutcome outcome) {
  switch (outcome) {
    case SkillOutcome::skipped:
      return "skipped";
    case SkillOutcome::installed:
      return "installed";
    case SkillOutcome::updated:
      return "updated";
  }
  // Reached only for a value outside the enumerators.
  return "skipped";
}

util::Result<std::vector<std::pair<std::string, SkillOutcome>>> install_skills(const fs::path& source,
                                                                               const fs::path& destination,
                                                                               bool force) {
  std::vector<std::pair<std::string, SkillOutcome>> done;
  std::error_code ec;
  // A missing source, or one that cannot be checked, gives an empty list instead of an error.
  if (!fs::is_directory(source, ec)) return done;
  fs::directory_iterator listing(source, ec);
  if (ec) return std::unexpected(io_error("read_dir", source, ec));
  for (; listing != fs::directory_iterator(); listing.increment(ec)) {
    if (ec) return std::unexpected(io_error("read_dir entry", source, ec));
    const fs::directory_entry& entry = *listing;
    // The entry's own type: a symbolic link is not a skill directory.
    fs::file_status type = entry.symlink_status(ec);
    if (ec) return std::unexpected(io_error("file_type", entry.path(), ec));
    // Plain files and symbolic links at the top level are not skills.
    if (!fs::is_directory(type)) continue;
    std::string name = util::to_lossy_utf8(entry.path().filename().string());
    fs::path target = destination / entry.path().filename();
    // Existence is read before copying; it decides between skipped, updated and installed.
    bool existed = util::path_exists(target);
    if (existed && !force) {
      done.emplace_back(std::move(name), SkillOutcome::skipped);
      continue;
    }
    if (auto copied = copy_tree(entry.path(), target); !copied) return std::unexpected(copied.error());
    done.emplace_back(std::move(name), existed ? SkillOutcome::updated : SkillOutcome::installed);
  }
  if (ec) return std::unexpected(io_error("read_dir entry", source, ec));
  return done;
}

}  // namespace tidewall::install
