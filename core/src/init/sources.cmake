tidewall_area(init
  SOURCES
    ${TW_SRC}/init/detect_stack.cpp
    ${TW_SRC}/init/run.cpp
    ${TW_SRC}/init/scaffold.cpp
  DEPS tw_install tw_config tw_git tw_stats)
