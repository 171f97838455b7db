#include "checkers/snapshot.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include "checkers/cache_dir.hpp"
#include "git/git.hpp"
#include "util/fs.hpp"

namespace tidewall::checkers {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSymlinkMode = "120000";
constexpr std::string_view kSubmoduleMode = "160000";

// What the tree holds, path -> (mode, blob), as the last update left it.
using Manifest = std::map<std::string, std::pair<std::string, std::string>>;

util::CoreError io_error(std::string_view what, const fs::path& path, const std::error_code& ec) {
  return util::CoreError::io(fmt::format("{} {}: {}", what, path.string(), ec.message()));
}

// A path git may hold that still must not leave the tree or land in the folders the snapshot
// manages itself.
bool safe_path(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  size_t start = 0;
  bool first = true;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == ".." || part == ".git") return false;
    if (first && part == "node_modules") return false;
    first = false;
    start = end + 1;
  }
  return true;
}

// Records "mode blob path", each ending in a NUL (paths may hold line feeds).
std::string manifest_text(const Manifest& manifest) {
  std::string text;
  for (const auto& [path, entry] : manifest) {
    text += entry.first + ' ' + entry.second + ' ' + path;
    text += '\0';
  }
  return text;
}

std::optional<Manifest> read_manifest(const fs::path& file) {
  auto text = util::read_file(file);
  if (!text) return std::nullopt;
  Manifest manifest;
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find('\0', start);
    if (end == std::string::npos) return std::nullopt;
    std::string_view record = std::string_view(*text).substr(start, end - start);
    size_t first = record.find(' ');
    size_t second = first == std::string_view::npos ? first : record.find(' ', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    manifest[std::string(record.substr(second + 1))] = {std::string(record.substr(0, first)),
                                                        std::string(record.substr(first + 1, second - first - 1))};
    start = end + 1;
  }
  return manifest;
}

// Whether a folder on the way to the path is a link (to the project's node_modules, say): what
// lies behind it is not the snapshot's to remove.
bool through_link(const fs::path& tree, const std::string& path) {
  fs::path dir = tree;
  for (const fs::path& part : fs::path(path).parent_path()) {
    dir /= part;
    std::error_code ec;
    if (fs::is_symlink(dir, ec)) return true;
  }
  return false;
}

// Removes a file of the tree and the folders it leaves empty.
void remove_from_tree(const fs::path& tree, const std::string& path) {
  if (through_link(tree, path)) return;
  std::error_code ec;
  fs::path target = tree / path;
  fs::remove_all(target, ec);
  for (fs::path dir = target.parent_path(); dir != tree && dir.has_relative_path(); dir = dir.parent_path()) {
    if (!fs::is_empty(dir, ec) || ec || !fs::remove(dir, ec)) break;
  }
}

// The folders above a file, created where missing; anything else standing where a folder must be
// (a file or link of an older index) is removed first, so that no write goes through a link.
util::Result<void> make_parents(const fs::path& tree, const std::string& path) {
  fs::path dir = tree;
  fs::path rel = fs::path(path).parent_path();
  for (const fs::path& part : rel) {
    dir /= part;
    std::error_code ec;
    fs::file_status status = fs::symlink_status(dir, ec);
    if (!ec && fs::is_directory(status)) continue;
    if (!ec && fs::exists(status)) fs::remove_all(dir, ec);
    ec.clear();
    fs::create_directory(dir, ec);
    if (ec) return std::unexpected(io_error("cannot create", dir, ec));
  }
  return {};
}

util::Result<void> write_entry(const fs::path& tree, const git::IndexEntry& entry, const std::string& content) {
  if (auto made = make_parents(tree, entry.path); !made) return made;
  fs::path target = tree / entry.path;
  std::error_code ec;
  fs::remove_all(target, ec);
  if (entry.mode == kSymlinkMode) {
    fs::create_symlink(content, target, ec);
    if (ec) return std::unexpected(io_error("cannot create", target, ec));
    return {};
  }
  if (auto written = util::write_scratch_file(target, content); !written) return written;
  ::chmod(target.c_str(), entry.mode == "100755" ? 0755 : 0644);
  return {};
}

// Folders that git does not hold but the checkers need, reachable from the snapshot as the
// project's own: the installed tools and the modules they resolve, and a seamprobe built in the
// repository.
constexpr std::string_view kLinkedFolders[] = {"node_modules", "tools/seamprobe/target"};

void link_project_folders(const fs::path& tree, const fs::path& root) {
  for (std::string_view rel : kLinkedFolders) {
    fs::path link = tree / rel;
    fs::path target = root / rel;
    std::error_code ec;
    if (fs::is_symlink(link, ec) && fs::read_symlink(link, ec) == target) continue;
    if (!util::path_exists(target)) {
      if (fs::is_symlink(link, ec)) fs::remove(link, ec);
      continue;
    }
    if (fs::exists(fs::symlink_status(link, ec))) continue;  // the index holds something there
    if (!make_parents(tree, std::string(rel))) continue;
    fs::create_symlink(target, link, ec);
  }
}

// The snapshot's configuration folder: a link to each file of the project's, and a cache folder
// of its own, where tsc keeps the build information of the snapshot apart from the working tree's.
util::Result<fs::path> link_config_dir(const fs::path& base, const fs::path& config_dir) {
  fs::path dir = base / "config";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(io_error("cannot create", dir, ec));
  std::map<std::string, fs::path> wanted;
  for (fs::directory_iterator it(config_dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name != "cache") wanted[name] = it->path();
  }
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::error_code link_ec;
    auto target = wanted.find(name);
    if (name != "cache" && (target == wanted.end() || fs::read_symlink(it->path(), link_ec) != target->second)) {
      stale.push_back(it->path());
    }
  }
  for (const fs::path& path : stale) fs::remove_all(path, ec);
  for (const auto& [name, target] : wanted) {
    std::error_code link_ec;
    if (fs::is_symlink(dir / name, link_ec)) continue;
    fs::create_symlink(target, dir / name, link_ec);
    if (link_ec) return std::unexpected(io_error("cannot create", dir / name, link_ec));
  }
  auto cache = ensure_cache_dir(dir.string());
  if (!cache) return std::unexpected(cache.error());
  return dir;
}

// The tree is a repository of its own, so that tools that look for the enclosing repository
// (and its ignore files) stop there instead of at the project, whose cache folder ignores it all.
util::Result<void> mark_tree_root(const fs::path& tree, const model::Environment& env) {
  if (util::path_exists(tree / ".git")) return {};
  auto made = git::run_git_checked({"init", "--quiet", "."}, tree, env);
  if (!made) return std::unexpected(made.error());
  return {};
}

util::Result<void> update_tree(const fs::path& tree, const fs::path& manifest_file, const std::string& root,
                               const model::Environment& env) {
  auto entries = git::index_entries(root, env);
  if (!entries) return std::unexpected(entries.error());
  std::optional<Manifest> old = read_manifest(manifest_file);
  std::error_code ec;
  if (!old || !fs::is_directory(tree)) {
    fs::remove_all(tree, ec);
    old.emplace();
  }
  // Without the manifest an update cut short is redone from scratch next time.
  fs::remove(manifest_file, ec);
  fs::create_directories(tree, ec);
  if (ec) return std::unexpected(io_error("cannot create", tree, ec));

  Manifest now;
  std::vector<const git::IndexEntry*> changed;
  for (const git::IndexEntry& entry : *entries) {
    if (entry.mode == kSubmoduleMode || !safe_path(entry.path)) continue;
    now[entry.path] = {entry.mode, entry.blob};
    auto before = old->find(entry.path);
    if (before == old->end() || before->second != now[entry.path]) changed.push_back(&entry);
  }
  for (const auto& [path, entry] : *old) {
    if (!now.contains(path)) remove_from_tree(tree, path);
  }
  std::vector<std::string> ids;
  ids.reserve(changed.size());
  for (const git::IndexEntry* entry : changed) ids.push_back(entry->blob);
  auto blobs = git::read_blobs(root, ids, env);
  if (!blobs) return std::unexpected(blobs.error());
  for (const git::IndexEntry* entry : changed) {
    auto blob = blobs->find(entry->blob);
    if (blob == blobs->end()) {
      return std::unexpected(
          util::CoreError::tool(fmt::format("git has no object {} for {}", entry->blob, entry->path)));
    }
    if (auto written = write_entry(tree, *entry, blob->second); !written) return std::unexpected(written.error());
  }
  link_project_folders(tree, root);
  if (auto marked = mark_tree_root(tree, env); !marked) return marked;
  return util::write_scratch_file(manifest_file, manifest_text(now));
}

}  // namespace

util::Result<IndexSnapshot> update_index_snapshot(const config::ResolvedConfig& config, const model::Environment& env) {
  auto cache = ensure_cache_dir(config.configDir);
  if (!cache) return std::unexpected(cache.error());
  fs::path base = *cache / "index-snapshot";
  IndexSnapshot snapshot{base / "tree", {}};
  if (auto updated = update_tree(snapshot.tree, base / "manifest", config.repoRoot, env); !updated) {
    return std::unexpected(updated.error());
  }
  auto config_dir = link_config_dir(base, config.configDir);
  if (!config_dir) return std::unexpected(config_dir.error());
  snapshot.configDir = *config_dir;
  return snapshot;
}

config::ResolvedConfig snapshot_config(const config::ResolvedConfig& config, const IndexSnapshot& snapshot) {
  config::ResolvedConfig copy = config;
  copy.repoRoot = snapshot.tree.string();
  copy.configDir = snapshot.configDir.string();
  return copy;
}

std::string repository_path(std::string_view reported, const IndexSnapshot& snapshot, const std::string& repo_root) {
  fs::path path(reported);
  fs::path full = (path.is_absolute() ? path : snapshot.tree / path).lexically_normal();
  for (const fs::path& base : {snapshot.tree, fs::path(repo_root)}) {
    fs::path rel = full.lexically_relative(base.lexically_normal());
    if (!rel.empty() && *rel.begin() != ".." && rel != ".") return rel.generic_string();
  }
  return std::string(reported);
}

}  // namespace tidewall::checkers
