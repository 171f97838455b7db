tidewall_area(checkers
  SOURCES
    ${TW_SRC}/checkers/placeholder.cpp
  DEPS tw_ratchet)
