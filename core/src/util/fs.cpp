#include "util/fs.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "util/fd.hpp"

namespace tidewall::util {

namespace fs = std::filesystem;

namespace {

std::unexpected<CoreError> too_large(size_t max_bytes) {
  return std::unexpected(CoreError::io(max_bytes % (size_t{1} << 20) == 0
                                           ? fmt::format("larger than {} MiB", max_bytes >> 20)
                                           : fmt::format("larger than {} bytes", max_bytes)));
}

std::unexpected<CoreError> read_failure(int error) { return std::unexpected(CoreError::io(std::strerror(error))); }

}  // namespace

bool path_exists(const fs::path& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

Result<std::string> read_file_text(const fs::path& path, size_t max_bytes) {
  // Opened without blocking, so a FIFO put in a file's place cannot hold the program up; only a
  // regular file is read at all (a device such as /dev/zero never ends).
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return read_failure(errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return read_failure(errno);
  if (S_ISDIR(st.st_mode)) return read_failure(EISDIR);
  if (!S_ISREG(st.st_mode)) return std::unexpected(CoreError::io("not a regular file"));
  if (static_cast<uint64_t>(st.st_size) > max_bytes) return too_large(max_bytes);
  // Read straight into the text; one byte more than the size it had lets a single read see the end
  // of a file that did not grow. The file may grow while it is read: the text grows with it.
  std::string text;
  size_t used = 0;
  text.resize(std::min(static_cast<size_t>(st.st_size), max_bytes) + 1);
  for (;;) {
    if (used == text.size()) {
      if (text.size() > max_bytes) return too_large(max_bytes);
      text.resize(std::min(text.size() * 2, max_bytes + 1));
    }
    ssize_t n = ::read(fd.get(), text.data() + used, text.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return read_failure(errno);
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  if (used > max_bytes) return too_large(max_bytes);
  text.resize(used);
  return text;
}

Result<std::string> read_file(const fs::path& path, size_t max_bytes) {
  auto text = read_file_text(path, max_bytes);
  if (!text)
    return std::unexpected(CoreError::io(fmt::format("cannot read {}: {}", path.string(), text.error().detail)));
  return std::move(*text);
}

namespace {

// Temporary files of ours for `path` that a killed writer left behind (its names end in
// ".tmp-XXXXXX") are removed on the next write, once they are old enough that no running writer
// can still be about to rename them.
void remove_stale_temporaries(const fs::path& dir, const std::string& prefix) {
  constexpr auto kStaleAfter = std::chrono::seconds(60);
  std::error_code ec;
  auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) continue;
    std::error_code entry_ec;
    if (!it->is_regular_file(entry_ec) || entry_ec) continue;
    auto written = it->last_write_time(entry_ec);
    if (!entry_ec && now - written > kStaleAfter) fs::remove(it->path(), entry_ec);
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// An unnamed file in `dir` (O_TMPFILE): a writer killed before it is given a name leaves nothing
// behind. Absent where the file system cannot make one.
Fd unnamed_file(const fs::path& dir) {
#ifdef O_TMPFILE
  // The file is named later through /proc/self/fd; without /proc it could not be.
  if (::access("/proc/self/fd", X_OK) != 0) return Fd();
  return Fd(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
#else
  return Fd();
#endif
}

}  // namespace

fs::path write_target(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
  fs::path target = fs::canonical(path, ec);
  return ec ? path : target;
}

Result<void> write_file_atomic(const fs::path& path, std::string_view bytes, unsigned mode) {
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  const std::string prefix = "." + path.filename().string() + ".tmp-";
  remove_stale_temporaries(dir, prefix);

  Fd fd = unnamed_file(dir);
  const bool unnamed = fd.valid();
  std::string tmpl = (dir / (prefix + "XXXXXX")).string();
  if (!unnamed) fd = Fd(::mkostemp(tmpl.data(), O_CLOEXEC));
  bool named = !unnamed;
  auto fail = [&](std::string_view what) -> Result<void> {
    int saved = errno;
    if (named) ::unlink(tmpl.c_str());
    return std::unexpected(CoreError::io(fmt::format("{} {}: {}", what, path.string(), std::strerror(saved))));
  };
  if (!fd.valid()) {
    return std::unexpected(CoreError::io(fmt::format("create {}: {}", path.string(), std::strerror(errno))));
  }
  struct stat st;
  unsigned want = mode;
  if (::stat(path.c_str(), &st) == 0) want = st.st_mode & 07777;  // keep the mode a person chose
  if (::fchmod(fd.get(), want) != 0) return fail("chmod");
  if (!write_all(fd.get(), bytes)) return fail("write");
  if (::fsync(fd.get()) != 0) return fail("sync");
  if (unnamed) {
    // The finished file gets a name of ours only for the moment before it replaces the target.
    const auto seed = static_cast<unsigned>(::getpid()) * 2654435761u ^
                      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (unsigned attempt = 0; !named; ++attempt) {
      tmpl = (dir / (prefix + fmt::format("{:06x}", (seed + attempt * 40503u) & 0xffffff))).string();
      std::string self = fmt::format("/proc/self/fd/{}", fd.get());
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmpl.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        named = true;
      } else if (errno != EEXIST || attempt > 1000) {
        return fail("link");
      }
    }
  }
  if (::close(fd.release()) != 0) return fail("close");
  if (::rename(tmpl.c_str(), path.c_str()) != 0) return fail("rename");
  return {};
}

Result<void> write_scratch_file(const fs::path& path, std::string_view bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  auto fail = [&](std::string_view what) -> Result<void> {
    return std::unexpected(CoreError::io(fmt::format("{} {}: {}", what, path.string(), std::strerror(errno))));
  };
  if (!fd.valid()) return fail("create");
  if (!write_all(fd.get(), bytes)) return fail("write");
  if (::close(fd.release()) != 0) return fail("close");
  return {};
}

std::string join_path(std::string_view base, std::string_view rel) {
  if (!rel.empty() && rel.front() == '/') return std::string(rel);
  std::string out(base);
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(rel);
  return out;
}

namespace {

// "{folder}/{name}", or "/tmp/{name}" when the folder is not a directory.
std::string in_temp_folder(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  fs::path base = fs::is_directory(folder, ec) ? folder : fs::path("/tmp");
  return (base / name).string();
}

// The scratch of this process that exists right now, so that a run ended by a signal can remove it
// (remove_scratch_for_exit). Creation and removal hold the mutex, so nothing is made after the last
// removal.
struct ScratchList {
  std::mutex mutex;
  std::vector<std::string> paths;
};

ScratchList& scratch_list() {
  static ScratchList list;
  return list;
}

void unlist_scratch(const std::string& path) {
  ScratchList& list = scratch_list();
  std::erase(list.paths, path);
}

// The process id in a scratch name "{prefix}{pid}-XXXXXX{suffix}": the last run of digits that
// stands between two "-" with more of the name after it.
std::optional<pid_t> scratch_owner(std::string_view name) {
  std::optional<pid_t> owner;
  size_t start = 0;
  while ((start = name.find('-', start)) != std::string_view::npos) {
    size_t end = name.find('-', start + 1);
    if (end == std::string_view::npos) break;
    std::string_view digits = name.substr(start + 1, end - start - 1);
    if (!digits.empty() && digits.size() < 10 && digits.find_first_not_of("0123456789") == std::string_view::npos &&
        end + 1 < name.size()) {
      owner = static_cast<pid_t>(std::stol(std::string(digits)));
    }
    start = end;
  }
  return owner;
}

// Scratch that an earlier run left when it was killed outright (SIGKILL gives no chance to clean
// up), and with it a copy of the source it was judging: removed when it is this user's and its
// process is gone. Once per process, before its own first scratch.
void sweep_dead_scratch(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!name.starts_with("tidewall-")) continue;
    std::optional<pid_t> owner = scratch_owner(name);
    if (!owner || *owner <= 0 || *owner == ::getpid()) continue;
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0 || st.st_uid != ::geteuid()) continue;
    if (::kill(*owner, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to judge
    std::error_code remove_ec;
    fs::remove_all(it->path(), remove_ec);
  }
}

// "{folder}/{prefix}{pid}-XXXXXX{suffix}", after the dead runs' scratch is swept (once).
std::string scratch_template(const fs::path& folder, std::string_view prefix, std::string_view suffix) {
  static std::once_flag swept;
  std::string tmpl = in_temp_folder(folder, fmt::format("{}{}-XXXXXX{}", prefix, ::getpid(), suffix));
  std::call_once(swept, [&] { sweep_dead_scratch(fs::path(tmpl).parent_path()); });
  return tmpl;
}

}  // namespace

void remove_scratch_for_exit() {
  ScratchList& list = scratch_list();
  list.mutex.lock();  // never unlocked: no scratch may be made from here to the end of the process
  for (const std::string& path : list.paths) {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
}

Result<TempDir> TempDir::create(const fs::path& folder, std::string_view prefix) {
  std::string tmpl = scratch_template(folder, prefix, "");
  std::lock_guard<std::mutex> listing(scratch_list().mutex);
  if (::mkdtemp(tmpl.data()) == nullptr) {
    return std::unexpected(CoreError::io(fmt::format("create temp dir {}: {}", tmpl, std::strerror(errno))));
  }
  scratch_list().paths.push_back(tmpl);
  return TempDir(fs::path(tmpl));
}

Result<TempFile> TempFile::create(const fs::path& folder, std::string_view prefix, std::string_view suffix,
                                  std::string_view bytes) {
  std::string tmpl = scratch_template(folder, prefix, suffix);
  Fd fd;
  {
    std::lock_guard<std::mutex> listing(scratch_list().mutex);
    fd = Fd(::mkostemps(tmpl.data(), static_cast<int>(suffix.size()), O_CLOEXEC));
    if (!fd.valid()) {
      return std::unexpected(CoreError::io(fmt::format("create temp file {}: {}", tmpl, std::strerror(errno))));
    }
    scratch_list().paths.push_back(tmpl);
  }
  TempFile file{fs::path(tmpl)};  // removed again on every way out from here
  if (!write_all(fd.get(), bytes) || ::close(fd.release()) != 0) {
    return std::unexpected(CoreError::io(fmt::format("write {}: {}", tmpl, std::strerror(errno))));
  }
  return file;
}

TempFile::~TempFile() {
  if (path_.empty()) return;
  std::lock_guard<std::mutex> listing(scratch_list().mutex);
  ::unlink(path_.c_str());
  unlist_scratch(path_.string());
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::lock_guard<std::mutex> listing(scratch_list().mutex);
  std::error_code ec;
  fs::remove_all(path_, ec);
  unlist_scratch(path_.string());
}

}  // namespace tidewall::util
