/*
 * Builds the gate's text for standard error: prefixed warnings, a clean line, and a boxed report
 * of the blocking violations grouped by engine. print_outcome is the entry point: it prints every
 * warning, then either the report or the clean line. The report is gathered into one string and
 * written with a single call, so it arrives whole. Outside text always passes through shown_text,
 * and the control sequences come from a Palette whose fields are all empty when colour is off.
 */
#include "gate/report.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <vector>

#include "gate/shown_text.hpp"
#include "util/text.hpp"

namespace tidewall::gate {
namespace {

// The report's control sequences; all empty when colour is off.
struct Palette {
  std::string_view reset = "\x1b[0m";
  std::string_view bold = "\x1b[1m";
  std::string_view dim = "\x1b[2m";
  std::string_view red = "\x1b[31m";
  std::string_view yellow = "\x1b[33m";
};

// Palette{} keeps the default sequences; five empty strings blank them all, so the same format
// calls produce plain text.
Palette palette_for(Colour colour) { return colour == Colour::on ? Palette{} : Palette{"", "", "", "", ""}; }

constexpr std::string_view kWarningPrefix = "⚠ TIDEWALL: ";
constexpr std::string_view kBannerTop = "╔═ TIDEWALL ═════════════════════════════════════════╗";
constexpr std::string_view kBannerStaged = "║ VIOLATIONS IN STAGED FILES — COMMIT BLOCKED         ║";
constexpr std::string_view kBannerFile = "║ TIDEWALL — VIOLATIONS IN EDITED FILE               ║";
constexpr std::string_view kBannerBottom = "╚═════════════════════════════════════════════════════╝";
constexpr std::string_view kAdviceStaged = "Fix → retry commit.";
constexpr std::string_view kAdviceFile = "Fix now while context is hot.";
constexpr std::string_view kLastLine =
    "False positive? NEVER edit suppressions.json yourself — ask the user via AskUserQuestion.";

constexpr std::string_view kDefaultEngine = "regex";
constexpr std::string_view kCriticalSeverity = "critical";
// A violation with an empty engine is grouped, sorted and labelled as regex.
std::string_view engine_of(const model::Violation& v) { return v.engine.empty() ? kDefaultEngine : v.engine; }

// Sorts references rather than copies, by engine, then file, then line. stable_sort keeps pipeline
// order among findings on the same line. Example: an "ast" finding at a.ts:3 comes before a
// "regex" finding at a.ts:1, because "ast" < "regex".
std::vector<std::reference_wrapper<const model::Violation>> sorted(const model::Violations& violations) {
  std::vector<std::reference_wrapper<const model::Violation>> refs(violations.begin(), violations.end());
  std::stable_sort(refs.begin(), refs.end(), [](const model::Violation& a, const model::Violation& b) {
    if (engine_of(a) != engine_of(b)) return engine_of(a) < engine_of(b);
    if (a.file != b.file) return a.file < b.file;
    return a.line < b.line;
  });
  return refs;
}

void append_banner(std::string& out, model::ScanScope scope, const Palette& p) {
  std::string_view middle = scope == model::ScanScope::file ? kBannerFile : kBannerStaged;
  out += '\n';
  for (std::string_view line : {kBannerTop, middle, kBannerBottom}) {
    out += fmt::format("{}{}{}{}\n", p.bold, p.red, line, p.reset);
  }
  out += '\n';
}

// Every text that came from outside (a source line, a path, a tool's words) is shown through
// shown_text: a key it holds is masked and its control characters are made visible. Only the
// report's own sequences reach the terminal raw.
void append_violation(std::string& out, const model::Violation& v, const Palette& p) {
  // Only the severity "critical" is red; every other severity, unknown ones included, is yellow.
  std::string_view colour = v.severity == kCriticalSeverity ? p.red : p.yellow;
  out += fmt::format("{}{}[{}]{} {}{}{} {}{}:{}{}\n", p.bold, colour, shown_text(util::to_upper_ascii(v.severity)),
                     p.reset, p.bold, shown_text(v.ruleId), p.reset, p.dim, shown_text(v.file), v.line, p.reset);
  out += fmt::format("  {}×{} {}\n", p.dim, p.reset, shown_text(v.message));
  out += fmt::format("  {}✓{} {}\n\n", p.bold, p.reset, shown_text(v.resolution));
}

}  // namespace

void print_warnings(util::Sink& err, const std::vector<std::string>& texts) {
  for (const std::string& text : texts) print_warning(err, text);
}

void print_warning(util::Sink& err, std::string_view text) {
  err.write(fmt::format("{}{}\n", kWarningPrefix, shown_text(text)));
}

void print_clean(util::Sink& err, size_t absorbed) {
  err.write(fmt::format("TIDEWALL: clean ({} pre-existing baselined violation(s) ignored)\n", absorbed));
}

void print_report(util::Sink& err, const model::Violations& violations, model::ScanScope scope, size_t absorbed,
                  Colour colour) {
  const Palette p = palette_for(colour);
  std::string out;
  append_banner(out, scope, p);
  // Because the list is sorted by engine, a header printed on each change of engine gives every
  // engine exactly one header; `first` forces the header for the opening group.
  std::string_view previous_engine;
  bool first = true;
  // Counts distinct paths for the summary line; the views point into `violations`, which outlives
  // the loop.
  std::set<std::string_view> files;
  for (const model::Violation& v : sorted(violations)) {
    if (first || engine_of(v) != previous_engine) {
      out += fmt::format("{}── {} ──{}\n", p.bold, shown_text(engine_of(v)), p.reset);
    }
    first = false;
    previous_engine = engine_of(v);
    files.insert(v.file);
    append_violation(out, v, p);
  }
  std::string_view advice = scope == model::ScanScope::file ? kAdviceFile : kAdviceStaged;
  out +=
      fmt::format("{}{} violation(s) in {} file(s). {}{}\n", p.bold, violations.size(), files.size(), advice, p.reset);
  // The baselined count line appears only when the baseline absorbed at least one finding.
  if (absorbed >= 1) {
    out += fmt::format("{}{} pre-existing (baselined) violation(s) ignored.{}\n", p.dim, absorbed, p.reset);
  }
  out += kLastLine;
  out += "\n\n";
  err.write(out);
}

void print_outcome(util::Sink& err, const GateOutcome& outcome, Colour colour) {
  for (const std::string& warning : outcome.warnings) print_warning(err, warning);
  // When something blocks, the report alone carries the absorbed count. The clean line is printed
  // only when nothing blocks and absorbed is at least 1, which matches print_clean's precondition.
  // With neither, only the warnings are printed.
  if (!outcome.blocking.empty()) {
    print_report(err, outcome.blocking, outcome.scope, outcome.absorbed, colour);
  } else if (outcome.absorbed > 0) {
    print_clean(err, outcome.absorbed);
  }
}

}  // namespace tidewall::gate
