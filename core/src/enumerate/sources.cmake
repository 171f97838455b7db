tidewall_area(enumerate
  SOURCES
    ${TW_SRC}/enumerate/glob.cpp
    ${TW_SRC}/enumerate/file_list.cpp
  DEPS tw_config tw_model)
