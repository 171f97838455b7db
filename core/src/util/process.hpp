#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace tidewall::util {

struct ProcessRequest {
  // argv[0] is looked up on the search path when it holds no "/".
  std::vector<std::string> argv;
  // Empty: the child inherits the current directory.
  std::filesystem::path cwd;
  // When set, a child still running after this long is killed (with its process group).
  std::optional<std::chrono::milliseconds> timeout;
  // The search path for argv[0] (PATH's form: directories separated by ":", an empty entry is
  // the current directory); absent: the process's own PATH.
  std::optional<std::string> search_path;
  // Bytes written to the child's standard input, which is then closed; absent: /dev/null.
  std::optional<std::string> input;
  // The child's environment, NAME=value entries; absent: this process's own.
  std::optional<std::vector<std::string>> environment = std::nullopt;
  // When set, each piece of the child's standard output is handed to it as it is read, in order,
  // and ProcessResult::out stays empty: a caller reading a large answer keeps only what it needs.
  // The view is valid during the call only. The timeout applies as without it.
  std::function<void(std::string_view)> on_output = nullptr;
};

struct ProcessResult {
  std::string out;  // raw bytes (empty when the request's on_output took them)
  std::string err;  // raw bytes
  // Exit status when the child exited normally, absent when a signal ended it.
  std::optional<int> exit_code;
  int signal = 0;
  bool timed_out = false;

  bool succeeded() const { return exit_code && *exit_code == 0; }
};

// Runs a child with an argument vector (no shell), stdin from /dev/null or the given input, and
// both output streams drained together until EOF. The error means the child never started; its detail is
// the system's description ("No such file or directory").
[[nodiscard]] Result<ProcessResult> run_process(const ProcessRequest& request);

// A child started by start_process and not yet waited for: it runs while the caller does other
// work. finish() feeds its input, drains both outputs, reaps it and answers as run_process does;
// a timeout counts from the start. One dropped unfinished is killed (with its process group when
// it has one) and reaped, so no child outlives the work it was started for.
class RunningProcess {
 public:
  RunningProcess(RunningProcess&& other) noexcept;
  RunningProcess& operator=(RunningProcess&&) = delete;
  RunningProcess(const RunningProcess&) = delete;
  ~RunningProcess();

  [[nodiscard]] ProcessResult finish();

 private:
  friend Result<RunningProcess> start_process(ProcessRequest request);
  struct State;
  explicit RunningProcess(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Starts the child of run_process without waiting for it. The error means it never started.
[[nodiscard]] Result<RunningProcess> start_process(ProcessRequest request);

// Every child runs in a process group of its own (so a tool's own children end with it) and is
// listed while it runs. For a program ending on a signal: asks every listed group to stop
// (SIGTERM), gives them a moment, then kills what is left. No child starts afterwards; the
// caller is expected to end the process.
void end_all_children();

}  // namespace tidewall::util
