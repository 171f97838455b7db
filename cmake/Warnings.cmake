# Warnings apply to our own targets only, never to third-party headers. They become errors only
# when TIDEWALL_WERROR is on (the presets and CI turn it on): a packager's build with another
# compiler or -O3 must not fail on a new false positive.
option(TIDEWALL_WERROR "Treat compiler warnings as errors" OFF)
add_library(tidewall_warnings INTERFACE)
target_compile_options(tidewall_warnings INTERFACE -Wall -Wextra $<$<BOOL:${TIDEWALL_WERROR}>:-Werror>)
