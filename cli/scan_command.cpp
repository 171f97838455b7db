/*
 * Judges the whole project, or what changed since a ref, the way the commit gate would, for CI.
 * parse_scan_args checks every word strictly; then the configuration loads and gate::run_scan
 * produces the result. The result is rendered as text, JSON or SARIF and written atomically to
 * `--output` or to standard output. Exit status is 1 when anything would block, 0 otherwise, and 2
 * for a usage, configuration, scan or write error.
 */
#include <fmt/format.h>

#include <set>
#include <string>

#include "cli/commands.hpp"
#include "cli/version.hpp"
#include "gate/json_output.hpp"
#include "gate/report.hpp"
#include "gate/sarif_output.hpp"
#include "gate/scan.hpp"
#include "util/fs.hpp"

namespace tidewall::cli {
namespace {

enum class Format { text, json, sarif };

struct ScanArgs {
  gate::ScanRequest request;
  Format format = Format::text;
  std::optional<std::string> output;
};

// Flags that take the following word as their value; std::less<> lets lookups compare without
// building a std::string.
const std::set<std::string, std::less<>> kValueFlags = {"--config", "--changed-since", "--format", "--output"};

// The flags of `scan`, each checked: in CI a mistyped flag must fail the step rather than change
// what is judged.
std::variant<ScanArgs, std::string> parse_scan_args(const Args& args) {
  ScanArgs parsed;
  const std::vector<std::string>& all = args.all();
  // Index 0 is the command word itself.
  for (size_t i = 1; i < all.size(); ++i) {
    const std::string& word = all[i];
    if (word == "--no-baseline") {
      parsed.request.useBaseline = false;
      continue;
    }
    // Any word that is not a known flag fails, positional words included, so a typo cannot quietly
    // widen or narrow what is judged.
    if (!kValueFlags.contains(word)) return fmt::format("scan: unknown argument {} — run 'tidewall --help'", word);
    // A value flag given as the last word fails. For example, `scan --format` reports "--format
    // needs a value".
    if (i + 1 == all.size()) return fmt::format("scan: {} needs a value", word);
    // The value is consumed without a flag check. For example, `--output --format` names a file
    // "--format".
    const std::string& value = all[++i];
    // The `--config` value is not checked here; require_config reads it.
    if (word == "--changed-since") {
      if (value.empty()) return std::string("scan: --changed-since needs a ref");
      parsed.request.changedSince = value;
    } else if (word == "--format") {
      if (value == "text") {
        parsed.format = Format::text;
      } else if (value == "json") {
        parsed.format = Format::json;
      } else if (value == "sarif") {
        parsed.format = Format::sarif;
      } else {
        return std::string("scan: --format must be text|json|sarif");
      }
    } else if (word == "--output") {
      // Taken raw so an output path keeps the bytes it was given rather than replaced text.
      parsed.output = args.raw_value_after("--output");
    }
  }
  return parsed;
}

// The text form is the commit gate's own: the report of what would block, or the clean line when
// the baseline absorbed everything; nothing when there is nothing at all.
std::string scan_text(const gate::ScanResult& scan, const model::Environment& env) {
  util::StringSink text;
  if (!scan.blocking.empty()) {
    // The staged scope makes the report read as the commit gate's.
    gate::print_report(text, scan.blocking, model::ScanScope::staged, scan.absorbed,
                       env.noColor ? gate::Colour::off : gate::Colour::on);
  } else if (scan.absorbed > 0) {
    gate::print_clean(text, scan.absorbed);
  }
  return text.text();
}

}  // namespace

// Exit 1 when anything would block a commit, 0 otherwise, 2 for a usage or configuration error.
Outcome run_scan_command(const Args& args, util::Streams streams, const model::Environment& env) {
  auto parsed = parse_scan_args(args);
  if (const std::string* usage = std::get_if<std::string>(&parsed)) {
    write_message(streams.err, *usage);
    return 2;
  }
  const ScanArgs& scan_args = std::get<ScanArgs>(parsed);
  auto loaded = require_config(args, streams, env);
  // Every non-success status from loading becomes 2, as the contract above this function states.
  if (std::get_if<int>(&loaded)) return 2;
  const config::ResolvedConfig& config = std::get<config::ResolvedConfig>(loaded);

  auto scan = gate::run_scan(config, env, scan_args.request, streams.err);
  if (!scan) {
    write_message(streams.err, scan.error().text());
    return 2;
  }
  std::string config_path = args.value_after("--config").value_or(std::string());
  gate::ScanHeader header{TIDEWALL_VERSION, config_path};
  std::string document;
  switch (scan_args.format) {
    case Format::text:
      document = scan_text(*scan, env);
      break;
    case Format::json:
      document = gate::scan_json(*scan, header);
      break;
    case Format::sarif:
      document = gate::scan_sarif(*scan, header, config);
      break;
  }
  // With `--output`, the file is written even when the document is empty, and nothing goes to
  // standard output.
  if (scan_args.output) {
    auto written = util::write_file_atomic(*scan_args.output, document);
    if (!written) {
      write_message(streams.err, written.error().text());
      return 2;
    }
  } else if (!document.empty()) {
    streams.out.write(document);
  }
  // The exit status depends only on blocking findings, not on the format or destination.
  return scan->blocking.empty() ? 0 : 1;
}

}  // namespace tidewall::cli
