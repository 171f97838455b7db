tidewall_area(tools
  SOURCES
    ${TW_SRC}/tools/child_environment.cpp
    ${TW_SRC}/tools/lookup.cpp
    ${TW_SRC}/tools/run.cpp
  DEPS tw_model tw_util)
