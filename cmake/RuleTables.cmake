# Writes the built-in rule documents as C++ constant tables, so that no run parses JSON to learn
# its rules. Run in script mode:
#   cmake -DBASELINE=<json> -DSTACKS=<json> -DUX=<json> -DOUTPUT=<file.cpp> -DNAMESPACE=<a::b>
#         -P RuleTables.cmake
# The generated file defines, in NAMESPACE, baseline_pack_records(), stack_pack_records() and
# ux_module_records() over the record types of rules/embedded.hpp; names come in ascending byte
# order, rules in document order. A document that breaks the shape the program relies on stops the
# build with the document, the place and the reason.
foreach(var BASELINE STACKS UX OUTPUT NAMESPACE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RuleTables.cmake: ${var} is not set")
  endif()
endforeach()

set_property(GLOBAL PROPERTY tw_definitions "")
set_property(GLOBAL PROPERTY tw_count 0)

function(tw_fail where why)
  message(FATAL_ERROR "RuleTables.cmake: ${where}: ${why}")
endfunction()

# A fresh name for a generated array.
function(tw_next_name out)
  get_property(count GLOBAL PROPERTY tw_count)
  math(EXPR next "${count} + 1")
  set_property(GLOBAL PROPERTY tw_count ${next})
  set(${out} "k${count}" PARENT_SCOPE)
endfunction()

function(tw_define text)
  set_property(GLOBAL APPEND_STRING PROPERTY tw_definitions "${text}")
endfunction()

# A std::string_view expression holding exactly the bytes of `value`: printable ASCII as it is
# (quotes, backslashes and question marks escaped), anything else byte by byte in hex. The length
# is explicit.
function(tw_literal out value)
  string(LENGTH "${value}" size)
  if(size EQUAL 0)
    set(${out} "std::string_view()" PARENT_SCOPE)
    return()
  endif()
  if(value MATCHES "^[ -~]*$")
    string(REPLACE "\\" "\\\\" escaped "${value}")
    string(REPLACE "\"" "\\\"" escaped "${escaped}")
    # "\?" keeps a "??" of a pattern from reading as a trigraph to any compiler that still has them.
    string(REPLACE "?" "\\?" escaped "${escaped}")
  else()
    string(HEX "${value}" hex)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  endif()
  set(${out} "std::string_view(\"${escaped}\", ${size})" PARENT_SCOPE)
endfunction()

# The JSON type of member `key` of the object `json` ("" when it is absent) and its value (the
# text of a string, the JSON text of anything else).
function(tw_member out_type out_value json key)
  string(JSON type ERROR_VARIABLE error TYPE "${json}" "${key}")
  if(error)
    set(${out_type} "" PARENT_SCOPE)
    set(${out_value} "" PARENT_SCOPE)
    return()
  endif()
  string(JSON value GET "${json}" "${key}")
  set(${out_type} "${type}" PARENT_SCOPE)
  set(${out_value} "${value}" PARENT_SCOPE)
endfunction()

# The indices of the JSON array or object `json`, as a list (empty when it has no element).
function(tw_indices out json)
  string(JSON count LENGTH "${json}")
  set(indices "")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      list(APPEND indices ${index})
    endforeach()
  endif()
  set(${out} "${indices}" PARENT_SCOPE)
endfunction()

# A std::span expression over a generated constexpr array of `type` holding `items` (initializers,
# each ending in ",\n"); "{}" when there are none.
function(tw_array out type items)
  if(items STREQUAL "")
    set(${out} "{}" PARENT_SCOPE)
    return()
  endif()
  tw_next_name(name)
  tw_define("constexpr ${type} ${name}[] = {\n${items}};\n")
  set(${out} "std::span<const ${type}>(${name})" PARENT_SCOPE)
endfunction()

# A std::span expression over a generated array of the strings of the JSON array `json`.
function(tw_strings out json where)
  tw_indices(indices "${json}")
  set(items "")
  foreach(index IN LISTS indices)
    string(JSON type TYPE "${json}" ${index})
    if(NOT type STREQUAL "STRING")
      tw_fail("${where}" "holds a non-string")
    endif()
    string(JSON item GET "${json}" ${index})
    tw_literal(literal "${item}")
    string(APPEND items "    ${literal},\n")
  endforeach()
  tw_array(span "std::string_view" "${items}")
  set(${out} "${span}" PARENT_SCOPE)
endfunction()

# Appends to the generated fields `in` one std::optional<std::string_view> per member named after
# `where`: absent or null gives std::nullopt, anything but a string stops the build.
function(tw_optional_strings out in json where)
  set(fields "${in}")
  foreach(key ${ARGN})
    tw_member(member_type value "${json}" ${key})
    if(member_type STREQUAL "" OR member_type STREQUAL "NULL")
      set(literal "std::nullopt")
    elseif(member_type STREQUAL "STRING")
      tw_literal(literal "${value}")
      set(literal "std::optional<std::string_view>(${literal})")
    else()
      tw_fail("${where}" "member \"${key}\" is not a string")
    endif()
    string(APPEND fields "      ${literal},\n")
  endforeach()
  set(${out} "${fields}" PARENT_SCOPE)
endfunction()

# The initializer of one RuleRecord from the rule object `json`. Members as the program's reader of
# rule records takes them: id, severity, pattern and resolution must be strings; title, category
# and description may be absent; flags and canary may be absent or null; the three lists may be
# absent; minFiles may be absent or a non-negative integer; where and validate may be absent or
# null. Other members are ignored.
function(tw_rule out json where)
  string(JSON type TYPE "${json}")
  if(NOT type STREQUAL "OBJECT")
    tw_fail("${where}" "a rule is not an object")
  endif()
  string(JSON id ERROR_VARIABLE error GET "${json}" id)
  if(NOT error)
    set(where "${where}: rule \"${id}\"")
  endif()
  set(fields "")
  foreach(key id title category severity pattern description resolution)
    tw_member(member_type value "${json}" ${key})
    if(member_type STREQUAL "" OR member_type STREQUAL "NULL")
      if(key MATCHES "^(id|severity|pattern|resolution)$")
        tw_fail("${where}" "member \"${key}\" is missing")
      endif()
      set(literal "std::string_view()")
    elseif(member_type STREQUAL "STRING")
      tw_literal(literal "${value}")
    else()
      tw_fail("${where}" "member \"${key}\" is not a string")
    endif()
    string(APPEND fields "      ${literal},\n")
  endforeach()
  tw_optional_strings(fields "${fields}" "${json}" "${where}" flags canary)
  foreach(key negativeCanary includeGlobs excludeGlobs)
    tw_member(member_type value "${json}" ${key})
    if(member_type STREQUAL "")
      set(span "{}")
    elseif(member_type STREQUAL "ARRAY")
      tw_strings(span "${value}" "${where}: member \"${key}\"")
    else()
      tw_fail("${where}" "member \"${key}\" is not an array")
    endif()
    string(APPEND fields "      ${span},\n")
  endforeach()
  tw_member(member_type value "${json}" minFiles)
  if(member_type STREQUAL "" OR member_type STREQUAL "NULL")
    set(literal "std::nullopt")
  elseif(member_type STREQUAL "NUMBER" AND value MATCHES "^[0-9]+$")
    set(literal "std::optional<std::uint64_t>(UINT64_C(${value}))")
  else()
    tw_fail("${where}" "member \"minFiles\" is not a non-negative integer")
  endif()
  string(APPEND fields "      ${literal},\n")
  tw_optional_strings(fields "${fields}" "${json}" "${where}" where validate)
  set(${out} "    {\n${fields}},\n" PARENT_SCOPE)
endfunction()

# A std::span expression over a generated array of the rules of the JSON array `json`.
function(tw_rules out json where)
  string(JSON type TYPE "${json}")
  if(NOT type STREQUAL "ARRAY")
    tw_fail("${where}" "rules are not an array")
  endif()
  tw_indices(indices "${json}")
  set(rules "")
  foreach(index IN LISTS indices)
    string(JSON rule GET "${json}" ${index})
    tw_rule(record "${rule}" "${where}")
    string(APPEND rules "${record}")
  endforeach()
  tw_array(span "tidewall::rules::embedded::RuleRecord" "${rules}")
  set(${out} "${span}" PARENT_SCOPE)
endfunction()

# Reads one document: a JSON object, with no NUL escape (a CMake string cannot hold the byte).
function(tw_read_document out path)
  file(READ "${path}" text)
  string(JSON type ERROR_VARIABLE error TYPE "${text}")
  if(error)
    tw_fail("${path}" "${error}")
  elseif(NOT type STREQUAL "OBJECT")
    tw_fail("${path}" "not a JSON object")
  endif()
  if(text MATCHES "\\\\u0000")
    tw_fail("${path}" "a string holds a NUL character")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The body of a function returning std::span<const TYPE> over `entries` (empty: no array).
function(tw_table out type entries)
  if(entries STREQUAL "")
    set(${out} "  return {};\n" PARENT_SCOPE)
  else()
    set(${out} "  static constexpr ${type} kTable[] = {\n${entries}  };\n  return kTable;\n" PARENT_SCOPE)
  endif()
endfunction()

# baseline.json and stacks.json: pack name -> array of rules.
function(tw_packs out path)
  tw_read_document(text "${path}")
  tw_indices(indices "${text}")
  set(entries "")
  foreach(index IN LISTS indices)
    string(JSON name MEMBER "${text}" ${index})
    string(JSON rules GET "${text}" "${name}")
    tw_rules(span "${rules}" "${path}: pack \"${name}\"")
    tw_literal(literal "${name}")
    string(APPEND entries "      {${literal}, ${span}},\n")
  endforeach()
  tw_table(body "tidewall::rules::embedded::PackRecord" "${entries}")
  set(${out} "${body}" PARENT_SCOPE)
endfunction()

# ux.json: sub-module name -> {defaultSeverity, astIds, regex}, all three required.
function(tw_ux_modules out path)
  tw_read_document(text "${path}")
  tw_indices(indices "${text}")
  set(entries "")
  foreach(index IN LISTS indices)
    string(JSON name MEMBER "${text}" ${index})
    set(where "${path}: sub-module \"${name}\"")
    string(JSON module GET "${text}" "${name}")
    string(JSON type TYPE "${text}" "${name}")
    if(NOT type STREQUAL "OBJECT")
      tw_fail("${where}" "not an object")
    endif()
    tw_member(member_type severity "${module}" defaultSeverity)
    if(NOT member_type STREQUAL "STRING")
      tw_fail("${where}" "member \"defaultSeverity\" is missing or not a string")
    endif()
    tw_member(member_type ids "${module}" astIds)
    if(NOT member_type STREQUAL "ARRAY")
      tw_fail("${where}" "member \"astIds\" is missing or not an array")
    endif()
    tw_strings(ids_span "${ids}" "${where}: member \"astIds\"")
    tw_member(member_type regex "${module}" regex)
    if(member_type STREQUAL "")
      tw_fail("${where}" "member \"regex\" is missing")
    endif()
    tw_rules(rules_span "${regex}" "${where}")
    tw_literal(name_literal "${name}")
    tw_literal(severity_literal "${severity}")
    string(APPEND entries "      {${name_literal}, ${severity_literal}, ${ids_span}, ${rules_span}},\n")
  endforeach()
  tw_table(body "tidewall::rules::embedded::UxModuleRecord" "${entries}")
  set(${out} "${body}" PARENT_SCOPE)
endfunction()

tw_packs(baseline_body "${BASELINE}")
tw_packs(stacks_body "${STACKS}")
tw_ux_modules(ux_body "${UX}")
get_property(definitions GLOBAL PROPERTY tw_definitions)

set(content "// Generated from the rule documents by cmake/RuleTables.cmake; do not edit.
// Sources: ${BASELINE}, ${STACKS}, ${UX}
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include \"rules/embedded.hpp\"

namespace ${NAMESPACE} {

std::span<const tidewall::rules::embedded::PackRecord> baseline_pack_records();
std::span<const tidewall::rules::embedded::PackRecord> stack_pack_records();
std::span<const tidewall::rules::embedded::UxModuleRecord> ux_module_records();

namespace {

${definitions}
}  // namespace

std::span<const tidewall::rules::embedded::PackRecord> baseline_pack_records() {
${baseline_body}}

std::span<const tidewall::rules::embedded::PackRecord> stack_pack_records() {
${stacks_body}}

std::span<const tidewall::rules::embedded::UxModuleRecord> ux_module_records() {
${ux_body}}

}  // namespace ${NAMESPACE}
")

file(WRITE "${OUTPUT}" "${content}")
