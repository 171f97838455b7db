# A self-contained build links everything but glibc into the one executable, so a release runs on
# any machine with a recent enough glibc: libstdc++ and libgcc statically, PCRE2 and libcrypto from
# their static archives, fmt and toml++ compiled in from their headers. The default and release
# presets turn it on: a one-file edit hook run is short enough that loading and relocating shared
# libraries was most of its start-up. A packager's plain build links the shared libraries as usual.
option(TIDEWALL_SELF_CONTAINED "Link one executable that needs only glibc at run time" OFF)

find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(Threads REQUIRED)

if(TIDEWALL_SELF_CONTAINED)
  set(OPENSSL_USE_STATIC_LIBS TRUE)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)

  # The same target names as the shared build, so the areas link them without knowing the mode.
  pkg_check_modules(PCRE2_HEADERS REQUIRED libpcre2-8)
  find_library(TIDEWALL_PCRE2_ARCHIVE NAMES libpcre2-8.a REQUIRED)
  add_library(PkgConfig::PCRE2 INTERFACE IMPORTED)
  set_target_properties(PkgConfig::PCRE2 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${PCRE2_HEADERS_INCLUDE_DIRS}"
    INTERFACE_LINK_LIBRARIES "${TIDEWALL_PCRE2_ARCHIVE}")

  find_path(TIDEWALL_TOMLPP_INCLUDE NAMES toml++/toml.h REQUIRED)
  add_library(PkgConfig::TOMLPP INTERFACE IMPORTED)
  set_target_properties(PkgConfig::TOMLPP PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${TIDEWALL_TOMLPP_INCLUDE}"
    INTERFACE_COMPILE_DEFINITIONS "TOML_HEADER_ONLY=1")

  pkg_check_modules(RE2_HEADERS REQUIRED re2)
  find_library(TIDEWALL_RE2_ARCHIVE NAMES libre2.a REQUIRED)
  add_library(PkgConfig::RE2 INTERFACE IMPORTED)
  set_target_properties(PkgConfig::RE2 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${RE2_HEADERS_INCLUDE_DIRS}"
    INTERFACE_LINK_LIBRARIES "${TIDEWALL_RE2_ARCHIVE};Threads::Threads")

  set(TIDEWALL_FMT_TARGET fmt::fmt-header-only)
  add_link_options(-static-libstdc++ -static-libgcc)
else()
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
  pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
  pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET tomlplusplus)
  set(TIDEWALL_FMT_TARGET fmt::fmt)
endif()
