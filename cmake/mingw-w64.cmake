# Cross-builds the plugin for 64-bit Windows with clang 16 against MinGW-w64's
# GCC 12 runtime, links the DLL with lld 16 (which writes the PDB that
# Windows' debug-help library, and so every crash logger, reads), and runs the
# built programs under Wine, so CTest and gtest_discover_tests work as on
# Windows.
#
#   cmake -S . -B build/mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# GCC's runtime comes in two thread models. The plugin (qv_objects and the
# DLL) is built against the win32 one: no winpthreads inside, so loading the
# DLL installs nothing for the whole process (winpthreads' TLS callback adds a
# first-in-chain vectored exception handler at attach). The tests, the sim
# and the benchmark use std::thread and std::mutex, which GCC 12 has only in
# the posix model: they are built against that one. cmake/Platform.cmake
# picks the model per target (the target property QV_WIN32_THREADS).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QV_MINGW_TRIPLE x86_64-w64-mingw32)
set(QV_LLVM_BIN /usr/lib/llvm-16/bin)
set(CMAKE_C_COMPILER ${QV_LLVM_BIN}/clang)
set(CMAKE_CXX_COMPILER ${QV_LLVM_BIN}/clang++)
set(CMAKE_C_COMPILER_TARGET ${QV_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${QV_MINGW_TRIPLE})
set(CMAKE_RC_COMPILER ${QV_MINGW_TRIPLE}-windres)
find_program(CMAKE_OBJDUMP ${QV_MINGW_TRIPLE}-objdump)
set(CMAKE_AR ${QV_LLVM_BIN}/llvm-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QV_LLVM_BIN}/llvm-ranlib CACHE FILEPATH "")
set(QV_LLD ${QV_LLVM_BIN}/ld.lld)
set(QV_GNU_LD /usr/bin/${QV_MINGW_TRIPLE}-ld)
set(QV_LLVM_STRIP ${QV_LLVM_BIN}/llvm-strip)
set(QV_LLVM_READOBJ ${QV_LLVM_BIN}/llvm-readobj)
set(QV_LLVM_PDBUTIL ${QV_LLVM_BIN}/llvm-pdbutil)
# The PDB names the sources from this root, the same on every machine.
set(QV_PDB_SOURCE_ROOT "C:/QorVantory")

# GCC 12's runtime, per thread model: its libstdc++ headers (clang finds no
# GCC installation of the MinGW triple by itself) and its libraries.
set(QV_MINGW_GCC_DIR /usr/lib/gcc/${QV_MINGW_TRIPLE}/12)
foreach(model posix win32)
  set(QV_MINGW_GCC_${model} ${QV_MINGW_GCC_DIR}-${model})
  set(QV_MINGW_CXX_INCLUDES_${model} ${QV_MINGW_GCC_DIR}-${model}/include/c++
      ${QV_MINGW_GCC_DIR}-${model}/include/c++/${QV_MINGW_TRIPLE} ${QV_MINGW_GCC_DIR}-${model}/include/c++/backward)
endforeach()

set(CMAKE_FIND_ROOT_PATH /usr/${QV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CMake's own checks compile without linking: the runtime's folders are
# named per target by cmake/Platform.cmake, after these checks.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# The game loads the DLL from a folder with no MinGW runtime in it, and the
# test programs run where none is either: every C and C++ runtime piece is
# linked in. lld is named by its path: the clang driver would otherwise take
# the system's default lld, which rejects the runtime's .drectve sections.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static --ld-path=${QV_LLD}")
endforeach()

# Programs built here run under Wine, in a prefix of this build folder's own
# (made on first use by the wrapper).
find_program(QV_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(QV_WINE NAMES wine64 wine)
if(QV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${QV_WINE} ${CMAKE_BINARY_DIR}/wineprefix)
endif()

# GNU ld (the sim's programs) warns about clang's copies of libstdc++'s data.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/link-quietly.sh)
