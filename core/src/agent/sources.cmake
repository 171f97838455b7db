tidewall_area(agent
  SOURCES
    ${TW_SRC}/agent/agent_table.cpp
    ${TW_SRC}/agent/command_judge.cpp
    ${TW_SRC}/agent/hook_input.cpp
    ${TW_SRC}/agent/hook_runner.cpp
  DEPS tw_git)
