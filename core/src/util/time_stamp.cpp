/*
 * Converts between milliseconds since 1970 and "YYYY-MM-DDTHH:MM:SS" text on std::chrono's
 * proleptic Gregorian calendar. parse_time_stamp cuts off the zone and the fraction, splits the
 * fields with three_fields and digits_field, and turns the date into days with days_since_epoch.
 * format_time_stamp clamps to the range last_millis ends, splits days from the time of day and
 * prints with fmt.
 */
#include "util/time_stamp.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>

#include "util/text.hpp"

namespace tidewall::util {
namespace {

namespace chrono = std::chrono;

constexpr int64_t kMillisPerDay = 86'400'000;
constexpr size_t kMinDateTimeChars = 19;  // "YYYY-MM-DDTHH:MM:SS"

// A field of decimal digits only (no sign), small enough for any date or time field.
std::optional<uint32_t> digits_field(std::string_view text) {
  uint32_t value = 0;
  // A leading '-' is refused here; from_chars accepts no '+' or space for an unsigned field, and
  // anything above 4294967295 is out of range, so those inputs fail too.
  if (text.empty() || text.front() == '-') return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A field only partly read, such as "12a", fails.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Exactly three digit fields separated by `sep`.
std::optional<std::array<int64_t, 3>> three_fields(std::string_view text, char sep) {
  std::array<int64_t, 3> fields{};
  for (size_t i = 0; i < 3; ++i) {
    // The third field takes everything that is left, so "05-1" as a last field fails the digit
    // check.
    size_t cut = i < 2 ? text.find(sep) : text.size();
    if (cut == std::string_view::npos) return std::nullopt;
    auto value = digits_field(text.substr(0, cut));
    if (!value) return std::nullopt;
    fields[i] = *value;
    text.remove_prefix(i < 2 ? cut + 1 : cut);
  }
  return fields;
}

// The last millisecond the calendar can name.
int64_t last_millis() {
  chrono::sys_days end = chrono::year_month_day{chrono::year::max(), chrono::December, chrono::day(31)};
  // Take the day after the last day, then subtract one millisecond, giving the end of 31 December
  // of year 32767.
  return (end.time_since_epoch().count() + 1) * kMillisPerDay - 1;
}

}  // namespace

std::optional<int64_t> days_since_epoch(int64_t year, int64_t month, int64_t day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  // chrono's year range is -32767..32767, so years outside it fail before they are cast to int.
  if (year < static_cast<int>(chrono::year::min()) || year > static_cast<int>(chrono::year::max())) {
    return std::nullopt;
  }
  // sys_days of a date past its month's end is the month's first day plus the days over.
  chrono::year_month_day date{chrono::year(static_cast<int>(year)), chrono::month(static_cast<unsigned>(month)),
                              chrono::day(static_cast<unsigned>(day))};
  return chrono::sys_days(date).time_since_epoch().count();
}

std::optional<int64_t> parse_time_stamp(std::string_view raw) {
  std::string_view text = trim(raw);
  // This counts characters, not bytes, against the 19 of the shortest form.
  if (char_count(text) < kMinDateTimeChars) return std::nullopt;
  // A '+' or 'Z' zone is cut here. A '-' zone cannot be cut yet, because the date holds '-' too,
  // so it is cut from the time part further on.
  size_t zone = text.find('+');
  if (zone == std::string_view::npos) zone = text.find('Z');
  text = text.substr(0, zone);
  // "2024-03-05T07:08:09.123+01:00" becomes "2024-03-05T07:08:09" after this cut.
  text = text.substr(0, text.find('.'));
  size_t t = text.find('T');
  if (t == std::string_view::npos) return std::nullopt;
  std::string_view time = text.substr(t + 1);
  time = time.substr(0, time.find('-'));  // a zone west of Greenwich
  auto date = three_fields(text.substr(0, t), '-');
  auto hms = three_fields(time, ':');
  if (!date || !hms) return std::nullopt;
  auto days = days_since_epoch((*date)[0], (*date)[1], (*date)[2]);
  if (!days) return std::nullopt;
  // Each time field is below 2^32, so the sum stays far inside 64 bits.
  int64_t seconds = *days * 86'400 + (*hms)[0] * 3'600 + (*hms)[1] * 60 + (*hms)[2];
  // For example, "1970-01-02T00:00:01" gives 1 day and 86401 seconds, so the result is 86401000.
  return seconds * 1000;
}

std::string format_time_stamp(int64_t millis) {
  millis = std::clamp<int64_t>(millis, 0, last_millis());
  int64_t day_count = millis / kMillisPerDay;
  // For example, 90061001 gives day 1 and 3661 seconds (01:01:01), and millis % 1000 is 1, so it
  // prints "1970-01-02T01:01:01.001Z".
  int64_t rem = (millis % kMillisPerDay) / 1000;
  chrono::year_month_day date{chrono::sys_days(chrono::days(day_count))};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), rem / 3600,
                     (rem % 3600) / 60, rem % 60, millis % 1000);
}

int64_t now_millis() {
  return chrono::duration_cast<chrono::milliseconds>(chrono::system_clock::now().time_since_epoch()).count();
}

// A clock reading before 1970 prints as the epoch because of the clamp.
std::string now_time_stamp() { return format_time_stamp(now_millis()); }

}  // namespace tidewall::util
