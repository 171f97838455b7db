#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "agent/command_judge.hpp"
#include "agent/shell_words.hpp"

namespace tidewall::agent {

// One judgement in progress: the repository's context, what the readers may still spend, and
// the first refusal found (later ones are not looked for).
struct JudgeRun {
  const JudgeContext& context;
  ShellBudget budget;
  // The command line mentions something that could commit or touch the gate (see
  // mentions_gate), so forms the judge cannot resolve are refused rather than trusted.
  bool nearCommit = false;
  // The command changes into one of the gate's folders (`cd .git && rm -r hooks`), where
  // plain relative names reach the gate's files.
  bool inGateFolder = false;
  std::string refusal;

  bool refused() const { return !refusal.empty(); }
  void refuse(std::string reason) {
    if (refusal.empty()) refusal = std::move(reason);
  }
  // Judges a nested script (the text of `sh -c`, `eval`, a git alias `!...`), one level deeper.
  void judge_text(std::string_view text);
  // Judges a command built from words (what a wrapper or `git bisect run` runs).
  void judge_words(const std::vector<ShellWord>& words, std::size_t first, std::string_view via);
};

// The part of a word a message may quote: short, on one line.
std::string shown(std::string_view text);

// Judges `git` with its arguments words[first..]; `via` names the wrapper it runs under, or empty.
void judge_git(JudgeRun& run, const std::vector<ShellWord>& words, std::size_t first, std::string_view via);

// Judges the arguments of `git commit`, words[first..].
void judge_git_commit(JudgeRun& run, const std::vector<ShellWord>& words, std::size_t first);

}  // namespace tidewall::agent
