# The mod's release archive: laid out as under the game's Data folder, so a
# mod manager installs it as it is.
#
#   cmake --build build/mingw --target package  ->  build/mingw/QorVantory-<version>.zip
#
# Only the Windows build makes it: the game runs nowhere else.
if(NOT WIN32)
  return()
endif()

# A release carries no path of the machine that built it, and rebuilds byte
# for byte in any folder: __FILE__ and the debug information name files from the
# source folder (the build folder is ".", and wins as the later map), and the
# linker stamps no time.
target_compile_options(qv_objects PRIVATE "-ffile-prefix-map=${CMAKE_SOURCE_DIR}/="
                                          "-ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
target_link_options(QorVantory PRIVATE -Wl,--no-insert-timestamp)

# The DLL's debug information is a PDB beside it, the format Windows'
# debug-help library reads, and so every crash logger. The DLL names it by
# its file name alone; the PDB holds no command line and names the sources
# under a fixed root instead of the build machine's folders.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_compile_options(qv_objects PRIVATE -gcodeview -gno-codeview-command-line)
  # Beside the DLL, named from the build folder where the link runs.
  set(qv_pdb src/QorVantory.pdb)
  target_link_options(QorVantory PRIVATE -Wl,--pdb=${qv_pdb} "-Wl,--Xlink=-pdbaltpath:%_PDB%"
                                         "-Wl,--Xlink=-pdbsourcepath:${QV_PDB_SOURCE_ROOT}")
  set_property(TARGET QorVantory APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${CMAKE_BINARY_DIR}/${qv_pdb})
endif()

find_program(QV_PYTHON NAMES python3)
find_program(QV_GIT NAMES git)
if(NOT QV_PYTHON OR NOT qv_pdb)
  message(WARNING "No python3, or no PDB (clang and lld make it, cmake/mingw-w64.cmake): the target package is not available")
  return()
endif()

set(QV_PACKAGE_NAME QorVantory-${PROJECT_VERSION})

# qv_release_command(OUT VAR): the command that makes the release in OUT.
function(qv_release_command out var)
  set(${var}
      ${CMAKE_COMMAND} -DPYTHON=${QV_PYTHON} -DGIT=${QV_GIT} -DDLL=$<TARGET_FILE:QorVantory>
      -DPDB=${CMAKE_BINARY_DIR}/${qv_pdb} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUT=${out} -DNAME=${QV_PACKAGE_NAME}
      -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/MakeRelease.cmake
      PARENT_SCOPE)
endfunction()

# A build folder from the days when CPack made the archive keeps CPack's
# configuration, and while it is there CMake reserves the name package.
file(REMOVE ${CMAKE_BINARY_DIR}/CPackConfig.cmake ${CMAKE_BINARY_DIR}/CPackSourceConfig.cmake)

# The release is optimised and keeps its debug information in the PDB: made
# from this build type only.
if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  qv_release_command(${CMAKE_BINARY_DIR} release)
  # Always made anew: a new commit changes the archive's times, not its files.
  add_custom_target(package
    COMMAND ${release}
    DEPENDS QorVantory
    BYPRODUCTS ${CMAKE_BINARY_DIR}/${QV_PACKAGE_NAME}.zip
    COMMENT "Making the release archive ${QV_PACKAGE_NAME}.zip"
    VERBATIM)
else()
  add_custom_target(package
    COMMAND ${CMAKE_COMMAND} -E echo "The release is made by a RelWithDebInfo build (the preset mingw); this one is ${CMAKE_BUILD_TYPE}."
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()

if(QV_BUILD_TESTS)
  # The archive as a mod manager sees it: exactly the DLL and its PDB under
  # F4SE/Plugins, README.md and LICENSE, at the root; the DLL the one tested,
  # stripped, stamped with no time, matching the PDB, and loading with nothing
  # for the whole process.
  qv_release_command(${CMAKE_BINARY_DIR}/package-check release_check)
  add_test(NAME package_layout
    COMMAND ${CMAKE_COMMAND} "-DMAKE_RELEASE=${release_check}" -DOBJDUMP=${CMAKE_OBJDUMP}
            -DLLVM_BIN=${QV_LLVM_BIN} -DPYTHON=${QV_PYTHON} -DBUILT_DLL=$<TARGET_FILE:QorVantory>
            -DBUILT_PDB=${CMAKE_BINARY_DIR}/${qv_pdb}
            -DGIT=${QV_GIT} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUT=${CMAKE_BINARY_DIR}/package-check
            -DNAME=${QV_PACKAGE_NAME} -P ${CMAKE_CURRENT_LIST_DIR}/CheckPackage.cmake)
  set_tests_properties(package_layout PROPERTIES FIXTURES_SETUP release_archive)

  # The DLL as shipped, stripped, still plays a whole session.
  if(TARGET qorvantory-sim)
    add_test(NAME package_plays_default_session
      COMMAND qorvantory-sim --plugin ${CMAKE_BINARY_DIR}/package-check/${QV_PACKAGE_NAME}/F4SE/Plugins/QorVantory.dll
              --game-dir ${CMAKE_BINARY_DIR}/package-check/session)
    set_tests_properties(package_plays_default_session PROPERTIES
      FIXTURES_REQUIRED release_archive RESOURCE_LOCK user_documents)
  endif()

  # Two clean builds from two folders give the same bytes, and neither folder
  # shows in what they ship. Each builds the DLL alone: some 15 s on an idle
  # machine, a few minutes under a full parallel suite.
  add_test(NAME package_reproducible
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DWORK=${CMAKE_BINARY_DIR}/reproducible
            -DNAME=${QV_PACKAGE_NAME} -P ${CMAKE_SOURCE_DIR}/tests/check_reproducible_package.cmake)
  set_tests_properties(package_reproducible PROPERTIES TIMEOUT 1200)
endif()
