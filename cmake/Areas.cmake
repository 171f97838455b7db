# The areas of core/src, by layer, lowest first: the one list that the build (core/CMakeLists.txt,
# tests/CMakeLists.txt) and the layer check (cmake/CheckLayers.cmake) read. An area may depend on
# areas of a lower layer, and on areas of its own layer as long as no cycle forms; cli/ sits above
# them all. A new area is one word here (on a line of its own for a layer of its own) and a folder
# core/src/<area> with its sources.cmake.
set(TIDEWALL_LAYERS
  "util"
  "model"
  "git config rules regex enumerate ratchet"
  "tools"
  "checkers"
  "gate"
  "selftest stats install init audit agent")

# Every area, lowest layer first.
set(TIDEWALL_AREAS)
foreach(layer ${TIDEWALL_LAYERS})
  string(REPLACE " " ";" members "${layer}")
  list(APPEND TIDEWALL_AREAS ${members})
endforeach()
