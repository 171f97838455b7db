/*
 * Recognises test files by their name or folder and answers whether a source file has a test.
 * is_test_path applies the gate's rule, then the ".test"/".spec" infix, then the test-folder
 * names. TestIndex is built once from the whole path list: each test is stored under its bare stem
 * together with its folders, minus any test folders. has_test looks up a source by its stem and
 * accepts it when one stored folder list appears in order among the source's folders.
 */
#include "audit/test_files.hpp"

#include <array>

#include "enumerate/file_list.hpp"

namespace tidewall::audit {
namespace {

constexpr std::array<std::string_view, 4> kTestFolders = {"test", "tests", "__tests__", "__test__"};
constexpr std::array<std::string_view, 2> kTestInfixes = {".test", ".spec"};

bool is_test_folder(std::string_view name) {
  for (std::string_view folder : kTestFolders) {
    if (name == folder) return true;
  }
  return false;
}

struct SplitPath {
  std::vector<std::string> folders;
  std::string_view name;
};

// Empty segments are skipped: "src//cart/a.ts" gives the folders {src, cart} and the name "a.ts";
// a leading "/" adds no folder.
SplitPath split(std::string_view path) {
  SplitPath parts;
  size_t start = 0;
  for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', start)) {
    if (slash > start) parts.folders.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  parts.name = path.substr(start);
  return parts;
}

// The name without its extension ("a.ts" -> "a"; a name without a dot stays whole).
std::string_view without_extension(std::string_view name) {
  // When dot is 0 the name stays whole, so ".eslintrc" keeps its name; "a.test.ts" becomes
  // "a.test".
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

// The stem's ".test" or ".spec" ending, when it has one.
std::optional<std::string_view> without_test_infix(std::string_view stem) {
  for (std::string_view infix : kTestInfixes) {
    // The stem must be longer than the infix: ".test.ts" has the stem ".test", which stays as it
    // is rather than leaving an empty name.
    if (stem.size() > infix.size() && stem.ends_with(infix)) return stem.substr(0, stem.size() - infix.size());
  }
  return std::nullopt;
}

// `part` in order among `whole`, not necessarily side by side.
bool in_order_among(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  // This is a greedy subsequence check. {cart} among {src, cart} matches, {price} does not, and an
  // empty list always matches.
  size_t i = 0;
  for (const std::string& folder : whole) {
    if (i < part.size() && part[i] == folder) ++i;
  }
  return i == part.size();
}

}  // namespace

bool is_test_path(std::string_view path) {
  if (enumerate::is_test_file(path)) return true;
  SplitPath parts = split(path);
  if (without_test_infix(without_extension(parts.name))) return true;
  for (const std::string& folder : parts.folders) {
    if (is_test_folder(folder)) return true;
  }
  return false;
}

TestIndex::TestIndex(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (!is_test_path(path)) continue;
    SplitPath parts = split(path);
    std::string_view stem = without_extension(parts.name);
    // A file under a test folder with no infix keeps its stem, so "src/cart/__tests__/a.ts" is
    // indexed as "a" with the folders {src, cart}.
    stem = without_test_infix(stem).value_or(stem);
    std::vector<std::string> folders;
    for (std::string& folder : parts.folders) {
      if (!is_test_folder(folder)) folders.push_back(std::move(folder));
    }
    tests_[std::string(stem)].push_back(std::move(folders));
  }
}

bool TestIndex::has_test(std::string_view source) const {
  SplitPath parts = split(source);
  // The source's stem is looked up as it is, with no infix stripped.
  auto it = tests_.find(std::string(without_extension(parts.name)));
  if (it == tests_.end()) return false;
  for (const std::vector<std::string>& folders : it->second) {
    if (in_order_among(folders, parts.folders)) return true;
  }
  return false;
}

}  // namespace tidewall::audit
