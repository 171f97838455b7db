/*
 * UTF-8 handling for source text and output: deciding whether bytes are text, turning them into
 * valid UTF-8, escaping controls, trimming, truncating, splitting lines and small ASCII helpers.
 * The private decode is the base of most of them: it validates one sequence at a time, and the
 * public functions differ in what they do with a sequence it rejects (stop, replace, escape or
 * count as one byte). decode_source_in_place picks the path for a file: UTF-16 by byte-order mark
 * first, then the binary test, then validation, then lossy repair.
 */
#include "util/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tidewall::util {
namespace {

// Decodes one UTF-8 sequence at text[i]. Returns its length, or 0 when it is invalid.
size_t decode(std::string_view text, size_t i, char32_t& cp) {
  // Callers keep i below text.size(); only the bounds check below guards the later bytes.
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  size_t len = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    // A continuation byte (10xxxxxx) or a lead byte of 0xF8 and above cannot start a sequence.
    return 0;
  }
  if (i + len > text.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms are refused through `min`: C0 80 builds cp 0, below 0x80, so it returns 0; so
  // are values past 0x10FFFF and surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Length of the maximal invalid prefix to replace by one U+FFFD (at least one byte).
size_t invalid_run(std::string_view text, size_t i) {
  unsigned char b0 = static_cast<unsigned char>(text[i]);
  // With 0xE2 0x82 'A', want is 3 but the run stops at 'A' after 2 bytes, so 'A' is decoded on its
  // own.
  size_t want = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 1;
  size_t k = 1;
  while (k < want && i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80) ++k;
  return k;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Assumes cp is at most 0x10FFFF; it does not check for surrogates.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// UTF-16 code units after a byte-order mark; an unpaired surrogate or an odd last byte becomes
// U+FFFD.
std::string from_utf16(std::string_view bytes, bool big_endian) {
  auto unit = [&](size_t i) -> char32_t {
    auto b0 = static_cast<unsigned char>(bytes[i]);
    auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian ? static_cast<char32_t>((b0 << 8) | b1) : static_cast<char32_t>((b1 << 8) | b0);
  };
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t u = unit(i);
    // A pair needs two more bytes after this unit; a high surrogate without them falls through and
    // becomes U+FFFD.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
  }
  // The loop leaves i at the size or one short of it; one short means an odd trailing byte.
  if (i < bytes.size()) append_utf8(out, 0xFFFD);
  return out;
}

}  // namespace

bool looks_binary(std::string_view bytes) {
  // Formats a source file cannot start with: images, archives and compressed streams, compiled
  // objects and databases. Text-only signatures (GIF87a, %PDF) are left out: a file beginning so
  // could still be a script, and a real one of them holds NUL bytes enough for the test below.
  static constexpr std::string_view kMagic[] = {
      std::string_view("\x89PNG\r\n\x1a\n", 8),
      std::string_view("\xFF\xD8\xFF", 3),
      std::string_view("PK\x03\x04", 4),
      std::string_view("PK\x05\x06", 4),
      std::string_view("\x1F\x8B", 2),
      std::string_view("\xFD"
                       "7zXZ\0",
                       6),
      std::string_view("7z\xBC\xAF\x27\x1C", 6),
      std::string_view("\x28\xB5\x2F\xFD", 4),
      std::string_view("\x7F"
                       "ELF",
                       4),
      std::string_view("\0asm", 4),
      std::string_view("\xCA\xFE\xBA\xBE", 4),
      std::string_view("\xCF\xFA\xED\xFE", 4),
      std::string_view("\xCE\xFA\xED\xFE", 4),
      std::string_view("SQLite format 3\0", 16),
  };
  for (std::string_view magic : kMagic) {
    if (bytes.starts_with(magic)) return true;
  }
  // A stray NUL in a comment or a string does not make a file binary (Node runs such a file, so
  // the gate must read it); a file whose first 8 KiB are more than one tenth NUL bytes is data.
  constexpr size_t kProbe = 8192;
  // An empty input has no NULs and 0 * 10 is not above 0, so it is not binary.
  std::string_view probe = bytes.substr(0, kProbe);
  auto nuls = static_cast<size_t>(std::count(probe.begin(), probe.end(), '\0'));
  // 820 NULs in a full 8192-byte probe give 8200 > 8192, binary; 819 give 8190, text.
  return nuls * 10 > probe.size();
}

SourceBytes decode_source_in_place(std::string& text) {
  std::string_view bytes = text;
  // Before the binary test: UTF-16 text of ASCII characters is half NUL bytes and would read as
  // data. The mark itself is dropped, and FE FF first means big-endian.
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    text = from_utf16(bytes.substr(2), bytes[0] == '\xFE');
    return SourceBytes::decoded;
  }
  if (looks_binary(bytes)) return SourceBytes::binary;
  if (is_valid_utf8(bytes)) return SourceBytes::unchanged;
  text = to_lossy_utf8(bytes);
  return SourceBytes::decoded;
}

std::optional<std::string> decode_source(std::string_view bytes) {
  std::string text(bytes);
  if (decode_source_in_place(text) == SourceBytes::binary) return std::nullopt;
  return text;
}

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    size_t n = decode(text, i, cp);
    if (n == 0) {  // not UTF-8 after all: the byte itself, visibly
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    // Tab is kept; line feed, carriage return and the C1 range are written by code point, so
    // U+0085 (two bytes) becomes one escape.
    bool control = (cp < 0x20 && cp != '\t') || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
    if (control) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned>(cp));
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  char32_t cp;
  for (size_t i = 0; i < bytes.size();) {
    // Source text is mostly ASCII: eight bytes at a time while no byte has its high bit set.
    uint64_t word;
    while (i + sizeof word <= bytes.size()) {
      std::memcpy(&word, bytes.data() + i, sizeof word);
      // memcpy reads the eight bytes without alignment or aliasing concerns; any high bit ends the
      // fast path.
      if ((word & 0x8080808080808080ULL) != 0) break;
      i += sizeof word;
    }
    // Needed because decode reads bytes[i] unchecked. Otherwise the word that stopped the fast
    // path may still start with ASCII bytes, which decode takes one at a time.
    if (i == bytes.size()) break;
    size_t n = decode(bytes, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string to_lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  char32_t cp;
  for (size_t i = 0; i < bytes.size();) {
    size_t n = decode(bytes, i, cp);
    if (n == 0) {
      out.append("\xEF\xBF\xBD");
      // One replacement covers the whole invalid run, so a broken three-byte sequence yields one
      // replacement, not three.
      i += invalid_run(bytes, i);
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string_view trim_start(std::string_view text) {
  size_t i = 0;
  char32_t cp;
  while (i < text.size()) {
    size_t n = decode(text, i, cp);
    // An invalid byte stops trimming just as a non-space does.
    if (n == 0 || !is_white_space(cp)) break;
    i += n;
  }
  return text.substr(i);
}

std::string_view trim_end(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    char32_t cp;
    size_t n = decode(text, start, cp);
    // The decoded length must reach exactly to `end`: for 61 C2 A0, start moves to 1, decode gives
    // length 2 = 3 - 1 and U+00A0 is white space, so end becomes 1.
    if (n != end - start || !is_white_space(cp)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::string truncate_chars(std::string_view text, size_t max) {
  size_t i = 0, count = 0;
  char32_t cp;
  while (i < text.size() && count < max) {
    size_t n = decode(text, i, cp);
    // An invalid byte counts as one character.
    i += n == 0 ? 1 : n;
    ++count;
  }
  return std::string(text.substr(0, i));
}

std::string truncate_utf16(std::string_view text, size_t max_units) {
  size_t i = 0, units = 0;
  char32_t cp;
  while (i < text.size()) {
    size_t n = decode(text, i, cp);
    // Code points above U+FFFF take a surrogate pair; with max_units 1 and such a character first,
    // the result is empty.
    size_t w = (n != 0 && cp > 0xFFFF) ? 2 : 1;
    if (units + w > max_units) break;
    units += w;
    i += n == 0 ? 1 : n;
  }
  return std::string(text.substr(0, i));
}

size_t char_count(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text) {
    // Counts bytes that are not continuation bytes, without validating, so each stray lead byte
    // counts as one and a stray continuation byte counts as none.
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::vector<std::string_view> split_lines_keep_cr(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // Always yields at least one element: "" gives one empty line and "a\n" gives "a" and "".
  for (;;) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // "" gives no lines and "a\n" gives only "a"; a final line without a line feed keeps any
  // trailing carriage return.
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = nl + 1;
  }
  return lines;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

std::string to_upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only a to z change; bytes of non-ASCII characters pass through untouched.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    // The separator goes only between parts, so an empty vector gives an empty string.
    if (i) out.append(sep);
    out.append(parts[i]);
  }
  return out;
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // -1 for anything that is not a hexadecimal digit, which callers can test for.
  return -1;
}

}  // namespace tidewall::util
