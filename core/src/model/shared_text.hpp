#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tidewall::model {

// An immutable text that copies share instead of duplicating: the line of a finding. A minified
// bundle's one line can be megabytes, and every rule that matches it makes a finding of it; each
// holding its own copy was most of a full scan's memory traffic.
class SharedText {
 public:
  // Implicit both ways, so that a finding takes and gives its line as a plain text does.
  SharedText() = default;
  SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}

  std::string_view view() const { return text_ ? std::string_view(*text_) : std::string_view(); }
  operator std::string_view() const { return view(); }
  bool empty() const { return view().empty(); }
  size_t size() const { return view().size(); }

  bool operator==(const SharedText& other) const { return view() == other.view(); }
  friend bool operator==(const SharedText& text, std::string_view other) { return text.view() == other; }
  friend bool operator==(const SharedText& text, const std::string& other) { return text.view() == other; }
  friend bool operator==(const SharedText& text, const char* other) { return text.view() == other; }

 private:
  std::shared_ptr<const std::string> text_;
};

std::ostream& operator<<(std::ostream& out, const SharedText& text);

}  // namespace tidewall::model
