#include "rules/packs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "regex/filter.hpp"
#include "regex/pattern.hpp"
#include "rules/embedded.hpp"
#include "rules/rule_list.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"

namespace tidewall::rules {

// The generator's output for the fixture documents, compiled into this program.
namespace fixture {
std::span<const embedded::PackRecord> baseline_pack_records();
std::span<const embedded::UxModuleRecord> ux_module_records();
}  // namespace fixture

namespace {

const std::vector<std::string> kBaselinePacks = {"as-any",     "eval-ban",    "kv-ban",           "live-secrets",
                                                 "no-stubs",   "pii-logs",    "provider-secrets", "raw-hex",
                                                 "sql-safety", "ts-suppress", "weak-hash"};
const std::vector<std::string> kProviderSecretIds = {
    "aws-access-key-id",     "aws-secret-access-key", "github-token",      "npm-token",         "slack-token",
    "slack-webhook-url",     "openai-api-key",        "anthropic-api-key", "private-key-block", "jwt-literal",
    "database-url-password", "password-literal",      "stripe-secret-key"};
const std::vector<std::string> kUxModules = {"a11y", "advisory", "cls", "feedback", "taste"};

const std::vector<std::string> kTasteIds = {"ux-emoji-in-ui",       "ux-trusted-by-cliche", "ux-lorem-ipsum",
                                            "ux-robotic-microcopy", "ux-heavy-drop-shadow", "ux-linear-easing",
                                            "ux-long-motion"};
const std::vector<std::string> kCloudflareIds = {"cf-env-spread-secrets", "waituntil-bare-method-ref",
                                                 "process-env-access", "cf-getCloudflareContext-banned",
                                                 "hono-env-direct-access"};

RuleSelection everything() {
  RuleSelection selection;
  selection.baseline = kBaselinePacks;
  selection.stack = {"cloudflare"};
  for (const std::string& module : kUxModules) selection.ux.emplace_back(module, true);
  return selection;
}

std::vector<std::string> ids(const std::vector<CheckedRule>& rules) {
  std::vector<std::string> out;
  for (const CheckedRule& checked : rules) out.push_back(checked.rule.id);
  return out;
}

ResolvedRules resolve_or_fail(const RuleSelection& selection) {
  auto resolved = resolve_rules(selection);
  EXPECT_TRUE(resolved) << resolved.error();
  return resolved ? *resolved : ResolvedRules{};
}

std::vector<std::string> strings(std::span<const std::string_view> items) {
  return std::vector<std::string>(items.begin(), items.end());
}

std::optional<std::string> optional_string(std::optional<std::string_view> text) {
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// What the program's reader of rule records takes from a rule object, read here straight from the
// JSON reader, member by member.
void expect_rule(const embedded::RuleRecord& record, const nlohmann::json& rule) {
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = rule.find(key);
    if (it == rule.end() || it->is_null()) return std::nullopt;
    return it->get<std::string>();
  };
  auto list = [&](const char* key) {
    return rule.contains(key) ? rule.at(key).get<std::vector<std::string>>() : std::vector<std::string>();
  };
  SCOPED_TRACE(record.id);
  EXPECT_EQ(std::optional<std::string>(record.id), text("id"));
  EXPECT_EQ(std::optional<std::string>(record.severity), text("severity"));
  EXPECT_EQ(std::optional<std::string>(record.pattern), text("pattern"));
  EXPECT_EQ(std::optional<std::string>(record.resolution), text("resolution"));
  EXPECT_EQ(std::string(record.title), text("title").value_or(""));
  EXPECT_EQ(std::string(record.category), text("category").value_or(""));
  EXPECT_EQ(std::string(record.description), text("description").value_or(""));
  EXPECT_EQ(optional_string(record.flags), text("flags"));
  EXPECT_EQ(optional_string(record.canary), text("canary"));
  EXPECT_EQ(strings(record.negativeCanary), list("negativeCanary"));
  EXPECT_EQ(strings(record.includeGlobs), list("includeGlobs"));
  EXPECT_EQ(strings(record.excludeGlobs), list("excludeGlobs"));
  EXPECT_EQ(record.minFiles,
            rule.contains("minFiles") ? std::optional<uint64_t>(rule.at("minFiles").get<uint64_t>()) : std::nullopt);
  EXPECT_EQ(optional_string(record.where), text("where"));
  EXPECT_EQ(optional_string(record.validate), text("validate"));
}

void expect_rules(std::span<const embedded::RuleRecord> records, const nlohmann::json& rules) {
  ASSERT_EQ(records.size(), rules.size());
  for (size_t i = 0; i < records.size(); ++i) expect_rule(records[i], rules[i]);
}

nlohmann::json read_document(const std::filesystem::path& path) {
  auto text = util::read_file(path);
  EXPECT_TRUE(text) << text.error().text();
  auto doc = util::parse_json(text ? *text : std::string("{}"));
  EXPECT_TRUE(doc) << doc.error().text();
  return doc ? *doc : nlohmann::json::object();
}

// Names in ascending byte order, as the JSON reader's objects keep them.
template <class Record>
std::vector<std::string> names(std::span<const Record> table) {
  std::vector<std::string> out;
  for (const Record& record : table) out.emplace_back(record.name);
  return out;
}

std::vector<std::string> keys(const nlohmann::json& object) {
  std::vector<std::string> out;
  for (const auto& [key, value] : object.items()) out.push_back(key);
  return out;
}

const std::filesystem::path kPacksDir = std::filesystem::path(TIDEWALL_SOURCE_DIR) / "rules/packs";
const std::filesystem::path kFixtures = std::filesystem::path(TIDEWALL_SOURCE_DIR) / "tests/unit/rules/fixtures";

// The rule documents are compiled in as tables (build-tools/rule_tables). Each table must hold its
// document exactly: the shipped ones, and a fixture of awkward strings (semicolons, backslashes,
// quotes, "??=", "${...}", control characters, UTF-8, empty strings and lists, null, minFiles)
// that the generator writes into this test program the same way.
TEST(RuleTables, HoldTheirDocumentsExactly) {
  struct PackCase {
    std::string_view name;
    std::span<const embedded::PackRecord> table;
    std::filesystem::path document;
  };
  const PackCase pack_cases[] = {
      {"baseline.json", embedded::baseline_pack_records(), kPacksDir / "baseline.json"},
      {"stacks.json", embedded::stack_pack_records(), kPacksDir / "stacks.json"},
      {"fixture packs", fixture::baseline_pack_records(), kFixtures / "awkward_packs.json"},
  };
  for (const PackCase& c : pack_cases) {
    SCOPED_TRACE(c.name);
    nlohmann::json doc = read_document(c.document);
    ASSERT_EQ(names(c.table), keys(doc));
    for (const embedded::PackRecord& pack : c.table) {
      SCOPED_TRACE(pack.name);
      expect_rules(pack.rules, doc.at(std::string(pack.name)));
    }
  }

  struct UxCase {
    std::string_view name;
    std::span<const embedded::UxModuleRecord> table;
    std::filesystem::path document;
  };
  const UxCase ux_cases[] = {
      {"ux.json", embedded::ux_module_records(), kPacksDir / "ux.json"},
      {"fixture ux", fixture::ux_module_records(), kFixtures / "awkward_ux.json"},
  };
  for (const UxCase& c : ux_cases) {
    SCOPED_TRACE(c.name);
    nlohmann::json doc = read_document(c.document);
    ASSERT_EQ(names(c.table), keys(doc));
    for (const embedded::UxModuleRecord& module : c.table) {
      SCOPED_TRACE(module.name);
      const nlohmann::json& value = doc.at(std::string(module.name));
      EXPECT_EQ(std::string(module.defaultSeverity), value.at("defaultSeverity").get<std::string>());
      EXPECT_EQ(strings(module.astIds), value.at("astIds").get<std::vector<std::string>>());
      expect_rules(module.regex, value.at("regex"));
    }
  }
  // The fixture's awkward strings did reach the table (a generator that dropped them would still
  // agree with an empty document).
  ASSERT_EQ(fixture::baseline_pack_records().size(), 3u);
  EXPECT_EQ(fixture::baseline_pack_records()[1].rules[0].pattern, "a;b\\\\c\\;d\"e?\?=f$");
}

// Every shipped rule must fire on its canary and stay silent on its negative canaries; a rule
// that fails here would fail every project's self-test.
TEST(BuiltInRules, FireOnTheirCanaryAndNeverOnTheirNegativeCanaries) {
  ResolvedRules all = resolve_or_fail(everything());
  ASSERT_FALSE(all.rules.empty());
  for (const CheckedRule& checked : all.rules) {
    const Pattern& rule = checked.rule;
    const regex::CompiledPattern* compiled = &checked.compiled;
    SCOPED_TRACE(rule.id);
    ASSERT_TRUE(rule.canary.has_value()) << "every built-in rule carries a canary";
    EXPECT_EQ(regex::is_match(*compiled, *rule.canary), regex::Match::hit) << *rule.canary;
    // A rule that looks at where a match begins or validates it may match a negative canary's text
    // and still stay silent; the gate's tests judge those with the whole decision.
    const bool plain = !rule.where && !rule.validate;
    for (const std::string& negative : rule.negativeCanary) {
      if (plain) {
        EXPECT_EQ(regex::is_match(*compiled, negative), regex::Match::miss) << negative;
      }
    }
    EXPECT_FALSE(rule.title.empty());
    EXPECT_FALSE(rule.category.empty());
    EXPECT_FALSE(rule.description.empty());
    EXPECT_FALSE(rule.minFiles.has_value());
  }
}

// Long lines take another road through the matcher (a linear-time engine, a filter, a step
// budget) and whole files pass the set filter first; none of that may change an answer. Each
// canary and negative canary is judged again after a 5,000-byte prefix, and the filter must keep
// every rule whose canary sits on some line of a file.
TEST(BuiltInRules, AnswerAlikeOnLongLinesAndPassTheFileFilter) {
  ResolvedRules all = resolve_or_fail(everything());
  std::vector<const regex::CompiledPattern*> pointers;
  for (const CheckedRule& checked : all.rules) pointers.push_back(&checked.compiled);
  regex::PatternFilter filter(pointers);
  const std::string prefix = std::string(5000, ' ') + "; ";
  for (size_t r = 0; r < all.rules.size(); ++r) {
    const Pattern& rule = all.rules[r].rule;
    const regex::CompiledPattern& compiled = all.rules[r].compiled;
    SCOPED_TRACE(rule.id);
    std::vector<std::string> lines = rule.negativeCanary;
    lines.push_back(*rule.canary);
    for (const std::string& line : lines) {
      EXPECT_EQ(regex::is_match(compiled, prefix + line), regex::is_match(compiled, line)) << line;
    }
    EXPECT_TRUE(filter.candidates("import x from 'y';\n" + *rule.canary + "\nexport {};\n")[r]);
  }
}

TEST(BuiltInRules, EachPackHoldsItsRulesInDocumentOrder) {
  struct Case {
    std::string_view name;
    RuleSelection selection;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"no-stubs", {{"no-stubs"}, {}, {}, {}}, {"no-stubs-placeholder"}},
      {"ts-suppress", {{"ts-suppress"}, {}, {}, {}}, {"ts-suppress-added"}},
      {"as-any", {{"as-any"}, {}, {}, {}}, {"as-any-cast"}},
      {"raw-hex", {{"raw-hex"}, {}, {}, {}}, {"raw-hex-color", "raw-px-spacing", "raw-rgb-color"}},
      {"kv-ban", {{"kv-ban"}, {}, {}, {}}, {"kv-binding-usage"}},
      {"live-secrets", {{"live-secrets"}, {}, {}, {}}, {"live-secret-literal"}},
      {"eval-ban", {{"eval-ban"}, {}, {}, {}}, {"eval-dynamic-code"}},
      {"pii-logs", {{"pii-logs"}, {}, {}, {}}, {"pii-in-logs"}},
      {"weak-hash", {{"weak-hash"}, {}, {}, {}}, {"weak-hash-algorithm"}},
      {"sql-safety", {{"sql-safety"}, {}, {}, {}}, {"sql-for-update-aggregate", "sql-injection-concat"}},
      {"provider-secrets", {{"provider-secrets"}, {}, {}, {}}, kProviderSecretIds},
      {"cloudflare", {{}, {"cloudflare"}, {}, {}}, kCloudflareIds},
      {"a11y", {{}, {}, {}, {{"a11y", true}}}, {"ux-positive-tabindex"}},
      {"cls", {{}, {}, {}, {{"cls", true}}}, {}},
      {"feedback", {{}, {}, {}, {{"feedback", true}}}, {}},
      {"taste", {{}, {}, {}, {{"taste", true}}}, kTasteIds},
      {"advisory", {{}, {}, {}, {{"advisory", true}}}, {"ux-list-index-key", "ux-url-state-not-synced"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ids(resolve_or_fail(c.selection).rules), c.want);
  }
}

TEST(BuiltInRules, SeveritiesAndCategoriesAsShipped) {
  struct Case {
    std::string_view id, severity, category;
    std::optional<std::string> flags;
  };
  const Case cases[] = {
      {"no-stubs-placeholder", "critical", "convention", "i"},
      {"ts-suppress-added", "high", "convention", std::nullopt},
      {"raw-px-spacing", "high", "convention", std::nullopt},
      {"kv-binding-usage", "critical", "boundary", std::nullopt},
      {"live-secret-literal", "critical", "security", std::nullopt},
      {"pii-in-logs", "high", "security", std::nullopt},
      {"sql-for-update-aggregate", "critical", "convention", "i"},
      {"waituntil-bare-method-ref", "high", "security", std::nullopt},
      {"cf-getCloudflareContext-banned", "high", "boundary", std::nullopt},
      {"ux-emoji-in-ui", "medium", "convention", "u"},
      {"ux-lorem-ipsum", "medium", "convention", "i"},
  };
  ResolvedRules all = resolve_or_fail(everything());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    auto found =
        std::find_if(all.rules.begin(), all.rules.end(), [&](const CheckedRule& p) { return p.rule.id == c.id; });
    ASSERT_NE(found, all.rules.end());
    EXPECT_EQ(found->rule.severity, c.severity);
    EXPECT_EQ(found->rule.category, c.category);
    EXPECT_EQ(found->rule.flags, c.flags);
  }
}

// The key prefixes are written literally in the pattern; a typo in one would let that kind of
// key through silently, since only the secret-key form has a canary. (The pattern alone: the
// entropy validator's part is judged in the gate's labelled set.)
TEST(BuiltInRules, LiveSecretRuleCatchesEveryKeyKind) {
  struct Case {
    std::string_view name, line;
    regex::Match want;
  };
  const Case cases[] = {
      {"secret key", "const k = 'sk_live_0123abcdXYZ9';", regex::Match::hit},
      // Publishable keys are meant for browser code.
      {"publishable key", "const k = 'pk_live_0123abcd';", regex::Match::miss},
      {"webhook signing secret", "WEBHOOK = \"whsec_AbCdEf0123456789\"", regex::Match::hit},
      {"google api key", "key: 'AIzaSyA-0123456789_abcdefghijklmnopqr'", regex::Match::hit},
      {"test-mode key", "const k = 'sk_test_0123abcdXYZ9';", regex::Match::miss},
      {"too short to be a key", "const k = 'sk_live_abc';", regex::Match::miss},
      {"google prefix alone", "const k = 'AIzaShort';", regex::Match::miss},
  };
  ResolvedRules live = resolve_or_fail({{"live-secrets"}, {}, {}, {}});
  ASSERT_EQ(live.rules.size(), 1u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(regex::is_match(live.rules[0].compiled, c.line), c.want);
  }
}

TEST(ResolveRules, KeepsSelectionOrderAndDropsRepeatedRules) {
  struct Case {
    std::string_view name;
    RuleSelection selection;
    std::vector<std::string> want;
  };
  std::vector<std::string> mixed = {"no-stubs-placeholder"};
  mixed.insert(mixed.end(), kCloudflareIds.begin(), kCloudflareIds.end());
  mixed.insert(mixed.end(), kTasteIds.begin(), kTasteIds.end());
  const Case cases[] = {
      {"configuration order", {{"no-stubs", "as-any"}, {}, {}, {}}, {"no-stubs-placeholder", "as-any-cast"}},
      {"not name order", {{"as-any", "no-stubs"}, {}, {}, {}}, {"as-any-cast", "no-stubs-placeholder"}},
      {"pack listed twice", {{"raw-hex", "raw-hex"}, {}, {}, {}}, {"raw-hex-color", "raw-px-spacing", "raw-rgb-color"}},
      {"baseline, then stack, then ux", {{"no-stubs"}, {"cloudflare"}, {}, {{"taste", true}}}, mixed},
      {"ux by key order whatever the caller's order",
       {{}, {}, {}, {{"advisory", true}, {"a11y", true}}},
       {"ux-positive-tabindex", "ux-list-index-key", "ux-url-state-not-synced"}},
      {"nothing selected", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ids(resolve_or_fail(c.selection).rules), c.want);
  }
}

TEST(DedupeById, KeepsFirstPositionWithContentsOfTheLast) {
  auto rule = [](std::string id, std::string severity) {
    Pattern p;
    p.id = std::move(id);
    p.severity = std::move(severity);
    p.pattern = p.id + p.severity;
    return CheckedRule{p, *regex::compile_pattern(p.pattern, std::nullopt)};
  };
  std::vector<CheckedRule> kept =
      dedupe_by_id({rule("a", "high"), rule("b", "high"), rule("a", "medium"), rule("c", "low"), rule("a", "low")});
  ASSERT_EQ(ids(kept), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(kept[0].rule.severity, "low");
  EXPECT_EQ(kept[1].rule.severity, "high");
  // The compiled pattern moves with its rule.
  EXPECT_EQ(regex::is_match(kept[0].compiled, "alow"), regex::Match::hit);
  EXPECT_EQ(regex::is_match(kept[0].compiled, "ahigh"), regex::Match::miss);
}

TEST(ResolveRules, ReportsTheFirstFailure) {
  const std::string known_baseline =
      "as-any, eval-ban, kv-ban, live-secrets, no-stubs, pii-logs, provider-secrets, raw-hex, sql-safety, "
      "ts-suppress, weak-hash";
  const std::string project_pack =
      "tidewall: project rule pack \"team\" cannot be loaded by the native TOML resolver (PHASE-2: project rule "
      "packs)";
  struct Case {
    std::string_view name;
    RuleSelection selection;
    std::string want;
  };
  const Case cases[] = {
      {"misspelt baseline pack",
       {{"no-stubs", "nostubs"}, {}, {}, {}},
       "tidewall: unknown baseline pack \"nostubs\" (known: " + known_baseline + ")"},
      {"stack pack name is not a baseline name",
       {{}, {"no-stubs"}, {}, {}},
       "tidewall: unknown stack pack \"no-stubs\" (known: cloudflare)"},
      {"baseline checked before stack",
       {{"cloudflare"}, {"nope"}, {}, {}},
       "tidewall: unknown baseline pack \"cloudflare\" (known: " + known_baseline + ")"},
      {"project packs refused after valid packs", {{"no-stubs"}, {"cloudflare"}, {"team", "other"}, {}}, project_pack},
      {"project packs checked before ux", {{}, {}, {"team"}, {{"nope", true}}}, project_pack},
      {"sub-module names are case-sensitive",
       {{}, {}, {}, {{"a11Y", true}}},
       "tidewall: unknown ux sub-module \"a11Y\" (known: a11y, advisory, cls, feedback, taste)"},
      {"unknown sub-module even when disabled",
       {{}, {}, {}, {{"motion", false}}},
       "tidewall: unknown ux sub-module \"motion\" (known: a11y, advisory, cls, feedback, taste)"},
      {"empty severity on a sub-module with regex rules",
       {{}, {}, {}, {{"taste", std::string()}}},
       "tidewall: rule missing \"severity\" (id=ux-emoji-in-ui) (from ux:taste)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto resolved = resolve_rules(c.selection);
    ASSERT_FALSE(resolved);
    EXPECT_EQ("tidewall: " + resolved.error().text(), c.want);
  }
}

TEST(ValidateRule, NamesTheFirstMissingMemberOrTheBadPattern) {
  auto complete = [] {
    Pattern p;
    p.id = "r";
    p.severity = "high";
    p.pattern = "x";
    p.resolution = "fix it";
    return p;
  };
  struct Case {
    std::string_view name;
    Pattern rule;
    std::string want;  // empty: valid
  };
  Pattern no_id = complete();
  no_id.id.clear();
  no_id.severity.clear();
  Pattern no_severity = complete();
  no_severity.severity.clear();
  no_severity.pattern.clear();
  Pattern no_pattern = complete();
  no_pattern.pattern.clear();
  Pattern no_resolution = complete();
  no_resolution.resolution.clear();
  no_resolution.pattern = "(";  // presence is checked before the pattern compiles
  Pattern placed = complete();
  placed.where = "code, strings";
  placed.validate = "entropy";
  Pattern bad_where = complete();
  bad_where.where = "code,prose";
  Pattern empty_where = complete();
  empty_where.where = "";
  Pattern bad_validator = complete();
  bad_validator.validate = "luhn";
  const Case cases[] = {
      {"valid", complete(), ""},
      {"valid with a place and a validator", placed, ""},
      {"unknown place", bad_where,
       "tidewall: rule r: \"where\" must name code, comments, strings or anywhere, not \"code,prose\""},
      {"empty place", empty_where,
       "tidewall: rule r: \"where\" must name code, comments, strings or anywhere, not \"\""},
      {"unknown validator", bad_validator,
       "tidewall: rule r: unknown validator \"luhn\" (known: aws-key-id, crc32-base62, entropy, jwt, password)"},
      {"id first, shown as ?", no_id, "tidewall: rule missing \"id\" (id=?)"},
      {"severity before pattern", no_severity, "tidewall: rule missing \"severity\" (id=r)"},
      {"pattern", no_pattern, "tidewall: rule missing \"pattern\" (id=r)"},
      {"resolution", no_resolution, "tidewall: rule missing \"resolution\" (id=r)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ok = validate_rule(c.rule);
    if (c.want.empty()) {
      EXPECT_TRUE(ok) << ok.error();
    } else {
      ASSERT_FALSE(ok);
      EXPECT_EQ("tidewall: " + ok.error().text(), c.want);
    }
  }
}

TEST(ValidateRule, BadPatternCarriesTheEngineReason) {
  struct Case {
    std::string_view name, pattern;
    std::optional<std::string> flags;
  };
  const Case cases[] = {
      {"unbalanced group", "(abc", std::nullopt},
      {"lone surrogate", R"(\uD83D)", "u"},
      {"variable-length look-behind", "(?<=a+)b", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pattern rule;
    rule.id = "r";
    rule.severity = "high";
    rule.pattern = std::string(c.pattern);
    rule.resolution = "fix";
    rule.flags = c.flags;
    auto compiled = regex::compile_pattern(rule.pattern, rule.flags);
    ASSERT_FALSE(compiled);
    auto ok = validate_rule(rule);
    ASSERT_FALSE(ok);
    EXPECT_EQ("tidewall: " + ok.error().text(), "tidewall: bad regex: " + compiled.error().detail);
  }
}

TEST(ResolveRules, UxValueChoosesTheSeverity) {
  struct Case {
    std::string_view name;
    UxValue value;
    std::optional<std::string> want;  // absent: sub-module skipped
  };
  const Case cases[] = {
      {"true takes the default", true, "medium"},
      {"advisory means medium", std::string("advisory"), "medium"},
      {"report means medium", std::string("report"), "medium"},
      {"other strings as written", std::string("critical"), "critical"},
      {"no case folding", std::string("Report"), "Report"},
      {"false skips", false, std::nullopt},
      {"any other type skips", OtherValue{}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResolvedRules resolved = resolve_or_fail({{}, {}, {}, {{"taste", c.value}}});
    if (!c.want) {
      EXPECT_TRUE(resolved.rules.empty());
      continue;
    }
    EXPECT_EQ(ids(resolved.rules), kTasteIds);
    for (const CheckedRule& checked : resolved.rules) EXPECT_EQ(checked.rule.severity, *c.want) << checked.rule.id;
  }

  // The chosen severity replaces the rule's own, in either direction.
  ResolvedRules a11y = resolve_or_fail({{}, {}, {}, {{"a11y", std::string("report")}}});
  ASSERT_EQ(a11y.rules.size(), 1u);
  EXPECT_EQ(a11y.rules[0].rule.severity, "medium");
}

TEST(ResolveRules, UxAstSeveritiesComeFromEnabledSubModules) {
  using Map = std::map<std::string, std::string>;
  struct Case {
    std::string_view name;
    std::vector<std::pair<std::string, UxValue>> ux;
    Map want;
    bool lists_ast_ids;
  };
  const Case cases[] = {
      {"defaults of two sub-modules",
       {{"a11y", true}, {"advisory", true}},
       {{"ux-anchor-no-href", "high"},
        {"ux-button-no-type", "high"},
        {"ux-div-onclick", "high"},
        {"ux-img-no-alt", "high"},
        {"ux-modal-no-close", "medium"}},
       true},
      {"empty severity is kept for AST ids",
       {{"cls", std::string()}},
       {{"ux-img-no-dimensions", ""}, {"ux-media-no-dimensions", ""}},
       true},
      {"string severity", {{"feedback", std::string("critical")}}, {{"ux-async-onclick-no-disable", "critical"}}, true},
      {"sub-module without AST ids", {{"taste", true}}, {}, false},
      {"disabled sub-modules give nothing", {{"a11y", false}, {"cls", OtherValue{}}}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResolvedRules resolved = resolve_or_fail({{}, {}, {}, c.ux});
    EXPECT_EQ(resolved.uxAstSeverity, c.want);
    EXPECT_EQ(ux_lists_ast_ids(c.ux), c.lists_ast_ids);
  }
}

// Every AST id a sub-module claims must exist as an AST rule file, and every UX AST rule file
// must belong to a sub-module; otherwise enabling the sub-module silently checks nothing.
TEST(AllUxAstIds, MatchTheShippedUxAstRules) {
  const std::set<std::string>& claimed = all_ux_ast_ids();
  EXPECT_EQ(claimed, (std::set<std::string>{"ux-anchor-no-href", "ux-async-onclick-no-disable", "ux-button-no-type",
                                            "ux-div-onclick", "ux-img-no-alt", "ux-img-no-dimensions",
                                            "ux-media-no-dimensions", "ux-modal-no-close"}));
  const std::filesystem::path dir = std::filesystem::path(TIDEWALL_SOURCE_DIR) / "rules/ux/ast";
  std::set<std::string> shipped;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().extension() != ".yml") continue;
    auto text = util::read_file(entry.path());
    ASSERT_TRUE(text) << text.error().text();
    const std::string id = entry.path().stem().string();
    const std::string line = "id: " + id + "\n";
    EXPECT_TRUE(text->starts_with(line) || text->find("\n" + line) != std::string::npos) << entry.path();
    shipped.insert(id);
  }
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(shipped, claimed);
}

}  // namespace
}  // namespace tidewall::rules
