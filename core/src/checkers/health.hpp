#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace tidewall::checkers {

// Health of one checker across commit runs.
struct CheckerHealthEntry {
  uint32_t consecutiveFailures = 0;
  std::optional<std::string> lastOk;
  std::optional<std::string> lastFailure;
  std::optional<std::string> lastError;
  std::optional<double> lastDurationSeconds;

  bool operator==(const CheckerHealthEntry&) const = default;
};

// The content of checker-health.json.
struct HealthFile {
  uint64_t version = 1;
  std::map<std::string, CheckerHealthEntry> checkers;
};

// What one configured checker did in a run, as far as its health is concerned.
struct CheckerOutcome {
  std::string name;
  bool ran = false;  // the run function was called
  double durationSeconds = 0;
  bool failed = false;
  std::optional<std::string> message;
};

inline constexpr std::string_view kHealthFileName = "checker-health.json";

// Consecutive failed commit runs after which a checker is reported as off ("CHECKER OFF").
inline constexpr uint32_t kCheckerOffFailures = 2;

// A missing, unreadable or malformed file reads as an empty one: health is advisory.
HealthFile read_health(const std::filesystem::path& path);

// The content of a checker-health.json text; nothing when it is malformed.
std::optional<HealthFile> parse_health(std::string_view text);

// Two-space JSON with a final line feed; entry members in a fixed order, absent ones left out.
std::string health_json(const HealthFile& health);
[[nodiscard]] util::Result<void> write_health(const std::filesystem::path& path, const HealthFile& health);

// Folds the outcomes into the file in order and returns the "CHECKER OFF" warnings of
// checkers that have now failed two or more commit runs in a row.
std::vector<std::string> apply_outcomes(HealthFile& health, std::span<const CheckerOutcome> outcomes,
                                        std::string_view stamp);

// The UTC second of a clock reading, with ".000Z" (2024-03-05T07:08:09.000Z); the 1970 stamp for
// a clock before 1970.
std::string health_time_stamp(int64_t now_millis);

// The whole update of a staged run: cache directory, stamp, read, fold, write.
// Returns the CHECKER OFF warnings; nothing when the cache directory cannot be made.
std::vector<std::string> update_health(const std::string& config_dir, std::span<const CheckerOutcome> outcomes);

}  // namespace tidewall::checkers
