#pragma once

#include <string>
#include <string_view>

namespace tidewall::util {

// Where a command writes. Each call is one whole line, block or report.
class Sink {
 public:
  virtual ~Sink() = default;
  // Returns false when the bytes could not all be written.
  virtual bool write(std::string_view bytes) = 0;
};

// Writes to a file descriptor, looping over short writes and EINTR.
class FdSink final : public Sink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  bool write(std::string_view bytes) override;

 private:
  int fd_;
};

// Collects everything written; used by tests and to build output before writing it.
class StringSink final : public Sink {
 public:
  bool write(std::string_view bytes) override {
    text_.append(bytes);
    return true;
  }
  const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

struct Streams {
  Sink& out;
  Sink& err;
};

// Writes `text` followed by one line feed in a single write.
bool write_line(Sink& sink, std::string_view text);

}  // namespace tidewall::util
