# Plays a session on the build that has no table, where the player's Address
# Library database serves the plugin and the HUD's shaded background is off:
# the session must play clean (status 0, or 4 where an expectation is about
# the shaded background or a hidden item's name, which that build does
# without), and a plugin served by the database must say that the shaded
# background stays off.
#
#   cmake "-DEMULATOR=..." -DSIM=qorvantory-sim "-DARGS=example.json;--build;1.11.900" -P play_without_table.cmake
execute_process(COMMAND ${EMULATOR} ${SIM} ${ARGS} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 AND NOT status EQUAL 4)
  message(FATAL_ERROR "${out}\n${err}\nqorvantory-sim answered ${status}: the session did not play clean")
endif()
string(FIND "${out}" "is served by its Address Library database" served)
string(FIND "${out}" "the HUD's shaded background stays off" said)
if(NOT served EQUAL -1 AND said EQUAL -1)
  message(FATAL_ERROR "${out}\nserved by its database, the plugin never said that the shaded background stays off")
endif()
message(STATUS "status ${status}; ${ARGS}")
