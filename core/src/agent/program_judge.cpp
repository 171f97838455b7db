// How the judge weighs one simple command by what its program does with its arguments.
#include "agent/program_judge.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "agent/program_kinds.hpp"

namespace tidewall::agent {
namespace {

// Takes the text before the first '=', minus the trailing '+' of an append: "PATH+=/opt/bin" gives
// "PATH". A word with no '=', as `unset NAME` passes, is returned whole.
std::string_view variable_name(std::string_view assignment) {
  std::size_t end = assignment.find('=');
  if (end == std::string_view::npos) return assignment;
  if (end > 0 && assignment[end - 1] == '+') --end;
  return assignment.substr(0, end);
}

// An always-guarded name is refused in any command; a nearCommit one is refused only when this run
// could commit. Other names pass.
void judge_variable(JudgeRun& run, std::string_view name) {
  const Guard guard = guard_of_variable(name);
  if (guard == Guard::always) {
    run.refuse("leave " + shown(name) + " alone: it controls the commit gate; run the command without it");
  } else if (guard == Guard::nearCommit && run.nearCommit) {
    run.refuse("run `git commit` without setting " + shown(name) + ", in a command of its own");
  }
}

// Every operator except the input forms counts as a write, so `>`, `>>`, `>|`, `<>` and `>&` all
// reach the gate-file checks.
bool writes_file(std::string_view op) { return op != "<" && op != "<<<" && op != "<<" && op != "<<-" && op != "<&"; }

// A target made only of digits and '-' (`>&2`, `>&-`) duplicates or closes a descriptor rather
// than naming a file, so it stays allowed inside a gate folder.
bool writes_through_descriptor(const ShellRedirect& r) {
  const std::string& t = r.target.text;
  return (r.op == ">&" || r.op == "<&") && !t.empty() && t.find_first_not_of("0123456789-") == std::string::npos;
}

// Stops at the first refusal. A target naming a gate file is refused anywhere, any file target is
// refused once inside a gate folder, and a target the shell expands is refused only next to a
// commit.
void judge_redirects(JudgeRun& run, const ShellCommand& cmd) {
  for (const ShellRedirect& r : cmd.redirects) {
    if (!writes_file(r.op)) continue;
    if (names_gate_file(r.target.text, run.context) || (run.inGateFolder && !writes_through_descriptor(r))) {
      return run.refuse("leave the gate's files alone (" + shown(r.target.text) + "); ask the user to change them");
    }
    if (r.target.dynamic && run.nearCommit) {
      return run.refuse("cannot be checked: a redirection to a file the shell expands; name the file plainly");
    }
  }
}

// `chmod +x .husky/pre-commit` repairs a hook; any other mode change may switch it off.
bool only_adds_execute(const std::vector<ShellWord>& words) {
  // Options without 'x' or '=' (such as -R or -v) are skipped; the first other word is the mode,
  // and it alone decides.
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& t = words[i].text;
    if (t.starts_with('-') && t.find_first_of("x=") == std::string::npos) continue;
    // An octal mode is judged by its third digit from the end, the owner's digit, whose low bit is
    // execute: "755" and "0755" give 7, so true; "644" gives 6, so false. One or two digits give
    // false.
    if (!t.empty() && t.find_first_not_of("01234567") == std::string::npos) {
      return t.size() >= 3 && ((t[t.size() - 3] - '0') & 1) == 1;
    }
    // A symbolic mode must add and name x, with no '-' or '=': "+x" and "u+x" pass, while "a-x",
    // "u=rwx" and "-x" do not.
    return t.find('+') != std::string::npos && t.find_first_of("-=") == std::string::npos &&
           t.find('x') != std::string::npos;
  }
  return false;
}

// Programs that change, create or remove files; next to a commit they are refused on expanded
// paths, or when run through a wrapper.
bool is_file_writer(std::string_view name) {
  static constexpr std::string_view kWriters[] = {"rm",     "rmdir", "mv",    "cp",       "ln",  "install",
                                                  "chmod",  "chown", "chgrp", "truncate", "tee", "shred",
                                                  "unlink", "dd",    "rsync", "touch",    "sed", "patch"};
  return std::find(std::begin(kWriters), std::end(kWriters), name) != std::end(kWriters);
}

// chmod on a gate file is let through only when the command's mode just adds execute, decided once
// for the whole command. Expanded or splitting arguments are refused next to a commit, and only
// for file writers.
void judge_gate_files(JudgeRun& run, const ShellCommand& cmd, std::string_view name) {
  for (std::size_t i = 1; i < cmd.words.size(); ++i) {
    const ShellWord& w = cmd.words[i];
    if (names_gate_file(w.text, run.context) && !(name == "chmod" && only_adds_execute(cmd.words))) {
      return run.refuse("leave the gate's files alone (" + shown(w.text) + "); ask the user to change them");
    }
    if ((w.dynamic || w.splits) && run.nearCommit && is_file_writer(name)) {
      return run.refuse("cannot be checked: `" + shown(name) + "` on a path the shell expands, next to a commit");
    }
  }
}

bool runs_tidewall(std::string_view word) {
  const std::string_view base = base_name(word);
  return base == "tidewall" || base.starts_with("tidewall.") || base.starts_with("tidewall-");
}

// `husky init` rewrites .husky/pre-commit and `husky uninstall` unhooks it.
void judge_husky(JudgeRun& run, const ShellCommand& cmd) {
  // Only the first husky word is weighed, by the word after it; a husky word in last place is not
  // checked. An expanded action is refused because it could spell init.
  for (std::size_t i = 0; i + 1 < cmd.words.size(); ++i) {
    if (base_name(cmd.words[i].text) != "husky") continue;
    const std::string& action = cmd.words[i + 1].text;
    if (action == "init" || action == "uninstall" || cmd.words[i + 1].dynamic) {
      run.refuse("leave the hooks' setup to the user: ask before running `husky " + shown(action) + "`");
    }
    return;
  }
}

// `tidewall suppress`, `baseline`, `uninstall` through any path or launcher: what the gate lets
// pass is a person's decision. Other runs of the gate read its configuration, as they should.
bool judge_tidewall(JudgeRun& run, const ShellCommand& cmd) {
  // Every word after the first tidewall word is weighed, so a later subcommand, or any expanded
  // word, refuses. Returning true makes judge_program skip judge_gate_files for this command.
  for (std::size_t i = 0; i < cmd.words.size(); ++i) {
    if (!runs_tidewall(cmd.words[i].text)) continue;
    for (std::size_t k = i + 1; k < cmd.words.size(); ++k) {
      const ShellWord& w = cmd.words[k];
      if (w.text == "suppress" || w.dynamic) {
        run.refuse(
            "suppressions are decided by people: ask the user to run `tidewall suppress` if it is a false alarm");
      } else if (w.text == "baseline") {
        run.refuse("the baseline is kept by people: fix the findings, or ask the user to update the baseline");
      } else if (w.text == "uninstall" || w.text == "remove") {
        run.refuse("removing the gate is the user's decision: ask the user");
      }
    }
    return true;
  }
  return false;
}

// The script a shell or interpreter reads from standard input, when no file or code is given.
const ShellWord* stdin_script(JudgeRun& run, const ShellCommand& cmd, const ShellScript& script, std::string_view name,
                              ShellWord& body) {
  // The first input redirection decides. A here-document body is copied into the caller's `body`,
  // so the returned pointer outlives this call; a here-string returns its own word; an input file
  // is refused. A here-document index out of range is passed over.
  for (const ShellRedirect& r : cmd.redirects) {
    if ((r.op == "<<" || r.op == "<<-") && r.heredoc < script.heredocs.size()) {
      body.text = script.heredocs[r.heredoc].body;
      body.dynamic = script.heredocs[r.heredoc].expands;
      return &body;
    }
    if (r.op == "<<<") return &r.target;
    if (r.op == "<" || r.op == "<>" || r.op == "<&") {
      run.refuse("cannot be checked: a script fed to `" + shown(name) + "` from a file; run its commands directly");
      return nullptr;
    }
  }
  // With no input redirection, piped input is refused; nullptr means there is no script to judge.
  if (cmd.pipedIn)
    run.refuse("cannot be checked: a script piped into `" + shown(name) + "`; run its commands directly");
  return nullptr;
}

void judge_shell(JudgeRun& run, const ShellCommand& cmd, const ShellScript& script, std::string_view name) {
  const auto& words = cmd.words;
  // busybox runs the applet named by its first argument, which is judged from there as a command.
  if (name == "busybox") return run.judge_words(words, 1, "busybox");
  bool command = false;
  std::size_t i = 1;
  // Any single-dash or plus cluster with 'c' ("-c", "-ec") marks inline code, but long options
  // such as "--rcfile" never do. The listed options consume the next word, and "--", "-" or a
  // plain word ends the options at i.
  for (; i < words.size(); ++i) {
    const std::string& t = words[i].text;
    if (words[i].dynamic)
      return run.refuse("cannot be checked: `" + shown(name) + "` with arguments the shell expands");
    if (t == "--") {
      ++i;
      break;
    }
    if (t == "-" || (t[0] != '-' && t[0] != '+')) break;
    if (t == "-o" || t == "+o" || t == "-O" || t == "+O" || t == "--rcfile" || t == "--init-file") ++i;
    if (!t.starts_with("--") && t.find('c') != std::string::npos) command = true;
  }
  if (command) {
    // The first operand after -c is the script, and it is judged one level deeper; -c without an
    // operand judges nothing.
    if (i < words.size()) run.judge_text(words[i].text);
    return;
  }
  // A script file operand is not read, and it passes; "-", "/dev/stdin" or no operand at all means
  // standard input.
  if (i < words.size() && words[i].text != "-" && words[i].text != "/dev/stdin") return;  // a script file
  ShellWord body;
  const ShellWord* code = stdin_script(run, cmd, script, name, body);
  if (!code) return;
  // An unquoted delimiter lets the shell expand the body, so its final text is unknown.
  if (code->dynamic)
    return run.refuse("cannot be checked: a script for `" + shown(name) +
                      "` with expansions; quote its delimiter (<<'EOF')");
  run.judge_text(code->text);
}

// The letters of the options that take inline code, per interpreter.
std::string_view code_letters(std::string_view name) {
  // The "ts" prefix covers tsx and ts-node; deno, lua and other unlisted names get "e".
  if (name.starts_with("python") || name.starts_with("pypy") || name == "pwsh") return "c";
  if (name == "node" || name == "nodejs" || name == "bun" || name.starts_with("ts") || name == "esno") return "ep";
  if (name == "perl" || name == "ruby") return "eE";
  if (name == "php") return "r";
  return "e";
}

void judge_interpreter(JudgeRun& run, const ShellCommand& cmd, const ShellScript& script, std::string_view name) {
  const auto& words = cmd.words;
  const bool awk = name.find("awk") != std::string_view::npos;
  const std::string_view letters = code_letters(name);
  std::vector<const ShellWord*> code;
  bool fileGiven = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& t = words[i].text;
    const bool option = t.size() > 1 && t[0] == '-' && !words[i].dynamic;
    // For awk, -F, -v and -f consume the next word, and -f or "-fprog.awk" marks a program file.
    // The first non-option word is the program text unless a file came first.
    if (awk) {
      if (option && (t == "-F" || t == "-v" || t == "-f"))
        fileGiven = fileGiven || t == "-f", ++i;
      else if (option)
        fileGiven = fileGiven || t.starts_with("-f");
      else if (!fileGiven && code.empty())
        code.push_back(&words[i]);
      continue;
    }
    // Long code options, and `deno eval` only as the first argument, take the next word as code.
    if (t == "--eval" || t == "--print" || t == "-Command" || (name == "deno" && i == 1 && t == "eval")) {
      if (i + 1 < words.size()) code.push_back(&words[++i]);
    } else if (option && !t.starts_with("--")) {
      // The letter is sought from the cluster's second character on. Text after it ("-eprint(1)")
      // makes the whole word the code; otherwise the next word is the code, as with perl's "-le".
      const std::size_t at = t.find_first_of(letters, 1);
      if (at != std::string::npos && at + 1 < t.size())
        code.push_back(&words[i]);
      else if (at != std::string::npos && i + 1 < words.size())
        code.push_back(&words[++i]);
    } else if (t.starts_with("--eval=") || t.starts_with("--print=")) {
      code.push_back(&words[i]);
    } else if (!option && t != "-") {
      fileGiven = true;
    }
  }
  ShellWord body;
  // Standard input is weighed only when neither code nor a file was given, as in `node <<EOF`.
  if (code.empty() && !fileGiven) {
    if (const ShellWord* input = stdin_script(run, cmd, script, name, body)) code.push_back(input);
  }
  for (const ShellWord* w : code) {
    if (w->dynamic)
      return run.refuse("cannot be checked: `" + shown(name) + "` code the shell expands; run git directly");
    if (inline_code_is_risky(w->text)) {
      return run.refuse("cannot be checked: inline `" + shown(name) +
                        "` code that could run programs or reach git; run git directly");
    }
  }
}

// The text before the first '=' must be non-empty and made of letters, digits, '_' or '+': "FOO=1"
// and "PATH+=x" pass, while "=x" and "--opt=1" do not.
bool is_assignment_word(std::string_view t) {
  const std::size_t eq = t.find('=');
  if (eq == 0 || eq == std::string_view::npos) return false;
  return std::all_of(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(eq), [](char c) {
    return c == '_' || c == '+' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// timeout, env, sudo, xargs, find...: whatever they run is judged as run directly, and git
// under a wrapper may only do what cannot commit.
void judge_wrapper(JudgeRun& run, const ShellCommand& cmd, std::string_view name) {
  const auto& words = cmd.words;
  if (name == "command" && words.size() > 1 && (words[1].text == "-v" || words[1].text == "-V")) return;
  // A package manager hands expanded words to a package script as data (`npm test -- "$F"`);
  // only exec, x, dlx and -c make it run a command named there.
  const bool packageManager = name == "npm" || name == "pnpm" || name == "yarn";
  // A package manager counts as running a named command only if one of these words appears
  // anywhere; every other wrapper always does.
  const bool runsNamedCommand = !packageManager || std::any_of(words.begin(), words.end(), [](const ShellWord& w) {
    return w.text == "exec" || w.text == "x" || w.text == "dlx" || w.text == "-c" || w.text == "--call";
  });
  for (std::size_t i = 1; i < words.size() && !run.refused(); ++i) {
    const ShellWord& w = words[i];
    // An expanded word could be the program itself, so next to a commit it is refused; elsewhere
    // it is passed over.
    if (w.dynamic || w.splits) {
      if (run.nearCommit && runsNamedCommand)
        return run.refuse("cannot be checked: `" + shown(name) +
                          "` runs something the shell expands, next to a commit");
      continue;
    }
    // `env HUSKY=0 git commit` is refused here, because HUSKY is always guarded.
    if (is_assignment_word(w.text)) {
      judge_variable(run, variable_name(w.text));
      continue;
    }
    // A word with blanks or separators is refused if it is an option carrying a command; otherwise
    // it is judged as a script.
    if (w.text.find_first_of(" \t\n;&|") != std::string::npos && w.text.starts_with('-')) {
      return run.refuse("cannot be checked: `" + shown(name) +
                        "` with an option that holds a command; run it directly");
    }
    if (w.text.find_first_of(" \t\n;&|") != std::string::npos) {
      run.judge_text(w.text);  // a command given as one string: script -c, su -c, watch
      continue;
    }
    // The first plain word naming git, a shell, an interpreter, eval or source is judged as what
    // the wrapper runs, with the wrapper as `via`. Option values and other programs are passed
    // over.
    const std::string_view base = base_name(w.text);
    const ProgramKind kind = program_kind(base);
    if (kind == ProgramKind::git) return judge_git(run, words, i + 1, name);
    if (kind == ProgramKind::shell || kind == ProgramKind::interpreter || kind == ProgramKind::eval ||
        kind == ProgramKind::source) {
      return run.judge_words(words, i, name);
    }
    // A file writer run through a wrapper is refused outright next to a commit.
    if (is_file_writer(base) && run.nearCommit) {
      return run.refuse("cannot be checked: `" + shown(name) + " " + shown(base) +
                        "` next to a commit; run it directly");
    }
  }
}

void judge_declaration(JudgeRun& run, const ShellCommand& cmd, std::string_view name) {
  for (std::size_t i = 1; i < cmd.words.size(); ++i) {
    const std::string& t = cmd.words[i].text;
    // Options holding 'f' (`export -f`) deal in shell functions, and they are refused next to a
    // commit.
    if (t.starts_with('-') || t.starts_with('+')) {
      if (t.find('f') != std::string::npos && run.nearCommit) {
        return run.refuse("define no shell function here; run `git commit` directly");
      }
      continue;
    }
    // An expanded operand could name a guarded variable, so next to a commit it is refused, except
    // under let. Each operand's name is then guarded: `unset HUSKY` is refused anywhere.
    if (cmd.words[i].dynamic && run.nearCommit && name != "let") {
      return run.refuse("cannot be checked: `" + shown(name) + "` of a variable the shell expands, next to a commit");
    }
    judge_variable(run, variable_name(t));
  }
}

// An ordinary program: handed git, a shell or an interpreter, it is judged as a wrapper.
void judge_other(JudgeRun& run, const ShellCommand& cmd, std::string_view name) {
  // Expanded words are skipped. The first word naming git, a shell, an interpreter or eval is
  // judged as the command run, with this program as `via`; otherwise the program passes.
  for (std::size_t i = 1; i < cmd.words.size(); ++i) {
    const ShellWord& w = cmd.words[i];
    if (w.dynamic) continue;
    const ProgramKind kind = program_kind(base_name(w.text));
    if (kind == ProgramKind::git) return judge_git(run, cmd.words, i + 1, name);
    // docker exec web sh -c '...': what the shell runs is judged as if run here.
    if (kind == ProgramKind::shell || kind == ProgramKind::interpreter || kind == ProgramKind::eval) {
      return run.judge_words(cmd.words, i, name);
    }
  }
}

void judge_eval(JudgeRun& run, const ShellCommand& cmd, std::string_view name) {
  // eval joins its words with single spaces and judges them as one script, so `eval git commit`
  // becomes "git commit". trap judges only its first word after -p, -l or "--", which is the
  // action.
  std::string text;
  for (std::size_t i = 1; i < cmd.words.size(); ++i) {
    const ShellWord& w = cmd.words[i];
    if (name == "trap" && (w.text == "-p" || w.text == "-l" || w.text == "--")) continue;
    if (w.dynamic)
      return run.refuse("cannot be checked: `" + shown(name) + "` of text the shell expands; run the command directly");
    if (name == "trap") return run.judge_text(w.text);
    text += (i > 1 ? " " : "") + w.text;
  }
  run.judge_text(text);
}

// Release tools commit for the user (npm version, standard-version, lerna): told to skip
// the hooks, they commit past the gate as `git commit -n` would.
void judge_hook_switches(JudgeRun& run, const ShellCommand& cmd) {
  // "--no-verify", or any word containing "commit-hooks" as in `--no-commit-hooks`, is refused;
  // every program other than data programs and git is checked this way.
  for (std::size_t i = 1; i < cmd.words.size(); ++i) {
    const std::string& t = cmd.words[i].text;
    if (t == "--no-verify" || t.find("commit-hooks") != std::string::npos) {
      return run.refuse("run `" + shown(base_name(cmd.words[0].text)) + "` without " + shown(t) +
                        ": the commit it makes must pass the gate");
    }
  }
}

void judge_program(JudgeRun& run, const ShellCommand& cmd, const ShellScript& script) {
  const ShellWord& program = cmd.words[0];
  if (program.dynamic || program.splits) {
    return run.refuse("cannot be checked: the program is only known when the shell runs it (" + shown(program.text) +
                      "); name it plainly");
  }
  const std::string_view name = base_name(program.text);
  const ProgramKind kind = program_kind(name);
  if (run.inGateFolder && kind != ProgramKind::data && kind != ProgramKind::git) {
    return run.refuse("run `" + shown(name) + "` from the repository's top, not inside the gate's folders");
  }
  if (kind == ProgramKind::data || kind == ProgramKind::git) {
    if (kind == ProgramKind::git) judge_git(run, cmd.words, 1, "");
    return;
  }
  // These common checks run before the per-kind judge, which is skipped once any of them has
  // refused.
  judge_husky(run, cmd);
  judge_hook_switches(run, cmd);
  if (!judge_tidewall(run, cmd)) judge_gate_files(run, cmd, name);
  if (run.refused()) return;
  switch (kind) {
    case ProgramKind::shell:
      return judge_shell(run, cmd, script, name);
    case ProgramKind::interpreter:
      return judge_interpreter(run, cmd, script, name);
    case ProgramKind::wrapper:
      return judge_wrapper(run, cmd, name);
    case ProgramKind::eval:
      return judge_eval(run, cmd, name);
    case ProgramKind::declare:
      return judge_declaration(run, cmd, name);
    case ProgramKind::source:
      // A sourced file is not read, so sourcing is refused next to a commit.
      if (run.nearCommit) run.refuse("run `git commit` in a command of its own, without sourcing a script");
      return;
    case ProgramKind::shellState:
      // A bare `alias` or `hash` only lists, so only one with arguments is refused next to a
      // commit.
      if (run.nearCommit && cmd.words.size() > 1) run.refuse("define no alias here; run `git commit` directly");
      return;
    default:
      return judge_other(run, cmd, name);
  }
}

}  // namespace

// Prefix assignments and redirections are checked first, and a refusal from either stops here. A
// function definition is refused next to a commit and otherwise passes. A command made only of
// assignments ends after those checks.
void judge_simple_command(JudgeRun& run, const ShellCommand& cmd, const ShellScript& script) {
  for (const ShellWord& a : cmd.assignments) judge_variable(run, variable_name(a.text));
  judge_redirects(run, cmd);
  if (run.refused()) return;
  if (cmd.definesFunction) {
    if (run.nearCommit) run.refuse("define no shell function here; run `git commit` directly");
    return;
  }
  if (!cmd.words.empty()) judge_program(run, cmd, script);
}

}  // namespace tidewall::agent
