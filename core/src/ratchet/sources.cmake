tidewall_area(ratchet
  SOURCES
    ${TW_SRC}/ratchet/placeholder.cpp
  DEPS tw_enumerate)
