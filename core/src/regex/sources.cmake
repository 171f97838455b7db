tidewall_area(regex
  SOURCES
    ${TW_SRC}/regex/regex.cpp
    ${TW_SRC}/regex/translate.cpp
    ${TW_SRC}/regex/rewrite.cpp
    ${TW_SRC}/regex/pattern.cpp
    ${TW_SRC}/regex/filter.cpp
  DEPS tw_util PkgConfig::PCRE2 PkgConfig::RE2)
