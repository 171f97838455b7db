#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/environment.hpp"
#include "util/error.hpp"
#include "util/process.hpp"

namespace tidewall::git {

// Every function here that starts git takes the run's Environment last: git is looked up on its
// search path and gets its variables (model::child_environment), never this process's own.

// Runs git (found on the search path) with an empty stdin and both outputs captured. The error
// means git could not be started; a non-zero exit is data.
[[nodiscard]] util::Result<util::ProcessResult> run_git(const std::vector<std::string>& args,
                                                        const std::filesystem::path& cwd,
                                                        const model::Environment& env);

// As run_git, but a non-zero exit is the error too ("git rev-parse exited with status 128:
// fatal: not a git repository ..."). Errors are of kind tool.
[[nodiscard]] util::Result<util::ProcessResult> run_git_checked(const std::vector<std::string>& args,
                                                                const std::filesystem::path& cwd,
                                                                const model::Environment& env);

// Reads the contents of many objects named `<revision>:<path>` with one `git cat-file --batch`
// fed the names on its standard input, and hands each answer to `visit` as it arrives: once per
// name, in the order asked, with the name's index and the blob's bytes (a view valid during the
// call only), or nothing where git has no blob of that name (the path missing at that revision,
// or a folder there). Only one object is held at a time, in one buffer reused for each. The error
// means git failed or answered in a form this reader does not know; `visit` may have been called
// for some names before it. A name holding a line feed cannot be asked this way (nor one ending in
// a carriage return) and is an error too, before git starts.
using BlobVisitor = std::function<void(size_t index, std::optional<std::string_view> blob)>;
[[nodiscard]] util::Result<void> visit_blobs_by_name(const std::vector<std::string>& names,
                                                     const std::filesystem::path& cwd, const model::Environment& env,
                                                     const BlobVisitor& visit);

// The answers of visit_blobs_by_name collected: one per name, in the order asked.
[[nodiscard]] util::Result<std::vector<std::optional<std::string>>> blobs_by_name(const std::vector<std::string>& names,
                                                                                  const std::filesystem::path& cwd,
                                                                                  const model::Environment& env);

// Reads the standard output of `git cat-file --batch` for `count` names back into each name's
// blob (absent for a missing object or one that is not a blob). Exposed for tests.
[[nodiscard]] util::Result<std::vector<std::optional<std::string>>> split_cat_file_batch(std::string_view output,
                                                                                         size_t count);

// `git rev-parse --show-toplevel` in `dir`: the trimmed output. Output that is not valid UTF-8 is
// an error like a failing git. The plain case is answered without starting git, with the same
// answer (git/discover.hpp).
[[nodiscard]] util::Result<std::string> show_toplevel(const std::filesystem::path& dir, const model::Environment& env);

// `git diff --cached --name-only` in the root: staged paths in git's order, unquoted (lenient
// UTF-8).
[[nodiscard]] util::Result<std::vector<std::string>> staged_paths(const std::filesystem::path& root,
                                                                  const model::Environment& env);

// One path of the staged change, from `git diff --cached --raw -z --no-abbrev` (the same paths, in
// the same order, as `git diff --cached --name-only`).
struct StagedEntry {
  std::string path;                 // as git wrote it: bytes, "/" separators, not always UTF-8
  std::string mode;                 // the index mode, "100644"; "000000" for a deletion
  std::optional<std::string> blob;  // the staged object id; absent for a deletion
  char status = 'M';                // A, C, D, M, R, T, U, X
};

[[nodiscard]] util::Result<std::vector<StagedEntry>> staged_entries(const std::filesystem::path& root,
                                                                    const model::Environment& env);

// One rename git found in a change: the path before and after (lenient UTF-8, unquoted, as the
// NUL-separated records carry them) and git's similarity score in percent ("R086" is 86).
struct Rename {
  std::string from;
  std::string to;
  std::optional<uint32_t> score;  // absent when git wrote none

  bool operator==(const Rename&) const = default;
};

// What a gate run needs of the staged change: the paths as staged_entries lists them, and the
// renames as staged_renames gives them.
struct StagedChange {
  std::vector<StagedEntry> entries;
  std::vector<Rename> renames;
};

// One `git diff --cached -M --raw -z --no-abbrev` answers both while the change holds no rename;
// with renames, the path list is asked of git once more, as staged_entries asks it. The paths,
// modes, blobs and deletions are staged_entries' own; only a copy that the repository's
// diff.renames=copies would mark "C" is listed as an addition, "A".
[[nodiscard]] util::Result<StagedChange> staged_change(const std::filesystem::path& root,
                                                       const model::Environment& env);

// staged_change in two halves, so that the caller works while git does: the start launches git
// and returns at once; the finish waits for it and answers as staged_change does.
class PendingStagedChange {
 public:
  PendingStagedChange(PendingStagedChange&&) noexcept = default;
  PendingStagedChange& operator=(PendingStagedChange&&) = delete;
  PendingStagedChange(const PendingStagedChange&) = delete;
  ~PendingStagedChange() = default;

  const std::filesystem::path& root() const { return root_; }

 private:
  friend PendingStagedChange start_staged_change(const std::filesystem::path& root, const model::Environment& env);
  friend util::Result<StagedChange> finish_staged_change(PendingStagedChange pending);
  PendingStagedChange(std::filesystem::path root, model::Environment env, util::Result<util::RunningProcess> git)
      : root_(std::move(root)), env_(std::move(env)), git_(std::move(git)) {}
  std::filesystem::path root_;
  model::Environment env_;  // for the second question a change with renames needs
  util::Result<util::RunningProcess> git_;
};

[[nodiscard]] PendingStagedChange start_staged_change(const std::filesystem::path& root, const model::Environment& env);
[[nodiscard]] util::Result<StagedChange> finish_staged_change(PendingStagedChange pending);

// The contents of the given objects, read by one `git cat-file --batch` process, keyed by id. An
// object git does not have is missing from the map.
[[nodiscard]] util::Result<std::map<std::string, std::string>> read_blobs(const std::filesystem::path& root,
                                                                          const std::vector<std::string>& ids,
                                                                          const model::Environment& env);

// The id git gives a blob of these bytes in a repository whose ids have `id_length` hexadecimal
// digits (40 for SHA-1, 64 for SHA-256); nothing for any other length.
[[nodiscard]] std::optional<std::string> blob_object_id(std::string_view content, size_t id_length);

// `git diff --cached -M --name-status --diff-filter=R -z` in the root: the staged renames in git's
// order.
[[nodiscard]] util::Result<std::vector<Rename>> staged_renames(const std::filesystem::path& root,
                                                               const model::Environment& env);

// `git merge-base <ref> HEAD` in the root: the commit the branch left `ref` at. The error names the
// ref and git's reason (an unknown ref, or a shallow clone without the shared history).
[[nodiscard]] util::Result<std::string> merge_base(const std::filesystem::path& root, const std::string& ref,
                                                   const model::Environment& env);

// What changed between `base` and the index, which is HEAD plus what is staged (in a fresh
// checkout, HEAD alone): `git diff --cached -M --raw -z --no-abbrev <base>`, answered as
// staged_change answers; renames are followed (listed under their new path, and among the renames
// for the baseline) and deletions are listed as such.
[[nodiscard]] util::Result<StagedChange> change_since(const std::filesystem::path& root, const std::string& base,
                                                      const model::Environment& env);

// The tracked files whose working copy differs from the index (modified or deleted), one
// `git ls-files -m -d -z`: paths, each once, in git's order. Git compares contents where the
// file's stat data changed, so a file that was only touched is not listed.
[[nodiscard]] util::Result<std::vector<std::string>> worktree_changes(const std::filesystem::path& root,
                                                                      const model::Environment& env);

// One entry of the index at stage 0 (`git ls-files -s -z`).
struct IndexEntry {
  std::string mode;  // "100644", "100755", "120000" (a symbolic link), "160000" (a submodule)
  std::string blob;
  std::string path;  // bytes, "/" separators

  bool operator==(const IndexEntry&) const = default;
};

// The index at stage 0, in git's order; entries of an unfinished merge (stages 1-3) are left out.
[[nodiscard]] util::Result<std::vector<IndexEntry>> index_entries(const std::filesystem::path& root,
                                                                  const model::Environment& env);

}  // namespace tidewall::git
