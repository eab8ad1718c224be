# Builds the release archive into OUT and fails unless it holds exactly the
# mod's files, laid out as under the game's Data folder.
#
#   cmake -DCPACK=cpack -DCONFIG=CPackConfig.cmake -DOUT=dir -DARCHIVE=name.zip -P CheckPackage.cmake
cmake_minimum_required(VERSION 3.20)
set(expected F4SE/Plugins/QorVantory.dll LICENSE README.md)

file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CPACK} --config ${CONFIG} -B ${OUT} RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${log}")
endif()
set(zip ${OUT}/${ARCHIVE})
if(NOT EXISTS ${zip})
  message(FATAL_ERROR "cpack wrote no ${zip}:\n${log}")
endif()

find_program(UNZIP unzip)
if(UNZIP)
  # "unzip -Z1" lists one member per line, folders with a trailing slash.
  execute_process(COMMAND ${UNZIP} -Z1 ${zip} RESULT_VARIABLE rc OUTPUT_VARIABLE listing)
else()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zip} RESULT_VARIABLE rc OUTPUT_VARIABLE listing)
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot list ${zip}")
endif()
string(REGEX MATCHALL "[^\n]+" members "${listing}")
set(files)
foreach(member IN LISTS members)
  if(NOT member MATCHES "/$")
    list(APPEND files "${member}")
  endif()
endforeach()
list(SORT files)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "${zip} holds [${files}], expected [${expected}]")
endif()
message(STATUS "${zip}: ${files}")
