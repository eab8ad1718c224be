# The mod's release archive: laid out as under the game's Data folder, so a
# mod manager installs it as it is.
#
#   cmake --build build/mingw --target package   ->  build/mingw/QorVantory-<version>.zip
#
# Only the Windows build makes it: the game runs nowhere else.
if(NOT WIN32)
  return()
endif()

install(TARGETS QorVantory RUNTIME DESTINATION F4SE/Plugins COMPONENT mod)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT mod)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME QorVantory)
set(CPACK_PACKAGE_VENDOR "The QorVantory developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(QV_PACKAGE_NAME QorVantory-${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${QV_PACKAGE_NAME})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
# The files sit at the archive's root, not in a folder named after it.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# Only the mod's own component: whatever else installs (test libraries,
# tools) stays out of the archive.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};mod;/")
set(CPACK_STRIP_FILES ON)
include(CPack)

# The archive as a mod manager sees it: exactly the DLL under F4SE/Plugins,
# README.md and LICENSE, at the root.
if(QV_BUILD_TESTS)
  add_test(NAME package_layout
    COMMAND ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND} -DCONFIG=${CMAKE_BINARY_DIR}/CPackConfig.cmake
            -DOUT=${CMAKE_BINARY_DIR}/package-check -DARCHIVE=${QV_PACKAGE_NAME}.zip
            -P ${CMAKE_CURRENT_LIST_DIR}/CheckPackage.cmake)
endif()
