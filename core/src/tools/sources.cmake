tidewall_area(tools
  SOURCES
    ${TW_SRC}/tools/lookup.cpp
    ${TW_SRC}/tools/run.cpp
  DEPS tw_model tw_util)
