// A labelled set of credentials and look-alikes, judged by the two secret packs together. The
// credentials are made up at test time (rules/fake_credentials): well-formed, checksums right,
// and never written into the repository, so no secret scanner reports this file.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "gate/js_spans.hpp"
#include "gate/rule_match.hpp"
#include "gate/shown_text.hpp"
#include "regex/pattern.hpp"
#include "rules/fake_credentials.hpp"
#include "rules/packs.hpp"
#include "rules/validators.hpp"

namespace tidewall::gate {
namespace {

std::string fake(std::string_view kind, uint64_t seed = 7) {
  std::optional<std::string> value = rules::fake_credential(kind, seed);
  EXPECT_TRUE(value) << kind;
  return value.value_or("");
}

struct Judge {
  std::vector<rules::Pattern> rules;
  std::vector<regex::CompiledPattern> compiled;

  Judge() {
    rules::RuleSelection selection;
    selection.baseline = {"live-secrets", "provider-secrets"};
    auto resolved = rules::resolve_rules(selection);
    EXPECT_TRUE(resolved) << resolved.error();
    if (!resolved) return;
    for (rules::CheckedRule& checked : resolved->rules) {
      rules.push_back(std::move(checked.rule));
      compiled.push_back(std::move(checked.compiled));
    }
  }

  // The ids of the rules that fire on the line.
  std::vector<std::string> fired(std::string_view line) const {
    std::vector<std::string> out;
    JsSpans spans = js_spans(line, false);
    LinePlaces places{&spans, 0};
    for (size_t r = 0; r < rules.size(); ++r) {
      std::optional<LineRule> rule = line_rule(rules[r], compiled[r]);
      if (rule && match_line(*rule, line, &places) == regex::Match::hit) out.push_back(rules[r].id);
    }
    return out;
  }
};

struct Labelled {
  std::string name;
  std::string line;
};

std::vector<Labelled> credentials() {
  return {
      {"aws key id", "const id = \"" + fake("aws-key-id") + "\";"},
      {"aws secret", "aws_secret_access_key = \"" + fake("aws-secret") + "\""},
      {"s3 client key id", "  credentials: { accessKeyId: '" + fake("aws-key-id", 8) + "',"},
      {"s3 client secret", "    secretAccessKey: '" + fake("aws-secret", 8) + "' },"},
      {"github classic", "const octokit = new Octokit({ auth: \"" + fake("github-classic") + "\" });"},
      {"github oauth", "token: '" + fake("github-oauth") + "',"},
      {"github app", "GITHUB_TOKEN=" + fake("github-app")},
      {"github fine-grained", "const pat = '" + fake("github-fine-grained") + "';"},
      {"npm token", "//registry.npmjs.org/:_authToken=" + fake("npm")},
      {"slack bot token", "const web = new WebClient('" + fake("slack-bot") + "');"},
      {"slack webhook", "await fetch(\"" + fake("slack-webhook") + "\", { method: 'POST' });"},
      {"openai project key", "const openai = new OpenAI({ apiKey: '" + fake("openai-project") + "' });"},
      {"openai legacy key", "OPENAI_API_KEY = \"" + fake("openai-legacy") + "\""},
      {"anthropic key", "const anthropic = new Anthropic({ apiKey: \"" + fake("anthropic") + "\" });"},
      {"pem rsa", "const key = `-----BEGIN RSA PRIVATE KEY-----"},
      {"pem pkcs8", "const pem = \"-----BEGIN PRIVATE KEY-----\\n" + fake("private-key-body") + "\\n\";"},
      {"pem ec", "  '-----BEGIN EC PRIVATE KEY-----\\n" + fake("private-key-body", 9) + "\\n' +"},
      {"openssh", "-----BEGIN OPENSSH PRIVATE KEY-----"},
      {"jwt", "const auth = 'Bearer " + fake("jwt") + "';"},
      {"postgres url", "const url = 'postgres://app:" + fake("password") + "@db.internal:5432/app';"},
      {"mongodb url", "mongoose.connect(\"mongodb+srv://svc:" + fake("password", 3) + "@cluster0.mongo.net/db\");"},
      {"npm token in code", "const token = \"" + fake("npm", 4) + "\";"},
      {"password literal", "const config = { user: 'app', password: \"" + fake("password", 5) + "\" };"},
      {"stripe test key", "const stripe = new Stripe('" + fake("stripe-test") + "');"},
      {"stripe restricted key", "STRIPE_KEY = \"" + fake("stripe-restricted") + "\""},
      {"stripe live key", "const stripe = new Stripe('" + fake("stripe-live") + "');"},
      {"stripe webhook secret", "const whsec = '" + fake("stripe-webhook") + "';"},
      {"google api key", "const maps = '" + fake("google-api") + "';"},
  };
}

std::vector<Labelled> look_alikes() {
  std::string bad_checksum = fake("github-classic");
  bad_checksum.back() = bad_checksum.back() == 'A' ? 'B' : 'A';
  return {
      {"publishable live key", "const stripe = loadStripe('pk_live_51NzQ8cPublishableKeyForBrowsers0123');"},
      {"publishable test key", "const stripe = loadStripe('pk_test_TYooMQauvdEDq54NiTphI7jx');"},
      {"stripe placeholder", "const key = 'sk_live_xxxxxxxxxxxxxxxxxxxxxxxx';"},
      {"google placeholder", "const key = 'AIzaSyXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX';"},
      {"aws documented key id", "const id = 'AKIAIOSFODNN7EXAMPLE';"},
      {"aws documented secret", "secretAccessKey: 'wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY',"},
      {"github token with a wrong checksum", "const t = '" + bad_checksum + "';"},
      {"github placeholder", "const t = 'ghp_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx';"},
      {"angle-bracket placeholder", "const config = { password: '<YOUR_PASSWORD>' };"},
      {"your- placeholder",
       "const openai = new OpenAI({ apiKey: 'sk-proj-your-key-here-0000000000000000000000000000' });"},
      {"environment read", "const config = { password: process.env.DB_PASSWORD };"},
      {"sha-256 hash", "const digest = 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855';"},
      {"uuid", "const id = '123e4567-e89b-12d3-a456-426614174000';"},
      {"sri string", "integrity=\"sha384-oqVuAfXRKap7fdgcCY5uykM6+R9GqQ8K/uxy9rx7HNQlGYl1kPzQho1wx4JwY8wC\""},
      {"jwt from the docs",
       "const t = "
       "'eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9."
       "eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIiwiaWF0IjoxNTE2MjM5MDIyfQ.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_"
       "adQssw5c';"},
      {"local default database url", "const url = 'postgres://postgres:postgres@localhost:5432/dev';"},
      {"password label", "const labels = { password: 'Password', confirm: 'Confirm password' };"},
      {"password that names itself", "const key = await AesGcm.getKey({ password: 'bench-password' });"},
      {"repeated characters", "const t = 'npm_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa';"},
      {"pem header as a constant", "const PEM_HEADER = '-----BEGIN PRIVATE KEY-----';"},
      {"stripe documented test key", "const stripe = new Stripe('sk_test_4eC39HqLyjWDarjtT1zdp7dc');"},
  };
}

TEST(SecretLabelledSet, FindsTheCredentialsAndNoLookAlike) {
  Judge judge;
  ASSERT_FALSE(judge.rules.empty());
  size_t found = 0;
  std::vector<std::string> missed;
  for (const Labelled& item : credentials()) {
    if (judge.fired(item.line).empty()) {
      missed.push_back(item.name);
    } else {
      ++found;
    }
  }
  std::vector<std::string> alarms;
  for (const Labelled& item : look_alikes()) {
    for (const std::string& id : judge.fired(item.line)) alarms.push_back(item.name + " (" + id + ")");
  }
  const size_t total = credentials().size();
  std::cout << "labelled set: " << found << " of " << total << " credentials found, " << alarms.size() << " of "
            << look_alikes().size() << " look-alikes fired; missed: " << ::testing::PrintToString(missed) << "\n";
  EXPECT_EQ(total, 28u);
  EXPECT_GE(found, 26u) << "missed: " << ::testing::PrintToString(missed);
  EXPECT_TRUE(alarms.empty()) << ::testing::PrintToString(alarms);
}

// A finding's line is shown in the report, in hook logs and agent transcripts: the credential in it
// never is.
TEST(SecretLabelledSet, EveryCredentialIsMaskedWhenShown) {
  for (const Labelled& item : credentials()) {
    SCOPED_TRACE(item.name);
    // A key block's first line holds no key material.
    if (item.line.find("\\n") == std::string::npos && item.line.find("-----BEGIN") != std::string::npos) continue;
    std::string shown = shown_text(item.line);
    EXPECT_NE(shown.find("****"), std::string::npos) << shown;
  }
  // Each kind of value masked in full, not only its start.
  const std::string secret = fake("password", 5);
  EXPECT_EQ(shown_text("const config = { user: 'app', password: \"" + secret + "\" };"),
            "const config = { user: 'app', password: \"****\" };");
  EXPECT_EQ(shown_text("const url = 'postgres://app:" + secret + "@db:5432/app';"),
            "const url = 'postgres://app:****@db:5432/app';");
  EXPECT_EQ(shown_text("secretAccessKey: '" + fake("aws-secret") + "',"), "secretAccessKey: '****',");
}

TEST(Validators, ChecksumsAndPlaceholders) {
  EXPECT_EQ(rules::crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(rules::base62_checksum(0), "000000");
  EXPECT_EQ(rules::base62_checksum(62), "000010");
  auto crc = *rules::find_validator("crc32-base62");
  std::string token = fake("npm").substr(4);
  EXPECT_TRUE(crc(token));
  token[3] = token[3] == 'a' ? 'b' : 'a';
  EXPECT_FALSE(crc(token));
  EXPECT_FALSE(rules::find_validator("nonesuch"));
  for (std::string_view placeholder :
       {"xxxxxxxx", "<YOUR_KEY>", "your-api-key", "${SECRET}", "aaaaaaaaaa", "1234567890", "********"}) {
    EXPECT_TRUE(rules::looks_like_placeholder(placeholder)) << placeholder;
  }
  EXPECT_FALSE(rules::looks_like_placeholder(fake("password")));
}

}  // namespace
}  // namespace tidewall::gate
