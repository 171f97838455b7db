#include "rules/packs.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "regex/pattern.hpp"
#include "rules/embedded.hpp"
#include "rules/fake_credentials.hpp"
#include "rules/rule_list.hpp"
#include "rules/validators.hpp"
#include "rules/where.hpp"

namespace tidewall::rules {

namespace {

struct UxPack {
  std::string defaultSeverity;
  std::vector<std::string> astIds;
  std::vector<Pattern> regex;
};

// std::map keeps names in ascending byte order, the order of every "known" list in the messages.
using PackMap = std::map<std::string, std::vector<Pattern>>;

std::optional<std::string> optional_text(std::optional<std::string_view> text) {
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::vector<std::string> texts(std::span<const std::string_view> items) {
  return std::vector<std::string>(items.begin(), items.end());
}

// Canaries may name a made-up credential ("{{fake:KIND}}") instead of holding one.
std::vector<std::string> fake_texts(std::span<const std::string_view> items) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (std::string_view item : items) out.push_back(expand_fakes(item));
  return out;
}

Pattern to_pattern(const embedded::RuleRecord& record) {
  return Pattern{.id = std::string(record.id),
                 .title = std::string(record.title),
                 .category = std::string(record.category),
                 .severity = std::string(record.severity),
                 .pattern = std::string(record.pattern),
                 .description = std::string(record.description),
                 .resolution = std::string(record.resolution),
                 .flags = optional_text(record.flags),
                 .canary = record.canary ? std::optional<std::string>(expand_fakes(*record.canary)) : std::nullopt,
                 .negativeCanary = fake_texts(record.negativeCanary),
                 .includeGlobs = texts(record.includeGlobs),
                 .excludeGlobs = texts(record.excludeGlobs),
                 .minFiles = record.minFiles,
                 .where = optional_text(record.where),
                 .validate = optional_text(record.validate)};
}

std::vector<Pattern> to_patterns(std::span<const embedded::RuleRecord> records) {
  std::vector<Pattern> rules;
  rules.reserve(records.size());
  for (const embedded::RuleRecord& record : records) rules.push_back(to_pattern(record));
  return rules;
}

PackMap to_packs(std::span<const embedded::PackRecord> records) {
  PackMap packs;
  for (const embedded::PackRecord& pack : records) packs.emplace(std::string(pack.name), to_patterns(pack.rules));
  return packs;
}

// Each document becomes rules on its first use, so that a run which needs one does not pay for the
// others. The initialisation of a function-local static is thread-safe.
const PackMap& baseline_packs() {
  static const PackMap packs = to_packs(embedded::baseline_pack_records());
  return packs;
}

const PackMap& stack_packs() {
  static const PackMap packs = to_packs(embedded::stack_pack_records());
  return packs;
}

const std::map<std::string, UxPack>& ux_modules() {
  static const std::map<std::string, UxPack> modules = [] {
    std::map<std::string, UxPack> out;
    for (const embedded::UxModuleRecord& module : embedded::ux_module_records()) {
      out.emplace(std::string(module.name),
                  UxPack{std::string(module.defaultSeverity), texts(module.astIds), to_patterns(module.regex)});
    }
    return out;
  }();
  return modules;
}

template <class Map>
std::string known_names(const Map& map) {
  std::string out;
  for (const auto& entry : map) {
    if (!out.empty()) out += ", ";
    out += entry.first;
  }
  return out;
}

// Appends a pack's rules after checking each; `origin` names the pack in the error suffix.
util::Result<void> append_checked(const std::vector<Pattern>& pack, std::string_view origin,
                                  std::optional<std::string_view> severity, std::vector<CheckedRule>& working) {
  for (const Pattern& rule : pack) {
    Pattern copy = rule;
    if (severity) copy.severity = std::string(*severity);
    auto checked = validate_rule(std::move(copy));
    if (!checked) {
      return std::unexpected(util::CoreError::plain(fmt::format("{} (from {})", checked.error().detail, origin)));
    }
    working.push_back(std::move(*checked));
  }
  return {};
}

util::Result<void> append_packs(const PackMap& packs, const std::vector<std::string>& names, std::string_view kind,
                                std::vector<CheckedRule>& working) {
  for (const std::string& name : names) {
    auto pack = packs.find(name);
    if (pack == packs.end()) {
      return std::unexpected(
          util::CoreError::plain(fmt::format("unknown {} pack \"{}\" (known: {})", kind, name, known_names(packs))));
    }
    auto ok = append_checked(pack->second, fmt::format("{}:{}", kind, name), std::nullopt, working);
    if (!ok) return ok;
  }
  return {};
}

// The severity an enabled sub-module runs at; absent when the value disables it.
std::optional<std::string> ux_severity(const UxValue& value, const UxPack& pack) {
  if (const bool* enabled = std::get_if<bool>(&value)) {
    if (*enabled) return pack.defaultSeverity;
    return std::nullopt;
  }
  if (const std::string* text = std::get_if<std::string>(&value)) {
    if (*text == "advisory" || *text == "report") return std::string("medium");
    return *text;
  }
  return std::nullopt;
}

// The `ux` entries in ascending byte order of their keys whatever order the caller used, so that a
// later sub-module's AST severity wins the same way on every load.
std::vector<const std::pair<std::string, UxValue>*> ascending_keys(
    const std::vector<std::pair<std::string, UxValue>>& ux) {
  std::vector<const std::pair<std::string, UxValue>*> entries;
  for (const auto& entry : ux) entries.push_back(&entry);
  std::stable_sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  return entries;
}

}  // namespace

util::Result<CheckedRule> validate_rule(Pattern rule) {
  const std::pair<const char*, const std::string*> required[] = {
      {"id", &rule.id}, {"severity", &rule.severity}, {"pattern", &rule.pattern}, {"resolution", &rule.resolution}};
  for (const auto& [member, value] : required) {
    if (value->empty()) {
      return std::unexpected(
          util::CoreError::plain(fmt::format("rule missing \"{}\" (id={})", member, rule.id.empty() ? "?" : rule.id)));
    }
  }
  auto compiled = regex::compile_pattern(rule.pattern, rule.flags);
  if (!compiled) return std::unexpected(util::CoreError::plain(fmt::format("bad regex: {}", compiled.error().detail)));
  if (!parse_where(rule.where)) {
    return std::unexpected(util::CoreError::plain(fmt::format(
        "rule {}: \"where\" must name code, comments, strings or anywhere, not \"{}\"", rule.id, *rule.where)));
  }
  if (rule.validate && !find_validator(*rule.validate)) {
    return std::unexpected(util::CoreError::plain(
        fmt::format("rule {}: unknown validator \"{}\" (known: aws-key-id, crc32-base62, entropy, jwt, password)",
                    rule.id, *rule.validate)));
  }
  return CheckedRule{std::move(rule), std::move(*compiled)};
}

std::vector<CheckedRule> dedupe_by_id(std::vector<CheckedRule> rules) {
  std::vector<CheckedRule> kept;
  std::unordered_map<std::string, size_t> position;
  for (CheckedRule& rule : rules) {
    auto [it, inserted] = position.emplace(rule.rule.id, kept.size());
    if (inserted) {
      kept.push_back(std::move(rule));
    } else {
      kept[it->second] = std::move(rule);
    }
  }
  return kept;
}

util::Result<ResolvedRules> resolve_rules(const RuleSelection& selection) {
  std::vector<CheckedRule> working;
  if (auto ok = append_packs(baseline_packs(), selection.baseline, "baseline", working); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = append_packs(stack_packs(), selection.stack, "stack", working); !ok) return std::unexpected(ok.error());
  if (!selection.rules.empty()) {
    return std::unexpected(util::CoreError::plain(fmt::format(
        "project rule pack \"{}\" cannot be loaded by the native TOML resolver (PHASE-2: project rule packs)",
        selection.rules.front())));
  }

  ResolvedRules resolved;
  for (const auto* entry : ascending_keys(selection.ux)) {
    const std::string& key = entry->first;
    const auto& ux = ux_modules();
    auto module = ux.find(key);
    if (module == ux.end()) {
      return std::unexpected(
          util::CoreError::plain(fmt::format("unknown ux sub-module \"{}\" (known: {})", key, known_names(ux))));
    }
    const UxPack& pack = module->second;
    std::optional<std::string> severity = ux_severity(entry->second, pack);
    if (!severity) continue;
    if (auto ok = append_checked(pack.regex, fmt::format("ux:{}", key), *severity, working); !ok) {
      return std::unexpected(ok.error());
    }
    for (const std::string& id : pack.astIds) resolved.uxAstSeverity[id] = *severity;
  }

  resolved.rules = dedupe_by_id(std::move(working));
  return resolved;
}

bool ux_lists_ast_ids(const std::vector<std::pair<std::string, UxValue>>& ux) {
  const std::span<const embedded::UxModuleRecord> modules = embedded::ux_module_records();
  for (const auto& [key, value] : ux) {
    // The values ux_severity gives a severity for: true, or a severity text.
    const bool enabled = std::holds_alternative<std::string>(value) || value == UxValue(true);
    if (!enabled) continue;
    auto module = std::find_if(modules.begin(), modules.end(), [&](const auto& m) { return m.name == key; });
    if (module != modules.end() && !module->astIds.empty()) return true;
  }
  return false;
}

const std::set<std::string>& all_ux_ast_ids() {
  static const std::set<std::string> ids = [] {
    std::set<std::string> out;
    for (const embedded::UxModuleRecord& module : embedded::ux_module_records()) {
      out.insert(module.astIds.begin(), module.astIds.end());
    }
    return out;
  }();
  return ids;
}

}  // namespace tidewall::rules
