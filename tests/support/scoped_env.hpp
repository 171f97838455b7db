#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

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

}  // namespace tidewall::testing
