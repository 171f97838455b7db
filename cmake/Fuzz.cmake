# The fuzz build: clang's libFuzzer with the address and undefined-behaviour sanitizers. Every
# object gets the coverage hooks; only the fuzz programs link the fuzzer's own main.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TIDEWALL_FUZZ needs clang (libFuzzer); configure with the fuzz preset")
endif()

# clang 16 announces concepts as 201907 while libstdc++ 12 offers <expected> only from 202002;
# the language support is there, so the announcement is raised when <expected> is missing.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-std=c++2b")
check_cxx_source_compiles("#include <expected>
int main() { std::expected<int, int> e = 1; return *e - 1; }" TIDEWALL_HAS_EXPECTED)
unset(CMAKE_REQUIRED_FLAGS)
if(NOT TIDEWALL_HAS_EXPECTED)
  add_compile_options(-D__cpp_concepts=202002L -Wno-macro-redefined)
endif()

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)
