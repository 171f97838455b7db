#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/fs.hpp"

namespace tidewall::testing {

// A temporary directory removed when the test ends, even after a failed assertion.
class TempDir {
 public:
  TempDir();
  const std::filesystem::path& path() const { return dir_.path(); }
  std::string str() const { return dir_.path().string(); }
  // Writes a file below the directory, creating parent directories.
  void write(std::string_view rel, std::string_view bytes) const;
  std::string read(std::string_view rel) const;
  bool exists(std::string_view rel) const;

 private:
  util::TempDir dir_;
};

// A fresh git repository with a committer identity set, in a temporary directory.
class TempRepo : public TempDir {
 public:
  TempRepo();
  // Runs git in the repository; fails the test when git fails. Returns stdout.
  std::string git(const std::vector<std::string>& args) const;
  void stage(std::string_view rel) const { git({"add", "--", std::string(rel)}); }
  void write_and_stage(std::string_view rel, std::string_view bytes) const {
    write(rel, bytes);
    stage(rel);
  }
  void commit(std::string_view message = "commit") const;
};

}  // namespace tidewall::testing
