// A gate run ended by a signal while its tool works: the tool and its own children end with it,
// nothing of the user's source stays in the temporary folder, and the exit status names the signal
// as a shell would. A run killed outright cannot clean up; the next run removes what it left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.hpp"
#include "util/fs.hpp"

namespace tidewall::testing {
namespace {

namespace fs = std::filesystem;

// Gone, or a zombie that nobody has reaped yet (it runs nothing any more).
bool process_gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// A process that was sent its end is given a few seconds to be gone; no speed is judged here.
bool ends_soon(pid_t pid) {
  for (int i = 0; i < 500 && !process_gone(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return process_gone(pid);
}

std::vector<std::string> scratch_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("tidewall-")) names.push_back(name);
  }
  return names;
}

class SignalEnd : public ::testing::Test {
 protected:
  SignalEnd() : g(GateRepo::AstGrep::absent) {}

  void SetUp() override {
    g.write_config("baseline = [\"as-any\"]\n");
    g.extra_env["TMPDIR"] = tmp.str();
    // The staged text differs from the working file, so the gate hands ast-grep a copy of it.
    g.repo.write_and_stage("src/a.ts", "const x = foo as any;\n");
    g.repo.write("src/a.ts", "export const a = 1;\n");
  }

  // A stand-in ast-grep that notes its pid, its child's and the modes of the scratch it was given,
  // then sends the gate (its parent) the signal and waits on its child; or, with no signal, one
  // that answers at once with no findings.
  void install_tool(const std::string& signal_name) const {
    std::string script = "#!/bin/sh\n";
    if (signal_name.empty()) {
      script += "echo '[]'\n";
    } else {
      const std::string box_dir = box.str();
      script += "echo $$ > " + box_dir + "/tool\n";
      script += "stat -c %a \"$(dirname \"$PWD\")\" > " + box_dir + "/tree-mode\n";
      script += "stat -c %a \"$3\" > " + box_dir + "/config-mode\n";
      script += "sleep 300 &\n";
      script += "echo $! > " + box_dir + "/sleeper\n";
      script += "kill -" + signal_name + " $PPID\n";
      script += "wait\n";
    }
    fs::path where = g.repo.path() / "node_modules/.bin/ast-grep";
    fs::create_directories(where.parent_path());
    auto written = util::write_file_atomic(where, script, 0755);
    ASSERT_TRUE(written) << written.error().text();
  }

  pid_t noted(const std::string& name) const { return static_cast<pid_t>(std::stol(box.read(name))); }

  GateRepo g;
  TempDir tmp;
  TempDir box;
};

TEST_F(SignalEnd, ACatchableSignalEndsTheToolsRemovesTheScratchAndExitsWithItsNumber) {
  struct Case {
    const char* name;
    int status;
  };
  const Case cases[] = {{"TERM", 128 + SIGTERM}, {"INT", 128 + SIGINT}, {"HUP", 128 + SIGHUP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install_tool(c.name);
    BinaryRun run = g.run({"--staged", "--config", g.config()});
    EXPECT_EQ(run.status, c.status) << run.err;
    ASSERT_TRUE(box.exists("sleeper")) << "the stand-in did not run";
    EXPECT_TRUE(ends_soon(noted("tool"))) << "ast-grep outlived the gate";
    EXPECT_TRUE(ends_soon(noted("sleeper"))) << "ast-grep's own child outlived the gate";
    EXPECT_EQ(scratch_in(tmp.path()), std::vector<std::string>{});
    // Made for this user alone while they existed.
    EXPECT_EQ(box.read("tree-mode"), "700\n");
    EXPECT_EQ(box.read("config-mode"), "600\n");
    for (const char* note : {"tool", "sleeper", "tree-mode", "config-mode"}) fs::remove(box.path() / note);
  }
}

TEST_F(SignalEnd, TheNextRunRemovesWhatARunKilledOutrightLeft) {
  install_tool("KILL");
  BinaryRun killed = g.run({"--staged", "--config", g.config()});
  EXPECT_EQ(killed.status, -1);
  ASSERT_TRUE(box.exists("sleeper")) << "the stand-in did not run";
  // Nothing could end the tool; the test does, with its process group.
  ::kill(-noted("tool"), SIGKILL);
  EXPECT_TRUE(ends_soon(noted("tool")));
  EXPECT_NE(scratch_in(tmp.path()), std::vector<std::string>{}) << "a killed run leaves its scratch";

  // A name that carries no run's pid is not the gate's to judge: left alone.
  fs::create_directory(tmp.path() / "tidewall-sg-notarun");
  install_tool("");
  BinaryRun next = g.run({"--staged", "--config", g.config()});
  EXPECT_EQ(next.status, 1) << next.err;
  EXPECT_EQ(scratch_in(tmp.path()), std::vector<std::string>{"tidewall-sg-notarun"});
}

}  // namespace
}  // namespace tidewall::testing
