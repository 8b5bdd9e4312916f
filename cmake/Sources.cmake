# Whether a source file (x_win.cpp, x_posix_test.cpp ...) belongs to another
# platform than the one being built.
function(zentik_other_platform file out)
  set(other FALSE)
  if(file MATCHES "_win(_test)?\\.cpp$" AND NOT WIN32)
    set(other TRUE)
  elseif(file MATCHES "_(posix|linux)(_test)?\\.cpp$" AND WIN32)
    set(other TRUE)
  endif()
  set(${out} ${other} PARENT_SCOPE)
endfunction()

# Collects the sources of one folder tree for the platform being built:
# *_win.cpp only for Windows, *_posix.cpp and *_linux.cpp only elsewhere.
# Sub-folders named qt/ belong to the Qt adapters and are collected separately.
function(zentik_sources out dir)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  set(result)
  foreach(f IN LISTS all)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/${dir} ${f})
    if(NOT dir MATCHES "/qt$" AND rel MATCHES "(^|/)qt/")
      continue()
    endif()
    zentik_other_platform(${f} other)
    if(other)
      continue()
    endif()
    list(APPEND result ${f})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
