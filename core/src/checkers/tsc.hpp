#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "checkers/checker.hpp"
#include "config/resolved_config.hpp"
#include "util/error.hpp"

// The TypeScript compiler, run once per configured tsconfig; every error line it prints
// becomes a "tsc-{code}" violation.
namespace tidewall::checkers::tsc {

struct TscDiagnostic {
  std::string file;  // as printed, with "\" turned into "/"
  uint32_t line = 1;
  std::string code;     // "TS2322"
  std::string message;  // continuation lines appended after one space, untrimmed

  bool operator==(const TscDiagnostic&) const = default;
};

DetectResult detect(const CheckerInput& input);
RunResult run(const CheckerInput& input, const CheckScope& scope);

// Diagnostics of the compiler's `--pretty false` output, in the order printed.
std::vector<TscDiagnostic> parse_tsc_diagnostics(std::string_view output);

// "{code}: {message}" of each error line that names no file (the compiler rejected its setup).
std::vector<std::string> parse_tsc_global_errors(std::string_view output);

// The build-info file stem of a tsconfig: runs of anything but word characters, "." and "-"
// become one "_" ("apps/web/tsconfig.json" → "apps_web_tsconfig.json").
std::string build_info_name(std::string_view tsconfig);

// The compiler's arguments for one tsconfig; `cache_dir` empty means no incremental build.
std::vector<std::string> tsc_arguments(const std::string& repo_root, const std::string& tsconfig,
                                       const std::string& cache_dir);

// The diagnostics as a compact JSON array of {code, file, line, message}; never fails.
util::Result<std::string> fixture_json(std::string_view input_text);

}  // namespace tidewall::checkers::tsc
