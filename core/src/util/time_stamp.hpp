#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tidewall::util {

// "2024-03-05T07:08:09.123Z" for milliseconds since 1970 (UTC, proleptic Gregorian).
// A negative value gives "1970-01-01T00:00:00.000Z".
std::string format_time_stamp(int64_t millis_since_epoch);

// The current time from the system clock, as above.
std::string now_time_stamp();
int64_t now_millis();

// Days since 1970-01-01 for a proleptic Gregorian date.
int64_t days_from_civil(int64_t year, unsigned month, unsigned day);

}  // namespace tidewall::util
