#include "gate/shown_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tidewall::gate {
namespace {

TEST(ShownText, KeysAreMaskedAndControlsMadeVisible) {
  struct Case {
    std::string name, text, want;
  };
  const Case cases[] = {
      {"stripe key", "const k = \"sk_live_0123456789ab\";", "const k = \"sk_live_****\";"},
      {"publishable and webhook keys", "pk_live_abcdefgh1 whsec_ABCDEFGH9", "pk_live_**** whsec_****"},
      {"google key", "AIzaSyA0123456789abcdefghijklmnopqrstu-_x", "AIza****"},
      {"key cut short at the end of a message", "fetch(url, \"sk_live_0123", "fetch(url, \"sk_live_****"},
      {"too short in the middle is no key", "sk_live_abc and more", "sk_live_abc and more"},
      {"google prefix alone", "AIza is a prefix", "AIza is a prefix"},
      {"control characters", "\x1b[8mhidden", "\\x1b[8mhidden"},
      {"both", "sk_live_0123456789ab\x07", "sk_live_****\\x07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown_text(c.text), c.want);
  }
}

TEST(ReportSnippet, LongLinesAreCutToWholeCharactersAndStillMasked) {
  const std::string key = std::string("sk_live_") + "0123456789ab";
  // A bundle's line: megabytes, with multi-byte characters and a key right at the cut.
  std::string line = std::string(kSnippetChars - 12, 'x') + key + std::string(3 << 20, 'y');
  std::string shown = report_snippet(line);
  EXPECT_EQ(shown, std::string(kSnippetChars - 12, 'x') + "sk_live_****");

  std::string wide;
  for (size_t i = 0; i < kSnippetChars + 10; ++i) wide += "\xc3\xa9";  // é, two bytes each
  EXPECT_EQ(report_snippet(wide), wide.substr(0, 2 * kSnippetChars));
  EXPECT_EQ(report_snippet("short line"), "short line");
}

}  // namespace
}  // namespace tidewall::gate
