#include "rules/packs.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "regex/pattern.hpp"
#include "rules/embedded.hpp"
#include "rules/rule_list.hpp"
#include "util/json.hpp"

namespace tidewall::rules {

namespace {

using nlohmann::json;

struct UxPack {
  std::string defaultSeverity;
  std::vector<std::string> astIds;
  std::vector<Pattern> regex;
};

// std::map keeps names in ascending byte order, the order of every "known" list in the messages.
using PackMap = std::map<std::string, std::vector<Pattern>>;

// The documents are constants of the program, so a failure here is a defect of the build. It is
// still reported as a value: a broken document must give a message, never a crash.
using Parsed = util::Result<void>;

Parsed read_optional_string(const json& object, const char* key, std::optional<std::string>& out) {
  auto value = util::optional_text(object, key);
  if (!value)
    return std::unexpected(util::CoreError::plain(fmt::format("member \"{}\": {}", key, value.error().detail)));
  out = std::move(*value);
  return {};
}

Parsed read_string(const json& object, const char* key, bool required, std::string& out) {
  std::optional<std::string> value;
  if (auto read = read_optional_string(object, key, value); !read) return read;
  if (!value && required) return std::unexpected(util::CoreError::plain(fmt::format("member \"{}\" is missing", key)));
  if (value) out = std::move(*value);
  return {};
}

Parsed read_strings(const json& object, const char* key, bool required, std::vector<std::string>& out) {
  const json* it = util::find_member(object, key);
  if (it == nullptr) {
    if (required) return std::unexpected(util::CoreError::plain(fmt::format("member \"{}\" is missing", key)));
    return {};
  }
  if (!it->is_array())
    return std::unexpected(util::CoreError::plain(fmt::format("member \"{}\" is not an array", key)));
  for (const json& item : *it) {
    if (!item.is_string())
      return std::unexpected(util::CoreError::plain(fmt::format("member \"{}\" holds a non-string", key)));
    out.push_back(item.get<std::string>());
  }
  return {};
}

util::Result<Pattern> read_pattern(const json& value) {
  if (!value.is_object()) return std::unexpected(util::CoreError::plain("a rule is not an object"));
  Pattern rule;
  for (Parsed step :
       {read_string(value, "id", true, rule.id), read_string(value, "title", false, rule.title),
        read_string(value, "category", false, rule.category), read_string(value, "severity", true, rule.severity),
        read_string(value, "pattern", true, rule.pattern), read_string(value, "description", false, rule.description),
        read_string(value, "resolution", true, rule.resolution), read_optional_string(value, "flags", rule.flags),
        read_optional_string(value, "canary", rule.canary),
        read_strings(value, "negativeCanary", false, rule.negativeCanary),
        read_strings(value, "includeGlobs", false, rule.includeGlobs),
        read_strings(value, "excludeGlobs", false, rule.excludeGlobs)}) {
    if (!step) {
      return std::unexpected(
          util::CoreError::plain(fmt::format("rule \"{}\": {}", rule.id.empty() ? "?" : rule.id, step.error().detail)));
    }
  }
  if (const json* it = util::find_member(value, "minFiles")) {
    if (!it->is_number_unsigned()) {
      return std::unexpected(util::CoreError::plain(
          fmt::format("rule \"{}\": member \"minFiles\" is not a non-negative integer", rule.id)));
    }
    rule.minFiles = it->get<uint64_t>();
  }
  return rule;
}

util::Result<std::vector<Pattern>> read_patterns(const json& value) {
  if (!value.is_array()) return std::unexpected(util::CoreError::plain("rules are not an array"));
  std::vector<Pattern> rules;
  for (const json& item : value) {
    auto rule = read_pattern(item);
    if (!rule) return std::unexpected(rule.error());
    rules.push_back(std::move(*rule));
  }
  return rules;
}

util::Result<json> parse_document(std::string_view name, std::string_view text) {
  auto doc = util::parse_json(text);
  if (!doc) return std::unexpected(util::CoreError::plain(fmt::format("{}: {}", name, doc.error().detail)));
  if (!doc->is_object()) return std::unexpected(util::CoreError::plain(fmt::format("{}: not a JSON object", name)));
  return std::move(*doc);
}

util::Result<PackMap> read_packs(std::string_view name, std::string_view text) {
  auto doc = parse_document(name, text);
  if (!doc) return std::unexpected(doc.error());
  PackMap packs;
  for (const auto& [pack, value] : doc->items()) {
    auto rules = read_patterns(value);
    if (!rules)
      return std::unexpected(
          util::CoreError::plain(fmt::format("{}: pack \"{}\": {}", name, pack, rules.error().detail)));
    packs.emplace(pack, std::move(*rules));
  }
  return packs;
}

util::Result<std::map<std::string, UxPack>> read_ux(std::string_view name, std::string_view text) {
  auto doc = parse_document(name, text);
  if (!doc) return std::unexpected(doc.error());
  std::map<std::string, UxPack> modules;
  for (const auto& [module, value] : doc->items()) {
    auto fail = [&](std::string_view why) {
      return std::unexpected(util::CoreError::plain(fmt::format("{}: sub-module \"{}\": {}", name, module, why)));
    };
    if (!value.is_object()) return fail("not an object");
    UxPack pack;
    if (auto ok = read_string(value, "defaultSeverity", true, pack.defaultSeverity); !ok)
      return fail(ok.error().detail);
    if (auto ok = read_strings(value, "astIds", true, pack.astIds); !ok) return fail(ok.error().detail);
    const json* regex = util::find_member(value, "regex");
    if (regex == nullptr) return fail("member \"regex\" is missing");
    auto rules = read_patterns(*regex);
    if (!rules) return fail(rules.error().detail);
    pack.regex = std::move(*rules);
    modules.emplace(module, std::move(pack));
  }
  return modules;
}

// The built-in documents are constants of the program, so their failures say so.
util::CoreError malformed(const util::CoreError& error) {
  return util::CoreError::plain(fmt::format("built-in rule document is malformed: {}", error.detail));
}

// Each document is parsed on its first use, so that a run which needs one (the AST folders need
// only the UX document) does not pay for the others. The initialisation of a function-local static
// is thread-safe.
const util::Result<PackMap>& baseline_packs() {
  static const util::Result<PackMap> packs = read_packs("baseline packs", embedded::baseline_json());
  return packs;
}

const util::Result<PackMap>& stack_packs() {
  static const util::Result<PackMap> packs = read_packs("stack packs", embedded::stacks_json());
  return packs;
}

const util::Result<std::map<std::string, UxPack>>& ux_modules() {
  static const util::Result<std::map<std::string, UxPack>> modules = read_ux("ux sub-modules", embedded::ux_json());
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
                                  std::optional<std::string_view> severity, std::vector<Pattern>& working) {
  for (const Pattern& rule : pack) {
    Pattern copy = rule;
    if (severity) copy.severity = std::string(*severity);
    if (auto ok = validate_rule(copy); !ok)
      return std::unexpected(util::CoreError::plain(fmt::format("{} (from {})", ok.error().detail, origin)));
    working.push_back(std::move(copy));
  }
  return {};
}

util::Result<void> append_packs(const PackMap& packs, const std::vector<std::string>& names, std::string_view kind,
                                std::vector<Pattern>& working) {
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

util::Result<void> validate_rule(const Pattern& rule) {
  const std::pair<const char*, const std::string*> required[] = {
      {"id", &rule.id}, {"severity", &rule.severity}, {"pattern", &rule.pattern}, {"resolution", &rule.resolution}};
  for (const auto& [member, value] : required) {
    if (value->empty()) {
      return std::unexpected(
          util::CoreError::plain(fmt::format("rule missing \"{}\" (id={})", member, rule.id.empty() ? "?" : rule.id)));
    }
  }
  if (auto error = regex::pattern_error(rule.pattern, rule.flags)) {
    return std::unexpected(util::CoreError::plain(fmt::format("bad regex: {}", *error)));
  }
  return {};
}

std::vector<Pattern> dedupe_by_id(std::vector<Pattern> rules) {
  std::vector<Pattern> kept;
  std::unordered_map<std::string, size_t> position;
  for (Pattern& rule : rules) {
    auto [it, inserted] = position.emplace(rule.id, kept.size());
    if (inserted) {
      kept.push_back(std::move(rule));
    } else {
      kept[it->second] = std::move(rule);
    }
  }
  return kept;
}

util::Result<ResolvedRules> resolve_rules(const RuleSelection& selection) {
  const auto& baseline = baseline_packs();
  if (!baseline) return std::unexpected(malformed(baseline.error()));
  const auto& stack = stack_packs();
  if (!stack) return std::unexpected(malformed(stack.error()));
  const auto& ux = ux_modules();
  if (!ux) return std::unexpected(malformed(ux.error()));

  std::vector<Pattern> working;
  if (auto ok = append_packs(*baseline, selection.baseline, "baseline", working); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = append_packs(*stack, selection.stack, "stack", working); !ok) return std::unexpected(ok.error());
  if (!selection.rules.empty()) {
    return std::unexpected(util::CoreError::plain(fmt::format(
        "project rule pack \"{}\" cannot be loaded by the native TOML resolver (PHASE-2: project rule packs)",
        selection.rules.front())));
  }

  ResolvedRules resolved;
  for (const auto* entry : ascending_keys(selection.ux)) {
    const std::string& key = entry->first;
    auto module = ux->find(key);
    if (module == ux->end()) {
      return std::unexpected(
          util::CoreError::plain(fmt::format("unknown ux sub-module \"{}\" (known: {})", key, known_names(*ux))));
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

util::Result<bool> ux_lists_ast_ids(const std::vector<std::pair<std::string, UxValue>>& ux) {
  const auto& modules = ux_modules();
  if (!modules) return std::unexpected(malformed(modules.error()));
  for (const auto& [key, value] : ux) {
    auto module = modules->find(key);
    if (module == modules->end() || module->second.astIds.empty()) continue;
    if (ux_severity(value, module->second)) return true;
  }
  return false;
}

const std::set<std::string>& all_ux_ast_ids() {
  static const std::set<std::string> ids = [] {
    std::set<std::string> out;
    const auto& modules = ux_modules();
    if (!modules) return out;
    for (const auto& [name, pack] : *modules) out.insert(pack.astIds.begin(), pack.astIds.end());
    return out;
  }();
  return ids;
}

}  // namespace tidewall::rules
