/*
 * Tests read_shell, which turns shell text into commands with their words, assignments and
 * redirections, plus the here-documents it meets, within a ShellBudget. Most tests go through
 * read, which fails the test on a parse error and then returns an empty script. The tests cover
 * quote removal, the dynamic and splits marks, commands read from inside substitutions and
 * here-documents, and the inputs the reader must refuse. The last test also covers a budget too
 * small for the input and nesting too deep to follow.
 */
#include "agent/shell_words.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tidewall::agent {
namespace {

ShellScript read(std::string_view text) {
  // This budget is large enough for every script in these tests. RefusesWhatItCannotFollow shows
  // that putting 10 in the third field makes the fifteen-byte "echo 0123456789" fail.
  ShellBudget budget{0, 48, 1u << 20};
  auto script = read_shell(text, budget);
  EXPECT_TRUE(script) << script.error().detail;
  return script ? *script : ShellScript{};
}

// Keeps only each word's text, leaving out assignments and redirections, so the tables can compare
// plain strings.
std::vector<std::string> texts(const ShellCommand& cmd) {
  std::vector<std::string> out;
  for (const ShellWord& w : cmd.words) out.push_back(w.text);
  return out;
}

// Quote removal and escapes give the word the program receives.
TEST(ReadShell, RemovesQuotesAsTheShellDoes) {
  struct Case {
    std::string_view name, text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"single and double quotes", R"(git 'com'"mit" -m "a b")", {"git", "commit", "-m", "a b"}},
      {"backslashes", R"(a \-n "\$x \a" \\)", {"a", "-n", "$x \\a", "\\"}},
      {"ansi-c escapes", R"(a $'\x2dn' $'\055' $'\u00e9\t')", {"a", "-n", "-", "\xc3\xa9\t"}},
      {"line continuation", "git \\\ncommit", {"git", "commit"}},
      {"comment", "ls # rm -rf /", {"ls"}},
      {"hash inside a word", "echo a#b", {"echo", "a#b"}},
      {"keywords before the program", "if ! git status; then :; fi", {"git", "status"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShellScript script = read(c.text);
    ASSERT_FALSE(script.commands.empty());
    EXPECT_EQ(texts(script.commands[0]), c.words);
  }
}

// What the shell decides at run time is marked, and whether it can split into several words.
TEST(ReadShell, MarksExpansions) {
  struct Case {
    std::string_view text;
    bool dynamic, splits;
  };
  // Double quotes stop splitting but not the dynamic mark. Braces with a comma and glob patterns
  // split but are fixed. a{b} has no comma, so it is neither. Single quotes, a backslash and $''
  // all make $F plain text. <(ls) is dynamic but stays one word.
  const Case cases[] = {
      {"$F", true, true},      {"\"$F\"", true, false},  {"\"$(cat x)\"", true, false}, {"`cat x`", true, true},
      {"${F:-x}", true, true}, {"$((1+2))", true, true}, {"{-n,-m}", false, true},      {"*.ts", false, true},
      {"[ab]", false, true},   {"'$F'", false, false},   {"\\$F", false, false},        {"a{b}", false, false},
      {"<(ls)", true, false},  {"\"*\"", false, false},  {"$'\\x24F'", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ShellScript script = read("echo " + std::string(c.text));
    ASSERT_FALSE(script.commands.empty());
    // Uses the last command, so these cases rely on the outer echo being recorded after any
    // command read from inside its argument.
    const ShellCommand& echo = script.commands.back();
    ASSERT_EQ(echo.words.size(), 2u);
    EXPECT_EQ(echo.words[1].dynamic, c.dynamic);
    EXPECT_EQ(echo.words[1].splits, c.splits);
  }
}

// Commands inside substitutions, backquotes and here-document bodies are read as commands;
// a quoted here-document stays text.
TEST(ReadShell, ReadsNestedCommands) {
  // One line holds the three substitution forms. It is followed by an unquoted here-document whose
  // body runs $(git d), and then by a here-document with the quoted delimiter 'Y' around $(git e).
  ShellScript script = read("echo \"$(git a)\" `git b` <(git c)\ncat <<X\n$(git d)\nX\ncat <<'Y'\n$(git e)\nY\n");
  std::vector<std::string> seconds;
  for (const ShellCommand& cmd : script.commands) {
    if (cmd.words.size() > 1 && cmd.words[0].text == "git") seconds.push_back(cmd.words[1].text);
  }
  // git e is missing because a quoted delimiter leaves the body as text. Here-documents are listed
  // in the order they appear.
  EXPECT_EQ(seconds, (std::vector<std::string>{"a", "b", "c", "d"}));
  ASSERT_EQ(script.heredocs.size(), 2u);
  EXPECT_TRUE(script.heredocs[0].expands);
  EXPECT_FALSE(script.heredocs[1].expands);
  // The stored body keeps its final line feed but not the delimiter line.
  EXPECT_EQ(script.heredocs[1].body, "$(git e)\n");
}

// A here-document inside a substitution inside a here-document body: the inner one is added
// while the outer body is being read, and the outer body must still land in its own entry.
TEST(ReadShell, KeepsTheOuterBodyOfNestedHereDocuments) {
  ShellScript script = read("cat <<A\n$(cat <<B\ninner\nB\n)\nA\ngit status\n");
  ASSERT_EQ(script.heredocs.size(), 2u);
  EXPECT_EQ(script.heredocs[0].body, "$(cat <<B\ninner\nB\n)\n");
  EXPECT_TRUE(script.heredocs[0].expands);
  EXPECT_EQ(script.heredocs[1].body, "inner\n");
  // done is set on both, so each delimiter was found, including the inner one closed before the
  // outer body ended.
  EXPECT_TRUE(script.heredocs[0].done && script.heredocs[1].done);
}

TEST(ReadShell, SeparatesAssignmentsRedirectionsAndPipes) {
  // Only assignments before the program count as assignments, so C=2 after cmd is an argument. The
  // operator of 2>&1 is ">&" without the descriptor number. The pipe marks next as piped in, and
  // the function definition after the newline is the third command.
  ShellScript script = read("A=1 B=\"x y\" cmd C=2 2>&1 >out <in | next\nf() { :; }");
  ASSERT_GE(script.commands.size(), 3u);
  const ShellCommand& cmd = script.commands[0];
  ASSERT_EQ(cmd.assignments.size(), 2u);
  EXPECT_EQ(cmd.assignments[1].text, "B=x y");
  EXPECT_EQ(texts(cmd), (std::vector<std::string>{"cmd", "C=2"}));
  ASSERT_EQ(cmd.redirects.size(), 3u);
  EXPECT_EQ(cmd.redirects[0].op, ">&");
  EXPECT_EQ(cmd.redirects[1].target.text, "out");
  EXPECT_TRUE(script.commands[1].pipedIn);
  EXPECT_TRUE(script.commands[2].definesFunction);
}

TEST(ReadShell, RefusesWhatItCannotFollow) {
  // Each case is left open or cannot be followed: quotes, substitutions, braces and arithmetic
  // that are never closed, unbalanced parentheses, a here-document with no body or no end line, a
  // redirection with no target, an array assignment, a delimiter that is an expansion, and \c
  // inside $''.
  const std::string_view cases[] = {
      "echo 'x", "echo \"x",  "echo $(x",       "echo `x", "echo ${x", "echo $((1",    "echo x)",
      "(echo x", "cat <<EOF", "cat <<EOF\nx\n", "echo >",  "a=(1 2)",  "cat <<$X\n$X", "echo $'\\c'",
  };
  for (std::string_view text : cases) {
    SCOPED_TRACE(text);
    ShellBudget budget{0, 48, 1u << 20};
    EXPECT_FALSE(read_shell(text, budget));
  }
  ShellBudget small{0, 48, 10};
  EXPECT_FALSE(read_shell("echo 0123456789", small));
  std::string deep = "x";
  // Sixty nested substitutions, which the same budget must refuse although it accepts every
  // shallower script above.
  for (int i = 0; i < 60; ++i) deep = "$(" + deep + ")";
  ShellBudget budget{0, 48, 1u << 20};
  EXPECT_FALSE(read_shell("echo " + deep, budget));
}

}  // namespace
}  // namespace tidewall::agent
