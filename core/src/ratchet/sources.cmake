tidewall_area(ratchet
  SOURCES
    ${TW_SRC}/ratchet/fingerprint.cpp
    ${TW_SRC}/ratchet/json_records.cpp
    ${TW_SRC}/ratchet/baseline.cpp
  DEPS tw_enumerate tw_git tw_regex)
