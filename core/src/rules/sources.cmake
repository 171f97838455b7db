# The built-in rule documents are compiled in as generated sources, byte for byte, so the
# binary never depends on where the repository's rules/ directory is at run time.
set(TW_RULE_DOCUMENTS baseline stacks ux)
set(TW_RULE_DOCUMENT_SOURCES)
foreach(document ${TW_RULE_DOCUMENTS})
  set(input ${PROJECT_SOURCE_DIR}/rules/packs/${document}.json)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/generated/rules/${document}_json.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output}
            -DNAMESPACE=tidewall::rules::embedded -DFUNCTION=${document}_json
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
    COMMENT "Embedding rules/packs/${document}.json"
    VERBATIM)
  list(APPEND TW_RULE_DOCUMENT_SOURCES ${output})
endforeach()

tidewall_area(rules
  SOURCES
    ${TW_SRC}/rules/packs.cpp
    ${TW_RULE_DOCUMENT_SOURCES}
  DEPS tw_regex)
