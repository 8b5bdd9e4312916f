/*
 * Defines the plugin's entry point, which ignores its registrar and returns.
 */
#include "host/windows/plugins/bluetooth_le_plugin.h"

void BluetoothLePluginRegisterWithRegistrar(ZentikPluginRegistrarRef) {}
