#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tidewall::util {

// "2024-03-05T07:08:09.123Z" for milliseconds since 1970 (UTC, proleptic Gregorian).
// A negative value gives "1970-01-01T00:00:00.000Z"; a value past the end of year 32767 (the
// calendar's last) gives that year's last millisecond.
std::string format_time_stamp(int64_t millis_since_epoch);

// The current time from the system clock, as above.
std::string now_time_stamp();
int64_t now_millis();

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar. A day past the month's end
// runs on into the next month (2024-02-30 is 1 March). Nothing for a month outside 1-12, a day
// outside 1-31 or a year outside -32767..32767.
std::optional<int64_t> days_since_epoch(int64_t year, int64_t month, int64_t day);

// Milliseconds since 1970 of a date-time "YYYY-MM-DDTHH:MM:SS" with optional fractional seconds
// and zone ("Z", "+01:00", "-05:00"), white space around it ignored. The time is read as written:
// the zone is dropped, not applied, and the fraction is dropped. Hours, minutes and seconds are
// not range-checked (25:61:99 counts on). Nothing when the text is shorter than 19 characters or
// not of that shape.
std::optional<int64_t> parse_time_stamp(std::string_view text);

}  // namespace tidewall::util
