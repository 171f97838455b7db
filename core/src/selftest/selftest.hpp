#pragma once

#include "config/resolved_config.hpp"
#include "model/environment.hpp"
#include "util/streams.hpp"

namespace tidewall::selftest {

// Proves that the rule engine of a project still works: every regex rule fires on its canary and
// stays silent on its negative canaries, the configured directories exist, the AST rules fire on
// the fixture files and the checker output parsers still read their recorded outputs. Writes one
// line per check to `err` and returns the exit status: 1 when any check failed.
int run_self_test(const config::ResolvedConfig& config, const model::Environment& env, util::Sink& err);

}  // namespace tidewall::selftest
