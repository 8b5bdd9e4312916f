#pragma once
// The Bluetooth LE plugin's registration entry point. Nothing in the
// application module talks Bluetooth yet, so registering installs nothing;
// the library exists so that the host's plugin registration is complete.

#include "host/windows/plugins/plugin_export.h"
#include "platform/engine/desktop_embedding.h"

#ifdef __cplusplus
extern "C" {
#endif

// The plugin's registration name with the engine.
#define bluetoothLePluginName "BluetoothLePlugin"

ZENTIK_PLUGIN_API void BluetoothLePluginRegisterWithRegistrar(ZentikPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
