#include "checkers/health.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "checkers/runner.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/process.hpp"
#include "util/text.hpp"

namespace tidewall::checkers {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view kEpochStamp = "1970-01-01T00:00:00.000Z";
constexpr uint64_t kHealthVersion = 1;

// Optional text members accept null as absent; any other kind makes the file invalid.
bool read_text(const json& value, std::optional<std::string>& out) {
  if (value.is_null()) return true;
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}

bool read_count(const json& value, uint32_t& out) {
  if (!value.is_number_unsigned()) return false;
  uint64_t count = value.get<uint64_t>();
  if (count > std::numeric_limits<uint32_t>::max()) return false;
  out = static_cast<uint32_t>(count);
  return true;
}

bool read_duration(const json& value, std::optional<double>& out) {
  if (value.is_null()) return true;
  if (!value.is_number()) return false;
  out = value.get<double>();
  return true;
}

std::optional<CheckerHealthEntry> read_entry(const json& value) {
  CheckerHealthEntry entry;
  if (value.is_array()) {
    if (value.size() != 5) return std::nullopt;
    bool ok = read_count(value[0], entry.consecutiveFailures) && read_text(value[1], entry.lastOk) &&
              read_text(value[2], entry.lastFailure) && read_text(value[3], entry.lastError) &&
              read_duration(value[4], entry.lastDurationSeconds);
    return ok ? std::optional(entry) : std::nullopt;
  }
  if (!value.is_object()) return std::nullopt;
  auto member = [&](const char* key) -> const json* {
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
  };
  const json* count = member("consecutiveFailures");
  if (count != nullptr && !read_count(*count, entry.consecutiveFailures)) return std::nullopt;
  const json* ok = member("lastOk");
  const json* failure = member("lastFailure");
  const json* error = member("lastError");
  const json* duration = member("lastDurationSeconds");
  if ((ok != nullptr && !read_text(*ok, entry.lastOk)) ||
      (failure != nullptr && !read_text(*failure, entry.lastFailure)) ||
      (error != nullptr && !read_text(*error, entry.lastError)) ||
      (duration != nullptr && !read_duration(*duration, entry.lastDurationSeconds))) {
    return std::nullopt;
  }
  return entry;
}

std::optional<HealthFile> parse_health(std::string_view text) {
  auto doc = util::parse_json(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  auto version = doc->find("version");
  auto checkers = doc->find("checkers");
  if (version == doc->end() || !version->is_number_unsigned() || checkers == doc->end() || !checkers->is_object()) {
    return std::nullopt;
  }
  HealthFile health;
  health.version = version->get<uint64_t>();
  for (const auto& [name, value] : checkers->items()) {
    auto entry = read_entry(value);
    if (!entry) return std::nullopt;
    health.checkers[name] = std::move(*entry);
  }
  return health;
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

HealthFile read_health(const fs::path& path) {
  auto text = util::read_file(path);
  if (!text) return {};
  return parse_health(*text).value_or(HealthFile{});
}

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
    if (entry.consecutiveFailures >= 2) warnings.push_back(checker_off_warning(outcome.name, entry));
  }
  return warnings;
}

std::string health_time_stamp() {
  auto result = util::run_process({.argv = {"date", "-u", "+%Y-%m-%dT%H:%M:%S.000Z"}, .cwd = {}, .timeout = {}});
  if (!result || !result->succeeded() || !util::is_valid_utf8(result->out)) return std::string(kEpochStamp);
  return std::string(util::trim(result->out));
}

std::vector<std::string> update_health(const std::string& config_dir, std::span<const CheckerOutcome> outcomes) {
  auto cache = ensure_cache_dir(config_dir);
  if (!cache) return {};
  std::string stamp = health_time_stamp();
  fs::path path = *cache / kHealthFileName;
  HealthFile health = read_health(path);
  std::vector<std::string> warnings = apply_outcomes(health, outcomes, stamp);
  // Health is advisory: an unwritable file must never disturb the gate.
  (void)write_health(path, health);
  return warnings;
}

}  // namespace tidewall::checkers
