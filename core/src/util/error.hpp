#pragma once

#include <expected>
#include <string>

namespace tidewall::util {

// The error value of every library operation: a kind and one sentence naming the file or tool.
struct CoreError {
  enum class Kind { io, parse, tool };
  Kind kind;
  std::string detail;

  // "io: {detail}", "parse: {detail}" or "tool: {detail}".
  [[nodiscard]] std::string text() const;

  static CoreError io(std::string detail) { return {Kind::io, std::move(detail)}; }
  static CoreError parse(std::string detail) { return {Kind::parse, std::move(detail)}; }
  static CoreError tool(std::string detail) { return {Kind::tool, std::move(detail)}; }
};

template <class T>
using Result = std::expected<T, CoreError>;

// Operations whose failures are already user-facing sentences (for example "tidewall: ...").
template <class T>
using TextResult = std::expected<T, std::string>;

}  // namespace tidewall::util
