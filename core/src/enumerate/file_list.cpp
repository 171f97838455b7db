#include "enumerate/file_list.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "git/git.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace tidewall::enumerate {
namespace {

namespace fs = std::filesystem;

// Path components with empty and "." components dropped ("a//./b" and "a/b" are one path).
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

bool has_parent_segment(std::string_view rel) {
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string_view::npos) end = rel.size();
    if (rel.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

std::string_view last_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The extension rule: text after the last "." of the last component, unless that "." starts
// the component; it must be valid UTF-8 and its dotted form one of `exts` (case-sensitive).
bool has_listed_extension(std::string_view path, const std::set<std::string>& exts) {
  std::string_view name = last_component(path);
  if (name == "..") return false;
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = name.substr(dot + 1);
  if (!util::is_valid_utf8(ext)) return false;
  return exts.contains("." + std::string(ext));
}

// Textual on purpose: a root written as "./src" matches nothing.
bool under_a_root(std::string_view rel, const std::vector<std::string>& roots) {
  return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
    return rel == root || (rel.starts_with(root) && rel.size() > root.size() && rel[root.size()] == '/');
  });
}

bool is_listed(std::string_view rel, const config::ResolvedConfig& config) {
  return under_a_root(rel, config.roots) && has_listed_extension(rel, config.exts) && !is_test_file(rel);
}

std::string with_slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// The path, seen through every symbolic link on its way, must still be inside the repository.
bool resolves_inside(const fs::path& real_root, const std::string& full) {
  std::error_code ec;
  fs::path real_file = fs::canonical(full, ec);
  if (ec) return false;
  auto rel = relative_to(real_root.string(), real_file.string());
  return rel && !rel->empty();
}

// "." segments dropped and ".." segments resolved against the text; nothing when the path climbs
// above its start.
std::optional<std::string> lexically_normal(std::string_view rel) {
  std::vector<std::string_view> kept;
  for (std::string_view part : components(rel)) {
    if (part != "..") {
      kept.push_back(part);
    } else if (kept.empty()) {
      return std::nullopt;
    } else {
      kept.pop_back();
    }
  }
  std::string out;
  for (std::string_view part : kept) {
    if (!out.empty()) out += '/';
    out.append(part);
  }
  return out;
}

// The components of `path` below `root`, joined with "/" as the file system spells them; nothing
// when the path is not inside the root or climbs out of it.
std::optional<std::string> relative_bytes(std::string_view root, std::string_view path) {
  std::vector<std::string_view> base = components(root);
  std::vector<std::string_view> full = components(path);
  if (full.size() < base.size() || !std::equal(base.begin(), base.end(), full.begin())) return std::nullopt;
  std::string rel;
  for (size_t i = base.size(); i < full.size(); ++i) {
    if (full[i] == "..") return std::nullopt;
    if (!rel.empty()) rel += '/';
    rel.append(full[i]);
  }
  return rel;
}

SourceFile on_disk(std::string rel) {
  SourceFile file;
  file.path = with_slashes(util::to_lossy_utf8(rel));
  file.disk = std::move(rel);
  return file;
}

// An absolute path names a file of the repository when its directory, with every symbolic link
// resolved, lies inside the repository's real root: an agent's working directory is often a
// linked path to the checkout, while git reports the real one. The file's own name is kept, so a
// link inside the repository is judged by where it is, not by where it points.
std::optional<std::string> relative_from_absolute(const fs::path& real_root, const std::string& path) {
  fs::path given(path);
  std::error_code ec;
  fs::path real_dir = fs::canonical(given.parent_path(), ec);
  if (ec) return std::nullopt;
  auto dir = relative_bytes(real_root.native(), real_dir.native());
  if (!dir) return std::nullopt;
  std::string name = given.filename().native();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return dir->empty() ? name : *dir + "/" + name;
}

bool exists_below(const std::string& root, const std::string& rel) {
  struct stat st;
  return ::stat(util::join_path(root, rel).c_str(), &st) == 0;
}

// A relative path typed in a subfolder of the repository means what the shell means by it: the
// file below the working directory. Nothing when the working directory is the root or outside
// the repository, or when nothing is there, so a path written from the root keeps working.
std::optional<std::string> relative_from_cwd(const config::ResolvedConfig& config, const fs::path& real_root,
                                             const std::string& given) {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return std::nullopt;
  auto dir = relative_bytes(real_root.native(), cwd.native());
  if (!dir || dir->empty()) return std::nullopt;
  auto rel = lexically_normal(*dir + "/" + given);
  if (!rel || rel->empty() || !exists_below(config.repoRoot, *rel)) return std::nullopt;
  return rel;
}

// The existing file `given` names, relative to the repository root as its real path lies there:
// every folder on the way resolved through symbolic links (a linked folder inside the repository
// names the file it leads to), the file's own name kept. Nothing when it names no file inside the
// repository.
std::optional<std::string> locate(const config::ResolvedConfig& config, const fs::path& real_root,
                                  const std::string& given) {
  std::optional<std::string> rel;
  if (given.starts_with('/')) {
    if (auto normal = lexically_normal(given)) rel = relative_from_absolute(real_root, "/" + *normal);
  } else {
    rel = relative_from_cwd(config, real_root, given);
    if (!rel) rel = lexically_normal(given);
    if (rel && !rel->empty()) rel = relative_from_absolute(real_root, util::join_path(real_root.native(), *rel));
  }
  if (!rel || rel->empty()) return std::nullopt;
  struct stat st;
  if (::stat(util::join_path(config.repoRoot, *rel).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  return rel;
}

SourceList file_scope(const config::ResolvedConfig& config, const std::string& file) {
  std::error_code ec;
  fs::path real_root = fs::canonical(config.repoRoot, ec);
  if (ec) return {};
  // A name holding "\" is that file when one is so named; otherwise "\" separates folders.
  std::optional<std::string> rel = locate(config, real_root, file);
  if (!rel && file.find('\\') != std::string::npos) rel = locate(config, real_root, with_slashes(file));
  if (!rel) return {};
  // The path keeps a "\\" that is part of the file's name, as git's staged paths do, so the stages
  // that open the file by its shown path (ast-grep, the checkers) find it.
  SourceFile source;
  source.path = util::to_lossy_utf8(*rel);
  source.disk = std::move(*rel);
  if (!is_listed(source.path, config)) return {};
  if (!resolves_inside(real_root, util::join_path(config.repoRoot, source.disk))) return {};
  return {{std::move(source)}, {}};
}

bool regular_file_mode(std::string_view mode) { return mode == "100644" || mode == "100755"; }

}  // namespace

SourceList staged_sources(const config::ResolvedConfig& config, util::Result<std::vector<git::StagedEntry>> staged) {
  // A git that fails must not look like a commit with nothing to check.
  if (!staged) return {{}, {fmt::format("staged files NOT checked: {}", staged.error().detail)}};
  SourceList list;
  for (git::StagedEntry& entry : *staged) {
    SourceFile file;
    file.path = util::to_lossy_utf8(entry.path);
    if (!is_listed(file.path, config)) continue;
    file.disk = std::move(entry.path);
    file.fromIndex = true;
    file.deleted = entry.status == 'D' || !entry.blob;
    // A symbolic link is committed as the name it points to, and a submodule as a commit: neither
    // has source text of its own.
    if (!file.deleted && regular_file_mode(entry.mode)) file.blob = std::move(entry.blob);
    list.files.push_back(std::move(file));
  }
  return list;
}

namespace {

void consider_file(const config::ResolvedConfig& config, const fs::path& path, std::vector<SourceFile>& out) {
  if (!has_listed_extension(path.native(), config.exts)) return;
  auto rel = relative_bytes(config.repoRoot, path.native());
  if (!rel || rel->empty()) return;
  SourceFile file = on_disk(std::move(*rel));
  if (is_test_file(file.path)) return;
  out.push_back(std::move(file));
}

// Symbolic links below the root are neither entered nor listed, so the walk cannot loop and
// never leaves the tree it was given. A folder that cannot be read is named in `unreadable`.
void walk_directory(const config::ResolvedConfig& config, const fs::path& root, std::vector<SourceFile>& out,
                    std::vector<std::string>& unreadable) {
  std::vector<fs::path> pending{root};
  while (!pending.empty()) {
    fs::path dir = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code type_ec;
      fs::file_status status = it->symlink_status(type_ec);
      if (type_ec) continue;
      if (fs::is_directory(status)) {
        if (!config.skipDirs.contains(it->path().filename().string())) pending.push_back(it->path());
      } else if (fs::is_regular_file(status)) {
        consider_file(config, it->path(), out);
      }
    }
    if (ec) {
      auto rel = relative_to(config.repoRoot, dir.native());
      unreadable.push_back(
          fmt::format("{} ({})", rel && !rel->empty() ? *rel : util::to_lossy_utf8(dir.native()), ec.message()));
    }
  }
}

SourceList full_scope(const config::ResolvedConfig& config) {
  SourceList list;
  std::vector<std::string> unreadable;
  std::error_code root_ec;
  fs::path real_repo = fs::canonical(config.repoRoot, root_ec);
  for (const std::string& root : config.rootDirs) {
    std::error_code ec;
    fs::file_status status = fs::status(root, ec);  // a root that is itself a link is entered
    if (ec) continue;
    // ... but only when it stays inside the repository: a root that leads out of it through a
    // link at any level would put files from elsewhere into the report.
    fs::path real = fs::canonical(root, ec);
    if (ec || root_ec || !relative_to(real_repo.string(), real.string())) continue;
    if (fs::is_directory(status)) {
      if (!config.skipDirs.contains(std::string(last_component(root)))) {
        walk_directory(config, root, list.files, unreadable);
      }
    } else if (fs::is_regular_file(status)) {
      consider_file(config, root, list.files);
    }
  }
  std::sort(list.files.begin(), list.files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
  if (!unreadable.empty()) {
    list.problems.push_back(fmt::format("folders NOT checked, cannot read: {}", util::join(unreadable, ", ")));
  }
  return list;
}

}  // namespace

// What the pattern "\.test\.(ts|tsx)$" finds, without compiling it ("$" also holds before a final
// line feed).
bool is_test_file(std::string_view rel) {
  if (rel.ends_with('\n')) rel.remove_suffix(1);
  return rel.ends_with(".test.ts") || rel.ends_with(".test.tsx");
}

std::optional<std::string> relative_to(std::string_view root, std::string_view path) {
  std::vector<std::string_view> base = components(root);
  std::vector<std::string_view> full = components(path);
  if (full.size() < base.size() || !std::equal(base.begin(), base.end(), full.begin())) return std::nullopt;
  std::vector<std::string> rest;
  for (size_t i = base.size(); i < full.size(); ++i) rest.emplace_back(full[i]);
  std::string rel = with_slashes(util::to_lossy_utf8(util::join(rest, "/")));
  if (has_parent_segment(rel)) return std::nullopt;
  return rel;
}

SourceList list_sources(const config::ResolvedConfig& config, const model::Environment& env, model::ScanScope scope,
                        const std::optional<std::string>& file) {
  switch (scope) {
    case model::ScanScope::file:
      return file ? file_scope(config, *file) : SourceList{};
    case model::ScanScope::staged:
      return staged_sources(config, git::staged_entries(config.repoRoot, env));
    case model::ScanScope::full:
      return full_scope(config);
  }
  return {};
}

std::vector<std::string> enumerate_files(const config::ResolvedConfig& config, const model::Environment& env,
                                         model::ScanScope scope, const std::optional<std::string>& file) {
  std::vector<std::string> paths;
  for (SourceFile& source : list_sources(config, env, scope, file).files) paths.push_back(std::move(source.path));
  return paths;
}

}  // namespace tidewall::enumerate
