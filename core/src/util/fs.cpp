#include "util/fs.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "util/fd.hpp"

namespace tidewall::util {

namespace fs = std::filesystem;

bool path_exists(const fs::path& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::expected<std::string, std::string> read_file_text(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(std::string(std::strerror(errno)));
  struct stat st;
  if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return std::unexpected(std::string(std::strerror(EISDIR)));
  }
  std::string text;
  if (st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

Result<std::string> read_file(const fs::path& path) {
  auto text = read_file_text(path);
  if (!text) return std::unexpected(CoreError::io(fmt::format("cannot read {}: {}", path.string(), text.error())));
  return std::move(*text);
}

Result<void> write_file_atomic(const fs::path& path, std::string_view bytes, unsigned mode) {
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  std::string tmpl = (dir / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  Fd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
  auto fail = [&](std::string_view what) -> Result<void> {
    int saved = errno;
    ::unlink(tmpl.c_str());
    return std::unexpected(CoreError::io(fmt::format("{} {}: {}", what, path.string(), std::strerror(saved))));
  };
  if (!fd.valid()) {
    return std::unexpected(CoreError::io(fmt::format("create {}: {}", path.string(), std::strerror(errno))));
  }
  struct stat st;
  unsigned want = mode;
  if (::stat(path.c_str(), &st) == 0) want = st.st_mode & 07777;  // keep the mode a person chose
  if (::fchmod(fd.get(), want) != 0) return fail("chmod");
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd.get(), p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write");
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return fail("sync");
  if (::close(fd.release()) != 0) return fail("close");
  if (::rename(tmpl.c_str(), path.c_str()) != 0) return fail("rename");
  return {};
}

std::string join_path(std::string_view base, std::string_view rel) {
  if (!rel.empty() && rel.front() == '/') return std::string(rel);
  std::string out(base);
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(rel);
  return out;
}

Result<TempDir> TempDir::create(std::string_view prefix) {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string tmpl = (base / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(tmpl.data()) == nullptr) {
    return std::unexpected(CoreError::io(fmt::format("create temp dir {}: {}", tmpl, std::strerror(errno))));
  }
  return TempDir(fs::path(tmpl));
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace tidewall::util
