#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/resolved_config.hpp"
#include "git/git.hpp"
#include "model/environment.hpp"
#include "model/scope.hpp"
#include "model/violation.hpp"
#include "util/error.hpp"

namespace tidewall::ratchet {

// The finding a fingerprint came from, kept for people reading baseline.json; matching uses
// the fingerprint alone.
struct BaselineEntry {
  std::string ruleId;
  std::string file;

  bool operator==(const BaselineEntry&) const = default;
};

// Fingerprint (line_hash) -> entry, in ascending byte order of the fingerprint.
using BaselineEntries = std::map<std::string, BaselineEntry>;

// What reading baseline.json gives: its entries, no file (nullopt), or why it cannot be read.
using LoadedBaseline = util::Result<std::optional<BaselineEntries>>;

// The entries of baseline.json; nothing when there is no file at all. A file that cannot be read
// or is malformed is an error as a whole, whose detail is the reason shown to people.
[[nodiscard]] LoadedBaseline load_baseline(const std::string& path);

// The entries of a baseline.json text, judged as load_baseline judges the file: the plain reader
// first, then the full one for whatever the plain reader leaves.
[[nodiscard]] util::Result<BaselineEntries> parse_baseline(std::string_view text);

// The two readers parse_baseline combines, apart so that tests can hold them to one answer.
// read_plain_baseline reads the form the program writes, without building the document, and gives
// nothing for any other text; whatever it reads, read_baseline_document reads the same.
[[nodiscard]] std::optional<BaselineEntries> read_plain_baseline(std::string_view text);
[[nodiscard]] util::Result<BaselineEntries> read_baseline_document(std::string_view text);

// Every violation's fingerprint; one entry stands for all violations sharing it.
BaselineEntries build_entries(const model::Violations& current);

// The text of baseline.json: `version`, `generated` and the entries, pretty-printed.
std::string baseline_json(const BaselineEntries& entries, const std::string& timestamp);

// Replaces the file with `version`, `generated` and the entries, pretty-printed. Returns the
// number of entries written.
[[nodiscard]] util::Result<size_t> write_baseline(const std::string& path, const BaselineEntries& entries,
                                                  const std::string& timestamp);

struct PruneResult {
  size_t removed = 0;
  BaselineEntries kept;
};

// Drops the entries no current violation has any more; never adds one.
PruneResult prune_entries(const BaselineEntries& entries, const model::Violations& current);

struct UpdateComparison {
  size_t absorbed = 0;  // fingerprints that are new against the prior keys
  size_t resolved = 0;  // prior keys that no current violation has
  std::string summary;  // "ruleA×3, ruleB×1" for the newly absorbed, at most five rules; empty when none
};

UpdateComparison compare_update(const std::set<std::string>& prior_keys, const model::Violations& current);

// New path -> old path for every rename in the staged change; empty when git fails.
using RenameMap = std::map<std::string, std::string>;
RenameMap read_staged_renames(const std::string& repo_root, const model::Environment& env);

struct BaselineOutcome {
  model::Violations remaining;
  size_t absorbed = 0;
  std::vector<std::string> warnings;  // without the "⚠ TIDEWALL: " prefix
};

// The ratchet step of a commit-tier gate run: removes the violations whose fingerprint the
// baseline holds, looking through staged renames in the staged scope. `staged_renames` are
// git::staged_renames' answer when the caller has it already; otherwise git is asked.
BaselineOutcome apply_baseline(model::Violations violations, const config::ResolvedConfig& config,
                               const model::Environment& env, model::ScanScope scope,
                               const std::vector<git::Rename>* staged_renames = nullptr);

// The same with the baseline already read by load_baseline(config.baselinePath), which a gate run
// does while it scans.
BaselineOutcome apply_baseline(model::Violations violations, const config::ResolvedConfig& config,
                               const model::Environment& env, model::ScanScope scope,
                               const std::vector<git::Rename>* staged_renames, LoadedBaseline loaded);

}  // namespace tidewall::ratchet
