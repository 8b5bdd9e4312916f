#pragma once
// Exports of the native plugin libraries (each its own DLL).

#if defined(ZENTIK_PLUGIN_IMPLEMENTATION)
#define ZENTIK_PLUGIN_API __declspec(dllexport)
#else
#define ZENTIK_PLUGIN_API __declspec(dllimport)
#endif
