tidewall_area(stats
  SOURCES
    ${TW_SRC}/stats/record.cpp
    ${TW_SRC}/stats/dashboard.cpp
  DEPS tw_config tw_model)
