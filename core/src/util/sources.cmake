tidewall_area(util
  SOURCES
    ${TW_SRC}/util/error.cpp
    ${TW_SRC}/util/fs.cpp
    ${TW_SRC}/util/json.cpp
    ${TW_SRC}/util/process.cpp
    ${TW_SRC}/util/sha.cpp
    ${TW_SRC}/util/streams.cpp
    ${TW_SRC}/util/text.cpp
    ${TW_SRC}/util/time_stamp.cpp
  DEPS nlohmann_json::nlohmann_json ${TIDEWALL_FMT_TARGET} PkgConfig::NETTLE Threads::Threads)
