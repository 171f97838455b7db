/*
 * Inspects a project directory to propose a gate setup: workspace directories from package.json,
 * source roots ending in "src", the known file extensions under them, directories to skip and the
 * checkers whose tools are installed; a second entry point lists the convention documents
 * (CLAUDE.md files, files under .claude, editor rule files). detect_stack calls workspace_dirs
 * first so that source_roots can add each workspace's src, and extensions counts files only under
 * the roots it settles on. Directory walks list entries by symlink_status, so a link to a
 * directory is never descended, and inside() resolves links before a path is accepted or scanned.
 * Problems become warnings in the profile, and a directory that cannot be read ends its listing
 * quietly.
 */
#include "init/detect_stack.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <string_view>
#include <system_error>

#include "config/checker_settings.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace tidewall::init {
namespace fs = std::filesystem;

namespace {

// Generated, installed and worktree directories, plus the gate's own configuration directory:
// its fixtures/src must never pass for a source root of the project.
constexpr std::string_view kSkipSet[] = {"dist",       ".next",        ".astro",   ".open-next",
                                         ".worktrees", "node_modules", ".tidewall"};
// The order here is the order of the detected extensions in the result.
constexpr std::string_view kKnownExts[] = {".ts", ".tsx", ".astro", ".js", ".jsx", ".vue", ".svelte"};
// Always skipped; the candidates below are added only when they exist at the project's top.
constexpr std::string_view kStandardSkipDirs[] = {"node_modules", "dist", "tests", ".worktrees"};
constexpr std::string_view kCandidateSkipDirs[] = {".next", ".open-next", ".astro", "build", ".turbo", "coverage"};
constexpr std::string_view kDefaultExts[] = {".ts", ".tsx", ".astro"};
constexpr std::string_view kEditorRules[] = {".cursorrules", ".windsurfrules", ".clinerules"};
constexpr std::string_view kKnowledgeDocs[] = {".project_knowledge.md", "AGENTS.md"};
// scan_for_src from "" with depth 3 tests paths of up to three parts, so "apps/web/src" is found
// but "a/b/c/src" is not.
constexpr int kProjectScanDepth = 3;
constexpr int kGroupScanDepth = 2;

bool in_skip_set(std::string_view name) {
  return std::find(std::begin(kSkipSet), std::end(kSkipSet), name) != std::end(kSkipSet);
}

// Backslashes become "/" so names join with the "/" separators used throughout.
std::string name_text(const fs::path& path) {
  std::string text = util::to_lossy_utf8(path.filename().string());
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// ".//packages//ui" becomes "./packages/ui"; a leading "./" is left for relative_text.
std::string collapse_slashes(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  return out;
}

// "./packages/ui" and "packages/ui" name the same directory; results never start with "./".
std::string relative_text(std::string_view text) {
  std::string out = collapse_slashes(text);
  while (out.starts_with("./")) out.erase(0, 2);
  return out;
}

fs::path under(const fs::path& project, std::string_view rel) {
  // Concatenation keeps `rel` beneath the project even if it began with "/", where operator/ would
  // replace the whole path.
  return rel.empty() ? project : fs::path(project.string() + "/" + std::string(rel));
}

std::string join_rel(std::string_view base, std::string_view name) {
  return base.empty() ? std::string(name) : std::string(base) + "/" + std::string(name);
}

// Names of the entries of a directory that are directories themselves (symbolic links are not).
std::vector<std::string> subdirectories(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // An error opening or advancing the listing ends it with what was read so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (it->symlink_status(type_ec).type() == fs::file_type::directory) names.push_back(name_text(it->path()));
  }
  return names;
}

// Whether `path`, with every symbolic link on it resolved, lies inside the project: a link such as
// `src -> /` or `.claude/skills -> /usr` would otherwise take a scan through the whole machine.
bool inside(const fs::path& project, const fs::path& path) {
  std::error_code ec;
  // weakly_canonical resolves the links on the part of the path that exists; any failure counts as
  // outside.
  fs::path root = fs::weakly_canonical(project, ec);
  if (ec) return false;
  fs::path real = fs::weakly_canonical(path, ec);
  if (ec) return false;
  fs::path rel = real.lexically_relative(root);
  // The project itself gives "." and counts as inside; an empty result (no relative path, such as
  // another root name) counts as outside.
  return !rel.empty() && *rel.begin() != "..";
}

// A pattern that names a place outside the project: absolute, or climbing out with "..".
bool leaves_project(std::string_view pattern) {
  if (pattern.starts_with('/')) return true;
  // "packages/../../x" normalizes to "../x" and leaves; "./a/../b" becomes "b" and stays.
  fs::path normal = fs::path(relative_text(pattern)).lexically_normal();
  return !normal.empty() && *normal.begin() == "..";
}

std::vector<std::string> workspace_patterns(const fs::path& project) {
  auto text = util::read_file_text(project / "package.json");
  if (!text) return {};
  auto doc = util::parse_json(*text);
  if (!doc) return {};
  // An array of patterns, or an object whose `packages` is one; elements that are not text are
  // passed over.
  const nlohmann::json* workspaces = util::find_member(*doc, "workspaces");
  // Object form: {"workspaces": {"packages": [...]}}.
  if (workspaces != nullptr && workspaces->is_object()) return util::text_array_member(*workspaces, "packages");
  return util::text_array_member(*doc, "workspaces");
}

std::vector<std::string> workspace_dirs(const fs::path& project, std::vector<std::string>& warnings) {
  std::vector<std::string> dirs;
  auto add = [&](std::string dir) {
    // A named workspace that does not exist still resolves lexically inside and is kept; the
    // warning is only for an existing path that resolves outside.
    if (inside(project, under(project, dir))) {
      dirs.push_back(std::move(dir));
    } else if (util::path_exists(under(project, dir))) {
      warnings.push_back(fmt::format("workspace {} leads out of the project (a symbolic link) — not scanned", dir));
    }
  };
  for (std::string pattern : workspace_patterns(project)) {
    std::replace(pattern.begin(), pattern.end(), '\\', '/');
    if (leaves_project(pattern)) {
      warnings.push_back(fmt::format("workspace pattern \"{}\" in package.json leaves the project — ignored", pattern));
      continue;
    }
    size_t star = pattern.find('*');
    if (star == std::string::npos) {
      add(relative_text(pattern));
      continue;
    }
    std::string prefix = pattern.substr(0, star);
    fs::path base = under(project, relative_text(prefix));
    // A star pattern whose base resolves outside is dropped without a warning.
    if (!inside(project, base)) continue;
    for (const std::string& name : subdirectories(base)) {
      if (!in_skip_set(name)) add(relative_text(prefix + name));
    }
  }
  return dirs;
}

void scan_for_src(const fs::path& project, const std::string& rel, int depth, std::set<std::string>& roots) {
  // A top-level "src" has no "/" before it and never matches here, so source_roots adds it
  // separately.
  if (rel.ends_with("/src")) roots.insert(rel);
  if (depth <= 0) return;
  for (const std::string& name : subdirectories(under(project, rel))) {
    if (!in_skip_set(name)) scan_for_src(project, join_rel(rel, name), depth - 1, roots);
  }
}

std::set<std::string> source_roots(const fs::path& project, const std::vector<std::string>& workspaces,
                                   std::vector<std::string>& warnings) {
  std::set<std::string> roots;
  auto add = [&](const std::string& root) {
    // Roots that do not exist are dropped quietly; existing ones resolving outside draw a warning.
    if (!util::path_exists(under(project, root))) return;
    if (inside(project, under(project, root))) {
      roots.insert(root);
    } else {
      warnings.push_back(fmt::format("{} leads out of the project (a symbolic link) — not a source root", root));
    }
  };
  // "packages/ui/" + "/src" collapses to "packages/ui/src", so the set holds one spelling.
  for (const std::string& workspace : workspaces) add(collapse_slashes(workspace + "/src"));
  add("src");
  scan_for_src(project, "", kProjectScanDepth, roots);
  // Both walks reach three path parts, but this one starts from the group path itself, so a group
  // that is a link resolving inside the project is walked, which the project walk passes over.
  for (std::string_view group : {"apps", "packages", "workers"}) {
    if (util::path_exists(project / group) && inside(project, project / group)) {
      scan_for_src(project, std::string(group), kGroupScanDepth, roots);
    }
  }
  return roots;
}

// The text after the last "." of the file name, with the dot; empty when there is none.
std::string_view extension_of(std::string_view name) {
  // "a.d.ts" gives ".ts"; ".eslintrc" gives the whole name.
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

void count_extensions(const fs::path& dir, std::map<std::string_view, size_t>& counts) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    std::string name = name_text(it->path());
    if (it->symlink_status(type_ec).type() == fs::file_type::directory) {
      // Descends every real directory except the skip set and "tests", with no depth limit.
      if (!in_skip_set(name) && name != "tests") count_extensions(it->path(), counts);
      continue;
    }
    auto known = std::find(std::begin(kKnownExts), std::end(kKnownExts), extension_of(name));
    // Keyed by the views in kKnownExts, which outlive the walk.
    if (known != std::end(kKnownExts)) ++counts[*known];
  }
}

std::vector<std::string> extensions(const fs::path& project, const std::vector<std::string>& roots) {
  std::map<std::string_view, size_t> counts;
  for (const std::string& root : roots) {
    if (inside(project, under(project, root))) count_extensions(under(project, root), counts);
  }
  std::vector<std::string> exts;
  // counts[ext] inserts zero for an unseen extension, which is then left out.
  for (std::string_view ext : kKnownExts) {
    if (counts[ext] > 0) exts.emplace_back(ext);
  }
  // With no known file found (for example a defaulted "src" that does not exist), the defaults
  // stand in.
  if (exts.empty()) exts.assign(std::begin(kDefaultExts), std::end(kDefaultExts));
  return exts;
}

std::vector<std::string> skip_dirs(const fs::path& project) {
  std::vector<std::string> dirs(std::begin(kStandardSkipDirs), std::end(kStandardSkipDirs));
  for (std::string_view candidate : kCandidateSkipDirs) {
    if (util::path_exists(project / candidate) && std::find(dirs.begin(), dirs.end(), candidate) == dirs.end()) {
      dirs.emplace_back(candidate);
    }
  }
  return dirs;
}

std::map<std::string, CheckerSettings> checkers(const fs::path& project) {
  // Only the top-level node_modules/.bin is looked at.
  auto present = [&](std::string_view tool) { return util::path_exists(project / "node_modules/.bin" / tool); };
  std::map<std::string, CheckerSettings> found;
  // tsc needs both a tsconfig.json and the installed binary.
  if (util::path_exists(project / "tsconfig.json") && present("tsc"))
    found[std::string(config::checker_name::tsc)] = std::nullopt;
  if (present("knip")) found[std::string(config::checker_name::knip)] = std::nullopt;
  if (present("jscpd"))
    found[std::string(config::checker_name::jscpd)] = std::map<std::string, std::int64_t>{{"minTokens", 50}};
  if (present("depcruise")) found[std::string(config::checker_name::depcruise)] = std::nullopt;
  if (present("type-coverage")) found[std::string(config::checker_name::typeCoverage)] = std::nullopt;
  // diffShape is always listed, whatever is installed.
  found[std::string(config::checker_name::diffShape)] = std::map<std::string, std::int64_t>{{"maxDirs", 5}};
  return found;
}

void scan_for_claude_md(const fs::path& project, const std::string& rel, int depth, std::vector<std::string>& out) {
  // Finds CLAUDE.md at the root and up to three directory levels below it.
  if (util::path_exists(under(project, rel) / "CLAUDE.md")) out.push_back(join_rel(rel, "CLAUDE.md"));
  if (depth <= 0) return;
  for (const std::string& name : subdirectories(under(project, rel))) {
    if (!in_skip_set(name)) scan_for_claude_md(project, join_rel(rel, name), depth - 1, out);
  }
}

// Every entry below `rel` that is not a directory, at any depth.
void list_files(const fs::path& project, const std::string& rel, std::vector<std::string>& out) {
  // Checked at every level of the recursion; a link to a file is listed as a file, while a link to
  // a directory is listed as an entry and not descended.
  if (!inside(project, under(project, rel))) return;
  std::error_code ec;
  for (fs::directory_iterator it(under(project, rel), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    std::string child = join_rel(rel, name_text(it->path()));
    if (it->symlink_status(type_ec).type() == fs::file_type::directory) {
      list_files(project, child, out);
    } else {
      out.push_back(std::move(child));
    }
  }
}

std::vector<std::string> existing(const fs::path& project, std::span<const std::string_view> names) {
  std::vector<std::string> out;
  for (std::string_view name : names) {
    // Only the project's top level is checked.
    if (util::path_exists(project / name)) out.emplace_back(name);
  }
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> list) {
  std::sort(list.begin(), list.end());
  return list;
}

}  // namespace

StackProfile detect_stack(const fs::path& project) {
  StackProfile profile;
  profile.workspaces = workspace_dirs(project, profile.warnings);
  std::set<std::string> roots = source_roots(project, profile.workspaces, profile.warnings);
  profile.roots.assign(roots.begin(), roots.end());
  // rootsDefaulted marks that "src" was assumed, not found.
  if (profile.roots.empty()) {
    profile.roots = {"src"};
    profile.rootsDefaulted = true;
  }
  profile.exts = extensions(project, profile.roots);
  profile.skipDirs = skip_dirs(project);
  profile.checkers = checkers(project);
  return profile;
}

ConventionSources find_convention_sources(const fs::path& project) {
  ConventionSources sources;
  scan_for_claude_md(project, "", kProjectScanDepth, sources.claude_md);
  list_files(project, ".claude/skills", sources.skills);
  list_files(project, ".claude/agents", sources.agents);
  list_files(project, ".claude/commands", sources.commands);
  // Directory iteration order is unspecified, so each list is sorted to make the result
  // repeatable.
  sources.claude_md = sorted(std::move(sources.claude_md));
  sources.skills = sorted(std::move(sources.skills));
  sources.agents = sorted(std::move(sources.agents));
  sources.commands = sorted(std::move(sources.commands));
  sources.editor_rules = sorted(existing(project, kEditorRules));
  sources.knowledge_docs = sorted(existing(project, kKnowledgeDocs));
  return sources;
}

}  // namespace tidewall::init
