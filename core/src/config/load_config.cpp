/*
 * Loads a TOML configuration into a `ResolvedConfig` in stages. `read_config` makes the path
 * absolute, reads at most `kMaxConfigBytes` and passes the text with a repository-root finder to
 * `pending_config_from_text`. That function checks UTF-8 and the unsafe-TOML guard, parses the
 * text, checks the schema into a `RawConfig` and assembles a `PendingConfig` with defaults and
 * name warnings. `resolve_config_rules` then turns the rule selection into rules. `load_config`
 * and `config_from_text` run this same pipeline from a file and from text. Every failure is
 * returned as an error value whose text begins with "read config" or "parse config" and the shown
 * path.
 */
#include "config/load_config.hpp"

#include <fmt/format.h>
#include <toml++/toml.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "config/config_warnings.hpp"
#include "config/read_checkers.hpp"
#include "config/toml_guard.hpp"
#include "git/git.hpp"
#include "rules/packs.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace tidewall::config {
namespace {

namespace fs = std::filesystem;

template <class T>
using Checked = util::Result<T>;

// A schema reason, shown after "parse config {path}: ".
std::unexpected<util::CoreError> reason(std::string text) {
  // A parse-kind error carrying only the reason; `pending_config_from_text` later wraps its detail
  // in a plain error with the "parse config" prefix and path.
  return std::unexpected(util::CoreError::parse(std::move(text)));
}

using StringList = std::vector<std::string>;

// Far above any real configuration; a larger file (or a device such as /dev/zero) is refused.
constexpr size_t kMaxConfigBytes = size_t{16} << 20;

// Both lists are empty when the [gate] table exists but omits them, so the gate then blocks
// nothing in that mode; only an absent table gets the defaults in `assemble`.
struct RawGate {
  StringList file;
  StringList staged;
};

// The file as written, after the schema check; absent keys stay absent so defaults can tell "not
// given" from "given empty".
struct RawConfig {
  std::optional<StringList> roots;
  std::optional<StringList> exts;
  std::optional<StringList> skipDirs;
  std::optional<StringList> baseline;
  std::optional<StringList> stack;
  std::optional<StringList> rules;
  std::optional<std::string> astRules;
  std::optional<StringList> astDisable;
  // Keyed by the checker name as written, including unknown names, which `unknown_name_warnings`
  // reports.
  std::map<std::string, CheckerSettings> checkers;
  std::optional<RawGate> gate;
  std::optional<std::string> suppressions;
  std::optional<std::string> fixtures;
  std::optional<uint32_t> checkerConcurrency;
  std::vector<std::pair<std::string, rules::UxValue>> ux;
  // Filled by `parse_raw` after the schema check passes.
  WrittenNames names;
};

// Schema reasons end with the position, as the TOML reader's own syntax errors do.
std::string where(const toml::source_region& region) {
  return fmt::format(" (line {}, column {})", region.begin.line, region.begin.column);
}

std::string_view type_name(toml::node_type type) {
  switch (type) {
    case toml::node_type::table:
      return "table";
    case toml::node_type::array:
      return "array";
    case toml::node_type::string:
      return "string";
    case toml::node_type::integer:
      return "integer";
    case toml::node_type::floating_point:
      return "float";
    case toml::node_type::boolean:
      return "boolean";
    case toml::node_type::date:
      return "date";
    case toml::node_type::time:
      return "time";
    case toml::node_type::date_time:
      return "date-time";
    case toml::node_type::none:
      break;
  }
  return "nothing";
}

std::string wrong_type(std::string_view label, std::string_view expected, const toml::node& node) {
  return fmt::format("invalid type for `{}`: expected {}, found {}{}", label, expected, type_name(node.type()),
                     where(node.source()));
}

// An absent key is an empty optional, not an error.
Checked<std::optional<std::string>> optional_string(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return std::optional<std::string>();
  if (!node->is_string()) return reason(wrong_type(key, "a string", *node));
  return std::optional<std::string>(node->as_string()->get());
}

// `label` is separate from `key` so nested lists report their full path, such as "gate.file[2]",
// with a zero-based index.
Checked<std::optional<StringList>> optional_strings(const toml::table& table, std::string_view key,
                                                    std::string_view label) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return std::optional<StringList>();
  const toml::array* array = node->as_array();
  if (array == nullptr) return reason(wrong_type(label, "an array of strings", *node));
  StringList items;
  for (size_t i = 0; i < array->size(); ++i) {
    const toml::node& item = *array->get(i);
    if (!item.is_string()) return reason(wrong_type(fmt::format("{}[{}]", label, i), "a string", item));
    items.push_back(item.as_string()->get());
  }
  return std::optional<StringList>(std::move(items));
}

// Absence comes back as a null pointer, so callers can tell it apart from a wrong type, which is
// an error.
Checked<const toml::table*> optional_table(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return static_cast<const toml::table*>(nullptr);
  if (!node->is_table()) return reason(wrong_type(key, "a table", *node));
  return node->as_table();
}

Checked<std::optional<uint32_t>> check_concurrency(const toml::table& doc) {
  constexpr std::string_view kKey = "checkerConcurrency";
  const toml::node* node = doc.get(kKey);
  if (node == nullptr) return std::optional<uint32_t>();
  if (!node->is_integer()) return reason(wrong_type(kKey, "an integer", *node));
  int64_t value = node->as_integer()->get();
  // Negative values and values beyond 32 bits are refused with the allowed range in the message; 0
  // is accepted.
  if (value < 0 || value > int64_t{UINT32_MAX}) {
    return reason(fmt::format("invalid value for `{}`: expected an integer from 0 to {}, found {}{}", kKey, UINT32_MAX,
                              value, where(node->source())));
  }
  return std::optional<uint32_t>(static_cast<uint32_t>(value));
}

Checked<std::optional<RawGate>> check_gate(const toml::table& doc) {
  auto table = optional_table(doc, "gate");
  if (!table) return std::unexpected(table.error());
  if (*table == nullptr) return std::optional<RawGate>();
  StringList extra;
  const toml::key* first_extra = nullptr;
  // Every key except file and staged is collected, so the message lists all of them and points at
  // the first.
  for (auto&& [key, value] : **table) {
    if (key == "file" || key == "staged") continue;
    if (first_extra == nullptr) first_extra = &key;
    extra.emplace_back(key.str());
  }
  if (first_extra != nullptr) {
    return reason(fmt::format("unexpected keys in table: {}, available keys: file, staged{}", util::join(extra, ", "),
                              where(first_extra->source())));
  }
  auto file = optional_strings(**table, "file", "gate.file");
  if (!file) return std::unexpected(file.error());
  auto staged = optional_strings(**table, "staged", "gate.staged");
  if (!staged) return std::unexpected(staged.error());
  return std::optional<RawGate>(RawGate{file->value_or(StringList{}), staged->value_or(StringList{})});
}

Checked<std::map<std::string, CheckerSettings>> check_checkers(const toml::table& doc) {
  auto table = optional_table(doc, "checkers");
  if (!table) return std::unexpected(table.error());
  if (*table == nullptr) return std::map<std::string, CheckerSettings>();
  return read_checkers(**table);
}

// Values other than booleans and strings become `OtherValue` instead of an error; the pack code
// decides what they mean.
Checked<std::vector<std::pair<std::string, rules::UxValue>>> check_ux(const toml::table& doc) {
  auto table = optional_table(doc, "ux");
  if (!table) return std::unexpected(table.error());
  // std::map orders std::string keys by unsigned byte value, the order the packs are applied in.
  std::map<std::string, rules::UxValue> sorted;
  if (*table != nullptr) {
    for (auto&& [key, value] : **table) {
      rules::UxValue entry = rules::OtherValue{};
      if (const auto* flag = value.as_boolean()) entry = flag->get();
      if (const auto* text = value.as_string()) entry = text->get();
      sorted.emplace(std::string(key.str()), std::move(entry));
    }
  }
  return std::vector<std::pair<std::string, rules::UxValue>>(sorted.begin(), sorted.end());
}

// Checks every key in the schema's order, so the first broken key is the one reported.
Checked<RawConfig> check_schema(const toml::table& doc) {
  RawConfig raw;
  std::optional<util::CoreError> error;
  // Every check still runs because its result is computed before `take` is called, but once an
  // error is recorded later results are discarded, so the first failure is the one returned.
  auto take = [&](auto&& checked, auto& into) {
    if (error) return;
    if (checked) {
      into = std::move(*checked);
    } else {
      error = checked.error();
    }
  };
  auto list = [&](std::string_view key, std::optional<StringList>& into) {
    take(optional_strings(doc, key, key), into);
  };
  // This call order is the schema order that decides which broken key is reported.
  list("roots", raw.roots);
  list("exts", raw.exts);
  list("skipDirs", raw.skipDirs);
  list("baseline", raw.baseline);
  list("stack", raw.stack);
  list("rules", raw.rules);
  take(optional_string(doc, "astRules"), raw.astRules);
  list("astDisable", raw.astDisable);
  take(check_checkers(doc), raw.checkers);
  take(check_gate(doc), raw.gate);
  take(optional_string(doc, "suppressions"), raw.suppressions);
  take(optional_string(doc, "fixtures"), raw.fixtures);
  take(check_concurrency(doc), raw.checkerConcurrency);
  take(check_ux(doc), raw.ux);
  if (error) return std::unexpected(*error);
  return raw;
}

// The names the file uses where a misspelling would otherwise pass unnoticed.
WrittenNames written_names(const toml::table& doc, const RawConfig& raw) {
  WrittenNames names;
  // Every top-level key is collected, known or not; `unknown_name_warnings` does the filtering.
  for (auto&& [key, value] : doc) names.topLevelKeys.emplace_back(key.str());
  // `check_schema` has already refused a non-table `checkers`, so this is null only when the key
  // is absent.
  if (const toml::table* checkers = doc["checkers"].as_table()) {
    for (auto&& [key, value] : *checkers) names.checkerNames.emplace_back(key.str());
  }
  if (raw.gate) {
    // Severity words from file and then staged, with duplicates dropped and the first occurrence
    // kept.
    for (const StringList* list : {&raw.gate->file, &raw.gate->staged}) {
      for (const std::string& word : *list) {
        if (std::find(names.gateSeverities.begin(), names.gateSeverities.end(), word) == names.gateSeverities.end())
          names.gateSeverities.push_back(word);
      }
    }
  }
  return names;
}

// The file's text as the schema sees it, or the reason for "parse config".
Checked<RawConfig> parse_raw(std::string_view text) {
  // toml++ is built without exceptions (TOML_EXCEPTIONS=0): its parse error comes back as a value.
  // The library's check of a character beyond ASCII for white space reaches a point its authors
  // marked unreachable for some characters (undefined behaviour), so a text holding any is first
  // read with each such byte replaced by "@", which TOML allows in strings and comments only:
  // when that stand-in is valid TOML, every such character sits in a string or a comment, where
  // the library never makes that check, and the text itself is read.
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    std::string stand_in(text);
    std::replace_if(
        stand_in.begin(), stand_in.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }, '@');
    toml::parse_result checked = toml::parse(stand_in);
    // Bytes are replaced one for one and newlines are untouched, so the line in this error matches
    // the real text.
    if (!checked) return reason(fmt::format("{}{}", checked.error().description(), where(checked.error().source())));
  }
  // The real text is parsed only after the replaced copy passed, or directly when it is all ASCII.
  toml::parse_result parsed = toml::parse(text);
  if (!parsed) return reason(fmt::format("{}{}", parsed.error().description(), where(parsed.error().source())));
  const toml::table& doc = parsed.table();
  auto raw = check_schema(doc);
  // Names are collected only when the schema check succeeded, so every list in `raw` is filled.
  if (raw) raw->names = written_names(doc, *raw);
  return raw;
}

Checked<std::string> absolute_path(std::string_view path) {
  // Only a leading "/" counts as absolute; any other path is joined to the working directory.
  if (util::starts_with(path, "/")) return std::string(path);
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return std::unexpected(util::CoreError::plain(fmt::format("cwd unavailable: {}", ec.message())));
  return util::join_path(cwd.string(), path);
}

std::string parent_or(const std::string& path, const std::string& fallback) {
  std::string parent = fs::path(path).parent_path().string();
  // A bare file name such as "config.toml" has an empty parent, which becomes the fallback.
  return parent.empty() ? fallback : parent;
}

std::set<std::string> to_set(const StringList& items) { return {items.begin(), items.end()}; }

std::set<std::string> set_or(const std::optional<StringList>& items, std::initializer_list<std::string> fallback) {
  // An absent list takes the fallback, but a list given empty stays empty, so `exts = []` matches
  // no extension.
  return items ? to_set(*items) : std::set<std::string>(fallback);
}

void fill_paths(const RawConfig& raw, bool ux_lists_ast_ids, const std::filesystem::path& engine_root,
                ResolvedConfig& config) {
  // Unlike `exts`, an empty `roots` array also falls back to "src".
  config.roots = raw.roots && !raw.roots->empty() ? *raw.roots : StringList{"src"};
  for (const std::string& root : config.roots) config.rootDirs.push_back(util::join_path(config.repoRoot, root));
  // The built-in baseline folder always comes first; `nothing_enabled_warning` relies on this by
  // starting at index 1.
  config.astRuleDirs.push_back(builtin_dir(config.repoRoot, engine_root, "rules/baseline/ast"));
  if (raw.astRules) {
    std::string dir = util::join_path(config.configDir, *raw.astRules);
    // A project AST folder that does not exist is dropped without a warning.
    if (util::path_exists(dir)) config.astRuleDirs.push_back(std::move(dir));
  }
  if (ux_lists_ast_ids) config.astRuleDirs.push_back(builtin_dir(config.repoRoot, engine_root, "rules/ux/ast"));
  config.suppressionsPath = util::join_path(config.configDir, raw.suppressions.value_or("suppressions.json"));
  config.baselinePath = util::join_path(config.configDir, "baseline.json");
  // The built-in fixtures folder is always first, and the project's is appended without an
  // existence check.
  config.fixturesDirs.push_back(builtin_dir(config.repoRoot, engine_root, "rules/baseline/fixtures"));
  if (raw.fixtures) config.fixturesDirs.push_back(util::join_path(config.configDir, *raw.fixtures));
}

PendingConfig assemble(RawConfig raw, std::string config_dir, std::string repo_root, bool ux_lists_ast_ids,
                       const std::filesystem::path& engine_root) {
  PendingConfig pending;
  ResolvedConfig& config = pending.config;
  config.repoRoot = std::move(repo_root);
  config.configDir = std::move(config_dir);
  fill_paths(raw, ux_lists_ast_ids, engine_root, config);
  config.exts = set_or(raw.exts, {".ts", ".tsx", ".astro"});
  config.skipDirs = set_or(raw.skipDirs, {"node_modules", "dist", "tests"});
  config.astDisable = to_set(raw.astDisable.value_or(StringList{}));
  // Without a [gate] table both modes block critical and high.
  config.gateFile = raw.gate ? to_set(raw.gate->file) : std::set<std::string>{"critical", "high"};
  config.gateStaged = raw.gate ? to_set(raw.gate->staged) : std::set<std::string>{"critical", "high"};
  config.checkers = std::move(raw.checkers);
  // The default concurrency is 3.
  config.checkerConcurrency = raw.checkerConcurrency.value_or(3);
  pending.warnings = unknown_name_warnings(raw.names);
  // Rules are only selected here; `resolve_config_rules` resolves them later, so a `PendingConfig`
  // holds no rules yet.
  pending.selection = rules::RuleSelection{raw.baseline.value_or(StringList{}), raw.stack.value_or(StringList{}),
                                           raw.rules.value_or(StringList{}), std::move(raw.ux)};
  return pending;
}

}  // namespace

std::string builtin_dir(const std::string& repo_root, const std::filesystem::path& engine_root, std::string_view rel) {
  std::string own = util::join_path(repo_root, rel);
  // Lookup order: the repository's own copy, then the installed copy under `engine_root`, and the
  // repository path when neither exists. For example, repo "/r" and rel "rules/baseline/ast" give
  // "/r/rules/baseline/ast" unless only the installed copy exists.
  if (util::path_exists(own) || engine_root.empty()) return own;
  std::string installed = util::to_lossy_utf8((engine_root / std::string(rel)).string());
  return util::path_exists(installed) ? installed : own;
}

namespace {

// config_from_text up to the rule packs.
util::Result<PendingConfig> pending_config_from_text(std::string_view text, std::string_view shown,
                                                     std::string config_dir,
                                                     const std::function<std::string()>& find_repo_root,
                                                     const std::filesystem::path& engine_root) {
  // Errors from this stage are plain, with the prefix and shown path folded into the message.
  auto fail = [](std::string message) { return std::unexpected(util::CoreError::plain(std::move(message))); };
  if (!util::is_valid_utf8(text)) return fail(fmt::format("read config {}: file is not valid UTF-8", shown));
  // The guard runs before any TOML parse, and its detail is reported as a parse failure.
  if (auto guarded = refuse_unsafe_toml(text); !guarded) {
    return fail(fmt::format("parse config {}: {}", shown, guarded.error().detail));
  }
  auto raw = parse_raw(text);
  if (!raw) return fail(fmt::format("parse config {}: {}", shown, raw.error().detail));

  // The root is looked up only after the text parsed and passed the schema, so a broken file never
  // triggers the lookup.
  std::string repo_root = find_repo_root();
  const bool ux_ast = rules::ux_lists_ast_ids(raw->ux);
  return assemble(std::move(*raw), std::move(config_dir), std::move(repo_root), ux_ast, engine_root);
}

}  // namespace

// On failure `pending.config` keeps no rules and the error is passed on unchanged.
util::Result<void> resolve_config_rules(PendingConfig& pending) {
  auto resolved = rules::resolve_rules(pending.selection);
  if (!resolved) return std::unexpected(resolved.error());
  pending.config.rules = std::move(resolved->rules);
  pending.config.uxAstSeverity = std::move(resolved->uxAstSeverity);
  return {};
}

// The text is supplied by the caller, so there is no existence check and no size limit.
util::Result<ResolvedConfig> config_from_text(std::string_view text, std::string_view shown, std::string config_dir,
                                              const std::function<std::string()>& find_repo_root,
                                              const std::filesystem::path& engine_root) {
  auto pending = pending_config_from_text(text, shown, std::move(config_dir), find_repo_root, engine_root);
  if (!pending) return std::unexpected(pending.error());
  if (auto resolved = resolve_config_rules(*pending); !resolved) return std::unexpected(resolved.error());
  return std::move(pending->config);
}

util::Result<PendingConfig> read_config(std::string_view path, const std::filesystem::path& engine_root,
                                        const model::Environment& env) {
  auto fail = [](std::string text) { return std::unexpected(util::CoreError::plain(std::move(text))); };
  auto absolute = absolute_path(path);
  if (!absolute) return std::unexpected(absolute.error());
  // Reads use the bytes as given; the texts kept and shown are valid UTF-8.
  const std::string shown = util::to_lossy_utf8(*absolute);
  // A missing file is reported as "config not found" before any read is attempted.
  if (!util::path_exists(*absolute)) return fail(fmt::format("config not found: {}", shown));
  std::string config_dir = parent_or(shown, ".");
  // git runs in the directory as it is on disk, even when its name is not valid UTF-8.
  std::string real_config_dir = parent_or(*absolute, ".");

  auto text = util::read_file_text(*absolute, kMaxConfigBytes);
  if (!text) return fail(fmt::format("read config {}: {}", shown, text.error().detail));
  // Captures by reference, which is valid because `pending_config_from_text` calls it before this
  // function returns.
  auto find_repo_root = [&] {
    auto toplevel = git::show_toplevel(real_config_dir, env);
    // Outside a git work tree the root is the config directory's parent:
    // "/w/p/.tidewall/config.toml" gives "/w/p".
    return toplevel ? std::move(*toplevel) : parent_or(config_dir, config_dir);
  };
  return pending_config_from_text(*text, shown, config_dir, find_repo_root, engine_root);
}

util::Result<ResolvedConfig> load_config(std::string_view path, const std::filesystem::path& engine_root,
                                         const model::Environment& env) {
  auto pending = read_config(path, engine_root, env);
  if (!pending) return std::unexpected(pending.error());
  // Same resolution step as `config_from_text`, so both entry points yield configurations built
  // the same way.
  if (auto resolved = resolve_config_rules(*pending); !resolved) return std::unexpected(resolved.error());
  return std::move(pending->config);
}

}  // namespace tidewall::config
