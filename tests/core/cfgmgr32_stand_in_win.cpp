// A stand-in for cfgmgr32.dll with the three entry points that discovery
// calls, over a small device tree that the test describes. Wine's own
// configuration manager knows none of the devices a test registers (its
// CM_Locate_DevNodeW fails for them), so without this the lookup of a
// composite Hub's parent would never really run.
//
// Built as zentik_cfgmgr32_stand_in.dll beside the test programs; the test
// points discovery at it and fills the tree through zentikStandInAddDevice.
// A whole program that loads it as cfgmgr32.dll (copied beside the program,
// and preferred to Wine's own) finds its tree in the environment instead:
// ZENTIK_CFGMGR32_DEVICES="CHILD=PARENT;CHILD=PARENT", read when it loads.

#include <windows.h>

#include <cwchar>

namespace {

// The configuration manager's result codes that the stand-in gives.
constexpr DWORD crSuccess = 0x00;
constexpr DWORD crInvalidPointer = 0x03;
constexpr DWORD crInvalidFlag = 0x04;
constexpr DWORD crNoSuchDevnode = 0x0D;
constexpr DWORD crBufferSmall = 0x1A;

constexpr int maxDevices = 32;
constexpr int maxIdUnits = 256;

struct Device {
  wchar_t id[maxIdUnits];
  int parent;  // index into devices, or -1
};

// Nodes are indices plus one, so that 0 is never a node.
Device devices[maxDevices];
int deviceCount = 0;
CRITICAL_SECTION lock;

struct Locked {
  Locked() { EnterCriticalSection(&lock); }
  ~Locked() { LeaveCriticalSection(&lock); }
};

// Device instance ids compare without regard to case.
int find(const wchar_t* id) {
  for (int i = 0; i < deviceCount; ++i) {
    if (_wcsicmp(devices[i].id, id) == 0) return i;
  }
  return -1;
}

int add(const wchar_t* id) {
  int i = find(id);
  if (i >= 0 || deviceCount == maxDevices || wcslen(id) >= maxIdUnits) return i;
  i = deviceCount++;
  wcscpy(devices[i].id, id);
  devices[i].parent = -1;
  return i;
}

// The pairs of ZENTIK_CFGMGR32_DEVICES, if it is set. Instance ids hold
// neither '=' nor ';'.
void addDevicesFromEnvironment() {
  static wchar_t pairs[maxDevices * 2 * maxIdUnits];
  const DWORD units = GetEnvironmentVariableW(L"ZENTIK_CFGMGR32_DEVICES", pairs, maxDevices * 2 * maxIdUnits);
  if (units == 0 || units >= maxDevices * 2 * maxIdUnits) return;
  for (wchar_t* pair = pairs; *pair;) {
    wchar_t* end = wcschr(pair, L';');
    wchar_t* next = end ? end + 1 : pair + wcslen(pair);
    if (end) *end = L'\0';
    if (wchar_t* equals = wcschr(pair, L'=')) {
      *equals = L'\0';
      const int child = add(pair);
      if (child >= 0) devices[child].parent = add(equals + 1);
    }
    pair = next;
  }
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    InitializeCriticalSection(&lock);
    addDevicesFromEnvironment();
  }
  if (reason == DLL_PROCESS_DETACH) DeleteCriticalSection(&lock);
  return TRUE;
}

extern "C" {

// The test's side: a device with its parent (none: a root device).
__declspec(dllexport) void zentikStandInAddDevice(const wchar_t* id, const wchar_t* parentId) {
  const Locked held;
  const int child = add(id);
  if (child >= 0 && parentId) devices[child].parent = add(parentId);
}

__declspec(dllexport) void zentikStandInClear() {
  const Locked held;
  deviceCount = 0;
}

// The configuration manager's side.
__declspec(dllexport) DWORD WINAPI CM_Locate_DevNodeW(DWORD* node, wchar_t* id, ULONG flags) {
  if (!node) return crInvalidPointer;
  if (flags != 0) return crInvalidFlag;
  const Locked held;
  const int i = id ? find(id) : -1;
  if (i < 0) return crNoSuchDevnode;
  *node = static_cast<DWORD>(i + 1);
  return crSuccess;
}

__declspec(dllexport) DWORD WINAPI CM_Get_Parent(DWORD* parent, DWORD node, ULONG flags) {
  if (!parent) return crInvalidPointer;
  if (flags != 0) return crInvalidFlag;
  const Locked held;
  if (node == 0 || node > static_cast<DWORD>(deviceCount)) return crNoSuchDevnode;
  const int p = devices[node - 1].parent;
  if (p < 0) return crNoSuchDevnode;
  *parent = static_cast<DWORD>(p + 1);
  return crSuccess;
}

__declspec(dllexport) DWORD WINAPI CM_Get_Device_IDW(DWORD node, wchar_t* buffer, ULONG length, ULONG flags) {
  if (!buffer) return crInvalidPointer;
  if (flags != 0) return crInvalidFlag;
  const Locked held;
  if (node == 0 || node > static_cast<DWORD>(deviceCount)) return crNoSuchDevnode;
  const wchar_t* id = devices[node - 1].id;
  if (wcslen(id) + 1 > length) return crBufferSmall;
  wcscpy(buffer, id);
  return crSuccess;
}

}  // extern "C"
