/*
 * Gives each test a temporary directory built on util::TempDir, with file helpers that take paths
 * relative to it, and a git repository on top that runs git in that directory through
 * util::run_process.
 */
#include "support/temp_repo.hpp"

#include <gtest/gtest.h>

#include "util/process.hpp"

namespace tidewall::testing {

namespace fs = std::filesystem;

namespace {
util::TempDir make_dir() {
  auto dir = util::TempDir::create(fs::temp_directory_path(), "tidewall-test-");
  // This factory returns a value, so gtest's ASSERT macros, which return void, cannot be used
  // here, and it throws instead.
  if (!dir) throw std::runtime_error(dir.error().text());
  return std::move(*dir);
}
}  // namespace

TempDir::TempDir() : dir_(make_dir()) {}

void TempDir::write(std::string_view rel, std::string_view bytes) const {
  fs::path p = path() / rel;
  fs::create_directories(p.parent_path());
  auto ok = util::write_file_atomic(p, bytes);
  // ASSERT_TRUE only leaves write itself; the test that called it keeps running unless it checks
  // for a fatal failure.
  ASSERT_TRUE(ok) << ok.error().text();
}

std::string TempDir::read(std::string_view rel) const {
  auto text = util::read_file(path() / rel);
  return text ? *text : std::string();
}

bool TempDir::exists(std::string_view rel) const { return util::path_exists(path() / rel); }

TempRepo::TempRepo() {
  git({"init", "-q", "-b", "main"});
  git({"config", "user.email", "dev@example.invalid"});
  git({"config", "user.name", "Dev"});
  git({"config", "commit.gpgsign", "false"});
}

std::string TempRepo::git(const std::vector<std::string>& args) const {
  util::ProcessRequest request;
  request.argv = {"git"};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.cwd = path();
  auto result = util::run_process(request);
  // EXPECT, not ASSERT, so the test goes on after a failed git call; stdout is still returned, and
  // it is empty when git could not be started.
  EXPECT_TRUE(result && result->succeeded()) << "git failed: " << (result ? result->err : result.error().text());
  return result ? result->out : std::string();
}

void TempRepo::commit(std::string_view message) const {
  git({"commit", "-q", "--no-verify", "-m", std::string(message)});
}

}  // namespace tidewall::testing
