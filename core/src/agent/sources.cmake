tidewall_area(agent
  SOURCES
    ${TW_SRC}/agent/command_judge.cpp
)
