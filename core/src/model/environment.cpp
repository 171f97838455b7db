/*
 * Builds the NAME=value list given to started programs and counts the bytes such a list takes in a
 * new program's argument space.
 */
#include "model/environment.hpp"

#include <unistd.h>  // environ

namespace tidewall::model {

std::vector<std::string> child_environment(const Environment& env) {
  std::vector<std::string> out;
  if (env.variables) {
    out.reserve(env.variables->size() + 1);
    for (const std::string& entry : *env.variables) {
      // With a search path set, every inherited PATH entry is dropped so the one appended below is
      // the only PATH.
      if (!env.searchPath || !entry.starts_with("PATH=")) out.push_back(entry);
    }
  } else {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      std::string_view text = *entry;
      if (!env.searchPath || !text.starts_with("PATH=")) out.emplace_back(text);
    }
  }
  if (env.searchPath) out.push_back("PATH=" + *env.searchPath);
  return out;
}

size_t environment_bytes(const std::vector<std::string>& variables) {
  size_t bytes = 0;
  // For example, "A=b" counts 3 + 1 + 8 = 12 bytes where pointers are 8 bytes.
  for (const std::string& entry : variables) bytes += entry.size() + 1 + sizeof(char*);
  return bytes;
}

}  // namespace tidewall::model
