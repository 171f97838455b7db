tidewall_area(agent
  SOURCES
    ${TW_SRC}/agent/agent_table.cpp
    ${TW_SRC}/agent/command_judge.cpp
    ${TW_SRC}/agent/git_commit_judge.cpp
    ${TW_SRC}/agent/git_judge.cpp
    ${TW_SRC}/agent/hook_input.cpp
    ${TW_SRC}/agent/hook_runner.cpp
    ${TW_SRC}/agent/program_judge.cpp
    ${TW_SRC}/agent/program_kinds.cpp
    ${TW_SRC}/agent/shell_expansions.cpp
    ${TW_SRC}/agent/shell_words.cpp
  DEPS tw_git)
