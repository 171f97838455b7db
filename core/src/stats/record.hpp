#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/resolved_config.hpp"
#include "model/environment.hpp"
#include "model/violation.hpp"

namespace tidewall::stats {

// The incident log's file name, in the configuration folder (the project's log) and in
// {home}/.tidewall (the user-wide log).
inline constexpr std::string_view kIncidentLogName = "stats.jsonl";

// Appends one incident line per violation to the user-wide log ({home}/.tidewall/stats.jsonl)
// and to the project's log ({configDir}/stats.jsonl). Recording never affects the gate. Each log
// is written on its own: the first failing append ends that log's share, and the returned warning
// (without the "⚠ TIDEWALL: " prefix) names it. The model comes from TIDEWALL_MODEL or from the
// agent's session file; `now_millis` is the clock reading used for staleness and the time stamp.
std::vector<std::string> record_incidents(const model::Violations& violations, const config::ResolvedConfig& config,
                                          const model::Environment& env, int64_t now_millis);

// Who a blocked commit is credited to.
struct Identity {
  std::string model;
  std::optional<std::string> sessionId;
};

// The credit a session file's text gives at `now_millis`: its model ("unknown" when empty or
// absent) and session id, or "unknown" and no id when the text is not a valid session file or the
// session started more than eight hours earlier.
Identity session_identity(std::string_view text, int64_t now_millis);

// The name (without ".json") of the session file for a repository: the first 16 hexadecimal
// digits of SHA-256 over the canonical root path (the root as given when it cannot be
// canonicalised). Writers of session files must derive the name the same way.
std::string session_key(const std::string& repo_root);

}  // namespace tidewall::stats
