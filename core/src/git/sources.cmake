tidewall_area(git
  SOURCES ${TW_SRC}/git/git.cpp
  DEPS tw_util)
