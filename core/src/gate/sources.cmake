tidewall_area(gate
  SOURCES
    ${TW_SRC}/gate/suppressions.cpp
    ${TW_SRC}/gate/shown_text.cpp
    ${TW_SRC}/gate/report.cpp
    ${TW_SRC}/gate/source_text.cpp
    ${TW_SRC}/gate/ast_stage.cpp
    ${TW_SRC}/gate/js_spans.cpp
    ${TW_SRC}/gate/rule_match.cpp
    ${TW_SRC}/gate/pipeline.cpp
    ${TW_SRC}/gate/suppress.cpp
    ${TW_SRC}/gate/scan.cpp
    ${TW_SRC}/gate/json_output.cpp
    ${TW_SRC}/gate/sarif_output.cpp
  DEPS tw_checkers tw_tools tw_enumerate tw_ratchet)
