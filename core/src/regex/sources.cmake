tidewall_area(regex
  SOURCES
    ${TW_SRC}/regex/regex.cpp
  DEPS tw_util PkgConfig::PCRE2)
