# Fails unless the Windows plugin DLL exports exactly F4SEPlugin_Query,
# F4SEPlugin_Load and the data F4SEPlugin_Version, by those names, and unless neither it nor any of PROGRAMS imports a MinGW
# runtime DLL: the game's Data folder has none of them beside the plugin.
#
#   cmake -DOBJDUMP=... -DDLL=QorVantory.dll "-DPROGRAMS=a.exe;b.exe" -P check_pe_exports.cmake
cmake_minimum_required(VERSION 3.20)
set(runtime_dlls libstdc++-6.dll libgcc_s_seh-1.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)

function(pe_dump file out_var)
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${file}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

function(check_imports file dump)
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  foreach(line IN LISTS imports)
    string(REPLACE "DLL Name: " "" name "${line}")
    string(STRIP "${name}" name)
    string(TOLOWER "${name}" lower)
    if(lower IN_LIST runtime_dlls)
      message(FATAL_ERROR "${file} imports the MinGW runtime DLL ${name}")
    endif()
  endforeach()
endfunction()

pe_dump(${DLL} dump)
check_imports(${DLL} "${dump}")
# No door for a host to steer the plugin by: it binds only through its own
# tables, and never looks a symbol up in the game's program.
file(STRINGS ${DLL} image_lookups REGEX "GameImage")
if(image_lookups)
  message(FATAL_ERROR "${DLL} holds the text \"GameImage\": the plugin must look up nothing in the game's program")
endif()
# Square brackets would hold CMake list items together: make them angles.
string(REPLACE "[" "<" dump "${dump}")
string(REPLACE "]" ">" dump "${dump}")

# Every entry of the export address table is "<   0> +base<   1> RVA".
string(REGEX MATCHALL "\\+base<" addresses "${dump}")
list(LENGTH addresses address_count)

# The name table follows "<Ordinal/Name Pointer> Table"; its rows are
# "<   0> Name".
set(names)
string(FIND "${dump}" "<Ordinal/Name Pointer> Table" at)
if(NOT at EQUAL -1)
  string(SUBSTRING "${dump}" ${at} -1 table)
  string(REGEX MATCH "Table[^\n]*\n(([ \t]+<[ 0-9]+> [^\n]+\n)*)" _ "${table}")
  string(REGEX MATCHALL "> [^\n]+" rows "${CMAKE_MATCH_1}")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^> " "" name "${row}")
    string(STRIP "${name}" name)
    list(APPEND names "${name}")
  endforeach()
endif()
list(SORT names)
# Nothing may leave by ordinal alone either.
if(NOT names STREQUAL "F4SEPlugin_Load;F4SEPlugin_Query;F4SEPlugin_Version" OR NOT address_count EQUAL 3)
  message(FATAL_ERROR "${DLL} exports [${names}] (${address_count} addresses), "
                      "expected exactly F4SEPlugin_Load, F4SEPlugin_Query and F4SEPlugin_Version")
endif()

foreach(program IN LISTS PROGRAMS)
  pe_dump(${program} program_dump)
  check_imports(${program} "${program_dump}")
endforeach()
message(STATUS "exports: ${names}; no MinGW runtime DLL imported")
