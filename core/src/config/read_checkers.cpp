/*
 * Turns the configuration's `checkers` table into typed settings per checker. read_checkers walks
 * the entries, drops any set to false, and passes each table to read_table, which reads `timeout`
 * for every checker and the other keys only for the checker its name selects. Each member helper
 * returns nothing when the key is missing or has the wrong type, so that setting keeps its
 * default.
 */
#include "config/read_checkers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>

namespace tidewall::config {
namespace {

// Beyond this a limit is no limit in practice, and the clock arithmetic stays in range.
constexpr double kLongestTimeoutSeconds = 1e9;

// A text member: a string, or a date or time in the text TOML writes for it.
std::optional<std::string> text_of(const toml::node& node) {
  // A string is returned as it is; otherwise at most one of the date, time or date-time casts
  // succeeds, and the stream writes that value as TOML text.
  if (const auto* text = node.as_string()) return text->get();
  std::ostringstream out;
  if (const auto* date = node.as_date()) out << *date;
  if (const auto* time = node.as_time()) out << *time;
  if (const auto* date_time = node.as_date_time()) out << *date_time;
  // Nothing was written, so the node is a number, boolean, array or table, none of which counts as
  // text.
  if (out.tellp() <= 0) return std::nullopt;
  return out.str();
}

std::optional<std::string> text_member(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  return node != nullptr ? text_of(*node) : std::nullopt;
}

std::optional<uint64_t> non_negative_member(const toml::table& table, std::string_view key) {
  const auto* value = table.get_as<int64_t>(key);
  // A negative integer is refused rather than wrapped to a huge unsigned count; a float is not
  // read at all.
  if (value == nullptr || value->get() < 0) return std::nullopt;
  return static_cast<uint64_t>(value->get());
}

std::optional<bool> bool_member(const toml::table& table, std::string_view key) {
  const auto* value = table.get_as<bool>(key);
  return value != nullptr ? std::optional<bool>(value->get()) : std::nullopt;
}

// A positive, finite number of seconds, integer or float.
std::optional<std::chrono::milliseconds> timeout_member(const toml::table& table) {
  const toml::node* node = table.get("timeout");
  if (node == nullptr) return std::nullopt;
  double seconds = 0;
  if (const auto* whole = node->as_integer()) {
    seconds = static_cast<double>(whole->get());
  } else if (const auto* fraction = node->as_floating_point()) {
    seconds = fraction->get();
  } else {
    return std::nullopt;
  }
  // NaN, infinity, zero, negative values and anything above 1e9 seconds leave the timeout unset.
  if (!std::isfinite(seconds) || seconds <= 0 || seconds > kLongestTimeoutSeconds) return std::nullopt;
  // Rounded up to whole milliseconds: 1.5 gives 1500 ms and 0.0004 gives 1 ms, so a positive
  // timeout never becomes zero.
  auto millis = static_cast<int64_t>(std::ceil(seconds * 1000.0));
  return std::chrono::milliseconds(std::max<int64_t>(millis, 1));
}

// One text or an array of texts; members of an array that are not texts are skipped.
std::optional<std::vector<std::string>> text_list_member(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return std::nullopt;
  // A single text becomes a one-item list, so `tsconfig = "a.json"` and `tsconfig = ["a.json"]`
  // read alike.
  if (auto one = text_of(*node)) return std::vector<std::string>{std::move(*one)};
  const toml::array* array = node->as_array();
  if (array == nullptr) return std::nullopt;
  std::vector<std::string> items;
  for (const toml::node& item : *array) {
    if (auto text = text_of(item)) items.push_back(std::move(*text));
  }
  // An array with no text members gives an empty list, not nothing, so it still replaces the
  // default.
  return items;
}

CheckerSettings read_table(std::string_view name, const toml::table& table) {
  CheckerSettings settings;
  settings.timeout = timeout_member(table);
  if (name == checker_name::tsc) {
    if (auto list = text_list_member(table, "tsconfig")) settings.tsc.tsconfig = std::move(*list);
    if (auto incremental = bool_member(table, "incremental")) settings.tsc.incremental = *incremental;
  } else if (name == checker_name::jscpd) {
    if (auto tokens = non_negative_member(table, "minTokens")) settings.jscpd.minTokens = *tokens;
  } else if (name == checker_name::depcruise) {
    // Assigned even when the key is absent, which leaves the setting empty.
    settings.depcruise.rules = text_member(table, "rules");
  } else if (name == checker_name::seamprobe) {
    settings.seamprobe.bin = text_member(table, "bin");
    if (auto rules = text_member(table, "rules")) settings.seamprobe.rules = std::move(*rules);
  } else if (name == checker_name::diffShape) {
    if (auto dirs = non_negative_member(table, "maxDirs")) settings.diffShape.maxDirs = *dirs;
  }
  return settings;
}

}  // namespace

std::map<std::string, CheckerSettings> read_checkers(const toml::table& checkers) {
  std::map<std::string, CheckerSettings> out;
  for (auto&& [key, value] : checkers) {
    const std::string_view name = key.str();
    // Only an explicit false skips the checker; true, a table or any other value keeps it.
    if (const auto* flag = value.as_boolean(); flag != nullptr && !flag->get()) continue;
    const toml::table* table = value.as_table();
    // A value that is not a table gives the defaults.
    out.emplace(std::string(name), table != nullptr ? read_table(name, *table) : CheckerSettings{});
  }
  return out;
}

}  // namespace tidewall::config
