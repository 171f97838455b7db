#pragma once

#include <optional>
#include <string_view>

namespace tidewall::model {

enum class Tier { fast, commit };

// Which files a run looks at; the name is also handed to the checkers.
enum class ScanScope { file, staged, full };

constexpr std::string_view scope_name(ScanScope scope) {
  switch (scope) {
    case ScanScope::file:
      return "file";
    case ScanScope::staged:
      return "staged";
    case ScanScope::full:
      return "full";
  }
  return "full";
}

}  // namespace tidewall::model
