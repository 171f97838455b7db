/*
 * Writes byte runs to a descriptor, retrying interrupted and short writes, and sends a line with
 * its line feed as one sink write.
 */
#include "util/streams.hpp"

#include <unistd.h>

#include <cerrno>

namespace tidewall::util {

bool FdSink::write(std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Any other error gives up; bytes already written stay written.
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

bool write_line(Sink& sink, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  return sink.write(line);
}

}  // namespace tidewall::util
