# Fails when an object file of ours in the Windows build has a thread-local
# object with a destructor.
#
# MinGW-w64 emulates thread-locals (emutls) and frees a thread's storage
# before the destructors of its thread-local objects run, which then crash
# at random as threads end. For such an object the compiler registers its
# destructor through __cxa_thread_atexit (or __mingw_cxa_thread_atexit), so an
# object file that references either has one.
#
#   cmake -DNM=<nm> -DOBJECTS=<file with one object per line> -DCANARY=<object> -P no_thread_local_destructors.cmake
#
# CANARY holds one such object on purpose: when the compiler stops emitting
# the reference this check looks for, the check fails rather than passing
# without looking.
cmake_minimum_required(VERSION 3.25)
set(pattern "__(mingw_)?cxa_thread_atexit")

# The object files among `objects` that reference the registration.
function(referencing out)
  execute_process(COMMAND ${NM} --undefined-only --print-file-name ${ARGN}
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} failed: ${errors}")
  endif()
  string(REGEX MATCHALL "[^\n]*[ \t]U ${pattern}\n" hits "${listing}")
  set(files)
  foreach(hit IN LISTS hits)
    string(REGEX REPLACE ":[^:]*[ \t]U ${pattern}\n$" "" file "${hit}")
    list(APPEND files "${file}")
  endforeach()
  list(REMOVE_DUPLICATES files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

referencing(canary ${CANARY})
if(NOT canary)
  message(FATAL_ERROR "${CANARY} has a thread-local with a destructor, but ${NM} shows no reference matching "
                      "${pattern}: the compiler registers such destructors otherwise now; update this check")
endif()

file(STRINGS ${OBJECTS} objects)  # a target without objects leaves an empty line
list(FILTER objects EXCLUDE REGEX "^$")
list(REMOVE_DUPLICATES objects)
foreach(object IN LISTS objects)
  if(NOT EXISTS ${object})
    message(FATAL_ERROR "${object} is missing: build before running this check")
  endif()
endforeach()
list(LENGTH objects count)
referencing(found ${objects})
if(found)
  list(JOIN found "\n  " listed)
  message(FATAL_ERROR "thread-local objects with destructors (they crash as threads end under MinGW-w64's "
                      "emulated thread-locals; keep a plain pointer to an object the thread's function owns):\n  "
                      "${listed}")
endif()
message(STATUS "${count} object files, none with a thread-local that has a destructor")
