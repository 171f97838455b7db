/*
 * Tests UTC millisecond conversions. parse_time_stamp reads a fixed YYYY-MM-DDTHH:MM:SS form with
 * surrounding whitespace allowed, drops any fraction and zone suffix, and reads the wall-clock
 * fields as UTC. Month and day are range-checked, but a day past a month's end runs on, and hours,
 * minutes and seconds are added unchecked. format_time_stamp writes milliseconds and Z, and its
 * results up to year 9999 are read back through the parser.
 */
#include "util/time_stamp.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace tidewall::util {
namespace {

// The session files' start times and git's commit times are read by this one reader.
TEST(ParseTimeStamp, ReadsTheWallClockTimeWritten) {
  struct Case {
    std::string_view text;
    std::optional<int64_t> millis;
  };
  // One day in milliseconds.
  constexpr int64_t kDay = 86'400'000;
  // The zoned rows give the same value as Z: 1,741,083,630,000 is 20,151 days of kDay plus
  // 37,230,000 ms for 10:20:30.
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-02T00:00:00.999Z", kDay},  // the fraction is dropped
      {"  1970-01-01T01:02:03+00:00\n", 3'723'000},
      {"2025-03-04T10:20:30Z", 1'741'083'630'000},
      {"2025-03-04T10:20:30+01:00", 1'741'083'630'000},  // the zone is dropped, not applied
      {"2025-03-04T10:20:30-05:00", 1'741'083'630'000},
      {"2025-03-04T10:20:30", 1'741'083'630'000},
      {"2024-02-30T00:00:00Z", 19'783 * kDay},  // day 30 runs on: it is 1 March
      {"2024-03-01T00:00:00Z", 19'783 * kDay},
      {"2000-02-29T00:00:00Z", 11'016 * kDay},
      {"1900-03-01T00:00:00Z", -25'508 * kDay},
      {"1969-12-31T00:00:00Z", -kDay},
      {"0000-03-01T00:00:00Z", -719'468 * kDay},
      {"1970-01-01T25:61:99Z", 25 * 3'600'000 + 61 * 60'000 + 99'000},  // not range-checked
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-00-10T00:00:00Z", std::nullopt},
      {"2024-01-32T00:00:00Z", std::nullopt},
      {"2024-01-00T00:00:00Z", std::nullopt},
      {"32768-01-01T00:00:00Z", std::nullopt},  // past the calendar's last year
      {"2024-01-01 00:00:00", std::nullopt},
      {"2024-01-01T00:00", std::nullopt},
      {"2024-1-1T0:0:0Z", std::nullopt},  // shorter than 19 characters
      {"2024-01-01T00:00:xxZ", std::nullopt},
      {"2024-01T00:00:00:00Z", std::nullopt},
      {"2024-01-01-01T00:00:00Z", std::nullopt},
      {"2024-01-01T00:00:00:00Z", std::nullopt},
      {"2024-01-01T+1:00:00.000Z", std::nullopt},
      {"last tuesday, 9am", std::nullopt},
      {"２０２４-01-01T00:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_time_stamp(c.text), c.millis);
  }
}

// Month 1 to 12 and day 1 to 31 are checked, but a day past the month's end runs on. 2023-02-31 is
// 3 March, day 19,419, and 1900-02-29 is 1 March, since 1900 is not a leap year. Years of 40,000
// either side are refused.
TEST(DaysSinceEpoch, ProlepticGregorianWithOverflowingDays) {
  struct Case {
    int64_t year, month, day;
    std::optional<int64_t> days;
  };
  const Case cases[] = {
      {1970, 1, 1, 0},
      {1969, 12, 31, -1},
      {2000, 2, 29, 11'016},
      {1900, 2, 29, -25'508},
      {1, 1, 1, -719'162},
      {9999, 12, 31, 2'932'896},
      {2023, 2, 31, 19'419},
      {2023, 13, 1, std::nullopt},
      {2023, 0, 1, std::nullopt},
      {2023, 1, 0, std::nullopt},
      {2023, 1, 32, std::nullopt},
      {40'000, 1, 1, std::nullopt},
      {-40'000, 1, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(days_since_epoch(c.year, c.month, c.day), c.days);
  }
}

// -1 formats as the epoch and int64 max as the last millisecond of year 32767, so the output stays
// inside the calendar.
TEST(FormatTimeStamp, UtcMillisecondsWithinTheCalendar) {
  struct Case {
    int64_t millis;
    std::string_view text;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {-1, "1970-01-01T00:00:00.000Z"},
      {1'709'251'200'123, "2024-03-01T00:00:00.123Z"},
      {951'868'799'999, "2000-02-29T23:59:59.999Z"},
      {1'741'083'630'007, "2025-03-04T10:20:30.007Z"},
      {253'402'300'799'999, "9999-12-31T23:59:59.999Z"},
      {std::numeric_limits<int64_t>::max(), "32767-12-31T23:59:59.999Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.millis);
    EXPECT_EQ(format_time_stamp(c.millis), c.text);
    // Read back only below 253,402,300,800,000, the first millisecond after year 9999; the parser
    // drops milliseconds, so 1,709,251,200,123 reads back as 1,709,251,200,000.
    if (c.millis >= 0 && c.millis < 253'402'300'800'000) {
      EXPECT_EQ(parse_time_stamp(c.text), c.millis - c.millis % 1000) << "read back, the fraction dropped";
    }
  }
}

}  // namespace
}  // namespace tidewall::util
