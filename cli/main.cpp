#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/dispatch.hpp"
#include "install/engine_root.hpp"
#include "util/fs.hpp"
#include "util/process.hpp"
#include "util/streams.hpp"
#include "util/text.hpp"

namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The one place the process environment is read; everything below gets this record.
tidewall::model::Environment read_environment() {
  tidewall::model::Environment env;
  std::optional<std::string> home = variable("HOME");
  env.home = home && tidewall::util::is_valid_utf8(*home) ? *home : std::string("/");
  env.engineRoot =
      tidewall::install::find_engine_root(variable("TIDEWALL_ENGINE_ROOT"), tidewall::install::running_executable());
  env.searchPath = variable("PATH");
  std::optional<std::string> model = variable("TIDEWALL_MODEL");
  if (model && !model->empty() && tidewall::util::is_valid_utf8(*model)) env.model = std::move(model);
  std::optional<std::string> seamprobe = variable("SEAMPROBE_BIN");
  if (seamprobe && !seamprobe->empty() && tidewall::util::is_valid_utf8(*seamprobe)) env.seamprobeBin = seamprobe;
  // The variables the C++ library's temporary folder follows, in its order. An empty one names no
  // folder (it would put scratch files in the current folder, the project): the next is asked.
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    if (std::optional<std::string> folder = variable(name); folder && !folder->empty()) {
      env.tempDir = std::move(*folder);
      break;
    }
  }
  std::vector<std::string> variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) variables.emplace_back(*entry);
  env.variables = std::move(variables);
  std::optional<std::string> no_color = variable("NO_COLOR");
  env.noColor = no_color && !no_color->empty();
  env.liveStatus = ::isatty(2) == 1 && variable("TERM") != std::optional<std::string>("dumb");
  return env;
}

// A run ended by Ctrl-C, a closed terminal or a kill must not leave its tools running or a copy of
// the user's source in the temporary folder. The ending signals are blocked in every thread and
// taken by one thread of their own (sigwait), which, unlike a signal handler, may take locks and
// remove files: it ends the children's process groups, removes the scratch, and exits with
// 128 + the signal's number, as a shell reports a program killed by it.
std::atomic<bool> g_ending{false};

void end_cleanly_on_signals() {
  static sigset_t ending;
  sigemptyset(&ending);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal);
  if (pthread_sigmask(SIG_BLOCK, &ending, nullptr) != 0) return;
  try {
    std::thread([] {
      int signal = 0;
      while (sigwait(&ending, &signal) != 0) {
      }
      g_ending.store(true);
      tidewall::util::end_all_children();
      tidewall::util::remove_scratch_for_exit();
      ::_exit(128 + signal);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to take them: the signals end the program as they would by default.
    pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // One command per process: memory freed is better kept for the next allocation than handed back
  // and faulted in again. Left to itself, the allocator maps every large buffer afresh (a long git
  // output grown step by step) and returns it at once.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest value glibc takes
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
  // A closed reader gives EPIPE on write instead of killing the gate silently.
  std::signal(SIGPIPE, SIG_IGN);
  // Before any other thread starts, so that every thread inherits the blocked signals.
  end_cleanly_on_signals();
  // Once a signal is being handled, the run ends by the signal's status, not its own: the main
  // thread, which may finish while its tools are being ended, waits for that end.
  auto finish = [](int status) {
    while (g_ending.load()) ::pause();
    return status;
  };

  std::vector<std::string> args;
  args.reserve(static_cast<size_t>(argc > 0 ? argc - 1 : 0));
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  tidewall::util::FdSink out(1);
  tidewall::util::FdSink err(2);
  tidewall::util::Streams streams{out, err};
  tidewall::cli::Outcome outcome = tidewall::cli::run_command(args, streams, read_environment());
  if (const auto* error = std::get_if<tidewall::util::CoreError>(&outcome)) {
    tidewall::cli::write_message(err, error->text());
    return finish(1);
  }
  return finish(std::get<int>(outcome));
}
