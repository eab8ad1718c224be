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

# The Windows build (cmake/mingw-w64.cmake): each target gets the libstdc++
# headers and libraries of its thread model, the win32 one where the target
# property QV_WIN32_THREADS is set (the plugin), else the posix one.
if(WIN32 AND QV_MINGW_GCC_DIR)
  set(qv_win32 "$<BOOL:$<TARGET_PROPERTY:QV_WIN32_THREADS>>")
  foreach(model posix win32)
    if(model STREQUAL "win32")
      set(qv_is_model "${qv_win32}")
    else()
      set(qv_is_model "$<NOT:${qv_win32}>")
    endif()
    foreach(dir IN LISTS QV_MINGW_CXX_INCLUDES_${model})
      add_compile_options("$<$<AND:$<COMPILE_LANGUAGE:CXX>,${qv_is_model}>:-isystem${dir}>")
    endforeach()
    add_link_options("$<${qv_is_model}:-L${QV_MINGW_GCC_${model}}>")
  endforeach()
  add_compile_options("$<$<NOT:${qv_win32}>:-pthread>")
  add_link_options("$<$<NOT:${qv_win32}>:-pthread>")
  unset(qv_win32)
  unset(qv_is_model)
endif()
