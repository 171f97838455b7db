// Sources of this area are listed in sources.cmake.
