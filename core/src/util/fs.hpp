#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace tidewall::util {

// True when a metadata query on the path succeeds (follows symbolic links).
bool path_exists(const std::filesystem::path& path);

// Far above any real state file (a baseline of 100,000 entries is about 10 MB), below what would
// exhaust memory: the cap of files read whole.
inline constexpr size_t kMaxStateFileBytes = size_t{256} << 20;

// Reads the whole file. Only a regular file is read: a FIFO is never waited on, and a device,
// a directory or a file larger than `max_bytes` is an error. The io error's detail is
// "cannot read {path}: {cause}".
[[nodiscard]] Result<std::string> read_file(const std::filesystem::path& path, size_t max_bytes = kMaxStateFileBytes);

// The same read, for callers that word the message themselves: the io error's detail is the bare
// cause, the system's text, "not a regular file" or "larger than {n} MiB".
[[nodiscard]] Result<std::string> read_file_text(const std::filesystem::path& path,
                                                 size_t max_bytes = kMaxStateFileBytes);

// Replaces the file atomically: the bytes go to a temporary file in the same directory,
// are flushed, and the temporary file is renamed over the target. A failure leaves the old
// file untouched and no temporary file behind. `mode` is applied to a newly created file.
[[nodiscard]] Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                                             unsigned mode = 0644);

// Writes the bytes to a file in a folder of the program's own (a TempDir), replacing what an
// earlier call wrote there: no temporary name and no flush to disk, since nobody keeps the file.
// Refuses to write through a symbolic link.
[[nodiscard]] Result<void> write_scratch_file(const std::filesystem::path& path, std::string_view bytes);

// The file a replacement of `path` should be written to: the link's target when `path` is a
// symbolic link (to a file kept elsewhere, say), so that the link survives an atomic replace.
std::filesystem::path write_target(const std::filesystem::path& path);

// Joins a base with a relative text after one "/"; a text beginning with "/" stands alone.
std::string join_path(std::string_view base, std::string_view rel);

// Scratch (TempDir, TempFile) is named "{folder}/{prefix}{pid}-XXXXXX{suffix}" and made for this
// user alone (folders 0700, files 0600). The folder is the one the process environment names for
// scratch (model::Environment::tempDir); one that is not a directory gives way to /tmp. Before a process makes its
// first, it removes what runs of this user that no longer live left behind (a run killed outright cannot clean up).

// For a program ending on a signal: removes every scratch folder and file that exists now, and
// makes no more from here on. The caller is expected to end the process.
void remove_scratch_for_exit();

// A uniquely named directory in the scratch folder, removed on destruction.
class TempDir {
 public:
  // Creates "{folder}/{prefix}{pid}-XXXXXX", mode 0700.
  [[nodiscard]] static Result<TempDir> create(const std::filesystem::path& folder, std::string_view prefix);
  TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempDir& operator=(TempDir&&) = delete;
  TempDir(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// A scratch file of the program's own, "{folder}/{prefix}{pid}-XXXXXX{suffix}" created with the bytes (mode
// 0600, never an existing file, no flush to disk), and removed with this object: for a program
// that must be handed a file, where a folder of its own would cost a directory to remove.
class TempFile {
 public:
  [[nodiscard]] static Result<TempFile> create(const std::filesystem::path& folder, std::string_view prefix,
                                               std::string_view suffix, std::string_view bytes);
  TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  ~TempFile();
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit TempFile(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace tidewall::util
