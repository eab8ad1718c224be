# Makes the release from the built DLL, in OUT:
#
#   NAME.zip               F4SE/Plugins/QorVantory.dll (stripped), README.md, LICENSE
#   NAME/                  the same files, unpacked
#   QorVantory.dll.debug   the DLL's debug information; the shipped DLL names it
#                          in its debug link
#
#   cmake -DOBJCOPY=... -DPYTHON=... -DDLL=QorVantory.dll -DSOURCE_DIR=... -DOUT=dir -DNAME=QorVantory-1.0.0
#         [-DGIT=git] -P MakeRelease.cmake
#
# The bytes depend on the commit alone: the archive's times are the commit's
# (1980-01-01 outside git), and the PE headers carry no time at all.
cmake_minimum_required(VERSION 3.20)
foreach(var OBJCOPY PYTHON DLL SOURCE_DIR OUT NAME)
  if(NOT ${var})
    message(FATAL_ERROR "MakeRelease.cmake: -D${var}=... is missing")
  endif()
endforeach()

set(stage ${OUT}/${NAME})
set(shipped ${stage}/F4SE/Plugins/QorVantory.dll)
set(debug_file ${OUT}/QorVantory.dll.debug)
set(archive ${OUT}/${NAME}.zip)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed (${rc}):\n${out}")
  endif()
endfunction()

file(REMOVE_RECURSE ${stage})
file(REMOVE ${archive} ${debug_file})
file(MAKE_DIRECTORY ${stage}/F4SE/Plugins)

# objcopy stamps every PE file it writes with the current time unless
# SOURCE_DATE_EPOCH says otherwise; 0 leaves the field empty, as the linker
# did.
set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${OBJCOPY})
run(${objcopy} --only-keep-debug ${DLL} ${debug_file})
run(${objcopy} --strip-all ${DLL} ${shipped})
# The link holds the file's name and its CRC, so a debugger finds it beside
# the DLL and knows it belongs to this very build.
run(${objcopy} --add-gnu-debuglink=${debug_file} ${shipped})

file(COPY ${SOURCE_DIR}/README.md ${SOURCE_DIR}/LICENSE DESTINATION ${stage})

include(${CMAKE_CURRENT_LIST_DIR}/CommitEpoch.cmake)
qv_commit_epoch(epoch)

run(${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/deterministic_zip.py --epoch ${epoch} ${archive}
    F4SE/Plugins/QorVantory.dll=${shipped} README.md=${stage}/README.md LICENSE=${stage}/LICENSE)
message(STATUS "${archive}\n   ${debug_file}")
