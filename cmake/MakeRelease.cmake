# Makes the release from the built DLL and its PDB, in OUT:
#
#   NAME.zip   F4SE/Plugins/QorVantory.dll, F4SE/Plugins/QorVantory.pdb, README.md, LICENSE
#   NAME/      the same files, unpacked
#
#   cmake -DPYTHON=... -DDLL=QorVantory.dll -DPDB=QorVantory.pdb -DSOURCE_DIR=... -DOUT=dir
#         -DNAME=QorVantory-1.0.0 [-DGIT=git] -P MakeRelease.cmake
#
# The DLL ships as it was built and tested (stripped at the link); the PDB
# lies beside it, where crash loggers look for it. The bytes depend on the
# commit alone: the archive's times are the commit's (1980-01-01 outside git),
# and neither the DLL nor the PDB carries a time or a folder of the machine.
cmake_minimum_required(VERSION 3.20)
foreach(var PYTHON DLL PDB SOURCE_DIR OUT NAME)
  if(NOT ${var})
    message(FATAL_ERROR "MakeRelease.cmake: -D${var}=... is missing")
  endif()
endforeach()

set(stage ${OUT}/${NAME})
set(plugins ${stage}/F4SE/Plugins)
set(archive ${OUT}/${NAME}.zip)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed (${rc}):\n${out}")
  endif()
endfunction()

file(REMOVE_RECURSE ${stage})
# A build folder of the days of the DWARF debug file keeps it beside the archive.
file(REMOVE ${archive} ${OUT}/QorVantory.dll.debug)
file(MAKE_DIRECTORY ${plugins})
run(${CMAKE_COMMAND} -E copy ${DLL} ${plugins}/QorVantory.dll)
run(${CMAKE_COMMAND} -E copy ${PDB} ${plugins}/QorVantory.pdb)

file(COPY ${SOURCE_DIR}/README.md ${SOURCE_DIR}/LICENSE DESTINATION ${stage})

include(${CMAKE_CURRENT_LIST_DIR}/CommitEpoch.cmake)
qv_commit_epoch(epoch)

run(${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/deterministic_zip.py --epoch ${epoch} ${archive}
    F4SE/Plugins/QorVantory.dll=${plugins}/QorVantory.dll F4SE/Plugins/QorVantory.pdb=${plugins}/QorVantory.pdb
    README.md=${stage}/README.md LICENSE=${stage}/LICENSE)
message(STATUS "${archive}")
