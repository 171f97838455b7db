/*
 * Turns one agent hook event, given as JSON text, into a ToolEvent holding the working directory
 * and, depending on the hook kind, a shell command or a list of edited files. read_tool_event
 * parses the text and takes the directory from `cwd`, else from the first workspace root. It looks
 * for the command in `tool_input` before the event's top level, and reduces an argument-vector
 * command to a script or to one shell-quoted line. For patch-style agents, edited paths come from
 * the marker lines that patch_paths finds anywhere inside `tool_input`, with `file_path` as the
 * fallback; relative paths are joined to the directory last.
 */
#include "agent/hook_input.hpp"

#include <nlohmann/json.hpp>

#include "util/fs.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace tidewall::agent {
namespace {

using nlohmann::json;

// The marks differ before their trailing space, so a line matches at most one of them and yields
// at most one path.
constexpr std::string_view kPatchMarks[] = {"*** Add File: ", "*** Update File: ", "*** Move to: "};

// Only the last path component is compared, so `/bin/bash` and `bash` both count, while `env bash`
// does not.
bool is_shell(std::string_view word) {
  size_t slash = word.rfind('/');
  std::string_view name = slash == std::string_view::npos ? word : word.substr(slash + 1);
  return name == "sh" || name == "bash" || name == "zsh" || name == "dash" || name == "ksh";
}

// A word as the shell would read it back: plain when it holds only safe characters.
std::string shell_word(const std::string& word) {
  // An empty word starts as not plain, so it comes out as `''` instead of vanishing from the
  // joined line.
  bool plain = !word.empty();
  for (char c : word) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::string_view("-_./=:,+@%").find(c) != std::string_view::npos;
    plain = plain && safe;
  }
  if (plain) return word;
  std::string quoted = "'";
  // Each single quote closes the quoting, adds an escaped quote and reopens it, so `it's` becomes
  // `'it'\''s'`.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A command given as an argument vector (some agents run `["bash", "-lc", "<script>"]`): the
// script of a shell run that way, else the words joined as the shell would read them.
std::optional<std::string> command_of_array(const json& words) {
  std::vector<std::string> texts;
  for (const json& word : words) {
    // One non-string element makes the whole vector unreadable instead of being skipped.
    if (!word.is_string()) return std::nullopt;
    texts.push_back(word.get<std::string>());
  }
  if (texts.empty()) return std::nullopt;
  // Only exactly three words qualify: `["bash", "-lc", "ls -a"]` yields `ls -a`, while `["bash",
  // "-c", "ls", "x"]` is joined word by word.
  if (texts.size() == 3 && is_shell(texts[0]) && (texts[1] == "-c" || texts[1] == "-lc")) return texts[2];
  std::string joined;
  // For example, `["git", "commit", "-m", "a b"]` becomes `git commit -m 'a b'`.
  for (const std::string& text : texts) joined += (joined.empty() ? "" : " ") + shell_word(text);
  return joined;
}

std::optional<std::string> command_in(const json& holder) {
  const json* command = util::find_member(holder, "command");
  if (command == nullptr) return std::nullopt;
  if (command->is_string()) return command->get<std::string>();
  if (command->is_array()) return command_of_array(*command);
  return std::nullopt;
}

std::string joined_to(const std::optional<std::string>& cwd, const std::string& path) {
  // Absolute paths, or a missing or empty cwd, leave the path as given.
  if (path.starts_with("/") || !cwd || cwd->empty()) return path;
  return util::join_path(*cwd, path);
}

void add_patch_files(const json& value, std::vector<std::string>& files) {
  if (value.is_string()) {
    for (std::string& path : patch_paths(value.get_ref<const std::string&>())) files.push_back(std::move(path));
  } else if (value.is_array() || value.is_object()) {
    // Iterating a JSON object visits its values, so every string at any depth is scanned as a
    // patch.
    for (const json& inner : value) add_patch_files(inner, files);
  }
}

}  // namespace

std::vector<std::string> patch_paths(std::string_view patch) {
  std::vector<std::string> paths;
  while (!patch.empty()) {
    size_t end = patch.find('\n');
    std::string_view line = patch.substr(0, end);
    // Dropping the carriage return lets CRLF patches match; the path after the mark is also
    // trimmed.
    if (line.ends_with('\r')) line.remove_suffix(1);
    for (std::string_view mark : kPatchMarks) {
      if (!line.starts_with(mark)) continue;
      std::string_view path = util::trim(line.substr(mark.size()));
      if (!path.empty()) paths.emplace_back(path);
    }
    // A last line with no newline ends the scan after being checked.
    if (end == std::string_view::npos) break;
    patch.remove_prefix(end + 1);
  }
  return paths;
}

util::Result<ToolEvent> read_tool_event(const AgentInfo& agent, HookKind kind, std::string_view text) {
  auto parsed = util::parse_json(text);
  if (!parsed) return std::unexpected(parsed.error());
  if (!parsed->is_object()) {
    return std::unexpected(
        util::CoreError::parse("the event is " + util::describe_unexpected(*parsed) + ", expected one JSON object"));
  }
  const json& event = *parsed;
  ToolEvent out;
  out.cwd = util::text_member(event, "cwd");
  // Cursor names no working directory, only the folders of its workspace.
  if (!out.cwd) {
    std::vector<std::string> roots = util::text_array_member(event, "workspace_roots");
    if (!roots.empty()) out.cwd = roots.front();
  }
  const json* input = util::find_member(event, "tool_input");
  if (kind == HookKind::pre_tool) {
    out.command = input != nullptr ? command_in(*input) : std::nullopt;
    // Falls back to a top-level `command` when `tool_input` is absent or holds no readable
    // command.
    if (!out.command) out.command = command_in(event);
    return out;
  }
  // Any other kind carries only the directory.
  if (kind != HookKind::post_tool) return out;
  if (agent.edits == EditInput::patch && input != nullptr) {
    add_patch_files(*input, out.files);
  }
  // `file_path` is read only when no patch path was found, which covers agents that do not send
  // patches at all.
  if (out.files.empty()) {
    std::optional<std::string> path = input != nullptr ? util::text_member(*input, "file_path") : std::nullopt;
    if (!path) path = util::text_member(event, "file_path");
    if (path && !path->empty()) out.files.push_back(*path);
  }
  // Joining happens after both sources, so patch paths and `file_path` are treated alike.
  for (std::string& file : out.files) file = joined_to(out.cwd, file);
  return out;
}

}  // namespace tidewall::agent
