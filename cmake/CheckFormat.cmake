# Checks that every C++ source follows the repository's .clang-format. Run in script mode (the test
# "source.format"): cmake -DSOURCE_DIR=<repository> -DCLANG_FORMAT=<program> -P cmake/CheckFormat.cmake
# Without clang-format the check is skipped (exit status 77), not passed.
cmake_minimum_required(VERSION 3.25)

if(NOT CLANG_FORMAT)
  message("format: clang-format not found — skipped")
  cmake_language(EXIT 77)
endif()
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
  "${SOURCE_DIR}/cli/*.cpp" "${SOURCE_DIR}/cli/*.hpp"
  "${SOURCE_DIR}/core/*.cpp" "${SOURCE_DIR}/core/*.hpp"
  "${SOURCE_DIR}/tests/*.cpp" "${SOURCE_DIR}/tests/*.hpp"
  "${SOURCE_DIR}/fuzz/*.cpp" "${SOURCE_DIR}/fuzz/*.hpp"
  "${SOURCE_DIR}/build-tools/*.cpp" "${SOURCE_DIR}/build-tools/*.hpp")
list(FILTER sources EXCLUDE REGEX "(^|/)node_modules/")
# One run over every file; clang-format names each file that differs in its diagnostics.
execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${sources}
                WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE diagnostics)
set(unformatted)
if(NOT status EQUAL 0)
  string(REGEX MATCHALL "[^\n]+: (error|warning): code should be clang-formatted" lines "${diagnostics}")
  foreach(line ${lines})
    string(REGEX REPLACE ":[0-9]+:[0-9]+: (error|warning): .*" "" file "${line}")
    list(APPEND unformatted "${file}")
  endforeach()
  list(REMOVE_DUPLICATES unformatted)
  if(NOT unformatted)
    message(FATAL_ERROR "format: clang-format failed:\n${diagnostics}")
  endif()
endif()
if(unformatted)
  list(JOIN unformatted "\n  " text)
  message(FATAL_ERROR "format: these files differ from .clang-format (run clang-format -i on them):\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "format: ${count} files follow .clang-format")
