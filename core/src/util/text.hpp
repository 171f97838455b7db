#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewall::util {

bool is_valid_utf8(std::string_view bytes);

// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string to_lossy_utf8(std::string_view bytes);

// Plainly binary: the bytes begin with the signature of an image, archive, compressed stream,
// compiled object or database, or more than one in ten of their first 8 KiB are NUL bytes. A lone
// NUL (in a comment, say) is not enough: such a file is still source.
bool looks_binary(std::string_view bytes);

// The text of a source file as the gate reads it, or nothing when the bytes look binary
// (looks_binary). A UTF-16 file that starts with its byte-order mark is decoded; any other
// bytes that are not valid UTF-8 have each invalid sequence replaced by U+FFFD, so a stray Latin-1
// byte hides nothing else on its line.
std::optional<std::string> decode_source(std::string_view bytes);

// decode_source on text the caller owns, without a copy when the bytes are already valid UTF-8:
// `binary` leaves the text as it was, `unchanged` means the bytes are the text, `decoded` means
// the text now holds their decoded form.
enum class SourceBytes { binary, unchanged, decoded };
SourceBytes decode_source_in_place(std::string& text);

// Echoed text made safe for a terminal: every control character (U+0000–U+001F but tab, U+007F and
// U+0080–U+009F, taken as decoded characters, never as bytes) is shown as "\x1b"-style text.
// The input is valid UTF-8.
std::string escape_controls(std::string_view text);

// Removes leading and trailing Unicode white space (White_Space property).
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Keeps the first `max` Unicode scalar values; never cuts inside a character.
std::string truncate_chars(std::string_view text, size_t max);

// The value of a hexadecimal digit (either case), or -1 for any other character.
int hex_digit_value(char c);

// Keeps the longest prefix of whole characters whose UTF-16 length is at most `max_units`.
std::string truncate_utf16(std::string_view text, size_t max_units);

// Number of Unicode scalar values (characters) in valid UTF-8 text.
size_t char_count(std::string_view text);

// Splits at "\n" only: a text ending in "\n" yields a last, empty piece.
std::vector<std::string_view> split_lines_keep_cr(std::string_view text);

// Splits into lines: a line feed ends a line and takes one carriage return before it with it;
// a final line feed does not start a further line.
std::vector<std::string_view> split_lines(std::string_view text);

bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);

std::string to_upper_ascii(std::string_view text);

std::string join(const std::vector<std::string>& parts, std::string_view sep);

}  // namespace tidewall::util
