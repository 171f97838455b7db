# Run by `cmake --install`: links <bindir>/tidewall to the program in the engine root, with a
# relative link, so the installed tree can move as a whole (DESTDIR, npm packing). The folders are
# relative to the prefix given at install time, or absolute.
foreach(var TIDEWALL_INSTALL_BINDIR TIDEWALL_ENGINE_DIR)
  if(IS_ABSOLUTE "${${var}}")
    set(${var}_FULL "${${var}}")
  else()
    set(${var}_FULL "${CMAKE_INSTALL_PREFIX}/${${var}}")
  endif()
endforeach()
file(RELATIVE_PATH target "${TIDEWALL_INSTALL_BINDIR_FULL}" "${TIDEWALL_ENGINE_DIR_FULL}/bin/tidewall")
set(bin "$ENV{DESTDIR}${TIDEWALL_INSTALL_BINDIR_FULL}")
file(MAKE_DIRECTORY "${bin}")
file(REMOVE "${bin}/tidewall")
file(CREATE_LINK "${target}" "${bin}/tidewall" SYMBOLIC)
message(STATUS "Linking: ${bin}/tidewall -> ${target}")
