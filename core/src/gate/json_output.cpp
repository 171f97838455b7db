/*
 * Turns a finished scan into one pretty-printed JSON document. scan_json converts each finding
 * with finding_json and the scope with scope_json, then adds the header's version and
 * configuration path. The ordered_json type keeps the keys in the order they are written.
 */
#include "gate/json_output.hpp"

#include <nlohmann/json.hpp>

#include "gate/shown_text.hpp"
#include "util/json.hpp"

namespace tidewall::gate {
namespace {

using Json = nlohmann::ordered_json;

Json scope_json(const ScanResult& scan) {
  Json scope = {{"kind", scan.scopeKind}};
  if (scan.ref) scope["ref"] = *scan.ref;
  if (scan.mergeBase) scope["mergeBase"] = *scan.mergeBase;
  // Only a scope other than "full" lists its files; a full scan leaves the key out.
  if (scan.scopeKind != "full") scope["files"] = scan.files;
  return scope;
}

Json finding_json(const ScanFinding& finding) {
  const model::Violation& v = finding.violation;
  // An empty engine is reported as "regex". The message has its secrets masked, and the snippet
  // passes through report_snippet.
  return Json{
      {"rule", v.ruleId},
      {"severity", v.severity},
      {"category", v.category},
      {"engine", v.engine.empty() ? std::string("regex") : v.engine},
      {"file", v.file},
      {"line", v.line},
      {"message", mask_secrets(v.message)},
      {"snippet", report_snippet(v.snippet.view())},
      {"resolution", v.resolution},
      {"fingerprint", finding.fingerprint},
      {"baselined", finding.baselined},
  };
}

}  // namespace

std::string scan_json(const ScanResult& scan, const ScanHeader& header) {
  Json findings = Json::array();
  for (const ScanFinding& finding : scan.findings) findings.push_back(finding_json(finding));
  // "blocked" depends only on whether scan.blocking is empty, not on the findings array.
  Json doc = {
      {"tool", "tidewall"},
      {"version", header.version},
      {"config", header.configPath},
      {"scope", scope_json(scan)},
      {"baseline", {{"applied", scan.baselineApplied}, {"absorbed", scan.absorbed}}},
      {"blocked", !scan.blocking.empty()},
      {"findings", std::move(findings)},
      {"warnings", scan.warnings},
  };
  return util::to_pretty(doc);
}

}  // namespace tidewall::gate
