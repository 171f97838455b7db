tidewall_area(rules
  SOURCES
    ${TW_SRC}/rules/placeholder.cpp
  DEPS tw_regex tw_model)
