# A self-contained build links everything into the one executable (a static position-independent
# executable: glibc, libstdc++ and libgcc too, PCRE2, RE2 and Nettle from their static archives,
# fmt and toml++ compiled in from their headers), so a release runs on any x86-64 Linux, and a run
# maps no shared library: for the edit hook's one-file run, loading and relocating shared libraries
# was most of its start-up. The default and release presets turn it on; a packager's plain build
# links the shared libraries as usual.
option(TIDEWALL_SELF_CONTAINED "Link one static executable that needs no shared library at run time" OFF)

# Libraries that ship a CMake package are found through it (nlohmann_json, fmt, toml++); PCRE2 and
# RE2 ship none on Debian and come through pkg-config.
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(Threads REQUIRED)

# toml++ is compiled in from the headers its package names, in every build and without exceptions
# (its parse returns a toml::parse_result): the system's shared library is built with exceptions
# only (its symbols live in toml++'s "ex" ABI namespace), so it cannot serve a parse that returns
# its error as a value, and the config area's one parser is then the same with or without the
# self-contained link.
find_package(tomlplusplus 3 REQUIRED)
get_target_property(TIDEWALL_TOMLPP_INCLUDE tomlplusplus::tomlplusplus INTERFACE_INCLUDE_DIRECTORIES)
add_library(tidewall_tomlplusplus INTERFACE IMPORTED)
set_target_properties(tidewall_tomlplusplus PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${TIDEWALL_TOMLPP_INCLUDE}"
  INTERFACE_COMPILE_DEFINITIONS "TOML_HEADER_ONLY=1;TOML_EXCEPTIONS=0")

if(TIDEWALL_SELF_CONTAINED)
  # The same target names as the shared build, so the areas link them without knowing the mode.
  pkg_check_modules(NETTLE_HEADERS REQUIRED nettle)
  find_library(TIDEWALL_NETTLE_ARCHIVE NAMES libnettle.a REQUIRED)
  add_library(PkgConfig::NETTLE INTERFACE IMPORTED)
  set_target_properties(PkgConfig::NETTLE PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${NETTLE_HEADERS_INCLUDE_DIRS}"
    INTERFACE_LINK_LIBRARIES "${TIDEWALL_NETTLE_ARCHIVE}")

  pkg_check_modules(PCRE2_HEADERS REQUIRED libpcre2-8)
  find_library(TIDEWALL_PCRE2_ARCHIVE NAMES libpcre2-8.a REQUIRED)
  add_library(PkgConfig::PCRE2 INTERFACE IMPORTED)
  set_target_properties(PkgConfig::PCRE2 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${PCRE2_HEADERS_INCLUDE_DIRS}"
    INTERFACE_LINK_LIBRARIES "${TIDEWALL_PCRE2_ARCHIVE}")

  pkg_check_modules(RE2_HEADERS REQUIRED re2)
  find_library(TIDEWALL_RE2_ARCHIVE NAMES libre2.a REQUIRED)
  add_library(PkgConfig::RE2 INTERFACE IMPORTED)
  set_target_properties(PkgConfig::RE2 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${RE2_HEADERS_INCLUDE_DIRS}"
    INTERFACE_LINK_LIBRARIES "${TIDEWALL_RE2_ARCHIVE};Threads::Threads")

  set(TIDEWALL_FMT_TARGET fmt::fmt-header-only)
else()
  pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
  pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
  pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
  set(TIDEWALL_FMT_TARGET fmt::fmt)
endif()
