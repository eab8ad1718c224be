# Plays a session on the build that has no table, where the player's Address
# Library database serves the plugin and the HUD's shaded background is off.
# The session must play clean, and a plugin served by the database must say
# that the shaded background stays off. An expectation written for a build
# with a table may go unmet (status 4) only by the shaded background's lines:
# read from the verdict (--json), each unmet expectation is a log or events
# expectation whose lines and the lines found differ only by lines that the
# shaded background alone writes, or that a start served by the database
# writes to say so. Any other unmet expectation fails.
#
#   cmake "-DEMULATOR=..." -DSIM=qorvantory-sim "-DARGS=example.json;--build;1.11.900" -P play_without_table.cmake
execute_process(COMMAND ${EMULATOR} ${SIM} ${ARGS} --json RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
string(REPLACE "\r" "" out "${out}")
if(NOT status EQUAL 0 AND NOT status EQUAL 4)
  message(FATAL_ERROR "${out}\n${err}\nqorvantory-sim answered ${status}: the session did not play clean")
endif()
string(FIND "${out}" "is served by its Address Library database" served)
string(FIND "${out}" "the HUD's shaded background stays off" said)
if(NOT served EQUAL -1 AND said EQUAL -1)
  message(FATAL_ERROR "${out}\nserved by its database, the plugin never said that the shaded background stays off")
endif()

# The lines of the shaded background: the menu sink's (it serves nothing
# else), the events of the shader targets (made, listed, deleted, reached by
# a colour update) and of the sink list, and the start's lines that say the
# database serves the build without it.
# One pattern, made without a list: a line may hold a semicolon.
string(CONCAT shaded
       "^(Creating the shaderTarget instance\\.\\.\\."
       "|Done, shaderTarget instance created: .*"
       "|Deleting the shaderTarget instance: .*"
       "|Done, shaderTarget instance deleted\\."
       "|WARNING: shaderTarget instance .*"
       "|ERROR: failed to retrieve HUDMain::shadedContainerParent Scaleform instance\\."
       "|WARNING: HUDMenu (not found in the menu table|is in the menu table but has no menu)\\."
       "|WARNING: the game has no menu manager; HUDMenu event ignored\\."
       "|Game build .* is served by its Address Library database .*"
       "|WARNING: the Address Library has no ID for CreateBaseShaderTarget: the HUD's shaded background stays off\\."
       "|the game made shader target .*"
       "|.*'s shader targets: .*"
       "|shader target #[0-9]+ deleted"
       "|the game tears .* down, and with it shader target.*"
       "|the colour-update event reaches [0-9]+ shader target\\(s\\)"
       "|menu event sinks: .*)$")

# Whether `line` meets `expected`, in which * stands for any run of characters.
function(meets expected line out)
  string(REGEX REPLACE "([][^$.+?()|\\\\])" "\\\\\\1" pattern "${expected}")
  string(REPLACE "*" ".*" pattern "${pattern}")
  if(line MATCHES "^${pattern}$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Whether the expected lines and the lines found of the record `json` pair
# off, in order, once the shaded background's lines are passed over.
function(only_shaded_differ json out)
  set(${out} FALSE PARENT_SCOPE)
  string(JSON what GET "${json}" what)
  if(NOT what STREQUAL "log" AND NOT what STREQUAL "events")
    return()
  endif()
  string(JSON expected_count LENGTH "${json}" expected)
  string(JSON found_count LENGTH "${json}" found)
  set(i 0)
  set(j 0)
  while(i LESS expected_count OR j LESS found_count)
    set(expected_line "")
    set(found_line "")
    if(i LESS expected_count)
      string(JSON expected_line GET "${json}" expected ${i})
    endif()
    if(j LESS found_count)
      string(JSON found_line GET "${json}" found ${j})
    endif()
    set(met FALSE)
    if(i LESS expected_count AND j LESS found_count)
      meets("${expected_line}" "${found_line}" met)
    endif()
    if(met)
      math(EXPR i "${i} + 1")
      math(EXPR j "${j} + 1")
    elseif(j LESS found_count AND found_line MATCHES "${shaded}")
      math(EXPR j "${j} + 1")
    elseif(i LESS expected_count AND expected_line MATCHES "${shaded}")
      math(EXPR i "${i} + 1")
    else()
      return()
    endif()
  endwhile()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

# The verdict, one JSON record a line; lines are cut by position, as a
# record may hold any character.
set(unmet 0)
string(LENGTH "${out}" length)
set(start 0)
while(start LESS length)
  string(SUBSTRING "${out}" ${start} -1 rest)
  string(FIND "${rest}" "\n" end)
  if(end EQUAL -1)
    string(LENGTH "${rest}" end)
  endif()
  string(SUBSTRING "${rest}" 0 ${end} record)
  math(EXPR start "${start} + ${end} + 1")
  string(JSON type ERROR_VARIABLE not_json GET "${record}" type)
  if(not_json OR NOT type STREQUAL "expectation")
    continue()
  endif()
  math(EXPR unmet "${unmet} + 1")
  only_shaded_differ("${record}" excused)
  if(NOT excused)
    message(FATAL_ERROR "${record}\nan expectation not met on the build without a table, and not by the shaded "
                        "background's lines: ${ARGS}")
  endif()
endwhile()
if(status EQUAL 4 AND unmet EQUAL 0)
  message(FATAL_ERROR "${out}\nqorvantory-sim answered 4, but its verdict names no unmet expectation")
endif()
message(STATUS "status ${status}, ${unmet} expectation(s) not met by the shaded background's lines; ${ARGS}")
