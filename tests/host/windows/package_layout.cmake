# Makes the Windows zip with CPack and checks it is the whole program and
# nothing else: the program, the engine, the plugin libraries, Qt's libraries
# and the shared runtimes that are used (and no other library), Qt's
# platform plugin, the module and its assets in data\, the licence texts
# with where Qt's source is (every notice of Qt's licence folder, in
# licenses\ and among the module's assets for its licence page); no test
# engine, no build leftovers, nothing unstripped, no binary with a C++
# runtime of its own beside the shared one, and none that carries the build
# machine's folders. Run by CTest:
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DQT_PREFIX=... -DQT_LICENSE_DIR=... -DCMAKE_CPACK_COMMAND=... -DCMAKE_OBJDUMP=...
#         -P package_layout.cmake
cmake_policy(SET CMP0057 NEW)  # if(IN_LIST)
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
string(REGEX REPLACE "\\.zip$" "" top "${zips}")
get_filename_component(top ${top} NAME)

set(libraries
  zentik_engine.dll zentik_bluetooth_le_plugin.dll zentik_url_launcher_plugin.dll
  Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll
  platforms/qwindows.dll)
foreach(entry
    zentik_scoreboard.exe ${libraries}
    data/app.so
    data/app_assets/assets/sounds/centre.wav
    data/app_assets/assets/fonts/SairaCondensed-Bold.ttf
    data/app_assets/assets/fonts/SairaCondensed-OFL.txt
    data/app_assets/packages/zentik_core/assets/fonts/Inter-Medium.ttf
    data/app_assets/packages/zentik_core/assets/fonts/LICENSE.txt
    data/app_assets/assets/icons/material/round/usb.svg
    licenses/Qt-LGPL-3.0.txt
    licenses/SOURCES.txt)
  string(FIND "${listing}" "${top}/${entry}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${entry} is missing from the zip:\n${listing}")
  endif()
endforeach()

# Every licence text of Qt for Windows (Qt's own, each third-party part
# compiled into it, HarfBuzz's, where the sources are) in licenses\, and the
# ones the licence page shows among the module's assets.
file(GLOB notices RELATIVE ${QT_LICENSE_DIR} ${QT_LICENSE_DIR}/*.txt)
file(GLOB third_party RELATIVE ${QT_LICENSE_DIR} ${QT_LICENSE_DIR}/Qt-3rdparty-*.txt)
list(LENGTH third_party count)
if(count LESS 5 OR NOT "Qt-THIRD-PARTY-NOTICES.txt" IN_LIST notices)
  message(FATAL_ERROR "${QT_LICENSE_DIR} lacks Qt's third-party notices: ${notices}")
endif()
foreach(notice IN LISTS notices)
  set(places licenses)
  if(NOT notice STREQUAL "Qt-GPL-2.0.txt")
    list(APPEND places data/app_assets/assets/licenses)
  endif()
  foreach(place IN LISTS places)
    string(FIND "${listing}" "${top}/${place}/${notice}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${place}/${notice} is missing from the zip")
    endif()
  endforeach()
endforeach()
# SOURCES.txt names both source packages with their versions, and for each
# says that no patch of ours went in or which did.
file(READ ${QT_LICENSE_DIR}/SOURCES.txt sources)
foreach(package qt6-base harfbuzz)
  if(NOT sources MATCHES "apt-get source [^\n]*${package}=[^ \n]+"
     OR NOT sources MATCHES "\n${package} [^ \n]+ \\(Debian source package\\)\n  our patches(: none|, applied in this order:)\n")
    message(FATAL_ERROR "SOURCES.txt does not say where ${package} is and which patches it has:\n${sources}")
  endif()
endforeach()

# Only the libraries that are used: every .dll is one of the list above.
string(REGEX MATCHALL "[^\n]+\\.dll\n" dlls "${listing}")
foreach(dll IN LISTS dlls)
  string(STRIP "${dll}" dll)
  string(REPLACE "${top}/" "" dll "${dll}")
  if(NOT dll IN_LIST libraries)
    message(FATAL_ERROR "the zip holds a library the program does not use: ${dll}")
  endif()
endforeach()
# Nothing for developers: no import libraries, no headers.
if(listing MATCHES "\\.a\n|\\.h\n")
  message(FATAL_ERROR "the zip holds build leftovers:\n${listing}")
endif()

# Every binary stripped: no symbol table, no debugging sections.
set(unpacked ${BUILD_DIR}/package/layout-check)
file(REMOVE_RECURSE ${unpacked})
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zips} WORKING_DIRECTORY ${unpacked})
file(GLOB_RECURSE binaries ${unpacked}/*.exe ${unpacked}/*.dll ${unpacked}/*.so)
foreach(binary IN LISTS binaries)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -h -t ${binary} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump could not read ${binary}")
  endif()
  string(REGEX MATCH "\\.debug_[a-z]+" debug "${dump}")
  string(REGEX MATCH "\\[ *[0-9]+\\]\\(sec" symbol "${dump}")
  if(debug OR symbol)
    message(FATAL_ERROR "${binary} is not stripped (${debug}${symbol})")
  endif()
endforeach()

# One C++ runtime, libstdc++-6.dll: a binary that linked its own copy in
# carries the runtime's message for an uncaught exception.
foreach(binary IN LISTS binaries)
  get_filename_component(name ${binary} NAME)
  if(name STREQUAL "libstdc++-6.dll")
    continue()
  endif()
  file(STRINGS ${binary} own_runtime LIMIT_COUNT 1 REGEX "terminate called after throwing")
  if(own_runtime)
    message(FATAL_ERROR "${name} carries a C++ runtime of its own instead of using libstdc++-6.dll")
  endif()
endforeach()
# No binary carries the build machine's folders (the checkout, the build,
# Qt's cached prefix): they are mapped away when compiling.
foreach(binary IN LISTS binaries)
  foreach(folder ${SOURCE_DIR} ${BUILD_DIR} ${QT_PREFIX})
    execute_process(COMMAND grep -a -o -m 1 -F -- "${folder}" ${binary} OUTPUT_VARIABLE carried)
    if(carried)
      get_filename_component(name ${binary} NAME)
      message(FATAL_ERROR "${name} carries the build machine's folder ${folder}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${unpacked})
message(STATUS "zip layout:\n${listing}")
