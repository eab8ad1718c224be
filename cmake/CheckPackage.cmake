# Makes the release into OUT and fails unless it is what a player may get:
# the archive holds exactly the mod's files, laid out as under the game's Data
# folder, in a fixed order and dated by the commit; the DLL in it is stripped,
# imports Windows' own DLLs only, carries no PE time stamp and links to the
# debug file beside the archive, which resolves the DLL's addresses.
#
#   cmake "-DMAKE_RELEASE=<command>" -DOBJDUMP=... -DPYTHON=... [-DGIT=git] -DSOURCE_DIR=...
#         -DOUT=dir -DNAME=QorVantory-1.0.0 -P CheckPackage.cmake
cmake_minimum_required(VERSION 3.20)
# Folders first, then files; each sorted by name.
set(expected_entries F4SE/ F4SE/Plugins/ F4SE/Plugins/QorVantory.dll LICENSE README.md)
# Windows' own, present on every install; the README names them.
set(expected_imports bcrypt.dll kernel32.dll msvcrt.dll shell32.dll)

set(zip ${OUT}/${NAME}.zip)
set(debug_file ${OUT}/QorVantory.dll.debug)
set(shipped ${OUT}/${NAME}/F4SE/Plugins/QorVantory.dll)

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

function(run out_var)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    fail("${command} failed (${rc}):\n${out}${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

run(log ${MAKE_RELEASE})
foreach(file ${zip} ${debug_file} ${shipped})
  if(NOT EXISTS ${file})
    fail("the release wrote no ${file}:\n${log}")
  endif()
endforeach()

# The entries as written, each with its time.
run(listing ${PYTHON} -c [[
import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    print("%s %04d%02d%02d%02d%02d%02d" % ((i.filename,) + i.date_time))
]] ${zip})
string(REGEX MATCHALL "[^\n]+" rows "${listing}")
set(entries)
set(times)
foreach(row IN LISTS rows)
  string(REGEX MATCH "^(.+) ([0-9]+)$" _ "${row}")
  list(APPEND entries "${CMAKE_MATCH_1}")
  list(APPEND times "${CMAKE_MATCH_2}")
endforeach()
if(NOT entries STREQUAL expected_entries)
  fail("${zip} holds [${entries}], expected [${expected_entries}] in that order")
endif()

# Every entry carries the commit's time (outside git, 1980-01-01), in UTC and
# in the two-second steps of a ZIP date.
include(${CMAKE_CURRENT_LIST_DIR}/CommitEpoch.cmake)
qv_commit_epoch(epoch)
math(EXPR epoch "${epoch} - ${epoch} % 2")
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
string(TIMESTAMP expected_time "%Y%m%d%H%M%S" UTC)
list(REMOVE_DUPLICATES times)
if(NOT times STREQUAL expected_time)
  fail("${zip} has the times [${times}], expected ${expected_time} for every entry")
endif()

# What a mod manager unpacks is what was staged, and the texts are the
# project's own.
set(unpacked ${OUT}/unpacked)
file(REMOVE_RECURSE ${unpacked})
file(ARCHIVE_EXTRACT INPUT ${zip} DESTINATION ${unpacked})
foreach(pair "F4SE/Plugins/QorVantory.dll=${shipped}" "README.md=${SOURCE_DIR}/README.md"
             "LICENSE=${SOURCE_DIR}/LICENSE")
  string(REGEX MATCH "^([^=]+)=(.+)$" _ "${pair}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${unpacked}/${CMAKE_MATCH_1} ${CMAKE_MATCH_2}
                  RESULT_VARIABLE differs)
  if(differs)
    fail("${CMAKE_MATCH_1} in ${zip} differs from ${CMAKE_MATCH_2}")
  endif()
endforeach()

# Stripped: no debug section and no symbol table; the debug link instead.
run(headers ${OBJDUMP} -h ${shipped})
if(headers MATCHES "\\.debug_[a-z_]+")
  fail("${shipped} still has the section ${CMAKE_MATCH_0}")
endif()
string(REGEX MATCH "\\.gnu_debuglink +([0-9a-f]+) +[0-9a-f]+ +[0-9a-f]+ +([0-9a-f]+)" _ "${headers}")
if(NOT CMAKE_MATCH_0)
  fail("${shipped} has no debug link:\n${headers}")
endif()
math(EXPR link_size "0x${CMAKE_MATCH_1}")
math(EXPR link_offset "0x${CMAKE_MATCH_2}")
run(dump ${OBJDUMP} -p ${shipped})
if(NOT dump MATCHES "symbols stripped")
  fail("${shipped} keeps its symbol table")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" import_lines "${dump}")
set(imports)
foreach(line IN LISTS import_lines)
  string(REPLACE "DLL Name: " "" name "${line}")
  string(STRIP "${name}" name)
  string(TOLOWER "${name}" name)
  list(APPEND imports ${name})
endforeach()
list(SORT imports)
if(NOT imports STREQUAL expected_imports)
  fail("${shipped} imports [${imports}], expected [${expected_imports}]")
endif()

# The PE file header's time (at e_lfanew + 8) and the export table's are empty.
file(READ ${shipped} e_lfanew OFFSET 60 LIMIT 4 HEX)
string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\3\\2\\1" e_lfanew "${e_lfanew}")
math(EXPR stamp_at "${e_lfanew} + 8")
file(READ ${shipped} stamp OFFSET ${stamp_at} LIMIT 4 HEX)
if(NOT stamp STREQUAL "00000000")
  fail("${shipped} has the link time stamp ${stamp} (bytes, file order)")
endif()
if(NOT dump MATCHES "Export Flags[^\n]*\nTime/Date stamp[ \t]+0\n")
  fail("${shipped}'s export table has a time stamp:\n${dump}")
endif()

# The link names the debug file and holds its CRC-32, the section's last four
# bytes (little-endian).
file(READ ${shipped} link OFFSET ${link_offset} LIMIT ${link_size} HEX)
string(REGEX MATCH "^(.*)(........)$" _ "${link}")
set(link_name_hex ${CMAKE_MATCH_1})
string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" link_crc "${CMAKE_MATCH_2}")
string(HEX "QorVantory.dll.debug" name_hex)
if(NOT link_name_hex MATCHES "^${name_hex}(00)+$")
  fail("${shipped}'s debug link is ${link}, expected the name QorVantory.dll.debug")
endif()
# (No semicolons in the programs: they would split the command.)
run(crc ${PYTHON} -c [[
import sys, zlib
print("%08x" % zlib.crc32(open(sys.argv[1], "rb").read()))
]] ${debug_file})
string(STRIP "${crc}" crc)
if(NOT crc STREQUAL link_crc)
  fail("${shipped}'s debug link has the CRC ${link_crc}, ${debug_file} has ${crc}")
endif()

# A crash address in the shipped DLL (image base + RVA) resolves in the debug
# file to the function and to a line of a source file named from the source
# folder.
string(REGEX MATCH "ImageBase[ \t]+([0-9a-fA-F]+)" _ "${dump}")
set(image_base 0x${CMAKE_MATCH_1})
string(REGEX MATCH "\\[ *([0-9]+)\\] F4SEPlugin_Query" _ "${dump}")
set(ordinal ${CMAKE_MATCH_1})
string(REGEX MATCH "\\[ *${ordinal}\\] \\+base\\[ *[0-9]+\\] ([0-9a-f]+) Export RVA" _ "${dump}")
if(NOT CMAKE_MATCH_1)
  fail("no export address of F4SEPlugin_Query in:\n${dump}")
endif()
math(EXPR address "${image_base} + 0x${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
string(REGEX REPLACE "objdump$" "addr2line" addr2line "${OBJDUMP}")
run(where ${addr2line} -f -e ${debug_file} ${address})
if(NOT where MATCHES "^F4SEPlugin_Query\n(\\./)?src/plugin/main\\.cpp:[0-9]+")
  fail("${address} (F4SEPlugin_Query) resolves in ${debug_file} to:\n${where}")
endif()
message(STATUS "${zip}: [${entries}] at ${expected_time} UTC; stripped, no time stamp, debug link to ${debug_file}")
