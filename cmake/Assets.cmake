# Lays out the program's data folder beside the programs:
#
#   <bin>/data/app.so         the application module (CMakeLists.txt)
#   <bin>/data/app_assets/    its assets, read through the asset bundle by
#                             asset name ("assets/sounds/centre.wav")
#
# The fonts' licence texts come from the npm packages pinned by
# package-lock.json (scripts/setup.sh installs them).
set(ZENTIK_DATA_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/data)
set(ZENTIK_ASSET_DIR ${ZENTIK_DATA_DIR}/app_assets)
set(npm ${CMAKE_SOURCE_DIR}/node_modules)

set(asset_pairs
  "${CMAKE_SOURCE_DIR}/assets/sounds/centre.wav|assets/sounds/centre.wav"
  "${npm}/@fontsource/saira-condensed/LICENSE|assets/fonts/SairaCondensed-OFL.txt"
  "${npm}/@fontsource/inter/LICENSE|packages/zentik_core/assets/fonts/LICENSE.txt"
  "${npm}/@fontsource/saira-condensed/LICENSE|packages/zentik_core/assets/fonts/SairaCondensed-OFL.txt"
)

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
add_custom_target(zentik_assets ALL DEPENDS ${asset_outputs})
