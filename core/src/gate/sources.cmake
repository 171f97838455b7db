tidewall_area(gate
  SOURCES
    ${TW_SRC}/gate/placeholder.cpp
  DEPS tw_checkers)
