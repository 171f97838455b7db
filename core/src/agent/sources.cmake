tidewall_area(agent
  SOURCES
    ${TW_SRC}/agent/command_judge.cpp
    ${TW_SRC}/agent/git_judge.cpp
    ${TW_SRC}/agent/program_judge.cpp
    ${TW_SRC}/agent/program_kinds.cpp
    ${TW_SRC}/agent/shell_words.cpp
)
