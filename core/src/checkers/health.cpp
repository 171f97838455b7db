#include "checkers/health.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "checkers/cache_dir.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/text.hpp"
#include "util/time_stamp.hpp"

namespace tidewall::checkers {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view kEpochStamp = "1970-01-01T00:00:00.000Z";
constexpr uint64_t kHealthVersion = 1;

// A value of the wrong kind anywhere makes the file invalid: it is then restarted from empty.
std::optional<CheckerHealthEntry> read_entry(const json& value) {
  CheckerHealthEntry entry;
  if (value.is_array()) {
    if (value.size() != 5) return std::nullopt;
    json object = {{"consecutiveFailures", value[0]},
                   {"lastOk", value[1]},
                   {"lastFailure", value[2]},
                   {"lastError", value[3]},
                   {"lastDurationSeconds", value[4]}};
    if (value[0].is_null()) return std::nullopt;  // the count is required in the array form
    return read_entry(object);
  }
  if (!value.is_object()) return std::nullopt;
  auto count = util::optional_u32(value, "consecutiveFailures");
  auto ok = util::optional_text(value, "lastOk");
  auto failure = util::optional_text(value, "lastFailure");
  auto error = util::optional_text(value, "lastError");
  auto duration = util::optional_number(value, "lastDurationSeconds");
  if (!count || !ok || !failure || !error || !duration) return std::nullopt;
  entry.consecutiveFailures = count->value_or(0);
  entry.lastOk = std::move(*ok);
  entry.lastFailure = std::move(*failure);
  entry.lastError = std::move(*error);
  entry.lastDurationSeconds = *duration;
  return entry;
}

nlohmann::ordered_json entry_json(const CheckerHealthEntry& entry) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["consecutiveFailures"] = entry.consecutiveFailures;
  if (entry.lastOk) out["lastOk"] = *entry.lastOk;
  if (entry.lastFailure) out["lastFailure"] = *entry.lastFailure;
  if (entry.lastError) out["lastError"] = *entry.lastError;
  if (entry.lastDurationSeconds) {
    double seconds = *entry.lastDurationSeconds;
    out["lastDurationSeconds"] = std::isfinite(seconds) ? nlohmann::ordered_json(seconds) : nullptr;
  }
  return out;
}

std::string checker_off_warning(std::string_view name, const CheckerHealthEntry& entry) {
  return fmt::format(
      "CHECKER OFF: {} infra-failed {} consecutive commit runs — its checks are NOT gating (fail-open). "
      "Last error: {}",
      name, entry.consecutiveFailures, entry.lastError.value_or("unknown"));
}

}  // namespace

std::optional<HealthFile> parse_health(std::string_view text) {
  auto doc = util::parse_json(text);
  if (!doc) return std::nullopt;
  auto version = util::unsigned_member(*doc, "version");
  const json* checkers = util::find_member(*doc, "checkers");
  if (!version || checkers == nullptr || !checkers->is_object()) return std::nullopt;
  HealthFile health;
  health.version = *version;
  for (const auto& [name, value] : checkers->items()) {
    auto entry = read_entry(value);
    if (!entry) return std::nullopt;
    health.checkers[name] = std::move(*entry);
  }
  return health;
}

namespace {

// The health a read of the file gives: a missing, unreadable or malformed file is an empty one.
HealthFile health_from(const util::Result<std::string>& text) {
  return text ? parse_health(*text).value_or(HealthFile{}) : HealthFile{};
}

}  // namespace

HealthFile read_health(const fs::path& path) { return health_from(util::read_file(path)); }

std::string health_json(const HealthFile& health) {
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  // Whatever version an older file claimed, what we write is this format.
  doc["version"] = kHealthVersion;
  doc["checkers"] = nlohmann::ordered_json::object();
  for (const auto& [name, entry] : health.checkers) doc["checkers"][name] = entry_json(entry);
  return util::to_pretty(doc);
}

util::Result<void> write_health(const fs::path& path, const HealthFile& health) {
  return util::write_file_atomic(path, health_json(health));
}

std::vector<std::string> apply_outcomes(HealthFile& health, std::span<const CheckerOutcome> outcomes,
                                        std::string_view stamp) {
  std::vector<std::string> warnings;
  for (const CheckerOutcome& outcome : outcomes) {
    CheckerHealthEntry& entry = health.checkers[outcome.name];
    if (outcome.failed) {
      if (entry.consecutiveFailures < std::numeric_limits<uint32_t>::max()) ++entry.consecutiveFailures;
      entry.lastFailure = std::string(stamp);
      entry.lastError = outcome.message;
    } else {
      entry.consecutiveFailures = 0;
      entry.lastOk = std::string(stamp);
    }
    if (outcome.ran) entry.lastDurationSeconds = outcome.durationSeconds;
    if (entry.consecutiveFailures >= kCheckerOffFailures) warnings.push_back(checker_off_warning(outcome.name, entry));
  }
  return warnings;
}

std::string health_time_stamp(int64_t now_millis) {
  // The second of the clock, as `date -u +%Y-%m-%dT%H:%M:%S.000Z` would print it, without starting
  // a process on every commit.
  if (now_millis < 0) return std::string(kEpochStamp);
  return util::format_time_stamp(now_millis - now_millis % 1000);
}

std::vector<std::string> update_health(const std::string& config_dir, std::span<const CheckerOutcome> outcomes) {
  auto cache = ensure_cache_dir(config_dir);
  if (!cache) return {};
  std::string stamp = health_time_stamp(util::now_millis());
  fs::path path = *cache / kHealthFileName;
  util::Result<std::string> current = util::read_file(path);
  HealthFile health = health_from(current);
  std::vector<std::string> warnings = apply_outcomes(health, outcomes, stamp);
  // A commit without checkers leaves the file as it was; rewriting it (and flushing it to disk)
  // was a tenth of such a commit's time.
  std::string text = health_json(health);
  if (current && *current == text) return warnings;
  // Health is advisory: an unwritable file must never disturb the gate.
  (void)util::write_file_atomic(path, text);
  return warnings;
}

}  // namespace tidewall::checkers
