/*
 * Shared helpers the checkers use to start external tools, read their answers and find their
 * programs. run_tool wraps util::run_process into a ToolOutput with lossy UTF-8 text, and
 * run_tool_json and run_failure both sort a run that did not end normally through failure_text,
 * which checks spawn failure, then timeout, then signal. The timeout helpers reread the `timeout`
 * setting on each call, so the messages quote the configured limit. The lookups try fixed lists of
 * candidate paths in order and return the first that exists.
 */
#include "checkers/runner.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <system_error>

#include "checkers/engine_root.hpp"
#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/process.hpp"
#include "util/text.hpp"

namespace tidewall::checkers {
namespace fs = std::filesystem;

namespace {

constexpr size_t kMessageChars = 90;

// Beyond this a limit is no limit in practice, and the clock arithmetic below stays in range.
constexpr double kLongestTimeoutSeconds = 1e9;

// Whole seconds print as an integer and anything else as a decimal: 5000 ms gives "5" and 2500 ms
// gives "2.5".
std::string format_seconds(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return fmt::format("{}", limit.count() / 1000);
  return fmt::format("{}", static_cast<double>(limit.count()) / 1000.0);
}

// Without a known limit the message carries no duration.
std::string timed_out_text(std::string_view name, std::optional<std::chrono::milliseconds> limit) {
  if (!limit) return fmt::format("{} failed: timed out", name);
  return fmt::format("{} failed: timed out after {}s", name, format_seconds(*limit));
}

// Timeout is checked before signal, so a timed-out run reads as a timeout whatever signal it also
// carries. A nonzero exit code alone is no failure here, so a tool that exits 1 when it has
// findings still has its output read.
std::optional<std::string> failure_text(std::string_view name, const ToolOutput& output,
                                        std::optional<std::chrono::milliseconds> limit) {
  if (!output.spawned) {
    return fmt::format("{} failed: {}", name, output.spawnError.value_or("spawn failed"));
  }
  if (output.timedOut) return timed_out_text(name, limit);
  if (output.signal != 0) return fmt::format("{} failed: killed by signal {}", name, output.signal);
  return std::nullopt;
}

}  // namespace

ToolOutput run_tool(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
                    std::optional<std::chrono::milliseconds> timeout) {
  util::ProcessRequest request;
  request.argv.reserve(args.size() + 1);
  request.argv.push_back(program);
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.cwd = cwd;
  request.timeout = timeout;

  ToolOutput output;
  auto result = util::run_process(request);
  // A process that could not start leaves spawned false and every other field at its default; only
  // spawnError holds the reason.
  if (!result) {
    output.spawnError = result.error().detail;
    return output;
  }
  output.spawned = true;
  output.stdout_text = util::to_lossy_utf8(result->out);
  output.stderr_text = util::to_lossy_utf8(result->err);
  output.exitCode = result->exit_code;
  output.signal = result->signal;
  output.timedOut = result->timed_out;
  return output;
}

std::variant<nlohmann::json, std::string> run_tool_json(std::string_view name, const std::string& program,
                                                        const std::vector<std::string>& args, const fs::path& cwd,
                                                        std::optional<std::chrono::milliseconds> timeout) {
  ToolOutput output = run_tool(program, args, cwd, timeout);
  // A child ended by a signal may have printed only part of its answer, and a cut JSON text
  // can still parse ("12" of "123"), so its output is never trusted.
  if (auto failure = failure_text(name, output, timeout)) return *failure;
  auto value = util::parse_json(output.stdout_text);
  if (!value) return fmt::format("{} JSON parse error: {}", name, value.error());
  return std::move(*value);
}

std::optional<fs::path> find_local_tool(const std::string& repo_root, std::string_view name) {
  fs::path candidate = fs::path(repo_root) / "node_modules" / ".bin" / fs::path(std::string(name));
  if (util::path_exists(candidate)) return candidate;
  return std::nullopt;
}

std::optional<TscLocation> find_tsc(const std::string& repo_root) {
  if (auto local = find_local_tool(repo_root, "tsc")) return TscLocation{local->string(), "local"};
  // Runs in our own directory: the search-path tsc does not depend on the repository.
  ToolOutput probe = run_tool("tsc", {"--version"}, fs::path());
  // A spawn failure and a nonzero exit both count as no tsc.
  if (probe.spawned && probe.exitCode == 0) return TscLocation{"tsc", "path"};
  return std::nullopt;
}

std::optional<fs::path> find_seamprobe(const std::string& repo_root, const Settings& settings) {
  std::vector<fs::path> candidates;
  // A settings value that is not an object, or a `bin` that is not a string, is ignored rather
  // than rejected.
  if (settings.is_object()) {
    auto bin = settings.find("bin");
    if (bin != settings.end() && bin->is_string()) {
      candidates.push_back(fs::path(repo_root) / bin->get<std::string>());
    }
  }
  // An empty or non-UTF-8 SEAMPROBE_BIN is skipped; otherwise the value is taken as given, so a
  // relative one is tested against the current directory.
  if (const char* env = std::getenv("SEAMPROBE_BIN"); env != nullptr && *env != '\0' && util::is_valid_utf8(env)) {
    candidates.emplace_back(env);
  }
  candidates.push_back(find_engine_root() / "bin" / "seamprobe");
  candidates.push_back(fs::path(repo_root) / "tools/seamprobe/target/release/seamprobe");
  candidates.push_back(fs::path(repo_root) / "tools/seamprobe/target/debug/seamprobe");
  for (const fs::path& candidate : candidates) {
    if (util::path_exists(candidate)) return candidate;
  }
  return std::nullopt;
}

std::string source_line(const std::string& repo_root, std::string_view file, uint32_t line) {
  if (line == 0) return "";
  auto text = util::read_file(fs::path(repo_root) / fs::path(std::string(file)));
  if (!text || !util::is_valid_utf8(*text)) return "";
  std::vector<std::string_view> lines = util::split_lines(*text);
  if (line > lines.size()) return "";
  return std::string(lines[line - 1]);
}

std::string truncate_message(std::string_view text) { return util::truncate_chars(text, kMessageChars); }

util::Result<fs::path> ensure_cache_dir(const std::string& config_dir) {
  // create_directories also succeeds when the directory already exists. An existing .gitignore is
  // kept whatever it holds; only a missing one is written, atomically, with "*" so git ignores the
  // whole cache.
  fs::path dir = fs::path(config_dir) / "cache";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(util::CoreError::io(fmt::format("cannot create {}: {}", dir.string(), ec.message())));
  fs::path ignore = dir / ".gitignore";
  if (util::path_exists(ignore)) return dir;
  auto written = util::write_file_atomic(ignore, "*\n");
  if (!written) return std::unexpected(written.error());
  return dir;
}

std::optional<std::chrono::milliseconds> timeout_setting(const Settings& settings) {
  if (!settings.is_object()) return std::nullopt;
  auto member = settings.find("timeout");
  if (member == settings.end() || !member->is_number()) return std::nullopt;
  double seconds = member->get<double>();
  // NaN, infinities, zero, negatives and values above 1e9 all mean no limit. Rounding up keeps a
  // tiny positive value a real limit: 0.0004 s becomes ceil(0.4) = 1 ms, and 2.5 s becomes 2500
  // ms.
  if (!std::isfinite(seconds) || seconds <= 0 || seconds > kLongestTimeoutSeconds) return std::nullopt;
  auto millis = static_cast<int64_t>(std::ceil(seconds * 1000.0));
  return std::chrono::milliseconds(std::max<int64_t>(millis, 1));
}

// The limit comes from the settings, not from the run, so the text shows the configured seconds.
std::string timeout_error(std::string_view name, const Settings& settings) {
  return timed_out_text(name, timeout_setting(settings));
}

std::optional<std::string> run_failure(std::string_view name, const ToolOutput& output, const Settings& settings) {
  return failure_text(name, output, timeout_setting(settings));
}

}  // namespace tidewall::checkers
