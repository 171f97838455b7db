#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/temp_repo.hpp"

namespace tidewall::testing {

// Sets (or with nullopt unsets) one environment variable for the life of the object and puts
// the old value back afterwards, so tests that steer lookups through the environment stay apart.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Writes an executable script below the directory.
inline void write_script(const TempDir& dir, std::string_view rel, std::string_view body) {
  dir.write(rel, body);
  std::filesystem::permissions(dir.path() / rel, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
}

// The program `name` as this process's PATH finds it (an empty path when it finds none), for a
// test that builds a search path of its own holding only some programs.
inline std::filesystem::path program_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (true) {
    size_t colon = rest.find(':');
    std::filesystem::path dir(rest.substr(0, colon));
    std::filesystem::path candidate = (dir.empty() ? std::filesystem::path(".") : dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace tidewall::testing
