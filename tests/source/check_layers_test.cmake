# The layer check (cmake/CheckLayers.cmake) over small trees that each break the layers one way:
# each must be refused with its reason, and the tree without a fault must pass. Run in script mode
# (the test "source.layers_refuse"):
#   cmake -DSOURCE_DIR=<repository> -DWORK=<scratch folder> -P tests/source/check_layers_test.cmake
cmake_minimum_required(VERSION 3.25)
include("${SOURCE_DIR}/cmake/Areas.cmake")
set(check "${SOURCE_DIR}/cmake/CheckLayers.cmake")

# A tree holding every area of the real list with no dependency, a cli/ that includes one area,
# and the extra file `rel` with `text`.
function(tw_tree root rel text)
  file(REMOVE_RECURSE "${root}")
  foreach(area ${TIDEWALL_AREAS})
    file(WRITE "${root}/core/src/${area}/sources.cmake" "tidewall_area(${area} SOURCES DEPS)\n")
    file(WRITE "${root}/core/src/${area}/${area}.hpp" "#pragma once\n#include \"${area}/other.hpp\"\n")
  endforeach()
  file(WRITE "${root}/cli/main.cpp" "#include \"cli/args.hpp\"\n#include \"gate/report.hpp\"\n")
  if(NOT rel STREQUAL "")
    file(WRITE "${root}/${rel}" "${text}")
  endif()
endfunction()

# Each case: the extra file, its text (no "|" or ";"), and a piece of the refusal ("" for a tree that
# passes).
set(cases
  "||"
  "core/src/util/buffer.hh|#include \"gate/report.hpp\"\n|core/src/util/buffer.hh includes gate/"
  "core/src/util/buffer.h|#include \"gate/report.hpp\"\n|core/src/util/buffer.h includes gate/"
  "core/src/util/table.inc|#if 1\n  #  include \"gate/report.hpp\"\n#endif\n|core/src/util/table.inc includes gate/"
  "core/src/util/impl.ipp|#include \"gate/report.hpp\"\n|core/src/util/impl.ipp includes gate/"
  "core/src/util/impl.cc|#include \"gate/report.hpp\"\n|core/src/util/impl.cc includes gate/"
  "core/src/gate/print.cpp|#include \"cli/args.hpp\"\n|core/src/gate/print.cpp includes cli/, which sits above every area"
  "cli/helper.cpp|#include \"support/temp_repo.hpp\"\n|cli/helper.cpp includes support/, which is no area"
  "core/src/util/leak.cpp|#include \"tests/fixture.hpp\"\n|core/src/util/leak.cpp includes tests/, which is no area"
  "core/src/stray/stray.cpp|// nothing yet\n|core/src/stray belongs to no layer"
  "cli/args.hpp|#pragma once\n#include \"agent/judge.hpp\"\n#include \"util/fs.hpp\"\n|")

set(failures)
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(LENGTH parts count)
  set(rel "")
  set(text "")
  set(expected "")
  if(count GREATER 0)
    list(GET parts 0 rel)
  endif()
  if(count GREATER 1)
    list(GET parts 1 text)
  endif()
  if(count GREATER 2)
    list(GET parts 2 expected)
  endif()
  set(root "${WORK}/tree_${index}")
  math(EXPR index "${index} + 1")
  tw_tree("${root}" "${rel}" "${text}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${root} -P "${check}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "")
    if(NOT status EQUAL 0)
      list(APPEND failures "'${rel}': refused a sound tree:\n${err}")
    endif()
  elseif(status EQUAL 0)
    list(APPEND failures "'${rel}': passed, expected a refusal naming \"${expected}\"")
  else()
    string(FIND "${err}" "${expected}" found)
    if(found EQUAL -1)
      list(APPEND failures "'${rel}': refused without naming \"${expected}\":\n${err}")
    endif()
  endif()
  file(REMOVE_RECURSE "${root}")
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "layer check: every faulty tree refused, the sound ones passed")
