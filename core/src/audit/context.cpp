#include "audit/context.hpp"

#include "audit/git_facts.hpp"
#include "enumerate/file_list.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace tidewall::audit {
namespace {

// Every file of the work tree git knows of or would add (tracked, and untracked but not ignored):
// tests live outside the roots too (test/, tests/ at the top). Without git, the scanned files.
std::vector<std::string> repository_files(const std::string& repo_root, const std::vector<std::string>& scanned,
                                          const model::Environment& env) {
  std::string text = git_text(repo_root, {"ls-files", "-z", "--cached", "--others", "--exclude-standard"}, env);
  if (text.empty()) return scanned;
  std::vector<std::string> paths;
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t end = rest.find('\0');
    if (end != 0) paths.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return paths;
}

}  // namespace

AuditContext build_context(const config::ResolvedConfig& config, const model::Environment& env,
                           const AuditWindow& window, util::Sink& err, Detail detail) {
  std::vector<std::string> files = enumerate::enumerate_files(config, env, model::ScanScope::full, std::nullopt);
  TestIndex tests(repository_files(config.repoRoot, files, env));
  AuditContext context{.config = config,
                       .env = env,
                       .window = window,
                       .files = std::move(files),
                       .texts = {},
                       .history = read_history(config.repoRoot, window, env),
                       .tests = std::move(tests),
                       .err = err,
                       .detail = detail};
  for (const std::string& path : context.files) {
    if (context.texts.contains(path)) continue;  // overlapping roots list a file twice
    auto text = util::read_file_text(util::join_path(config.repoRoot, path));
    if (!text || !util::is_valid_utf8(*text)) continue;
    context.texts.emplace(path, std::move(*text));
  }
  return context;
}

}  // namespace tidewall::audit
