tidewall_area(audit
  SOURCES
    ${TW_SRC}/audit/git_facts.cpp
    ${TW_SRC}/audit/history.cpp
    ${TW_SRC}/audit/test_files.cpp
    ${TW_SRC}/audit/baseline_history.cpp
    ${TW_SRC}/audit/measures.cpp
    ${TW_SRC}/audit/context.cpp
    ${TW_SRC}/audit/hotspots.cpp
    ${TW_SRC}/audit/module_shape.cpp
    ${TW_SRC}/audit/history_measures.cpp
    ${TW_SRC}/audit/debt_measures.cpp
    ${TW_SRC}/audit/report.cpp
    ${TW_SRC}/audit/html_page.cpp
    ${TW_SRC}/audit/run.cpp
  DEPS tw_gate tw_stats)
