#include <fmt/format.h>

#include <charconv>
#include <filesystem>
#include <system_error>

#include "cli/commands.hpp"
#include "config/load_config.hpp"
#include "gate/suppress.hpp"
#include "gate/suppressions.hpp"
#include "git/git.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace tidewall::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "usage: tidewall suppress <file>:<line> --rule <id> --reason \"<text>\" [--config <path>]";

std::optional<uint32_t> line_number(std::string_view text) {
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

// The file as the gate names it: relative to the repository root with "/" separators; absent
// when it lies outside the root.
std::optional<std::string> repo_relative(const std::string& given, const std::string& repo_root) {
  std::error_code ec;
  fs::path absolute = fs::weakly_canonical(fs::absolute(given, ec), ec);
  if (ec) return std::nullopt;
  fs::path root = fs::weakly_canonical(repo_root, ec);
  fs::path rel = absolute.lexically_relative(root);
  if (rel.empty() || rel.native().starts_with("..")) return std::nullopt;
  return util::to_lossy_utf8(rel.generic_string());
}

std::optional<std::string> default_config_path(const model::Environment& env) {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return std::nullopt;
  auto top = git::show_toplevel(cwd, env);
  if (!top) return std::nullopt;
  return *top + "/.tidewall/config.toml";
}

bool already_there(const std::string& path, const gate::SuppressionEntry& wanted) {
  auto entries = gate::read_suppressions(path);
  if (!entries) return false;
  for (const gate::SuppressionEntry& e : *entries) {
    if (e == wanted) return true;
  }
  return false;
}

}  // namespace

Outcome run_suppress_command(const Args& args, util::Streams streams, const model::Environment& env) {
  std::optional<std::string> where = args.value_after("suppress");
  std::optional<std::string> rule = args.value_after("--rule");
  std::optional<std::string> reason = args.value_after("--reason");
  size_t colon = where ? where->rfind(':') : std::string::npos;
  std::optional<uint32_t> line = colon == std::string::npos ? std::nullopt : line_number(where->substr(colon + 1));
  if (!line || colon == 0 || !rule || rule->empty() || !reason || util::trim(*reason).empty()) {
    write_message(streams.err, std::string(kUsage));
    return 2;
  }

  std::optional<std::string> config_path = args.value_after("--config");
  if (!config_path) config_path = default_config_path(env);
  if (!config_path) {
    write_message(streams.err, "suppress: not inside a git work tree — pass --config <path>");
    return 1;
  }
  auto config = config::load_config(*config_path, env.engineRoot, env);
  if (!config) {
    write_message(streams.err, config.error().text());
    return 1;
  }
  std::optional<std::string> file = repo_relative(where->substr(0, colon), config->repoRoot);
  if (!file) {
    write_message(streams.err, fmt::format("suppress: {} is not inside the repository {}", where->substr(0, colon),
                                           config->repoRoot));
    return 1;
  }

  gate::SuppressRequest request{*file, *line, *rule, std::string(util::trim(*reason))};
  auto finding = gate::find_finding(*config, env, request);
  if (!finding) {
    write_message(streams.err, "suppress: " + finding.error().text());
    return 1;
  }
  const std::string& path = config->suppressionsPath;
  gate::SuppressionEntry entry{finding->ruleId, finding->file, gate::suppression_line_hash(finding->snippet)};
  if (already_there(path, entry)) {
    write_message(streams.out, fmt::format("{} on {}:{} is already suppressed in {}", *rule, *file, *line, path));
    return 0;
  }

  std::optional<std::string> existing;
  if (util::path_exists(path)) {
    auto text = util::read_file(path);
    if (!text) return text.error();
    existing = std::move(*text);
  }
  std::string entry_json = gate::suppression_entry_json(*finding, request.reason);
  auto updated = gate::add_suppression_text(existing, entry_json);
  if (!updated) {
    write_message(streams.err, fmt::format("suppress: {}: {}", path, updated.error().detail));
    return 1;
  }
  auto written = util::write_file_atomic(util::write_target(path), *updated);
  if (!written) return written.error();
  write_message(streams.out, fmt::format("suppressed {} on {}:{} — entry added to {}:", *rule, *file, *line, path));
  util::write_line(streams.out, entry_json);
  return 0;
}

}  // namespace tidewall::cli
