tidewall_area(config
  SOURCES
    ${TW_SRC}/config/toml_guard.cpp
    ${TW_SRC}/config/read_checkers.cpp
    ${TW_SRC}/config/load_config.cpp
    ${TW_SRC}/config/config_warnings.cpp
  DEPS tw_rules tw_git tidewall_tomlplusplus)
