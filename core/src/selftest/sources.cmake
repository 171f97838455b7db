tidewall_area(selftest
  SOURCES
    ${TW_SRC}/selftest/selftest.cpp
  DEPS tw_gate)
