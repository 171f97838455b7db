#include "enumerate/glob.hpp"

#include <string_view>

#include "util/text.hpp"

namespace tidewall::enumerate {
namespace {

// Markers for the two double-star forms; outside the byte range, so no glob text can forge one.
constexpr int kAnyDirs = 0x100;   // "**/"
constexpr int kAnything = 0x101;  // "**"

constexpr std::string_view kEscaped = "$()+.[\\]^{|}";

// Replaces every non-overlapping occurrence of `from`, left to right, by one marker.
std::vector<int> replace_run(const std::vector<int>& in, std::string_view from, int marker) {
  std::vector<int> out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    bool hit = i + from.size() <= in.size();
    for (size_t k = 0; hit && k < from.size(); ++k) hit = in[i + k] == static_cast<unsigned char>(from[k]);
    if (hit) {
      out.push_back(marker);
      i += from.size();
    } else {
      out.push_back(in[i++]);
    }
  }
  return out;
}

// Uses of one glob answered by the interpreter before it is compiled to machine code.
constexpr uint32_t kInterpretedUses = 64;

std::optional<regex::Regex> compile_glob(std::string_view glob, bool jit = true) {
  auto re = regex::Regex::compile(glob_to_regex(glob), regex::Regex::Options{.jit = jit});
  if (!re) return std::nullopt;
  return std::move(*re);
}

}  // namespace

std::string glob_to_regex(std::string_view glob) {
  std::vector<int> units(glob.begin(), glob.end());
  for (int& u : units) u = static_cast<unsigned char>(u);
  // The order matters: "**/" first, so that "**" and "*" only see what is left.
  units = replace_run(units, "**/", kAnyDirs);
  units = replace_run(units, "**", kAnything);

  std::string out = "^";
  for (int u : units) {
    if (u == kAnyDirs) {
      out += "(?:.*/)?";
    } else if (u == kAnything) {
      out += ".*";
    } else if (u == '*') {
      out += "[^/]*";
    } else {
      char c = static_cast<char>(u);
      if (kEscaped.find(c) != std::string_view::npos) out.push_back('\\');
      out.push_back(c);
    }
  }
  // \z rather than $: a path ending in a line feed must not pass for one without it.
  out += "\\z";
  return out;
}

bool matches_any_glob(std::string_view path, const std::vector<std::string>& globs) {
  for (const std::string& glob : globs) {
    auto re = compile_glob(glob);
    if (re && re->search(path)) return true;
  }
  return false;
}

bool GlobCache::matches_any(std::string_view path, const std::vector<std::string>& globs) {
  std::optional<bool> path_is_utf8;  // asked once, and only while some glob is still interpreted
  for (const std::string& glob : globs) {
    auto it = entries_.find(glob);
    if (it == entries_.end()) it = entries_.emplace(glob, Entry{compile_glob(glob, false), std::nullopt, 0}).first;
    if (matches(glob, it->second, path, path_is_utf8)) return true;
  }
  return false;
}

bool GlobCache::matches(const std::string& glob, Entry& entry, std::string_view path,
                        std::optional<bool>& path_is_utf8) {
  if (!entry.interpreted) return false;
  if (entry.interpretedUses < kInterpretedUses && !path_is_utf8) path_is_utf8 = util::is_valid_utf8(path);
  if (entry.interpretedUses < kInterpretedUses && *path_is_utf8) {
    ++entry.interpretedUses;
    // A limit reached in the interpreter is left to the compiled form to answer.
    if (std::optional<bool> found = entry.interpreted->try_search(path)) return *found;
  }
  if (!entry.compiled) entry.compiled = compile_glob(glob);
  return entry.compiled && entry.compiled->search(path);
}

}  // namespace tidewall::enumerate
