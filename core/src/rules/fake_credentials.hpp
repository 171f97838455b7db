#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Well-formed credentials made up on the spot: the right prefix, length, alphabet and checksum,
// random characters from a fixed seed. The canaries of the credential rules name one of these as
// "{{fake:KIND}}" instead of holding a key-shaped string, so that the repository itself never
// carries a value a secret scanner would report, while the self-test still proves that each rule
// fires on a real-looking key.
namespace tidewall::rules {

// The credential of a kind, or nothing for an unknown kind. Kinds: aws-key-id, aws-secret,
// github-classic (ghp_), github-oauth (gho_), github-app (ghs_), github-fine-grained (github_pat_),
// npm, slack-bot, slack-webhook, openai-project, openai-legacy, anthropic, stripe-live, stripe-test,
// stripe-restricted, stripe-webhook, google-api, jwt, password, private-key-body (base64 of a key's
// first line). The same kind and seed give the same value.
std::optional<std::string> fake_credential(std::string_view kind, uint64_t seed = 1);

// The text with every "{{fake:KIND}}" replaced by fake_credential(KIND); an unknown kind stays as
// written.
std::string expand_fakes(std::string_view text);

}  // namespace tidewall::rules
