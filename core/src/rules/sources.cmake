tidewall_area(rules
  SOURCES
    ${TW_SRC}/rules/packs.cpp
  DEPS tw_regex tw_model)
