# Makes the release into OUT and fails unless it is what a player may get:
# the archive holds exactly the mod's files, laid out as under the game's Data
# folder, in a fixed order and dated by the commit; the DLL in it is the DLL
# the suite tested, stripped, imports Windows' own DLLs only, carries no PE
# time stamp, names its PDB by file name alone and matches the PDB beside
# it, which resolves the DLL's addresses; and the DLL sets up nothing for the
# whole process when it is loaded (no TLS callback but the C runtime's own,
# no winpthreads, no import that installs a handler or starts a thread).
#
#   cmake "-DMAKE_RELEASE=<command>" -DOBJDUMP=... -DLLVM_BIN=... -DPYTHON=... [-DGIT=git]
#         -DSOURCE_DIR=... -DBUILT_DLL=... -DBUILT_PDB=... -DOUT=dir -DNAME=QorVantory-1.0.0
#         -P CheckPackage.cmake
cmake_minimum_required(VERSION 3.20)
# Folders first, then files; each sorted by name.
set(expected_entries F4SE/ F4SE/Plugins/ F4SE/Plugins/QorVantory.dll F4SE/Plugins/QorVantory.pdb LICENSE
                     README.md)
# Windows' own, present on every install; the README names them.
set(expected_imports bcrypt.dll kernel32.dll msvcrt.dll shell32.dll)

# What a handler for the whole process, or a thread of the DLL's own, would be
# started through.
set(process_wide_imports AddVectoredExceptionHandler AddVectoredContinueHandler SetUnhandledExceptionFilter
    CreateThread CreateRemoteThread CreateRemoteThreadEx _beginthread _beginthreadex QueueUserWorkItem
    CreateTimerQueueTimer RegisterWaitForSingleObject CreateThreadpoolWork)

set(zip ${OUT}/${NAME}.zip)
set(shipped ${OUT}/${NAME}/F4SE/Plugins/QorVantory.dll)
set(shipped_pdb ${OUT}/${NAME}/F4SE/Plugins/QorVantory.pdb)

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
foreach(file ${zip} ${shipped} ${shipped_pdb})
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

# What a mod manager unpacks is what was staged, the DLL and the PDB are those
# of the build the suite tested, and the texts are the project's own.
set(unpacked ${OUT}/unpacked)
file(REMOVE_RECURSE ${unpacked})
file(ARCHIVE_EXTRACT INPUT ${zip} DESTINATION ${unpacked})
foreach(pair "F4SE/Plugins/QorVantory.dll=${shipped}" "F4SE/Plugins/QorVantory.dll=${BUILT_DLL}"
             "F4SE/Plugins/QorVantory.pdb=${shipped_pdb}" "F4SE/Plugins/QorVantory.pdb=${BUILT_PDB}"
             "README.md=${SOURCE_DIR}/README.md" "LICENSE=${SOURCE_DIR}/LICENSE")
  string(REGEX MATCH "^([^=]+)=(.+)$" _ "${pair}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${unpacked}/${CMAKE_MATCH_1} ${CMAKE_MATCH_2}
                  RESULT_VARIABLE differs)
  if(differs)
    fail("${CMAKE_MATCH_1} in ${zip} differs from ${CMAKE_MATCH_2}")
  endif()
endforeach()

# Stripped: no debug section, no symbol table and no debug link.
run(headers ${OBJDUMP} -h ${shipped})
if(headers MATCHES "\\.debug_[a-z_]+|\\.gnu_debuglink")
  fail("${shipped} still has the section ${CMAKE_MATCH_0}")
endif()
run(file_headers ${LLVM_BIN}/llvm-readobj --file-headers ${shipped})
if(NOT file_headers MATCHES "PointerToSymbolTable: 0x0\n" OR NOT file_headers MATCHES "SymbolCount: 0\n")
  fail("${shipped} keeps its symbol table:\n${file_headers}")
endif()
run(dump ${OBJDUMP} -p ${shipped})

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
foreach(function IN LISTS process_wide_imports)
  if(dump MATCHES "\n\t[0-9a-f]+ +[0-9]+ +${function}\n")
    fail("${shipped} imports ${function}")
  endif()
endforeach()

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

# The DLL names its PDB by file name alone (a crash logger looks beside the
# DLL and on its symbol path), and the PDB is the one of this very link: the
# same GUID and age.
run(debug_directory ${LLVM_BIN}/llvm-readobj --coff-debug-directory ${shipped})
string(REGEX MATCHALL "Type: [^\n]+" debug_types "${debug_directory}")
if(NOT debug_types STREQUAL "Type: CodeView (0x2)")
  fail("${shipped}'s debug directory holds [${debug_types}], expected one CodeView entry:\n${debug_directory}")
endif()
if(NOT debug_directory MATCHES "PDBFileName: QorVantory\\.pdb\n")
  fail("${shipped} names its PDB otherwise than QorVantory.pdb:\n${debug_directory}")
endif()
string(REGEX MATCH "PDBGUID: \\(([0-9A-F ]+)\\)" _ "${debug_directory}")
string(REPLACE " " "" guid_bytes "${CMAKE_MATCH_1}")
# As a PDB writes a GUID: three little-endian fields, then eight bytes.
string(REGEX MATCH "^(........)(....)(....)(....)(............)$" _ "${guid_bytes}")
set(guid_fields "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}" "${CMAKE_MATCH_4}" "${CMAKE_MATCH_5}")
list(TRANSFORM guid_fields REPLACE "^(..)(..)(..)(..)$" "\\4\\3\\2\\1" AT 0)
list(TRANSFORM guid_fields REPLACE "^(..)(..)$" "\\2\\1" AT 1 2)
list(JOIN guid_fields "-" dll_guid)
set(dll_guid "{${dll_guid}}")
string(REGEX MATCH "PDBAge: ([0-9]+)" _ "${debug_directory}")
set(dll_age "${CMAKE_MATCH_1}")
run(pdb_summary ${LLVM_BIN}/llvm-pdbutil dump --summary ${shipped_pdb})
string(REGEX MATCH "GUID: ({[0-9A-F-]+})" _ "${pdb_summary}")
set(pdb_guid "${CMAKE_MATCH_1}")
string(REGEX MATCH "Age: ([0-9]+)" _ "${pdb_summary}")
set(pdb_age "${CMAKE_MATCH_1}")
if(NOT dll_guid OR NOT dll_guid STREQUAL pdb_guid OR NOT dll_age STREQUAL pdb_age)
  fail("${shipped} wants the PDB ${dll_guid} age ${dll_age}; ${shipped_pdb} is ${pdb_guid} age ${pdb_age}")
endif()

# A crash address in the shipped DLL (image base + RVA) resolves through the
# PDB beside it to the function and to a line of a source file named from the
# source folder, under the PDB's fixed root.
string(REGEX MATCH "ImageBase[ \t]+([0-9a-fA-F]+)" _ "${dump}")
set(image_base 0x${CMAKE_MATCH_1})
string(REGEX MATCH "\\[ *([0-9]+)\\] F4SEPlugin_Query" _ "${dump}")
set(ordinal ${CMAKE_MATCH_1})
string(REGEX MATCH "\\[ *${ordinal}\\] \\+base\\[ *[0-9]+\\] ([0-9a-f]+) Export RVA" _ "${dump}")
if(NOT CMAKE_MATCH_1)
  fail("no export address of F4SEPlugin_Query in:\n${dump}")
endif()
math(EXPR address "${image_base} + 0x${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
run(where ${LLVM_BIN}/llvm-symbolizer --obj=${shipped} ${address})
if(NOT where MATCHES "^F4SEPlugin_Query\nC:\\\\QorVantory\\\\src\\\\plugin\\\\main\\.cpp:[1-9][0-9]*:")
  fail("${address} (F4SEPlugin_Query) resolves through ${shipped_pdb} to:\n${where}")
endif()

# Nothing of winpthreads is linked in, and each TLS callback, which Windows
# runs at every load, unload and thread start, is the C runtime's own TLS
# support (it runs the DLL's thread-local initialisers and destructors).
run(modules ${LLVM_BIN}/llvm-pdbutil dump --modules ${shipped_pdb})
if(modules MATCHES "Obj: `[^`\n]*pthread[^`\n]*`")
  fail("${shipped} links ${CMAKE_MATCH_0}")
endif()
run(contributions ${LLVM_BIN}/llvm-pdbutil dump --section-contribs ${shipped_pdb})
file(WRITE ${OUT}/modules.txt "${modules}")
file(WRITE ${OUT}/contributions.txt "${contributions}")
# (No semicolons in the program, and its square brackets balanced: CMake's
# lists would split or join the command otherwise.)
run(callbacks ${PYTHON} -c [==[
import re, struct, sys
pe = open(sys.argv[1], "rb").read()
header = struct.unpack_from("<I", pe, 0x3C)[0]
sections, optional = struct.unpack_from("<H12xH", pe, header + 6)
base = struct.unpack_from("<Q", pe, header + 24 + 24)[0]
tls_rva = struct.unpack_from("<I", pe, header + 24 + 112 + 9 * 8)[0]
table = [struct.unpack_from("<8sIIII", pe, header + 24 + optional + 40 * i) for i in range(sections)]
def at(rva):
    for _, size, start, _, raw in table:
        if start <= rva < start + size:
            return raw + rva - start
    sys.exit("RVA %#x lies in no section" % rva)
modules = {int(m): o + "(" + n + ")" for m, n, o in
           re.findall(r"Mod (\d+) \| `([^`]*)`:\s*\n\s*Obj: `([^`]*)`", open(sys.argv[2]).read())}
pieces = [(int(s), int(o), int(n), int(m)) for m, s, o, n in
          re.findall(r"SC\S+\s*\| mod = (\d+), (\d+):(\d+), size = (\d+)", open(sys.argv[3]).read())]
starts = {i + 1: t[2] for i, t in enumerate(table)}
if tls_rva:
    callback = at(struct.unpack_from("<Q", pe, at(tls_rva) + 24)[0] - base)
    while True:
        va = struct.unpack_from("<Q", pe, callback)[0]
        if not va:
            break
        rva = va - base
        owner = [m for s, o, n, m in pieces if starts.get(s, -1) + o <= rva < starts.get(s, -1) + o + n]
        print(modules.get(owner[0], "?") if owner else "?")
        callback += 8
]==] ${shipped} ${OUT}/modules.txt ${OUT}/contributions.txt)
string(REGEX MATCHALL "[^\n]+" callback_owners "${callbacks}")
foreach(owner IN LISTS callback_owners)
  if(NOT owner MATCHES "^/usr/x86_64-w64-mingw32/lib/libmingw32\\.a\\([^)]*tlssup\\.o\\)$")
    fail("${shipped} has a TLS callback from ${owner}; only the C runtime's TLS support (libmingw32.a, tlssup.o) is expected")
  endif()
endforeach()
message(STATUS "${zip}: [${entries}] at ${expected_time} UTC; stripped, no time stamp, PDB ${pdb_guid} beside the DLL; "
               "TLS callbacks from [${callback_owners}]")
