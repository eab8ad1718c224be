# Makes the release twice, each from a clean copy of the source in a folder of
# its own (of different lengths), with the preset mingw as a user runs it, and
# fails unless both give the same DLL, PDB and archive, byte for byte,
# and unless neither copy's source or build folder shows in what it ships.
#
#   cmake -DSOURCE_DIR=... -DWORK=dir -DNAME=QorVantory-1.0.0 [-DJOBS=4] -P check_reproducible_package.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT JOBS)
  set(JOBS 4)
endif()

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

function(run dir)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${dir} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    fail("in ${dir}: ${command} failed (${rc}):\n${out}")
  endif()
endfunction()

# What a clone holds: everything but build folders and git's own. When WORK
# lies inside the source, the folder that holds it stays out too.
file(GLOB entries LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/* ${SOURCE_DIR}/.*)
set(skipped .git .cache build)
file(RELATIVE_PATH work_in_source ${SOURCE_DIR} ${WORK})
if(NOT work_in_source MATCHES "^\\.\\./")
  string(REGEX REPLACE "/.*" "" work_top "${work_in_source}")
  list(APPEND skipped ${work_top})
endif()
list(REMOVE_ITEM entries ${skipped})

file(REMOVE_RECURSE ${WORK})
set(copies ${WORK}/one/QorVantory ${WORK}/a-folder-with-a-longer-name/QorVantory)
foreach(copy IN LISTS copies)
  file(MAKE_DIRECTORY ${copy})
  foreach(entry IN LISTS entries)
    file(COPY ${SOURCE_DIR}/${entry} DESTINATION ${copy})
  endforeach()
  run(${copy} ${CMAKE_COMMAND} --preset mingw -DQV_BUILD_TESTS=OFF)
  run(${copy} ${CMAKE_COMMAND} --build --preset mingw --target package -j ${JOBS})
endforeach()

set(released build/mingw/${NAME}/F4SE/Plugins/QorVantory.dll build/mingw/${NAME}/F4SE/Plugins/QorVantory.pdb
             build/mingw/${NAME}.zip)
foreach(copy IN LISTS copies)
  foreach(file IN LISTS released)
    if(NOT EXISTS ${copy}/${file})
      fail("the release in ${copy} has no ${file}")
    endif()
  endforeach()
endforeach()

# Searched as `strings` would: runs of printable characters (a folder has no
# semicolon, so no match spans two of them in the list).
foreach(copy IN LISTS copies)
  foreach(file build/mingw/${NAME}/F4SE/Plugins/QorVantory.dll build/mingw/${NAME}/F4SE/Plugins/QorVantory.pdb)
    file(STRINGS ${copy}/${file} texts)
    foreach(folder ${copy}/build/mingw ${copy})
      string(FIND "${texts}" "${folder}" at)
      if(NOT at EQUAL -1)
        string(SUBSTRING "${texts}" ${at} -1 text)
        string(REGEX MATCH "^[^;]*" text "${text}")
        fail("${copy}/${file} holds the build machine's folder ${folder}: ${text}")
      endif()
    endforeach()
  endforeach()
endforeach()

list(GET copies 0 first)
list(GET copies 1 second)
foreach(file IN LISTS released)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${first}/${file} ${second}/${file} RESULT_VARIABLE differs)
  if(differs)
    fail("${file} differs between ${first} and ${second}")
  endif()
endforeach()
message(STATUS "the same DLL, PDB and ${NAME}.zip from ${first} and ${second}, neither folder in them")
