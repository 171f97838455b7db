#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tidewall::audit {

// A test file by the layouts JavaScript and TypeScript projects use: the gate's own rule
// (a.test.ts, a.test.tsx), any "{name}.test.{ext}" or "{name}.spec.{ext}", and any file below a
// folder named test, tests, __tests__ or __test__.
bool is_test_path(std::string_view path);

// Which sources have a test, from the test files of the repository. A source is tested when a
// test file has its name (a.ts: a.test.ts, a.spec.tsx, or a.ts inside a test folder) and its
// folders, once the test folders are dropped, appear in order among the source's folders:
// src/cart/a.ts is tested by src/cart/a.test.ts, src/cart/__tests__/a.ts, test/cart/a.spec.ts,
// tests/src/cart/a.test.ts and test/a.test.ts, but not by test/price/a.test.ts.
class TestIndex {
 public:
  explicit TestIndex(const std::vector<std::string>& paths);
  bool has_test(std::string_view source) const;

 private:
  // Name stem -> the folder lists of its tests.
  std::unordered_map<std::string, std::vector<std::vector<std::string>>> tests_;
};

}  // namespace tidewall::audit
