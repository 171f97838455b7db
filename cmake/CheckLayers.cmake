# Checks that the areas of core/src include one another only along their layers. Run in script mode
# (the test "source.layers"): cmake -DSOURCE_DIR=<repository> -P cmake/CheckLayers.cmake
#
# The layers, lowest first. An area may depend on areas of a lower layer, and on areas of its own
# layer as long as no cycle forms. Each area declares its direct dependencies (DEPS tw_<area> in its
# sources.cmake); an include must reach an area that is declared or reachable through declared
# ones, and every declared area must be included somewhere, so the declarations never drift.
cmake_minimum_required(VERSION 3.25)

set(layers
  "util"
  "model"
  "git config rules regex enumerate ratchet"
  "tools"
  "checkers"
  "gate"
  "selftest stats install init audit agent")

if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers.cmake: SOURCE_DIR is not set")
endif()
set(src "${SOURCE_DIR}/core/src")

set(areas)
set(rank 0)
foreach(layer ${layers})
  string(REPLACE " " ";" members "${layer}")
  foreach(area ${members})
    if(EXISTS "${src}/${area}/sources.cmake")
      list(APPEND areas ${area})
      set(rank_${area} ${rank})
    endif()
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

set(problems)

# Every folder of core/src must be an area of some layer.
file(GLOB folders LIST_DIRECTORIES true RELATIVE "${src}" "${src}/*")
foreach(folder ${folders})
  if(IS_DIRECTORY "${src}/${folder}" AND NOT folder IN_LIST areas)
    list(APPEND problems "core/src/${folder} belongs to no layer (add it to cmake/CheckLayers.cmake)")
  endif()
endforeach()

# Declared dependencies.
foreach(area ${areas})
  file(READ "${src}/${area}/sources.cmake" text)
  set(deps_${area})
  string(REGEX MATCH "DEPS([^)]*)" declared "${text}")
  string(REGEX MATCHALL "tw_[a-z_]+" names "${declared}")
  foreach(name ${names})
    string(REGEX REPLACE "^tw_" "" dep "${name}")
    if(NOT dep IN_LIST areas)
      list(APPEND problems "${area} declares tw_${dep}, which is not an area")
    elseif(rank_${dep} GREATER rank_${area})
      list(APPEND problems "${area} (layer ${rank_${area}}) may not depend on ${dep} (layer ${rank_${dep}})")
    else()
      list(APPEND deps_${area} ${dep})
    endif()
  endforeach()
endforeach()

# Everything reachable through declared dependencies; an area reaching itself is a cycle.
foreach(area ${areas})
  set(reach_${area})
  set(pending ${deps_${area}})
  while(pending)
    list(POP_FRONT pending dep)
    if(NOT dep IN_LIST reach_${area})
      list(APPEND reach_${area} ${dep})
      list(APPEND pending ${deps_${dep}})
    endif()
  endwhile()
  if(area IN_LIST reach_${area})
    list(APPEND problems "${area} depends on itself through its declared dependencies (a cycle)")
  endif()
endforeach()

# Includes against the declarations.
foreach(area ${areas})
  file(GLOB_RECURSE files "${src}/${area}/*.hpp" "${src}/${area}/*.cpp")
  set(used)
  foreach(file ${files})
    file(STRINGS "${file}" includes REGEX "^#include \"[a-z_]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" target "${line}")
      if(target STREQUAL area OR NOT target IN_LIST areas)
        continue()
      endif()
      list(APPEND used ${target})
      if(NOT target IN_LIST reach_${area})
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
        string(REPLACE ";" " " declared "${deps_${area}}")
        list(APPEND problems
             "${shown} includes ${target}/, but ${area} does not depend on ${target} (declared: ${declared})")
      endif()
    endforeach()
  endforeach()
  foreach(dep ${deps_${area}})
    if(NOT dep IN_LIST used)
      list(APPEND problems "${area} declares tw_${dep} but includes nothing of it")
    endif()
  endforeach()
endforeach()

list(REMOVE_DUPLICATES problems)
if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "layers:\n  ${text}")
endif()
list(LENGTH areas count)
message(STATUS "layers: ${count} areas, every include follows the declared dependencies")
