tidewall_area(install
  SOURCES
    ${TW_SRC}/install/placeholder.cpp
  DEPS tw_stats)
