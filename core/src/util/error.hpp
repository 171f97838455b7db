#pragma once

#include <expected>
#include <iosfwd>
#include <string>

namespace tidewall::util {

// The error value of every library operation: a kind and one sentence naming the file or tool.
// The command line prints it after "tidewall: ".
struct CoreError {
  enum class Kind {
    io,
    parse,
    tool,
    // A sentence that is shown as it stands, without a kind word: the configuration and
    // rule-pack errors and the other messages whose wording users already know.
    plain,
  };
  Kind kind;
  std::string detail;

  // "io: {detail}", "parse: {detail}", "tool: {detail}", or the detail alone for `plain`.
  [[nodiscard]] std::string text() const;

  static CoreError io(std::string detail) { return {Kind::io, std::move(detail)}; }
  static CoreError parse(std::string detail) { return {Kind::parse, std::move(detail)}; }
  static CoreError tool(std::string detail) { return {Kind::tool, std::move(detail)}; }
  static CoreError plain(std::string detail) { return {Kind::plain, std::move(detail)}; }

  bool operator==(const CoreError&) const = default;
};

// Writes text(): lets test frameworks and diagnostics print an error as people see it.
std::ostream& operator<<(std::ostream& out, const CoreError& error);

template <class T>
using Result = std::expected<T, CoreError>;

}  // namespace tidewall::util
