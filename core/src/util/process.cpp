#include "util/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "util/fd.hpp"

extern char** environ;

namespace tidewall::util {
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

// Reads both pipes until EOF on each. Returns false when the deadline passed first.
bool drain(Fd& out_fd, Fd& err_fd, std::string& out, std::string& err, std::optional<Clock::time_point> deadline) {
  char buf[65536];
  while (out_fd.valid() || err_fd.valid()) {
    pollfd fds[2];
    nfds_t n = 0;
    Fd* owners[2];
    std::string* sinks[2];
    if (out_fd.valid()) {
      fds[n] = {out_fd.get(), POLLIN, 0};
      owners[n] = &out_fd;
      sinks[n++] = &out;
    }
    if (err_fd.valid()) {
      fds[n] = {err_fd.get(), POLLIN, 0};
      owners[n] = &err_fd;
      sinks[n++] = &err;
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
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, static_cast<size_t>(got));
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

Result<ProcessResult> run_process(const ProcessRequest& request) {
  if (request.argv.empty()) return std::unexpected(CoreError::tool("empty command"));

  auto out_pipe = make_pipe();
  if (!out_pipe) return std::unexpected(out_pipe.error());
  auto err_pipe = make_pipe();
  if (!err_pipe) return std::unexpected(err_pipe.error());

  SpawnAttr spawn;
  posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&spawn.actions, out_pipe->second.get(), 1);
  posix_spawn_file_actions_adddup2(&spawn.actions, err_pipe->second.get(), 2);
  if (!request.cwd.empty()) {
    posix_spawn_file_actions_addchdir_np(&spawn.actions, request.cwd.c_str());
  }
  // The parent ignores SIGPIPE; the child gets default dispositions back.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&spawn.attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGDEF;
  if (request.timeout) {
    // Its own process group, so a timeout can stop the tool together with its children.
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&spawn.attr, 0);
  }
  posix_spawnattr_setflags(&spawn.attr, flags);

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

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), &spawn.actions, &spawn.attr, argv.data(), environ);
  out_pipe->second.close();
  err_pipe->second.close();
  if (rc != 0) return std::unexpected(CoreError::tool(std::strerror(rc)));

  ProcessResult result;
  std::optional<Clock::time_point> deadline;
  if (request.timeout) deadline = Clock::now() + *request.timeout;
  if (!drain(out_pipe->first, err_pipe->first, result.out, result.err, deadline)) {
    result.timed_out = true;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
  }

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return result;
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace tidewall::util
