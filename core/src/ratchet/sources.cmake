tidewall_area(ratchet
  SOURCES
    ${TW_SRC}/ratchet/fingerprint.cpp
    ${TW_SRC}/ratchet/baseline.cpp
  DEPS tw_config tw_git tw_model)
