/*
 * Runs the repository's local knip with its JSON reporter and turns each reported issue into a
 * high-severity dead-code violation. detect requires both the binary and a knip configuration: one
 * of four config files in the repository root, or a "knip" key in package.json. parse_knip_report
 * flattens the report into KnipIssue records. Unused files come first, from the top-level files
 * array or else from the issues elements, and then each element's kinds follow in kKinds order.
 * run reports on the whole report whatever the scope, and fixture_json exposes the same parse.
 */
#include "checkers/knip.hpp"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>

#include "checkers/source_line.hpp"
#include "tools/lookup.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace tidewall::checkers::knip {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 4> kConfigFiles = {"knip.json", "knip.jsonc", "knip.config.ts",
                                                          "knip.config.js"};

// The kinds read from each `issues` element, in the order they are reported.
constexpr std::array<std::string_view, 6> kKinds = {"dependencies", "devDependencies", "unlisted",
                                                    "exports",      "types",           "duplicates"};

struct Resolution {
  std::string_view type;
  std::string_view text;
};

// Keyed by issue type; "files" is listed here although kKinds lacks it, because files are read
// separately, and a type found in neither table gets an empty resolution.
constexpr std::array<Resolution, 7> kResolutions = {{
    {"files", "Delete the unused file (or wire it in if it was meant to be used)."},
    {"exports", "Remove the unused export (or its consumer was deleted by mistake)."},
    {"types", "Remove the unused exported type."},
    {"dependencies", "Uninstall the unused dependency."},
    {"devDependencies", "Uninstall the unused devDependency."},
    {"unlisted", "Add the dependency to package.json (it is imported but unlisted)."},
    {"duplicates", "Deduplicate the export."},
}};

std::string resolution_for(std::string_view type) {
  for (const Resolution& r : kResolutions) {
    if (r.type == type) return std::string(r.text);
  }
  return {};
}

// A "line" that is a non-negative integer within 32 bits; anything else reads as line 1.
uint32_t item_line(const json& item) { return util::line_member(item, "line").value_or(1); }

// An item without a text name is shown as its compact JSON, so an unexpected shape still produces
// a readable message.
std::string item_name(const json& item) {
  if (auto name = util::text_member(item, "name")) return *name;
  return util::to_compact(item);
}

void add_top_level_files(const json& files, std::vector<KnipIssue>& out) {
  for (const json& entry : files) {
    if (entry.is_string()) out.push_back({"files", entry.get<std::string>(), entry.get<std::string>(), 1});
  }
}

// Current knip lists an unused file inside its `issues` element, as {"name": path}.
void add_element_files(const json& issues, std::vector<KnipIssue>& out) {
  for (const json& element : issues) {
    const json* files = util::find_member(element, "files");
    if (files == nullptr || !files->is_array()) continue;
    for (const json& item : *files) {
      if (auto name = util::text_member(item, "name")) out.push_back({"files", *name, *name, 1});
    }
  }
}

void add_element_kinds(const json& element, std::vector<KnipIssue>& out) {
  // Every kind in one element shares the element's file; an element without a text file gives
  // issues with an empty file.
  std::string file = util::text_member(element, "file").value_or("");
  for (std::string_view kind : kKinds) {
    const json* items = util::find_member(element, kind);
    if (items == nullptr || !items->is_array()) continue;
    for (const json& item : *items) out.push_back({std::string(kind), file, item_name(item), item_line(item)});
  }
}

model::Violation to_violation(const config::ResolvedConfig& config, const KnipIssue& issue) {
  bool is_file = issue.type == "files";
  model::Violation v;
  v.ruleId = "knip-" + issue.type;
  v.severity = "high";
  v.category = "dead-code";
  v.file = issue.file;
  // A file issue has no snippet; every other kind shows the source line at the item's line.
  v.snippet = is_file ? "" : source_line(config.repoRoot, issue.file, issue.line);
  // For example, type "exports" with name "foo" gives the message "unused exports: foo" and the
  // ruleId "knip-exports".
  v.message = truncate_message(is_file ? "unused file: " + issue.name : "unused " + issue.type + ": " + issue.name);
  v.resolution = resolution_for(issue.type);
  v.engine = "checker:knip";
  v.line = issue.line;
  return v;
}

bool package_json_has_knip(const std::string& repo_root) {
  auto text = util::read_file(util::join_path(repo_root, "package.json"));
  if (!text) return false;
  auto doc = util::parse_json(*text);
  // Only the presence of a top-level knip key counts, whatever its value; an unreadable or
  // non-object package.json gives false.
  return doc && doc->is_object() && doc->contains("knip");
}

}  // namespace

std::vector<KnipIssue> parse_knip_report(const json& report) {
  std::vector<KnipIssue> out;
  const json* files = util::find_member(report, "files");
  const json* issues = util::find_member(report, "issues");
  bool has_issues = issues != nullptr && issues->is_array();
  // The top-level files array takes precedence: when it is present, files inside the issues
  // elements are not read, so one file is never taken from both shapes.
  if (files != nullptr && files->is_array()) {
    add_top_level_files(*files, out);
  } else if (has_issues) {
    add_element_files(*issues, out);
  }
  if (has_issues) {
    for (const json& element : *issues) {
      // Elements that are not objects are skipped.
      if (element.is_object()) add_element_kinds(element, out);
    }
  }
  return out;
}

DetectResult detect(const CheckerInput& input) {
  const std::string& root = input.config.repoRoot;
  if (!tools::find_local_tool(root, "knip")) return {false, "no local knip binary"};
  for (std::string_view name : kConfigFiles) {
    if (util::path_exists(util::join_path(root, name))) return {true, std::nullopt};
  }
  if (package_json_has_knip(root)) return {true, std::nullopt};
  return {false, "no knip config"};
}

RunResult run(const CheckerInput& input, const CheckScope& /*scope*/) {
  RunResult result;
  auto knip = tools::find_local_tool(input.config.repoRoot, "knip");
  if (!knip) return result;
  auto report =
      tools::run_tool_json("knip", tool_request(input, {knip->string(), "--reporter", "json", "--no-exit-code"}));
  // Any error from running the tool or reading its JSON becomes a single failure problem carrying
  // the error's detail.
  if (!report) {
    result.problems.push_back(Problem::failure(report.error().detail));
    return result;
  }
  for (const KnipIssue& issue : parse_knip_report(*report))
    result.violations.push_back(to_violation(input.config, issue));
  return result;
}

util::Result<std::string> fixture_json(std::string_view input_text) {
  auto report = util::parse_json(input_text);
  if (!report) return std::unexpected(report.error());
  json array = json::array();
  // Each issue becomes an object with type, file, line and name, in parse order.
  for (const KnipIssue& issue : parse_knip_report(*report)) {
    array.push_back({{"type", issue.type}, {"file", issue.file}, {"line", issue.line}, {"name", issue.name}});
  }
  return util::to_compact(array);
}

}  // namespace tidewall::checkers::knip
