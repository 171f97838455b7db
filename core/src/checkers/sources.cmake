tidewall_area(checkers
  SOURCES
    ${TW_SRC}/checkers/checker.cpp
    ${TW_SRC}/checkers/source_line.cpp
    ${TW_SRC}/checkers/cache_dir.cpp
    ${TW_SRC}/checkers/snapshot.cpp
    ${TW_SRC}/checkers/schedule.cpp
    ${TW_SRC}/checkers/progress_line.cpp
    ${TW_SRC}/checkers/health.cpp
    ${TW_SRC}/checkers/registry.cpp
    ${TW_SRC}/checkers/diff_shape.cpp
    ${TW_SRC}/checkers/tsc.cpp
    ${TW_SRC}/checkers/knip.cpp
    ${TW_SRC}/checkers/jscpd.cpp
    ${TW_SRC}/checkers/depcruise.cpp
    ${TW_SRC}/checkers/seamprobe.cpp
    ${TW_SRC}/checkers/type_coverage.cpp
  DEPS tw_config tw_git tw_model tw_tools)
