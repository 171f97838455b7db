#include "util/fs.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <string>

#include "support/temp_repo.hpp"

namespace tidewall::util {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(ReadFileText, OnlyRegularFilesUpToTheCap) {
  TempDir dir;
  dir.write("small.txt", "12345");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0644), 0);
  fs::create_directory(dir.path() / "folder");
  struct Case {
    std::string name;
    fs::path path;
    size_t cap;
    std::string want;  // the text, or the error
    bool ok;
  };
  const Case cases[] = {
      {"regular file", dir.path() / "small.txt", 5, "12345", true},
      {"over the cap", dir.path() / "small.txt", 4, "larger than 4 bytes", false},
      {"a FIFO is never waited on", dir.path() / "pipe", kMaxStateFileBytes, "not a regular file", false},
      {"a device", "/dev/zero", kMaxStateFileBytes, "not a regular file", false},
      {"a directory", dir.path() / "folder", kMaxStateFileBytes, "Is a directory", false},
      {"missing", dir.path() / "none", kMaxStateFileBytes, "No such file or directory", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = read_file_text(c.path, c.cap);
    ASSERT_EQ(text.has_value(), c.ok);
    EXPECT_EQ(c.ok ? *text : text.error().detail, c.want);
  }
  // A file whose size says nothing of its length (the kernel's files report 0) is read to its end.
  auto status = read_file_text("/proc/self/status", kMaxStateFileBytes);
  ASSERT_TRUE(status) << status.error();
  EXPECT_TRUE(status->starts_with("Name:")) << *status;
  EXPECT_NE(status->find("\nPid:"), std::string::npos);
  EXPECT_EQ(read_file_text("/proc/self/status", 8).error().detail, "larger than 8 bytes");

  dir.write("exact.txt", std::string(size_t{1} << 20, 'x'));
  auto exact = read_file_text(dir.path() / "exact.txt", size_t{1} << 20);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->size(), size_t{1} << 20);
  dir.write("big.txt", std::string((size_t{1} << 20) + 1, 'x'));
  auto big = read_file_text(dir.path() / "big.txt", size_t{1} << 20);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().detail, "larger than 1 MiB");
}

// Temporary files of a writer that was killed mid-write.
size_t temporaries(const TempDir& dir) {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path().filename().string().starts_with(".baseline.json.tmp-")) ++count;
  }
  return count;
}

TEST(WriteFileAtomic, LeavesNoTemporaryFileAndClearsStaleOnes) {
  TempDir dir;
  const fs::path target = dir.path() / "baseline.json";
  ASSERT_TRUE(write_file_atomic(target, "one\n"));
  EXPECT_EQ(dir.read("baseline.json"), "one\n");
  EXPECT_EQ(temporaries(dir), 0u);

  // What a writer killed between naming its file and renaming it leaves behind: one old enough to
  // be stale, one written a moment ago by a writer that may still finish.
  dir.write(".baseline.json.tmp-abc123", "stale");
  dir.write(".baseline.json.tmp-def456", "in flight");
  const std::string stale = (dir.path() / ".baseline.json.tmp-abc123").string();
  utimbuf old{0, 0};
  ASSERT_EQ(::utime(stale.c_str(), &old), 0);
  ASSERT_TRUE(write_file_atomic(target, "two\n"));
  EXPECT_EQ(dir.read("baseline.json"), "two\n");
  EXPECT_FALSE(dir.exists(".baseline.json.tmp-abc123"));
  EXPECT_TRUE(dir.exists(".baseline.json.tmp-def456"));
  dir.write(".baseline.json.tmp-not-ours-at-all", "kept");
  ASSERT_TRUE(write_file_atomic(target, "three\n"));
  EXPECT_TRUE(dir.exists(".baseline.json.tmp-not-ours-at-all")) << "only our own names are cleared";

  // A person's chosen mode survives a rewrite.
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_TRUE(write_file_atomic(target, "four\n"));
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Scratch files live in the program's own temporary folder; a link placed there is never followed.
TEST(WriteScratchFile, WritesANewFileAndNothingElse) {
  TempDir dir;
  ASSERT_TRUE(write_scratch_file(dir.path() / "sgconfig.yml", "ruleDirs: []\n"));
  EXPECT_EQ(dir.read("sgconfig.yml"), "ruleDirs: []\n");
  struct stat st;
  ASSERT_EQ(::stat((dir.path() / "sgconfig.yml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  ASSERT_TRUE(write_scratch_file(dir.path() / "sgconfig.yml", "other\n"));
  EXPECT_EQ(dir.read("sgconfig.yml"), "other\n");

  dir.write("elsewhere.txt", "kept");
  fs::create_symlink(dir.path() / "elsewhere.txt", dir.path() / "link.ts");
  auto through_link = write_scratch_file(dir.path() / "link.ts", "written through");
  ASSERT_FALSE(through_link);
  EXPECT_NE(through_link.error().detail.find("link.ts"), std::string::npos) << through_link.error().detail;
  EXPECT_EQ(dir.read("elsewhere.txt"), "kept");
}

}  // namespace
}  // namespace tidewall::util
