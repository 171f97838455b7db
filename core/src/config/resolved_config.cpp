/*
 * Defines ResolvedConfig's constructors, destructor and assignments out of line, all defaulted, so
 * copying or moving handles each member in turn.
 */
#include "config/resolved_config.hpp"

#include <nlohmann/json.hpp>

namespace tidewall::config {

ResolvedConfig::ResolvedConfig() = default;
ResolvedConfig::~ResolvedConfig() = default;
ResolvedConfig::ResolvedConfig(const ResolvedConfig&) = default;
ResolvedConfig::ResolvedConfig(ResolvedConfig&&) noexcept = default;
ResolvedConfig& ResolvedConfig::operator=(const ResolvedConfig&) = default;
ResolvedConfig& ResolvedConfig::operator=(ResolvedConfig&&) noexcept = default;

}  // namespace tidewall::config
