/*
 * Checks decode_source, its in-place form, is_valid_utf8 and escape_controls against literal byte
 * strings. decode_source gives UTF-8 text, or nullopt for binary. decode_source_in_place rewrites
 * its string and returns a SourceBytes status, which the loop derives by comparing the wanted text
 * with the input. The s suffix is needed wherever a literal holds a NUL, since a plain C string
 * would end there.
 */
#include "util/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tidewall::util {
namespace {

using namespace std::string_literals;

TEST(DecodeSource, UnicodeWhateverTheEncodingAndNothingForBinary) {
  struct Case {
    std::string name, bytes;
    std::optional<std::string> want;
  };
  // NUL counts decide binary in these rows: "abc\0def" has 1 NUL in 7 bytes, over a tenth, while
  // "abcdefghi\0" has 1 in 10, exactly a tenth, and stays text. 8192 'a' places the NUL past the
  // first 8 KiB, where it is not counted.
  const Case cases[] = {
      {"UTF-8 as it is", "caf\xc3\xa9 \xf0\x9f\x9a\x80\n", "caf\xc3\xa9 \xf0\x9f\x9a\x80\n"},
      {"UTF-8 byte-order mark kept", "\xef\xbb\xbfx", "\xef\xbb\xbfx"},
      {"Latin-1 byte replaced, the line kept", "as any // caf\xe9\nnext\n", "as any // caf\xef\xbf\xbd\nnext\n"},
      {"UTF-16 little endian",
       "\xff\xfe"
       "a\0\xe9\0\n\0"s,
       "a\xc3\xa9\n"},
      {"UTF-16 big endian with a surrogate pair",
       "\xfe\xff"
       "\xd8\x3d\xde\x80"s,
       "\xf0\x9f\x9a\x80"},
      {"UTF-16 lone surrogate and odd byte",
       "\xff\xfe"
       "\x3d\xd8x"s,
       "\xef\xbf\xbd\xef\xbf\xbd"},
      {"a lone NUL in a comment is still source", "// \0\nconst x = foo as any;\n"s, "// \0\nconst x = foo as any;\n"s},
      {"a NUL past the first 8 KiB is text", std::string(8192, 'a') + "\0"s, std::string(8192, 'a') + "\0"s},
      {"more than a tenth NUL bytes is binary", "abc\0def"s, std::nullopt},
      {"a tenth exactly is text", "abcdefghi\0"s, "abcdefghi\0"s},
      {"a PNG signature is binary", "\x89PNG\r\n\x1a\nas any;\n"s, std::nullopt},
      {"a gzip stream is binary", "\x1f\x8b\x08x as any;\n"s, std::nullopt},
      {"a GIF signature alone is not", "GIF89a = 1;\n"s, "GIF89a = 1;\n"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_source(c.bytes), c.want);
    // In place: the same text, and the status says whether the caller may use the bytes as they are.
    std::string text = c.bytes;
    SourceBytes status = decode_source_in_place(text);
    if (!c.want) {
      EXPECT_EQ(status, SourceBytes::binary);
      EXPECT_EQ(text, c.bytes);
    } else {
      EXPECT_EQ(text, *c.want);
      // unchanged is expected exactly when the wanted text equals the input bytes, as with valid
      // UTF-8 or a kept byte-order mark.
      EXPECT_EQ(status, *c.want == c.bytes ? SourceBytes::unchanged : SourceBytes::decoded);
    }
  }
}

TEST(IsValidUtf8, InvalidBytesFoundWhereverTheyFallAmongAscii) {
  // The ASCII run is skipped eight bytes at a time; a bad byte at any offset must still be seen.
  for (size_t at = 0; at < 24; ++at) {
    SCOPED_TRACE(at);
    std::string text(24, 'a');
    EXPECT_TRUE(is_valid_utf8(text));
    // A lone lead byte makes the text invalid at offset at.
    text[at] = '\xe9';
    EXPECT_FALSE(is_valid_utf8(text));
    // A complete two-byte sequence makes the text valid again and one byte longer, 25 bytes.
    text.replace(at, 1, "\xc3\xa9");
    EXPECT_TRUE(is_valid_utf8(text));
    // Size becomes at + 1, keeping only the first byte of the pair: at 0, the 25-byte text shrinks
    // to 1 byte.
    text.resize(text.size() - (text.size() - at - 1));  // cut inside the two-byte sequence
    EXPECT_FALSE(is_valid_utf8(text));
  }
}

// In these rows, controls such as ESC, BEL, DEL, line feed and a control written as a two-byte
// sequence become \x and the code point in hex, an invalid byte shows its own value, and tab and
// printable characters stay.
TEST(EscapeControls, ControlCharactersBecomeVisibleTheRestStays) {
  struct Case {
    std::string name, text, want;
  };
  const Case cases[] = {
      {"window title", "\x1b]0;pwned\x07", "\\x1b]0;pwned\\x07"},
      {"erase line and DEL", "a\x1b[2K\x7f", "a\\x1b[2K\\x7f"},
      {"C1 control as a character",
       "x\xc2\x9b"
       "1m",
       "x\\x9b1m"},
      {"tab kept, line feed shown", "a\tb\nc", "a\tb\\x0ac"},
      {"the report's own characters intact", "— ═ ✓ × é 🚀", "— ═ ✓ × é 🚀"},
      {"a stray byte", "a\xff", "a\\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(escape_controls(c.text), c.want);
  }
}

}  // namespace
}  // namespace tidewall::util
