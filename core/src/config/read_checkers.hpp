#pragma once

#include <toml++/toml.h>

#include <map>
#include <string>

#include "config/checker_settings.hpp"

namespace tidewall::config {

// The configuration's `checkers` table as typed settings, keyed by checker name in ascending byte
// order. The boolean true enables a checker with its defaults and false leaves it out; any other
// value enables it with the settings read from it (CheckerSettings says how). Names the program
// does not know are kept with the defaults, so that a caller can still tell that something was
// configured; no checker runs under them.
std::map<std::string, CheckerSettings> read_checkers(const toml::table& checkers);

}  // namespace tidewall::config
