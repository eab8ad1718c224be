# Which side of the platform layer this build uses.
if(WIN32)
  set(QV_PLATFORM_SOURCES ${CMAKE_SOURCE_DIR}/src/platform/win32/platform_win32.cpp
                          ${CMAKE_SOURCE_DIR}/src/platform/win32/sha512.cpp)
  set(QV_PLATFORM_LIBS shell32 bcrypt)
else()
  set(QV_PLATFORM_SOURCES ${CMAKE_SOURCE_DIR}/src/platform/posix/platform_posix.cpp
                          ${CMAKE_SOURCE_DIR}/src/platform/posix/sha512.cpp)
  set(QV_PLATFORM_LIBS ${CMAKE_DL_LIBS})
endif()
