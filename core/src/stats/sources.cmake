tidewall_area(stats
  SOURCES
    ${TW_SRC}/stats/placeholder.cpp
  DEPS tw_gate)
