tidewall_area(config
  SOURCES
    ${TW_SRC}/config/placeholder.cpp
  DEPS tw_rules tw_git)
