tidewall_area(model
  SOURCES ${TW_SRC}/model/scope.cpp
  DEPS)
