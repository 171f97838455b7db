# Warnings apply to our own targets only, never to third-party headers.
add_library(tidewall_warnings INTERFACE)
target_compile_options(tidewall_warnings INTERFACE -Wall -Wextra -Werror)
