#include "gate/rule_match.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "gate/js_spans.hpp"
#include "regex/pattern.hpp"
#include "rules/fake_credentials.hpp"
#include "rules/packs.hpp"
#include "util/text.hpp"

namespace tidewall::gate {
namespace {

const std::vector<rules::CheckedRule>& all_rules() {
  static const std::vector<rules::CheckedRule> rules = [] {
    rules::RuleSelection selection;
    selection.baseline = {"as-any",  "eval-ban",   "kv-ban",      "live-secrets", "no-stubs",        "pii-logs",
                          "raw-hex", "sql-safety", "ts-suppress", "weak-hash",    "provider-secrets"};
    selection.stack = {"cloudflare"};
    auto resolved = rules::resolve_rules(selection);
    EXPECT_TRUE(resolved) << resolved.error();
    return resolved ? resolved->rules : std::vector<rules::CheckedRule>{};
  }();
  return rules;
}

const rules::CheckedRule* rule_by_id(std::string_view id) {
  for (const rules::CheckedRule& checked : all_rules()) {
    if (checked.rule.id == id) return &checked;
  }
  ADD_FAILURE() << "no rule " << id;
  return nullptr;
}

// The numbers of the lines of `text` on which the rule fires, judged as the gate judges a file at
// `path`: spans read over the whole text, then line by line.
std::vector<uint32_t> firing_lines(std::string_view id, std::string_view text, std::string_view path = "src/a.ts") {
  const rules::CheckedRule* checked = rule_by_id(id);
  if (checked == nullptr) return {};
  std::optional<LineRule> line_rule_of = line_rule(checked->rule, checked->compiled);
  EXPECT_TRUE(line_rule_of);
  if (!line_rule_of) return {};
  JsSpans spans = js_spans(text, may_hold_jsx(path));
  std::vector<uint32_t> out;
  std::vector<std::string_view> lines = util::split_lines_keep_cr(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    auto offset = static_cast<size_t>(lines[i].data() - text.data());
    LinePlaces places{&spans, offset};
    if (match_line(*line_rule_of, lines[i], &places) == regex::Match::hit) out.push_back(static_cast<uint32_t>(i + 1));
  }
  return out;
}

bool fires(std::string_view id, std::string_view line, std::string_view path = "src/a.ts") {
  return !firing_lines(id, line, path).empty();
}

struct Case {
  std::string_view rule;
  std::string_view line;
  bool want;
  std::string_view path = "src/a.ts";
};

// Lines that fired at high or critical severity on ordinary code, and must not.
TEST(BuiltInRuleCases, PlainlyWrongMatchesAreGone) {
  const Case cases[] = {
      {"eval-dynamic-code", "await redis.eval(luaScript, 1, key);", false},
      {"eval-dynamic-code", "const out = this.eval(node);", false},
      {"eval-dynamic-code", "// never call eval(input) here", false},
      {"eval-dynamic-code", "const msg = 'do not eval(x)';", false},
      {"eval-dynamic-code", "  eval(script: string, ...args: unknown[]): Promise<unknown>;", false},
      {"live-secret-literal", "const stripe = await loadStripe(\"pk_live_51NzQ8cPublishableKeyForBrowsers\");", false},
      {"live-secret-literal", "const key = \"sk_live_xxxxxxxxxxxxxxxxxxxxxxxx\";", false},
      {"live-secret-literal", "const key = \"sk_live_aaaaaaaaaaaa\";", false},
      {"live-secret-literal", "const key = \"AIzaSyXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX\";", false},
      {"as-any-cast", "throw new Error(\"this map has any entries left\");", false},
      {"as-any-cast", "// the result is as any other value", false},
      {"as-any-cast", "<p>Pick as any of the options</p>", false, "src/a.tsx"},
      {"as-any-cast", "const xs: Array<any> = [];", false},
      {"raw-hex-color", "// regression from issue #10129", false},
      {"raw-hex-color", "// see #123 for details", false},
      {"raw-hex-color", "this.#add(item);", false},
      {"raw-hex-color", "  #cache = new Map();", false},
      {"raw-hex-color", "const dash = 'a &#8211; b';", false},
      {"raw-hex-color", "<span>a &#8211; b</span>", false, "src/a.tsx"},
      {"raw-hex-color", "const ref = 'fixed in #10129';", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + ": " + std::string(c.line));
    EXPECT_EQ(fires(c.rule, c.line, c.path), c.want);
  }
}

// What the rules still catch, and spellings that used to slip past them.
TEST(BuiltInRuleCases, TheRulesCatchTheirTargetsInEverySpelling) {
  const Case cases[] = {
      {"as-any-cast", "const x = foo as any;", true},
      {"as-any-cast", "const x = foo as  any;", true},
      {"as-any-cast", "const x = foo as\tany;", true},
      {"as-any-cast", "const x = <any>foo;", true},
      {"as-any-cast", "return (<any>window).foo;", true},
      {"as-any-cast", "const t = `${(x as any).y}`;", true},
      {"eval-dynamic-code", "eval(userCode);", true},
      {"eval-dynamic-code", "eval?.(userCode);", true},
      {"eval-dynamic-code", "eval (userCode);", true},
      {"eval-dynamic-code", "(0, eval)(userCode);", true},
      {"eval-dynamic-code", "window[\"eval\"](userCode);", true},
      {"eval-dynamic-code", "globalThis.eval(userCode);", true},
      {"eval-dynamic-code", "const f = new Function(\"a\", body);", true},
      {"eval-dynamic-code", "Function(\"return this\")();", true},
      {"eval-dynamic-code", "setTimeout(\"tick()\", 10);", true},
      {"eval-dynamic-code", "setInterval(`poll(${id})`, 10);", true},
      {"weak-hash-algorithm", "createHash('md5').update(data)", true},
      {"weak-hash-algorithm", "createHash(\"MD5\").update(data)", true},
      {"weak-hash-algorithm", "createHash( \"sha1\" ).update(data)", true},
      {"weak-hash-algorithm", "await crypto.subtle.digest(\"SHA-1\", bytes);", true},
      {"weak-hash-algorithm", "await crypto.subtle.digest('SHA-256', bytes);", false},
      {"weak-hash-algorithm", "// createHash('md5') was used here once", false},
      {"raw-hex-color", "const style = { color: '#ff0044' };", true},
      {"raw-hex-color", "const c = '#fff';", true},
      {"raw-hex-color", "const c = '#ffff';", true},
      {"raw-hex-color", "const c = '#ff004480';", true},
      {"raw-hex-color", "const c = '#ff00441';", false},
      {"raw-hex-color", "<rect fill=\"#abc\" />", true, "src/a.tsx"},
      {"raw-hex-color", "const css = `\n  color: #0af;\n`;", true},
      {"live-secret-literal",
       "const key = \"sk_live_"
       "4f9XqL2mZ8pR7tK1wV3nB6yC\";",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + ": " + std::string(c.line));
    EXPECT_EQ(fires(c.rule, c.line, c.path), c.want);
  }
}

TEST(BuiltInRuleCases, SqlBuiltFromStringsIsCaughtAndParametersAreNot) {
  const Case cases[] = {
      {"sql-injection-concat", "db.query(\"SELECT * FROM users WHERE id = \" + req.params.id);", true},
      {"sql-injection-concat", "await sql.unsafe(`SELECT * FROM users WHERE name = '${name}'`);", true},
      {"sql-injection-concat", "conn.execute('DELETE FROM t WHERE id = ' + id)", true},
      {"sql-injection-concat", "prisma.$queryRawUnsafe(`SELECT * FROM t WHERE a = ${a}`)", true},
      {"sql-injection-concat", "db.query(\"SELECT * FROM users WHERE id = $1\", [req.params.id]);", false},
      {"sql-injection-concat", "const rows = await sql`SELECT * FROM users WHERE name = ${name}`;", false},
      {"sql-injection-concat", "conn.execute('SELECT * FROM t WHERE a = ?', [a]);", false},
      {"sql-injection-concat", "db.query(\"SELECT * FROM users \" + \"WHERE active\");", false},
      {"sql-injection-concat", "// db.query(\"SELECT * FROM t WHERE id = \" + id)", false},
      {"sql-injection-concat", "logger.query(\"cache \" + key);", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(fires(c.rule, c.line, c.path), c.want);
  }
}

// Code rules skip comments and literals across lines: the tokenizer's state carries over.
TEST(BuiltInRuleCases, CodeRulesSkipMultiLineCommentsAndTemplates) {
  const std::string_view text =
      "/*\n"
      " * Cast it as any other value; eval(x) is banned.\n"
      " */\n"
      "const help = `\n"
      "  as any, eval(x)\n"
      "  ${value as any}\n"
      "`;\n"
      "const y = z as any; // as any\n";
  EXPECT_EQ(firing_lines("as-any-cast", text), (std::vector<uint32_t>{6, 8}));
  EXPECT_TRUE(firing_lines("eval-dynamic-code", text).empty());
  // The placeholder rule still reads comments.
  EXPECT_EQ(firing_lines("no-stubs-placeholder", "// TODO: implement\nconst a = 1;\n"), std::vector<uint32_t>{1});
}

// Look-alikes by the hundred in places a rule skips (a long literal, a long comment) are
// passed over in one step: the line is answered, not given up on after a few hundred tries.
TEST(BuiltInRuleCases, ManyLookAlikesInSkippedPlacesAreAnsweredNotGivenUp) {
  auto repeat = [](std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  };
  const std::string in_string = "const s = \"" + repeat("eval(x) ", 600) + "\";";
  const std::string in_comment = "f(); /* " + repeat("as any, ", 600) + "*/";
  const std::string colours_in_comment = "f(); /* " + repeat("#fff ", 600) + "*/";
  struct LongCase {
    std::string_view rule;
    std::string line;
    regex::Match want;
  };
  const LongCase cases[] = {
      {"eval-dynamic-code", in_string, regex::Match::miss},
      {"eval-dynamic-code", in_string + " eval(userCode);", regex::Match::hit},
      {"as-any-cast", in_comment, regex::Match::miss},
      {"as-any-cast", in_comment + " const y = x as any;", regex::Match::hit},
      {"raw-hex-color", colours_in_comment, regex::Match::miss},
      {"raw-hex-color", colours_in_comment + " const c = '#fff';", regex::Match::hit},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + ": " + c.line.substr(c.line.size() - 40));
    const rules::CheckedRule* checked = rule_by_id(c.rule);
    ASSERT_NE(checked, nullptr);
    std::optional<LineRule> decision = line_rule(checked->rule, checked->compiled);
    ASSERT_TRUE(decision);
    JsSpans spans = js_spans(c.line, false);
    LinePlaces places{&spans, 0};
    EXPECT_EQ(match_line(*decision, c.line, &places), c.want);
  }
}

// Every built-in rule proves itself on its canary and stays silent on its negative canaries
// under the whole decision (place and validator), as the self-test judges them.
TEST(BuiltInRuleCases, CanariesHoldUnderTheWholeDecision) {
  for (const rules::CheckedRule& checked : all_rules()) {
    const rules::Pattern& rule = checked.rule;
    SCOPED_TRACE(rule.id);
    std::optional<LineRule> line = line_rule(rule, checked.compiled);
    ASSERT_TRUE(line);
    ASSERT_TRUE(rule.canary);
    EXPECT_EQ(rule.canary->find("{{fake:"), std::string::npos) << "canary left unexpanded";
    EXPECT_EQ(match_single_line(*line, *rule.canary), regex::Match::hit) << *rule.canary;
    for (const std::string& negative : rule.negativeCanary) {
      EXPECT_EQ(match_single_line(*line, negative), regex::Match::miss) << negative;
    }
  }
}

}  // namespace
}  // namespace tidewall::gate
