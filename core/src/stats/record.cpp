/*
 * Records blocked commits as JSON incident lines in two append-only logs: a user-wide log under
 * the home directory and a log in the project's configuration folder. record_incidents first
 * settles who to credit: the TIDEWALL_MODEL value if usable, else a per-repository session file
 * whose name comes from session_key, and "unknown" otherwise. It then builds one line per
 * violation with a shared time stamp and appends the lines to each log on its own. Failures become
 * warning texts and never stop the caller.
 */
#include "stats/record.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "util/fd.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/sha.hpp"
#include "util/text.hpp"
#include "util/time_stamp.hpp"

namespace tidewall::stats {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUnknown = "unknown";
constexpr std::string_view kMode = "staged";
// Eight hours, which is 28,800,000 milliseconds.
constexpr int64_t kStaleAfterMillis = 8 * 60 * 60 * 1000;

struct SessionFile {
  std::optional<std::string> sessionId;
  std::optional<std::string> startedAt;
  std::optional<std::string> model;
};

// A member named twice makes the file ambiguous, and a member of the wrong kind makes it invalid:
// either way nobody is credited.
std::optional<SessionFile> parse_session_file(std::string_view text) {
  // Duplicate members are refused here rather than letting one of the two values win.
  auto doc = util::parse_json(text, {.duplicates = util::DuplicateKeys::refuse, .mapDepth = std::nullopt});
  if (!doc || !doc->is_object()) return std::nullopt;
  auto session_id = util::optional_text(*doc, "sessionId");
  auto started_at = util::optional_text(*doc, "startedAt");
  auto model = util::optional_text(*doc, "model");
  if (!session_id || !started_at || !model) return std::nullopt;
  return SessionFile{std::move(*session_id), std::move(*started_at), std::move(*model)};
}

bool is_stale(const SessionFile& session, int64_t now_millis) {
  // A file without a start time, or with one that does not parse, is never stale. A session
  // exactly eight hours old is still current, because the test is a strict greater-than.
  if (!session.startedAt) return false;
  auto started = util::parse_time_stamp(*session.startedAt);
  return started && now_millis - *started > kStaleAfterMillis;
}

Identity identify(const std::string& repo_root, const model::Environment& env, int64_t now_millis) {
  const std::optional<std::string>& from_env = env.model;
  // The environment value wins only when it is non-empty and valid UTF-8; otherwise the session
  // file is consulted.
  if (from_env && !from_env->empty() && util::is_valid_utf8(*from_env)) return {*from_env, std::nullopt};
  std::string sessions = util::join_path(util::join_path(env.home, ".tidewall"), "sessions");
  auto text = util::read_file_text(util::join_path(sessions, session_key(repo_root) + ".json"));
  // A missing or unreadable session file gives "unknown" with no session id.
  if (!text) return {std::string(kUnknown), std::nullopt};
  return session_identity(*text, now_millis);
}

// The last component of the root as a plain name; "unknown" for "/", "..", or nothing.
std::string project_name(std::string_view root) {
  std::string_view last;
  size_t start = 0;
  // The `<=` lets the piece after the last slash be examined too. For "/a/b/" the pieces are "",
  // "a", "b" and "", so the result is "b"; "/a/./" gives "a"; "/a/.." gives "unknown".
  while (start <= root.size()) {
    size_t end = root.find('/', start);
    if (end == std::string_view::npos) end = root.size();
    std::string_view piece = root.substr(start, end - start);
    if (!piece.empty() && piece != ".") last = piece;
    start = end + 1;
  }
  if (last.empty() || last == "..") return std::string(kUnknown);
  return std::string(last);
}

// One write to a file opened for appending, so concurrent commits never split a line. The error
// is the system's reason.
std::optional<std::string> append_line(const std::string& path, std::string_view line) {
  fs::path parent = fs::path(path).parent_path();
  std::error_code ec;
  // Missing parent folders are created first, so the first incident in a new home or configuration
  // folder can still be logged.
  if (!parent.empty()) fs::create_directories(parent, ec);
  if (ec) return ec.message();
  // O_APPEND makes each write land at the current end of the file. The 0666 mode is reduced by the
  // process umask.
  util::Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!fd.valid()) return std::strerror(errno);
  ssize_t written;
  do {
    written = ::write(fd.get(), line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) return std::strerror(errno);
  if (written != static_cast<ssize_t>(line.size())) return std::string("short write");
  // Closing explicitly lets a close error be reported. release() stops the Fd from closing the
  // descriptor a second time.
  if (::close(fd.release()) != 0) return std::strerror(errno);
  return std::nullopt;
}

// Appends every line to one log; the first failure ends that log's share and is reported.
std::optional<std::string> append_all(const std::string& path, const std::vector<std::string>& lines) {
  // Lines after a failed one are not attempted for that log.
  for (const std::string& line : lines) {
    if (auto error = append_line(path, line)) {
      return fmt::format("incident log {} not written ({}) — blocked commits go unrecorded there", path, *error);
    }
  }
  return std::nullopt;
}

std::string incident_line(const model::Violation& v, const Identity& who, const std::string& project,
                          const std::string& project_path, const std::string& ts) {
  // The member names match those read_row reads back. "mode", "projectPath" and "sessionId" are
  // written here but ignored when reading, and a missing session id is written as null.
  nlohmann::json line = {
      {"category", v.category}, {"engine", v.engine},
      {"file", v.file},         {"line", v.line},
      {"mode", kMode},          {"model", who.model},
      {"project", project},     {"projectPath", project_path},
      {"ruleId", v.ruleId},     {"sessionId", who.sessionId ? nlohmann::json(*who.sessionId) : nlohmann::json(nullptr)},
      {"severity", v.severity}, {"ts", ts},
  };
  // The compact form keeps the whole incident on one line, and the line feed ends it as one JSON
  // Lines record.
  return util::to_compact(line) + "\n";
}

}  // namespace

Identity session_identity(std::string_view text, int64_t now_millis) {
  auto session = parse_session_file(text);
  if (!session || is_stale(*session, now_millis)) return {std::string(kUnknown), std::nullopt};
  // An empty or absent model falls back to "unknown" but keeps the session id.
  std::string model = session->model && !session->model->empty() ? *session->model : std::string(kUnknown);
  return {std::move(model), session->sessionId};
}

std::string session_key(const std::string& repo_root) {
  std::error_code ec;
  fs::path canonical = fs::canonical(repo_root, ec);
  // If canonicalisation fails, the root as given is hashed, so different spellings of one
  // repository can then map to different files.
  std::string text = ec ? repo_root : canonical.string();
  // Sixteen hexadecimal digits are the first 64 bits of the digest.
  return util::sha256_hex(util::to_lossy_utf8(text)).substr(0, 16);
}

std::vector<std::string> record_incidents(const model::Violations& violations, const config::ResolvedConfig& config,
                                          const model::Environment& env, int64_t now_millis) {
  std::vector<std::string> warnings;
  // With nothing to record, neither the session file nor either log is touched.
  if (violations.empty()) return warnings;
  const Identity who = identify(config.repoRoot, env, now_millis);
  const std::string project = project_name(config.repoRoot);
  // All lines of one call share this stamp, so the incidents of one commit group together by time.
  const std::string ts = util::format_time_stamp(now_millis);
  std::vector<std::string> lines;
  for (const model::Violation& v : violations) lines.push_back(incident_line(v, who, project, config.repoRoot, ts));
  // The two logs fail apart: a home directory that cannot be written must not cost the project its
  // record, and neither loss goes unsaid.
  for (const std::string& log : {util::join_path(util::join_path(env.home, ".tidewall"), kIncidentLogName),
                                 util::join_path(config.configDir, kIncidentLogName)}) {
    if (auto warning = append_all(log, lines)) warnings.push_back(std::move(*warning));
  }
  return warnings;
}

}  // namespace tidewall::stats
