# Makes the Windows zip with CPack and checks its layout: the program, the
# engine and plugin libraries beside it, and the data folder with the centre
# sound. Run by CTest: cmake -DBUILD_DIR=... -P package_layout.cmake
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP --config ${BUILD_DIR}/CPackConfig.cmake
  WORKING_DIRECTORY ${BUILD_DIR} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${output}")
endif()
file(GLOB zips ${BUILD_DIR}/package/zentik_scoreboard-*-windows-x86_64.zip)
list(LENGTH zips count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one zip, found: ${zips}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zips} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the zip does not read back")
endif()
get_filename_component(top ${zips} NAME_WE)
string(REGEX REPLACE "\\.zip$" "" top "${zips}")
get_filename_component(top ${top} NAME)
foreach(entry
    zentik_scoreboard.exe
    zentik_test_engine.dll
    zentik_bluetooth_le_plugin.dll
    zentik_url_launcher_plugin.dll
    data/app_assets/assets/sounds/centre.wav)
  string(FIND "${listing}" "${top}/${entry}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${entry} is missing from the zip:\n${listing}")
  endif()
endforeach()
# Nothing for developers: no import libraries, no headers.
if(listing MATCHES "\\.a\n|\\.h\n")
  message(FATAL_ERROR "the zip holds build leftovers:\n${listing}")
endif()
message(STATUS "zip layout:\n${listing}")
