# The rule-table generator (build-tools/rule_tables) refuses a rule document that breaks the shape
# the program relies on, names the place and the reason, and writes nothing: a table built from
# such a document would hold an empty resolution or a wrapped-around minFiles without a word.
# Run in script mode (the test "build_tools.rule_tables_refuse"):
#   cmake -DGENERATOR=<rule_tables> -DWORK=<scratch folder> -P tests/build_tools/rule_tables_test.cmake
cmake_minimum_required(VERSION 3.25)

set(rule "\"id\": \"a\", \"severity\": \"low\", \"pattern\": \"x\", \"resolution\": \"r\"")
# Each case: a packs document (given to the generator as baseline and stacks) or, for the ux_ cases,
# a ux document, and a piece of the refusal.
set(cases top_array pack_object rule_number missing_resolution null_id min_negative min_fraction
          globs_null globs_number flags_number nul_character not_json ux_no_regex ux_severity_number)
set(doc_top_array "[]")
set(why_top_array "packs.json: not a JSON object")
set(doc_pack_object "{\"p\": {}}")
set(why_pack_object "pack \"p\": rules are not an array")
set(doc_rule_number "{\"p\": [1]}")
set(why_rule_number "pack \"p\": a rule is not an object")
set(doc_missing_resolution "{\"p\": [{\"id\": \"a\", \"severity\": \"low\", \"pattern\": \"x\"}]}")
set(why_missing_resolution "pack \"p\": rule \"a\": member \"resolution\" is missing")
set(doc_null_id "{\"p\": [{\"id\": null, \"severity\": \"low\", \"pattern\": \"x\", \"resolution\": \"r\"}]}")
set(why_null_id "member \"id\" is missing")
set(doc_min_negative "{\"p\": [{${rule}, \"minFiles\": -1}]}")
set(why_min_negative "rule \"a\": member \"minFiles\" is not a non-negative integer")
set(doc_min_fraction "{\"p\": [{${rule}, \"minFiles\": 1.5}]}")
set(why_min_fraction "rule \"a\": member \"minFiles\" is not a non-negative integer")
set(doc_globs_null "{\"p\": [{${rule}, \"includeGlobs\": null}]}")
set(why_globs_null "rule \"a\": member \"includeGlobs\" is not an array")
set(doc_globs_number "{\"p\": [{${rule}, \"excludeGlobs\": [\"a\", 2]}]}")
set(why_globs_number "rule \"a\": member \"excludeGlobs\": holds a non-string")
set(doc_flags_number "{\"p\": [{${rule}, \"flags\": 3}]}")
set(why_flags_number "rule \"a\": member \"flags\" is not a string")
set(doc_nul_character "{\"p\": [{${rule}, \"canary\": \"a\\u0000b\"}]}")
set(why_nul_character "packs.json: a string holds a NUL character")
set(doc_not_json "{\"p\": [")
set(why_not_json "packs.json: [json.exception.parse_error")
set(doc_ux_no_regex "{\"m\": {\"defaultSeverity\": \"low\", \"astIds\": []}}")
set(why_ux_no_regex "ux.json: sub-module \"m\": member \"regex\" is missing")
set(doc_ux_severity_number "{\"m\": {\"defaultSeverity\": 2, \"astIds\": [], \"regex\": []}}")
set(why_ux_severity_number "sub-module \"m\": member \"defaultSeverity\" is missing or not a string")

set(failures)
file(MAKE_DIRECTORY "${WORK}")
foreach(name ${cases})
  set(packs "{\"p\": [{${rule}}]}")
  set(ux "{}")
  if(name MATCHES "^ux_")
    set(ux "${doc_${name}}")
  else()
    set(packs "${doc_${name}}")
  endif()
  file(WRITE "${WORK}/packs.json" "${packs}")
  file(WRITE "${WORK}/ux.json" "${ux}")
  file(REMOVE "${WORK}/tables.cpp")
  execute_process(COMMAND "${GENERATOR}" "${WORK}/packs.json" "${WORK}/packs.json" "${WORK}/ux.json" a::b
                          "${WORK}/tables.cpp"
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  string(FIND "${err}" "${why_${name}}" found)
  if(status EQUAL 0 OR found EQUAL -1)
    list(APPEND failures "${name}: status ${status}, expected a refusal naming '${why_${name}}', got: ${err}")
  elseif(EXISTS "${WORK}/tables.cpp" OR EXISTS "${WORK}/tables.cpp.tmp")
    list(APPEND failures "${name}: refused, but left an output behind")
  endif()
endforeach()

# The sound document of the cases above goes through.
file(WRITE "${WORK}/packs.json" "{\"p\": [{${rule}, \"minFiles\": 0}]}")
file(WRITE "${WORK}/ux.json" "{}")
execute_process(COMMAND "${GENERATOR}" "${WORK}/packs.json" "${WORK}/packs.json" "${WORK}/ux.json" a::b
                        "${WORK}/tables.cpp"
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT EXISTS "${WORK}/tables.cpp")
  list(APPEND failures "a sound document: status ${status}: ${err}")
endif()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "rule tables: every faulty document refused")
