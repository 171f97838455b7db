tidewall_area(enumerate
  SOURCES
    ${TW_SRC}/enumerate/placeholder.cpp
  DEPS tw_config)
