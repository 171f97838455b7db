tidewall_area(selftest
  SOURCES
    ${TW_SRC}/selftest/placeholder.cpp
  DEPS tw_install)
