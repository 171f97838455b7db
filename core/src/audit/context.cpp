#include "audit/context.hpp"

#include "enumerate/file_list.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace tidewall::audit {

AuditContext build_context(const config::ResolvedConfig& config, const model::Environment& env, uint32_t days,
                           util::Sink& err) {
  AuditContext context{.config = config, .env = env, .days = days, .files = {}, .texts = {}, .err = err};
  context.files = enumerate::enumerate_files(config, model::ScanScope::full, std::nullopt);
  for (const std::string& path : context.files) {
    if (context.texts.contains(path)) continue;  // overlapping roots list a file twice
    auto text = util::read_file_text(util::join_path(config.repoRoot, path));
    if (!text || !util::is_valid_utf8(*text)) continue;
    context.texts.emplace(path, std::move(*text));
  }
  return context;
}

}  // namespace tidewall::audit
