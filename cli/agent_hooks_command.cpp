/*
 * Handles the agent-hooks command. It reads an optional comma-separated --agent selection, then
 * acts on the word after "agent-hooks": install, reinstall, remove, or a status listing. Install
 * first checks that the hook scripts folder can be found, then prints one line per agent report
 * and exits 1 if any report carries an error. Reinstall removes the selected agents' hooks and
 * then takes the same install path. Status prints one row per agent, the scripts folder, and the
 * gate program those scripts would pick in the current directory.
 */
#include <fmt/format.h>

#include "agent/agent_table.hpp"
#include "cli/commands.hpp"
#include "install/agent_hooks.hpp"
#include "install/hook_home.hpp"
#include "util/fs.hpp"
#include "util/process.hpp"
#include "util/text.hpp"

namespace tidewall::cli {
namespace {

namespace fs = std::filesystem;

// Column widths for the status table. A longer label or status is not cut, so that row's later
// columns shift right.
constexpr size_t kLabelWidth = 28;
constexpr size_t kStatusWidth = 13;

// Pads to a width counted in characters, never cutting a longer text.
std::string pad(std::string_view text, size_t width) {
  std::string out(text);
  // Width is measured with util::char_count rather than size(), so text with multibyte characters
  // is padded by its character count, not its byte count.
  size_t chars = util::char_count(text);
  if (chars < width) out.append(width - chars, ' ');
  return out;
}

// Maps each status word from agent_hooks_status to a one-character mark; any other word gets "?".
std::string_view mark_for(std::string_view status) {
  if (status == "installed") return "✓";
  if (status == "partial") return "~";
  if (status == "not-installed") return "✗";
  if (status == "invalid-json") return "!";
  return "?";
}

// The gate program the installed scripts would use in the current directory, asked of the
// scripts' own lookup so that the answer is theirs.
std::string engine_here(const fs::path& scripts, const model::Environment& env) {
  util::ProcessRequest request;
  // The shell sources hook-lib.sh from the folder given as $1, empties tw_input, and prints what
  // tw_find_engine gives for tw_project. The extra "sh" fills $0, so the folder lands in $1.
  request.argv = {"sh", "-c", "here=$1; . \"$here/hook-lib.sh\"; tw_input=; tw_find_engine \"$(tw_project)\"", "sh",
                  scripts.string()};
  request.search_path = env.searchPath;
  request.environment = model::child_environment(env);
  auto run = util::run_process(request);
  // A process that could not run, a non-zero exit and empty output all become the empty string,
  // which shows as "none found".
  std::string found = run && run->succeeded() ? std::string(util::trim(run->out)) : std::string();
  if (found.empty()) return "none found (in a configured project the hooks refuse commands and fail edits)";
  return found;
}

void print_status(util::Sink& out, const fs::path& home, const fs::path& engine_root, const model::Environment& env) {
  for (const install::AgentStatusRow& row : install::agent_hooks_status(home, env)) {
    std::string text =
        fmt::format("  {}  {}  {}  ({})  {}\n", mark_for(row.status), pad(row.label, kLabelWidth),
                    pad(row.status, kStatusWidth), row.detected ? "detected" : "not detected", row.path.string());
    for (const std::string& note : row.notes) text += "       " + note + "\n";
    out.write(text);
  }
  // The scripts folder is resolved again here because a failure ends the listing after the agent
  // rows, with only its message.
  auto folder = install::hook_scripts_folder(home, engine_root);
  if (!folder) {
    write_message(out, folder.error().text());
    return;
  }
  bool present = util::path_exists(*folder / "hook-lib.sh");
  std::string text = fmt::format("  hook scripts: {}{}\n", folder->string(), present ? "" : " (not installed yet)");
  // Before the scripts are installed, the lookup runs on the engine root's own hooks folder, so
  // status still shows which gate program would be found.
  text += fmt::format("  gate program here: {}\n", engine_here(present ? *folder : engine_root / "hooks", env));
  out.write(text);
}

enum class Action { install, remove };

// Prints a report of install or remove. Returns false for a report of a file that could not
// be read or written.
bool print_report(util::Streams streams, const install::AgentHookReport& report, Action action) {
  if (report.error) {
    // A "failed" report prints the error's full text; any other status that carries an error
    // prints only its detail.
    std::string why = report.status == "failed" ? report.error->text() : report.error->detail;
    write_message(streams.err, fmt::format("agent-hooks {} — {}: {}", report.label, report.status, why));
    return false;
  }
  // On install, invalid JSON goes to the error stream but counts as success, because the file is
  // left as it was.
  if (action == Action::install && report.status == "invalid-json") {
    write_message(streams.err, fmt::format("agent-hooks {} — {} is not valid JSON, left untouched", report.label,
                                           report.path.string()));
    return true;
  }
  write_message(streams.out,
                fmt::format("agent-hooks {} — {} ({})", report.label, report.status, report.path.string()));
  return true;
}

int run_install(util::Streams streams, const fs::path& home, const fs::path& engine_root,
                const std::optional<std::vector<std::string>>& selection, const model::Environment& env) {
  // Commands that point at scripts nobody installed would fail in every session; and without its
  // scripts the engine root is no place to judge which entries are ours.
  if (auto folder = install::hook_scripts_folder(home, engine_root); !folder) {
    // Refusing here means nothing is written when the scripts cannot be located.
    write_message(streams.err, "agent-hooks install refused — " + folder.error().detail);
    return 1;
  }
  auto reports = install::install_agent_hooks(home, engine_root, selection, env);
  // An empty report list prints a hint but still returns 0.
  if (reports.empty()) {
    write_message(streams.out, "no agent CLIs detected — pass --agent <id> to install for a specific agent");
  }
  bool all_done = true;
  for (const install::AgentHookReport& report : reports)
    all_done = print_report(streams, report, Action::install) && all_done;
  return all_done ? 0 : 1;
}

}  // namespace

fs::path absolute_engine_root(const model::Environment& env) {
  const fs::path& found = env.engineRoot;
  std::error_code ec;
  fs::path root = fs::absolute(found, ec);
  // If the path cannot be made absolute, the configured root is returned unchanged and
  // unnormalized.
  return ec ? found : root.lexically_normal();
}

Outcome run_agent_hooks_command(const Args& args, util::Streams streams, const model::Environment& env) {
  std::optional<std::vector<std::string>> selection;
  // Pieces are trimmed; empty pieces, as in "a,,b" or a trailing comma, are skipped. Unknown ids
  // are collected so all of them are named at once with status 2. A value with no known id leaves
  // a present but empty selection, which differs from giving no --agent at all.
  if (std::optional<std::string> value = args.value_after("--agent")) {
    selection.emplace();
    std::vector<std::string> unknown;
    std::string_view rest = *value;
    for (;;) {
      size_t comma = rest.find(',');
      std::string_view piece = util::trim(rest.substr(0, comma));
      bool known = agent::find_agent(piece) != nullptr;
      if (!piece.empty() && !known) unknown.emplace_back(piece);
      if (known) selection->emplace_back(piece);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    if (!unknown.empty()) {
      std::vector<std::string> valid;
      for (const agent::AgentInfo& agent : agent::agent_table()) valid.emplace_back(agent.id);
      write_message(streams.err,
                    "unknown agent(s): " + util::join(unknown, ", ") + " — valid: " + util::join(valid, ", "));
      return 2;
    }
  }

  fs::path home(env.home);
  fs::path engine_root = absolute_engine_root(env);
  // With no action or "status", status is shown and 0 returned. Any other unrecognised word also
  // shows status but returns 2.
  std::optional<std::string> action = args.value_after("agent-hooks");
  if (action == "install") return run_install(streams, home, engine_root, selection, env);
  if (action == "reinstall") {
    bool all_done = true;
    // On reinstall, only reports with errors are printed in full. "removed" reports get a
    // reinstalling note, and the rest are silent.
    for (const install::AgentHookReport& report : install::remove_agent_hooks(home, selection)) {
      if (report.error) {
        all_done = print_report(streams, report, Action::remove) && all_done;
      } else if (report.status == "removed") {
        write_message(streams.out, fmt::format("agent-hooks {} — removed (reinstalling)", report.label));
      }
    }
    int installed = run_install(streams, home, engine_root, selection, env);
    // Install always runs, even when removal failed; a removal failure then makes the status 1
    // whatever install returned.
    return all_done ? installed : 1;
  }
  if (action == "remove") {
    bool all_done = true;
    for (const install::AgentHookReport& report : install::remove_agent_hooks(home, selection)) {
      all_done = print_report(streams, report, Action::remove) && all_done;
    }
    return all_done ? 0 : 1;
  }
  print_status(streams.out, home, engine_root, env);
  return !action || action == "status" ? 0 : 2;
}

}  // namespace tidewall::cli
