# Writes a C++ source file that holds the bytes of one input file, so the program carries its
# data files without hand-escaped string literals. Run in script mode:
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAMESPACE=<a::b> -DFUNCTION=<name> -P EmbedFile.cmake
# The generated function returns std::string_view over exactly the file's bytes.
foreach(var INPUT OUTPUT NAMESPACE FUNCTION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "EmbedFile.cmake: ${var} is not set")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
# Sixteen bytes per line keeps the generated file readable in a diff of the build tree.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")

# A trailing zero keeps the array non-empty for an empty input; it is not part of the view.
set(content "// Generated from ${INPUT} by cmake/EmbedFile.cmake; do not edit.
#include <cstddef>
#include <string_view>

namespace ${NAMESPACE} {

std::string_view ${FUNCTION}();

std::string_view ${FUNCTION}() {
  static constexpr unsigned char kBytes[] = {
    ${bytes}0x00};
  static constexpr std::size_t kSize = ${size};
  return {reinterpret_cast<const char*>(kBytes), kSize};
}

}  // namespace ${NAMESPACE}
")

file(WRITE "${OUTPUT}" "${content}")
