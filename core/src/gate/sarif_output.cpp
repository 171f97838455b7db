/*
 * Renders a ScanResult as a SARIF 2.1.0 JSON log. scan_sarif walks the findings in order. The
 * first time a ruleId appears, it gets the next index and its rule descriptor is appended; every
 * result then refers to that index. ordered_json keeps keys in insertion order. Paths become
 * percent-encoded URIs relative to a base id whose URI is the encoded repository root.
 */
#include "gate/sarif_output.hpp"

#include <fmt/format.h>

#include <map>
#include <nlohmann/json.hpp>

#include "gate/shown_text.hpp"
#include "util/json.hpp"

namespace tidewall::gate {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kSchema = "https://json.schemastore.org/sarif-2.1.0.json";
constexpr std::string_view kRootBase = "%SRCROOT%";
constexpr std::string_view kFingerprintKey = "tidewall/v1";

// The unreserved set plus '/', so path separators survive encoding. Example: path_uri("a b/c.ts")
// gives "a%20b/c.ts".
bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

std::string non_empty(std::string text, std::string_view fallback) {
  return text.empty() ? std::string(fallback) : text;
}

// The rule's own texts where the configuration has the rule (the regex rules); for AST and checker
// findings, the texts the first finding carries.
Json rule_json(const model::Violation& first, const config::ResolvedConfig& config) {
  // A linear search of the configured rules where the first matching id wins; AST and checker ids
  // find nothing, so `pattern` stays null.
  const rules::Pattern* pattern = nullptr;
  for (const rules::CheckedRule& checked : config.rules) {
    if (checked.rule.id == first.ruleId) {
      pattern = &checked.rule;
      break;
    }
  }
  std::string title = pattern ? pattern->title : std::string();
  std::string description = pattern ? pattern->description : std::string();
  std::string resolution = pattern ? pattern->resolution : first.resolution;
  std::string engine = first.engine.empty() ? "regex" : first.engine;
  // fullDescription falls back from the description to the title, then to "<engine> finding <id>".
  // For example, an ast finding "no-eval" with no configured rule reads "ast finding no-eval". The
  // level comes from the configured rule's severity when there is one, else from the finding's.
  Json rule = {
      {"id", first.ruleId},
      {"shortDescription", {{"text", non_empty(title, first.ruleId)}}},
      {"fullDescription",
       {{"text", non_empty(description, non_empty(title, fmt::format("{} finding {}", engine, first.ruleId)))}}},
      {"help", {{"text", non_empty(resolution, "See the rule's description.")}}},
      {"defaultConfiguration", {{"level", sarif_level(pattern ? pattern->severity : first.severity)}}},
  };
  Json tags = Json::array();
  // Without a category, the tags are an empty array rather than absent.
  if (!first.category.empty()) tags.push_back(first.category);
  rule["properties"] = {{"tags", tags}, {"engine", engine}};
  return rule;
}

Json result_json(const ScanFinding& finding, size_t rule_index) {
  const model::Violation& v = finding.violation;
  // A line of 0 is written as 1, since SARIF lines start at 1.
  Json region = {{"startLine", v.line == 0 ? 1 : v.line}};
  // The snippet is added only when present. The message has secrets masked and falls back to the
  // ruleId when empty.
  if (!v.snippet.empty()) region["snippet"] = {{"text", report_snippet(v.snippet.view())}};
  Json result = {
      {"ruleId", v.ruleId},
      {"ruleIndex", rule_index},
      {"level", sarif_level(v.severity)},
      {"message", {{"text", non_empty(mask_secrets(v.message), v.ruleId)}}},
      {"locations", Json::array({{{"physicalLocation",
                                   {{"artifactLocation", {{"uri", path_uri(v.file)}, {"uriBaseId", kRootBase}}},
                                    {"region", std::move(region)}}}}})},
      {"partialFingerprints", {{kFingerprintKey, finding.fingerprint}}},
      {"baselineState", finding.baselined ? "unchanged" : "new"},
  };
  // A baselined result is both marked "unchanged" and given an external suppression.
  if (finding.baselined) {
    result["suppressions"] =
        Json::array({{{"kind", "external"}, {"justification", "pre-existing: recorded in the ratchet baseline"}}});
  }
  result["properties"] = {{"severity", v.severity}, {"engine", v.engine.empty() ? std::string("regex") : v.engine}};
  return result;
}

}  // namespace

// Any other severity, "medium" or an unknown string alike, maps to "warning".
std::string_view sarif_level(std::string_view severity) {
  if (severity == "critical" || severity == "high") return "error";
  if (severity == "low") return "note";
  return "warning";
}

std::string path_uri(std::string_view path) {
  std::string uri;
  for (unsigned char c : path) {
    if (unreserved(c)) {
      uri += static_cast<char>(c);
    } else {
      // Each byte is encoded on its own, so a multi-byte UTF-8 character gives several escapes:
      // "é" becomes "%C3%A9".
      uri += fmt::format("%{:02X}", c);
    }
  }
  return uri;
}

std::string scan_sarif(const ScanResult& scan, const ScanHeader& header, const config::ResolvedConfig& config) {
  Json rules = Json::array();
  std::map<std::string, size_t> rule_index;
  Json results = Json::array();
  for (const ScanFinding& finding : scan.findings) {
    // try_emplace stores rules.size() only on a ruleId's first appearance, and the descriptor is
    // pushed right after. The stored index is therefore that rule's position in the array.
    auto [it, added] = rule_index.try_emplace(finding.violation.ruleId, rules.size());
    if (added) rules.push_back(rule_json(finding.violation, config));
    results.push_back(result_json(finding, it->second));
  }
  Json driver = {{"name", "tidewall"}, {"version", header.version}, {"rules", std::move(rules)}};
  Json run = {
      {"tool", {{"driver", std::move(driver)}}},
      {"originalUriBaseIds", {{kRootBase, {{"uri", "file://" + path_uri(config.repoRoot + "/")}}}}},
      {"results", std::move(results)},
      {"columnKind", "unicodeCodePoints"},
  };
  Json log = {{"$schema", kSchema}, {"version", "2.1.0"}, {"runs", Json::array({std::move(run)})}};
  return util::to_pretty(log);
}

}  // namespace tidewall::gate
