# The test of play_without_table.cmake itself: typical_request.json plays on
# the build without a table, its unmet expectations all the shaded
# background's; a copy of it with one other expectation changed, a setting's
# value or a log line of the HUD's loader, fails there.
#
#   cmake "-DEMULATOR=..." -DSIM=qorvantory-sim -DEXAMPLE=typical_request.json -DWORK=dir -P play_without_table_test.cmake
set(script ${CMAKE_CURRENT_LIST_DIR}/play_without_table.cmake)
file(MAKE_DIRECTORY ${WORK})
file(READ ${EXAMPLE} text)

function(play scenario expect_failure)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${EMULATOR}" "-DSIM=${SIM}"
                          "-DARGS=${scenario};--build;1.11.900" -P ${script}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # CMake wraps the message's lines.
  string(REGEX REPLACE "[ \n]+" " " flat "${err}")
  string(FIND "${flat}" "and not by the shaded background's lines" named)
  if(expect_failure AND (status EQUAL 0 OR named EQUAL -1))
    message(FATAL_ERROR "${out}\n${err}\n${scenario}: an expectation the build without a table meets, unmet, "
                        "was let through")
  elseif(NOT expect_failure AND NOT status EQUAL 0)
    message(FATAL_ERROR "${out}\n${err}\n${scenario}: failed on the build without a table")
  endif()
endfunction()

play(${EXAMPLE} FALSE)
foreach(change "\"ticksPerSecond\": 12,|\"ticksPerSecond\": 13,"
               "loader for QorVantoryHUD.swf menu.|loader for QorVantoryHLP.swf menu.")
  string(REPLACE "|" ";" change "${change}")
  list(GET change 0 from)
  list(GET change 1 to)
  string(FIND "${text}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${EXAMPLE} no longer holds ${from}")
  endif()
  string(REPLACE "${from}" "${to}" changed "${text}")
  string(MAKE_C_IDENTIFIER "${to}" name)
  file(WRITE ${WORK}/${name}.json "${changed}")
  play(${WORK}/${name}.json TRUE)
endforeach()
message(STATUS "play_without_table.cmake passes ${EXAMPLE} and fails each copy with another expectation unmet")
