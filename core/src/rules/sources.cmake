# The built-in rule documents are compiled in as constant tables, so the binary never depends on
# where the repository's rules/ directory is at run time and never parses them.
set(TW_RULE_DOCUMENTS ${PROJECT_SOURCE_DIR}/rules/packs/baseline.json ${PROJECT_SOURCE_DIR}/rules/packs/stacks.json
                      ${PROJECT_SOURCE_DIR}/rules/packs/ux.json)
set(TW_RULE_TABLES ${CMAKE_CURRENT_BINARY_DIR}/generated/rules/rule_tables.cpp)
add_custom_command(
  OUTPUT ${TW_RULE_TABLES}
  COMMAND rule_tables ${TW_RULE_DOCUMENTS} tidewall::rules::embedded ${TW_RULE_TABLES}
  DEPENDS ${TW_RULE_DOCUMENTS} rule_tables
  COMMENT "Writing the rule documents as tables"
  VERBATIM)

tidewall_area(rules
  SOURCES
    ${TW_SRC}/rules/packs.cpp
    ${TW_SRC}/rules/where.cpp
    ${TW_SRC}/rules/validators.cpp
    ${TW_SRC}/rules/fake_credentials.cpp
    ${TW_RULE_TABLES}
  DEPS tw_regex)
