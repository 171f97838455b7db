// The configuration text through every check load_config makes after reading the file: UTF-8,
// key depth and characters TOML refuses, TOML, schema, rule packs and defaults. No file is read
// and git is never started.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/load_config.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tidewall;
  int repo_root_calls = 0;
  auto repo_root = [&] {
    ++repo_root_calls;
    return std::string("/nonexistent/fuzz-repo");
  };
  auto config = config::config_from_text(fuzz::as_text(data, size), "/nonexistent/fuzz-repo/.tidewall/config.toml",
                                         "/nonexistent/fuzz-repo/.tidewall", repo_root, {});
  fuzz::require(repo_root_calls <= 1, "the repository root is looked up at most once");
  if (config) {
    fuzz::require(!config->roots.empty(), "a resolved configuration has at least one source root");
    fuzz::require(config->roots.size() == config->rootDirs.size(), "every root has its directory");
  } else {
    fuzz::require(!config.error().detail.empty(), "a refused configuration says why");
  }
  return 0;
}
