# Qt for Windows in the cross build: the prefix that scripts/qt-windows.sh
# prints (Core, Gui, Widgets, the windows platform plugin and a static
# HarfBuzz, built from Debian's sources). Debian's own Qt of the same version
# provides the host tools (moc, rcc).
#
#   cmake --preset mingw -DZENTIK_QT_WINDOWS_PREFIX="$(bash scripts/qt-windows.sh)"
#
# With it the build makes the real program: the engine DLL, the application
# module data\app.so and zentik_scoreboard.exe over them. Without it only the
# Qt-free libraries and the host with its test engine are built.
#
# Sets ZENTIK_WITH_QT, the target zentik_harfbuzz, and ZENTIK_QT_RUNTIME_FILES
# / ZENTIK_QT_PLATFORM_PLUGIN: the DLLs the program needs beside it.
set(ZENTIK_QT_WINDOWS_PREFIX "" CACHE PATH "Qt for Windows, as printed by scripts/qt-windows.sh")
set(ZENTIK_WITH_QT FALSE)
if(NOT ZENTIK_QT_WINDOWS_PREFIX)
  message(STATUS "No Qt for Windows (ZENTIK_QT_WINDOWS_PREFIX): building the Qt-free parts and the host "
                 "with its test engine only")
  return()
endif()
if(NOT EXISTS ${ZENTIK_QT_WINDOWS_PREFIX}/.complete)
  message(FATAL_ERROR "${ZENTIK_QT_WINDOWS_PREFIX} is not a finished Qt for Windows: run scripts/qt-windows.sh")
endif()

set(QT_HOST_PATH /usr CACHE PATH "Debian's Qt, for the host tools")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE_HOST}/cmake CACHE PATH "")
if(NOT EXISTS ${QT_HOST_PATH_CMAKE_DIR}/Qt6CoreTools)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "" FORCE)
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${ZENTIK_QT_WINDOWS_PREFIX})
set(Qt6_DIR ${ZENTIK_QT_WINDOWS_PREFIX}/lib/cmake/Qt6)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)

add_library(zentik_harfbuzz STATIC IMPORTED)
set_target_properties(zentik_harfbuzz PROPERTIES
  IMPORTED_LOCATION ${ZENTIK_QT_WINDOWS_PREFIX}/lib/libharfbuzz.a
  INTERFACE_INCLUDE_DIRECTORIES ${ZENTIK_QT_WINDOWS_PREFIX}/include/harfbuzz)

# What the program loads at run time: Qt's libraries, the windows platform
# plugin, and the C and C++ runtimes that Qt, the engine and the module share.
set(ZENTIK_QT_RUNTIME_FILES)
foreach(module Core Gui Widgets)
  list(APPEND ZENTIK_QT_RUNTIME_FILES ${ZENTIK_QT_WINDOWS_PREFIX}/bin/Qt6${module}.dll)
endforeach()
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "the cross compiler's ${runtime} was not found")
  endif()
  list(APPEND ZENTIK_QT_RUNTIME_FILES ${found})
endforeach()
set(ZENTIK_QT_PLATFORM_PLUGIN ${ZENTIK_QT_WINDOWS_PREFIX}/plugins/platforms/qwindows.dll)
# Qt's licence texts and where its corresponding source is (SOURCES.txt).
set(ZENTIK_QT_LICENSE_DIR ${ZENTIK_QT_WINDOWS_PREFIX}/share/licenses)
set(ZENTIK_WITH_QT TRUE)
