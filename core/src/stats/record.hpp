#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "config/resolved_config.hpp"
#include "model/violation.hpp"

namespace tidewall::stats {

// Appends one incident line per violation to the user-wide log ({home}/.tidewall/stats.jsonl)
// and then to the project's log ({configDir}/stats.jsonl). Recording never affects the gate: the
// first failing append ends it silently, leaving that line and every later one unwritten in
// both logs. The model comes from TIDEWALL_MODEL or from the agent's session file.
void record_incidents(const model::Violations& violations, const config::ResolvedConfig& config,
                      const std::string& home);

// What recording takes from the process, handed in explicitly so a run can be reproduced: the
// value of TIDEWALL_MODEL (absent when unset) and the current time.
struct RecordContext {
  std::optional<std::string> modelVariable;
  int64_t nowMillis = 0;
};

// As above, with the environment value and the clock given instead of read.
void record_incidents(const model::Violations& violations, const config::ResolvedConfig& config,
                      const std::string& home, const RecordContext& context);

// The name (without ".json") of the session file for a repository: the first 16 hexadecimal
// digits of SHA-256 over the canonical root path (the root as given when it cannot be
// canonicalised). Writers of session files must derive the name the same way.
std::string session_key(const std::string& repo_root);

}  // namespace tidewall::stats
