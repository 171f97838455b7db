#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewall::config {

// The names of the checkers, as the configuration's `checkers` table, the reports and the health
// file write them. The registry (checkers/registry.cpp) holds its entries in this order and checks
// at compile time that it names the same checkers.
namespace checker_name {
inline constexpr std::string_view tsc = "tsc";
inline constexpr std::string_view knip = "knip";
inline constexpr std::string_view jscpd = "jscpd";
inline constexpr std::string_view depcruise = "depcruise";
inline constexpr std::string_view seamprobe = "seamprobe";
inline constexpr std::string_view typeCoverage = "type-coverage";
inline constexpr std::string_view diffShape = "diff-shape";
}  // namespace checker_name

// Every checker, in the order they are detected, run and reported.
inline constexpr std::array<std::string_view, 7> kCheckerNames = {
    checker_name::tsc,       checker_name::knip,         checker_name::jscpd,    checker_name::depcruise,
    checker_name::seamprobe, checker_name::typeCoverage, checker_name::diffShape};

// [checkers.tsc]
struct TscSettings {
  // tsconfig files relative to the repository root, each checked by its own compiler run; written
  // as one text or an array of texts. An empty array runs the compiler on nothing.
  std::vector<std::string> tsconfig = {"tsconfig.json"};
  bool incremental = true;  // false: no build-info files in the cache

  bool operator==(const TscSettings&) const = default;
};

// [checkers.jscpd]
struct JscpdSettings {
  uint64_t minTokens = 50;  // jscpd's smallest clone, in tokens

  bool operator==(const JscpdSettings&) const = default;
};

// [checkers.depcruise]
struct DepcruiseSettings {
  // The rules file relative to the configuration directory, tried before the usual places.
  std::optional<std::string> rules = std::nullopt;

  bool operator==(const DepcruiseSettings&) const = default;
};

// [checkers.seamprobe]
struct SeamprobeSettings {
  std::optional<std::string> bin = std::nullopt;  // the scanner, relative to the repository root; tried first
  std::string rules = "seamprobe.json";           // relative to the configuration directory

  bool operator==(const SeamprobeSettings&) const = default;
};

// [checkers.diff-shape]
struct DiffShapeSettings {
  uint64_t maxDirs = 5;  // the most areas one commit may touch

  bool operator==(const DiffShapeSettings&) const = default;
};

// One checker's entry in the configuration's `checkers` table, read once when the configuration
// loads. Only the part named after the checker is read from its table; the others keep their
// defaults. A member of another kind than its own counts as absent, and an entry that is not a
// table (`tsc = true`) has every default.
struct CheckerSettings {
  // A positive number of seconds, rounded up to whole milliseconds, that every checker's tool
  // gets; absent (or anything else written) means no limit.
  std::optional<std::chrono::milliseconds> timeout = std::nullopt;
  TscSettings tsc = {};
  JscpdSettings jscpd = {};
  DepcruiseSettings depcruise = {};
  SeamprobeSettings seamprobe = {};
  DiffShapeSettings diffShape = {};

  bool operator==(const CheckerSettings&) const = default;
};

}  // namespace tidewall::config
