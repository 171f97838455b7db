/*
 * Turns a person's request into a suppression entry. find_finding scans the one file at the fast
 * tier and, when checkers are configured, again at the commit tier, and returns the named rule's
 * finding on that line. suppression_entry_json serialises that finding with its line hash.
 * add_suppression_text first checks the whole existing text with parse_suppressions, then finds
 * the top-level entries array by a character scan, so only the inserted bytes differ from what the
 * person wrote.
 */
#include "gate/suppress.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "gate/pipeline.hpp"
#include "gate/suppressions.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace tidewall::gate {
namespace {

// Past a JSON string that starts at `pos` (its opening quote); npos when it never ends.
size_t skip_string(std::string_view text, size_t pos) {
  // Starts just after the opening quote; a backslash skips the character after it, so an escaped
  // quote does not end the string.
  for (size_t i = pos + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

size_t skip_space(std::string_view text, size_t pos) {
  while (pos < text.size() && std::string_view(" \t\r\n").find(text[pos]) != std::string_view::npos) ++pos;
  return pos;
}

struct ArraySpan {
  size_t open, close;  // the positions of `[` and its `]`
};

// The `entries` array of the top-level object, found by walking the text (strings skipped, depth
// counted), so that nothing else of the file has to be re-serialised.
std::optional<ArraySpan> entries_array(std::string_view text) {
  int depth = 0;
  std::optional<size_t> open;
  int open_depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      size_t end = skip_string(text, i);
      if (end == std::string_view::npos) return std::nullopt;
      // Only a key directly inside the top-level object (depth 1) can name the array, and only
      // until the array is found; an "entries" key nested deeper is passed over.
      if (!open && depth == 1) {
        size_t colon = skip_space(text, end);
        if (text.substr(i, end - i) == "\"entries\"" && colon < text.size() && text[colon] == ':') {
          size_t value = skip_space(text, colon + 1);
          if (value < text.size() && text[value] == '[') {
            open = value;
            // The `[` is counted here and `i` jumps onto it, so the bracket branch below never
            // counts it a second time; open_depth is the depth inside the array, which its own `]`
            // sees before the decrement.
            open_depth = depth + 1;
            depth += 1;
            i = value;
            continue;
          }
        }
      }
      // One short of the end, because the loop's ++i then lands just past the closing quote.
      i = end - 1;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      // Example: in {"entries":[{"id":"x"}]} depth is 1 after `{`, 2 after `[`, 3 inside the
      // entry, 2 again after its `}`; the `]` then meets depth 2 == open_depth and its position is
      // returned.
      if (open && c == ']' && depth == open_depth) return ArraySpan{*open, i};
      --depth;
    }
  }
  return std::nullopt;
}

// The spaces and tabs that begin the line holding `pos`, so new lines line up with their
// neighbours.
std::string line_indent(std::string_view text, size_t pos) {
  size_t start = text.rfind('\n', pos);
  start = start == std::string_view::npos ? 0 : start + 1;
  size_t end = start;
  while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
  return std::string(text.substr(start, end - start));
}

// The indent goes after each newline only, not before the first line; the caller places that line
// after its own indent.
std::string indented(std::string_view json, const std::string& indent) {
  std::string out;
  for (char c : json) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

std::string describe(const std::vector<model::Violation>& found) {
  std::vector<std::string> ids;
  for (const model::Violation& v : found) ids.push_back(v.ruleId);
  return util::join(ids, ", ");
}

}  // namespace

util::Result<model::Violation> find_finding(const config::ResolvedConfig& config, const model::Environment& env,
                                            const SuppressRequest& request) {
  std::string absolute = util::join_path(config.repoRoot, request.file);
  std::vector<model::Violation> on_line;
  for (model::Tier tier : {model::Tier::fast, model::Tier::commit}) {
    PipelineResult result = run_pipeline(config, env, model::ScanScope::file, tier, absolute);
    // Cleared for each tier, so the error lists only what the last run found on the line.
    on_line.clear();
    for (model::Violation& v : result.violations) {
      if (v.line != request.line || v.file != request.file) continue;
      // A match needs the same file, line and rule; the first one found is returned at once.
      if (v.ruleId == request.rule) return std::move(v);
      on_line.push_back(std::move(v));
    }
    // Checkers run only at the commit tier; the fast stages answer most requests alone.
    if (config.checkers.empty()) break;
  }
  if (on_line.empty()) {
    return std::unexpected(util::CoreError::plain(
        fmt::format("no `{}` finding on {}:{} — nothing on that line is found by any rule; nothing written",
                    request.rule, request.file, request.line)));
  }
  return std::unexpected(
      util::CoreError::plain(fmt::format("no `{}` finding on {}:{} (found there: {}); nothing written", request.rule,
                                         request.file, request.line, describe(on_line))));
}

std::string suppression_entry_json(const model::Violation& finding, std::string_view reason) {
  nlohmann::ordered_json entry;
  entry["id"] = finding.ruleId;
  entry["file"] = finding.file;
  // Hashed the way apply_gate_filter hashes a violation's snippet, so the entry matches the
  // finding it was made from.
  entry["lineHash"] = suppression_line_hash(finding.snippet);
  entry["reason"] = std::string(reason);
  // Invalid UTF-8 in a value is replaced rather than thrown on, and non-ASCII text is written as
  // it is, not escaped.
  return entry.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

util::Result<std::string> add_suppression_text(const std::optional<std::string>& existing,
                                               std::string_view entry_json) {
  // No file, or only whitespace: a fresh file holding the one entry and "version": 1.
  if (!existing || util::trim(*existing).empty()) {
    return fmt::format("{{\n  \"entries\": [\n    {}\n  ],\n  \"version\": 1\n}}\n", indented(entry_json, "    "));
  }
  const std::string& text = *existing;
  // entries_array assumes well-formed JSON, so the text is judged as a suppressions file before
  // anything is spliced into it.
  auto parsed = parse_suppressions(text);
  if (!parsed) {
    return std::unexpected(util::CoreError::parse(
        fmt::format("the suppressions file is not valid ({}) — fix it first; nothing written", parsed.error().detail)));
  }
  auto span = entries_array(text);
  if (!span) return std::unexpected(util::CoreError::parse("no top-level \"entries\" array found; nothing written"));

  std::string_view inside = std::string_view(text).substr(span->open + 1, span->close - span->open - 1);
  // Empty array: the entry goes on its own line, two spaces deeper than the line holding `[`, and
  // the `]` moves to a new line with that line's indent.
  if (util::trim(inside).empty()) {
    std::string key_indent = line_indent(text, span->open);
    std::string item_indent = key_indent + "  ";
    return text.substr(0, span->open + 1) + "\n" + item_indent + indented(entry_json, item_indent) + "\n" + key_indent +
           text.substr(span->close);
  }
  // Otherwise the entry follows the last non-space character before `]`, normally the previous
  // entry's `}`. It takes that line's indent, so after "    }" it is indented four spaces, and the
  // whitespace and `]` after it stay as they were.
  size_t last = text.find_last_not_of(" \t\r\n", span->close - 1);
  std::string item_indent = line_indent(text, last);
  return text.substr(0, last + 1) + ",\n" + item_indent + indented(entry_json, item_indent) + text.substr(last + 1);
}

}  // namespace tidewall::gate
