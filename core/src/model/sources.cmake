tidewall_area(model
  SOURCES ${TW_SRC}/model/environment.cpp ${TW_SRC}/model/scope.cpp ${TW_SRC}/model/shared_text.cpp
  DEPS)
