#include "util/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <utility>

#include "util/fd.hpp"

extern char** environ;

namespace tidewall::util {

// The child's three pipes seen from the parent: what is left to write to its standard input,
// and the two outputs read until EOF.
struct Pipes {
  Fd in;
  std::string_view pending;
  Fd out;
  Fd err;
  // Takes the standard output piece by piece instead of `out` collecting it; empty: collected.
  std::function<void(std::string_view)> on_output;
};

namespace {

struct SpawnAttr {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnAttr() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnAttr() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
};

Result<std::pair<Fd, Fd>> make_pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(CoreError::io(std::strerror(errno)));
  return std::pair<Fd, Fd>{Fd(fds[0]), Fd(fds[1])};
}

using Clock = std::chrono::steady_clock;

// The running children, by pid (each its own process group's leader): slots that hold 0 are free.
// A child leaves the list before it is reaped, so a pid the system may already have handed to
// another process is never signalled.
constexpr size_t kChildSlots = 1024;
std::array<std::atomic<pid_t>, kChildSlots> g_children{};

// Held while a child is started and listed, and for good once end_all_children has begun: a child
// is either listed before the children are ended, or never started.
std::mutex& spawn_mutex() {
  static std::mutex mutex;
  return mutex;
}

void list_child(pid_t pid) {
  for (std::atomic<pid_t>& slot : g_children) {
    pid_t free = 0;
    if (slot.compare_exchange_strong(free, pid)) return;
  }
}

void unlist_child(pid_t pid) {
  for (std::atomic<pid_t>& slot : g_children) {
    pid_t listed = pid;
    if (slot.compare_exchange_strong(listed, 0)) return;
  }
}

// Reaps the child, retrying on EINTR; it leaves the list first.
bool reap(pid_t pid, int& status) {
  unlist_child(pid);
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// A write to a pipe whose reader has gone raises SIGPIPE, which would end the calling program unless
// it ignores the signal; here the failure is only an EPIPE. The signal is blocked on this thread for
// the write, and one raised by it is taken off the thread's pending set.
ssize_t write_without_sigpipe(int fd, std::string_view bytes) {
  sigset_t pipe_only, previous;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
  ssize_t put = ::write(fd, bytes.data(), bytes.size());
  int saved = errno;
  if (put < 0 && saved == EPIPE) {
    const timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = saved;
  return put;
}

// Feeds standard input and reads both outputs together until EOF on each; feeding and reading at
// the same time keeps a child that answers as it reads from blocking on a full pipe. Returns false
// when the deadline passed first.
bool drain(Pipes& pipes, std::string& out, std::string& err, std::optional<Clock::time_point> deadline) {
  char buf[65536];
  if (pipes.pending.empty()) pipes.in.close();
  while (pipes.in.valid() || pipes.out.valid() || pipes.err.valid()) {
    pollfd fds[3];
    Fd* owners[3];
    std::string* sinks[3];
    nfds_t n = 0;
    if (pipes.in.valid()) {
      fds[n] = {pipes.in.get(), POLLOUT, 0};
      owners[n] = &pipes.in;
      sinks[n++] = nullptr;
    }
    for (auto [fd, sink] : {std::pair{&pipes.out, &out}, std::pair{&pipes.err, &err}}) {
      if (!fd->valid()) continue;
      fds[n] = {fd->get(), POLLIN, 0};
      owners[n] = fd;
      sinks[n++] = sink;
    }
    int wait_ms = -1;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) return false;
      wait_ms = static_cast<int>(std::min<long long>(left.count(), 1000 * 60 * 60));
    }
    int ready = ::poll(fds, n, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return true;  // nothing sensible left to read from
    }
    if (ready == 0) continue;  // deadline re-checked at the top
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (sinks[i] == nullptr) {
        ssize_t put = write_without_sigpipe(fds[i].fd, pipes.pending.substr(0, sizeof buf));
        if (put > 0) pipes.pending.remove_prefix(static_cast<size_t>(put));
        // A child that stops reading (or exits) ends the input; what it did read is its answer.
        if (pipes.pending.empty() || (put < 0 && errno != EINTR && errno != EAGAIN)) owners[i]->close();
        continue;
      }
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        if (sinks[i] == &out && pipes.on_output) {
          pipes.on_output(std::string_view(buf, static_cast<size_t>(got)));
        } else {
          sinks[i]->append(buf, static_cast<size_t>(got));
        }
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        owners[i]->close();
      }
    }
  }
  return true;
}

// The program posix_spawnp would run for `name` with `search_path` as PATH: the first executable
// regular file of that name in the listed directories.
Result<std::string> look_up(const std::string& name, const std::string& search_path) {
  if (name.find('/') != std::string::npos) return name;
  size_t start = 0;
  while (start <= search_path.size()) {
    size_t end = search_path.find(':', start);
    if (end == std::string::npos) end = search_path.size();
    std::string dir = search_path.substr(start, end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return std::unexpected(CoreError::tool(std::strerror(ENOENT)));
}

}  // namespace

struct RunningProcess::State {
  pid_t pid = -1;
  std::string input;  // what is left to feed lives in `pipes.pending`, a view of this
  Pipes pipes;
  std::optional<Clock::time_point> deadline;
};

RunningProcess::RunningProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
RunningProcess::RunningProcess(RunningProcess&& other) noexcept = default;

RunningProcess::~RunningProcess() {
  if (!state_ || state_->pid < 0) return;
  ::kill(-state_->pid, SIGKILL);
  ::kill(state_->pid, SIGKILL);
  int status = 0;
  reap(state_->pid, status);
}

Result<RunningProcess> start_process(ProcessRequest request) {
  if (request.argv.empty()) return std::unexpected(CoreError::tool("empty command"));

  auto out_pipe = make_pipe();
  if (!out_pipe) return std::unexpected(out_pipe.error());
  auto err_pipe = make_pipe();
  if (!err_pipe) return std::unexpected(err_pipe.error());
  std::optional<std::pair<Fd, Fd>> in_pipe;
  if (request.input) {
    auto made = make_pipe();
    if (!made) return std::unexpected(made.error());
    in_pipe = std::move(*made);
    // The parent's end never blocks: a child that stops reading must not stall the loop.
    ::fcntl(in_pipe->second.get(), F_SETFL, ::fcntl(in_pipe->second.get(), F_GETFL) | O_NONBLOCK);
  }

  SpawnAttr spawn;
  if (in_pipe) {
    posix_spawn_file_actions_adddup2(&spawn.actions, in_pipe->first.get(), 0);
  } else {
    posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&spawn.actions, out_pipe->second.get(), 1);
  posix_spawn_file_actions_adddup2(&spawn.actions, err_pipe->second.get(), 2);
  if (!request.cwd.empty()) {
    posix_spawn_file_actions_addchdir_np(&spawn.actions, request.cwd.c_str());
  }
  // The parent ignores SIGPIPE and may hold the ending signals blocked for a thread that waits for
  // them; the child gets default dispositions and an empty mask back.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&spawn.attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&spawn.attr, &none);
  // Its own process group, so a timeout or an ending signal stops the tool together with its
  // children (a launcher script's node, a tool's workers).
  posix_spawnattr_setpgroup(&spawn.attr, 0);
  posix_spawnattr_setflags(&spawn.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  std::string program = request.argv[0];
  if (request.search_path) {
    auto found = look_up(program, *request.search_path);
    if (!found) return std::unexpected(found.error());
    program = std::move(*found);
  }
  std::vector<char*> argv;
  argv.reserve(request.argv.size() + 1);
  for (const std::string& arg : request.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (request.environment) {
    envp.reserve(request.environment->size() + 1);
    for (const std::string& entry : *request.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
  }

  pid_t pid = 0;
  int rc = 0;
  {
    std::lock_guard<std::mutex> listing(spawn_mutex());
    rc = posix_spawnp(&pid, program.c_str(), &spawn.actions, &spawn.attr, argv.data(),
                      request.environment ? envp.data() : environ);
    if (rc == 0) list_child(pid);
  }
  out_pipe->second.close();
  err_pipe->second.close();
  if (in_pipe) in_pipe->first.close();
  if (rc != 0) return std::unexpected(CoreError::tool(std::strerror(rc)));

  auto state = std::make_unique<RunningProcess::State>();
  state->pid = pid;
  if (request.timeout) state->deadline = Clock::now() + *request.timeout;
  state->input = request.input ? std::move(*request.input) : std::string();
  state->pipes = Pipes{in_pipe ? std::move(in_pipe->second) : Fd(), state->input, std::move(out_pipe->first),
                       std::move(err_pipe->first), std::move(request.on_output)};
  return RunningProcess(std::move(state));
}

ProcessResult RunningProcess::finish() {
  ProcessResult result;
  if (!state_ || state_->pid < 0) return result;
  State& state = *state_;
  if (!drain(state.pipes, result.out, result.err, state.deadline)) {
    result.timed_out = true;
    ::kill(-state.pid, SIGKILL);
    ::kill(state.pid, SIGKILL);
  }

  int status = 0;
  pid_t pid = std::exchange(state.pid, -1);
  if (!reap(pid, status)) return result;
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

void end_all_children() {
  spawn_mutex().lock();  // never unlocked: no child may start from here to the end of the process
  auto signal_all = [](int signal) {
    bool any = false;
    for (std::atomic<pid_t>& slot : g_children) {
      pid_t pid = slot.load();
      if (pid > 0 && ::kill(-pid, signal) == 0) any = true;
    }
    return any;
  };
  if (!signal_all(SIGTERM)) return;
  // A moment to stop cleanly (git removes its lock files on SIGTERM); then whatever is left.
  const auto give_up = Clock::now() + std::chrono::milliseconds(200);
  while (Clock::now() < give_up && signal_all(0)) ::usleep(5000);
  signal_all(SIGKILL);
}

Result<ProcessResult> run_process(const ProcessRequest& request) {
  auto started = start_process(request);
  if (!started) return std::unexpected(started.error());
  return started->finish();
}

}  // namespace tidewall::util
