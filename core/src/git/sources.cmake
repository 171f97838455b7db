tidewall_area(git
  SOURCES ${TW_SRC}/git/discover.cpp ${TW_SRC}/git/git.cpp
  DEPS tw_model tw_util)
