# Lays out the program's data folder beside the programs:
#
#   <bin>/data/app.so         the application module (CMakeLists.txt)
#   <bin>/data/app_assets/    its assets, read through the asset bundle by
#                             asset name ("assets/sounds/centre.wav")
#
# Fonts, the Material icons and their licence texts come from the npm
# packages pinned by package-lock.json (scripts/setup.sh installs them).
set(ZENTIK_DATA_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data)
set(ZENTIK_ASSET_DIR ${ZENTIK_DATA_DIR}/app_assets)
set(npm ${CMAKE_SOURCE_DIR}/node_modules)

set(asset_pairs
  "${CMAKE_SOURCE_DIR}/assets/sounds/centre.wav|assets/sounds/centre.wav"
  "${npm}/@fontsource/saira-condensed/LICENSE|assets/fonts/SairaCondensed-OFL.txt"
  "${npm}/@fontsource/inter/LICENSE|packages/zentik_core/assets/fonts/LICENSE.txt"
  "${npm}/@fontsource/saira-condensed/LICENSE|packages/zentik_core/assets/fonts/SairaCondensed-OFL.txt"
  "${npm}/@material-design-icons/svg/LICENSE|assets/icons/material/LICENSE.txt"
)

# The Material icons the screens draw, by style: only these are copied
# (app/ui/widgets/material_icon.cpp lists the same, and checks them at start).
set(material_icons
  round/usb round/usb_off round/bluetooth_searching round/adjust round/open_in_new
  round/restart_alt round/fullscreen round/fullscreen_exit round/track_changes round/check
  round/expand_more round/arrow_back round/more_vert
  outlined/volume_up outlined/volume_off outlined/light_mode outlined/dark_mode
  outlined/looks_one outlined/settings outlined/assessment
)
foreach(icon IN LISTS material_icons)
  list(APPEND asset_pairs "${npm}/@material-design-icons/svg/${icon}.svg|assets/icons/material/${icon}.svg")
endforeach()

# The libraries that the Windows program carries beside it rather than
# takes from the system: Qt for Windows, the third-party code compiled into
# it, and HarfBuzz (in the module). Their licence texts are assets too, in
# assets/licenses/, for the licence page, which lists them in this order
# (bundled_licenses.cpp, made here, tells the module which there are). On
# Linux both are Debian's libraries, whose terms Debian's copyright files
# carry: there the list is empty.
set(bundled_licenses)
if(ZENTIK_QT_LICENSE_DIR)
  file(GLOB qt_third_party RELATIVE ${ZENTIK_QT_LICENSE_DIR} ${ZENTIK_QT_LICENSE_DIR}/Qt-3rdparty-*.txt)
  list(SORT qt_third_party)
  set(bundled_packages)
  foreach(name Qt-LGPL-3.0.txt Qt-GPL-3.0.txt SOURCES.txt)
    list(APPEND bundled_packages "Qt (libraries)|${name}")
  endforeach()
  foreach(name Qt-THIRD-PARTY-NOTICES.txt ${qt_third_party})
    list(APPEND bundled_packages "Qt (third-party code)|${name}")
  endforeach()
  list(APPEND bundled_packages "HarfBuzz (library)|HarfBuzz-COPYING.txt")
  foreach(pair IN LISTS bundled_packages)
    string(REPLACE "|" ";" parts "${pair}")
    list(GET parts 0 package)
    list(GET parts 1 name)
    if(NOT EXISTS ${ZENTIK_QT_LICENSE_DIR}/${name})
      message(FATAL_ERROR "${ZENTIK_QT_LICENSE_DIR}/${name} is missing: run scripts/qt-windows.sh")
    endif()
    list(APPEND asset_pairs "${ZENTIK_QT_LICENSE_DIR}/${name}|assets/licenses/${name}")
    string(APPEND bundled_licenses "      {\"${package}\", \"assets/licenses/${name}\"},\n")
  endforeach()
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/bundled_licenses.cpp @ONLY CONTENT [[
// Made by cmake/Assets.cmake: the licences of the libraries this build
// carries, as assets of the module.
#include "app/startup_internal.h"

namespace zentik {

std::vector<LicenseAsset> bundledLibraryLicenses() {
  return {
@bundled_licenses@  };
}

}  // namespace zentik
]])
target_sources(zentik_app PRIVATE ${CMAKE_BINARY_DIR}/generated/bundled_licenses.cpp)

set(asset_outputs)
foreach(pair IN LISTS asset_pairs)
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 0 src)
  list(GET parts 1 name)
  if(NOT EXISTS ${src})
    message(WARNING "asset source ${src} is missing: run scripts/setup.sh")
    continue()
  endif()
  set(dst ${ZENTIK_ASSET_DIR}/${name})
  add_custom_command(OUTPUT ${dst}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src} ${dst}
    DEPENDS ${src}
    COMMENT "asset ${name}")
  list(APPEND asset_outputs ${dst})
endforeach()

# The fonts: the npm packages ship web fonts split by script; the latin
# subset covers every text the program shows (the middle dot and the
# copyright sign included). Qt loads TrueType, so each file is decompressed
# from WOFF2 at build time.
find_program(WOFF2_DECOMPRESS woff2_decompress)
set(font_pairs
  "inter/files/inter-latin-400-normal|packages/zentik_core/assets/fonts/Inter-Regular.ttf"
  "inter/files/inter-latin-500-normal|packages/zentik_core/assets/fonts/Inter-Medium.ttf"
  "inter/files/inter-latin-600-normal|packages/zentik_core/assets/fonts/Inter-SemiBold.ttf"
  "inter/files/inter-latin-700-normal|packages/zentik_core/assets/fonts/Inter-Bold.ttf"
  "saira-condensed/files/saira-condensed-latin-700-normal|assets/fonts/SairaCondensed-Bold.ttf"
)
if(NOT WOFF2_DECOMPRESS)
  message(WARNING "woff2_decompress not found (Debian package woff2): run scripts/setup.sh")
  set(font_pairs)
endif()
foreach(pair IN LISTS font_pairs)
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 0 stem)
  list(GET parts 1 name)
  set(src ${npm}/@fontsource/${stem}.woff2)
  if(NOT EXISTS ${src})
    message(WARNING "font ${src} is missing: run scripts/setup.sh")
    continue()
  endif()
  get_filename_component(base ${stem} NAME)
  set(work ${CMAKE_BINARY_DIR}/fonts)
  set(dst ${ZENTIK_ASSET_DIR}/${name})
  add_custom_command(OUTPUT ${dst}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${work}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src} ${work}/${base}.woff2
    COMMAND ${WOFF2_DECOMPRESS} ${work}/${base}.woff2
    COMMAND ${CMAKE_COMMAND} -E copy ${work}/${base}.ttf ${dst}
    DEPENDS ${src}
    COMMENT "font ${name}")
  list(APPEND asset_outputs ${dst})
endforeach()

add_custom_target(zentik_assets ALL DEPENDS ${asset_outputs})
# Whatever builds on the module (its tests, the host) finds its assets laid out.
if(TARGET zentik_app)
  add_dependencies(zentik_app zentik_assets)
endif()
