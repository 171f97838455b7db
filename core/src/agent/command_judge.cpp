#include "agent/command_judge.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "agent/judge_run.hpp"
#include "agent/program_judge.hpp"
#include "agent/program_kinds.hpp"
#include "agent/shell_words.hpp"

namespace tidewall::agent {
namespace {

bool script_mentions_gate(const ShellScript& script, std::size_t firstCommand, const JudgeContext& context) {
  for (std::size_t c = firstCommand; c < script.commands.size(); ++c) {
    const ShellCommand& cmd = script.commands[c];
    for (const ShellWord& w : cmd.words) {
      if (mentions_gate(w.text, context)) return true;
    }
    for (const ShellWord& w : cmd.assignments) {
      if (mentions_gate(w.text, context)) return true;
    }
    for (const ShellRedirect& r : cmd.redirects) {
      if (mentions_gate(r.target.text, context)) return true;
    }
  }
  for (const ShellHeredoc& doc : script.heredocs) {
    if (mentions_gate(doc.body, context)) return true;
  }
  return false;
}

bool enters_gate_folder(const ShellScript& script, std::size_t firstCommand, const JudgeContext& context) {
  for (std::size_t c = firstCommand; c < script.commands.size(); ++c) {
    const std::vector<ShellWord>& words = script.commands[c].words;
    if (words.empty() || (words[0].text != "cd" && words[0].text != "pushd")) continue;
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (names_gate_file(words[i].text, context)) return true;
    }
  }
  return false;
}

void judge_script(JudgeRun& run, const ShellScript& script, std::size_t firstCommand) {
  run.nearCommit = run.nearCommit || script_mentions_gate(script, firstCommand, run.context);
  run.inGateFolder = run.inGateFolder || enters_gate_folder(script, firstCommand, run.context);
  for (std::size_t c = firstCommand; c < script.commands.size() && !run.refused(); ++c) {
    judge_simple_command(run, script.commands[c], script);
  }
}

}  // namespace

std::string shown(std::string_view text) {
  constexpr std::size_t kLimit = 60;
  std::string out;
  for (char c : text.substr(0, kLimit)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  if (text.size() > kLimit) out += "...";
  return out;
}

void JudgeRun::judge_text(std::string_view text) {
  if (refused()) return;
  ShellScript script;
  if (auto read = read_nested_shell(text, budget, script); !read) {
    refuse("cannot be checked: " + read.error().detail + "; run the command in a plain form");
    return;
  }
  if (++budget.depth > budget.maxDepth) {
    refuse("cannot be checked: it nests too deeply; run the command in a plain form");
    return;
  }
  nearCommit = nearCommit || mentions_gate(text, context);
  judge_script(*this, script, 0);
  --budget.depth;
}

void JudgeRun::judge_words(const std::vector<ShellWord>& words, std::size_t first, std::string_view via) {
  if (refused() || first >= words.size()) return;
  if (base_name(words[first].text) == "git" && !words[first].dynamic) return judge_git(*this, words, first + 1, via);
  ShellCommand cmd;
  cmd.words.assign(words.begin() + static_cast<std::ptrdiff_t>(first), words.end());
  judge_simple_command(*this, cmd, ShellScript{});
}

CommandVerdict judge_command(std::string_view command, const JudgeContext& context) {
  JudgeRun run{context, ShellBudget{}, false, false, {}};
  // Every reading of this command line together may scan twice its length and a little more:
  // enough for an `sh -c` or `eval` string, never quadratic; longer chains of nested strings
  // (`eval eval ...` over a long text) are refused instead of read again and again.
  run.budget.bytesLeft = 2 * command.size() + (256u << 10);
  auto script = read_shell(command, run.budget);
  if (!script) {
    return CommandVerdict{false, "cannot be checked: " + script.error().detail + "; run the command in a plain form"};
  }
  run.nearCommit = mentions_gate(command, context);
  judge_script(run, *script, 0);
  if (run.refused()) return CommandVerdict{false, run.refusal};
  return CommandVerdict{};
}

}  // namespace tidewall::agent
