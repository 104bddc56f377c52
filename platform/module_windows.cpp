// SPDX-License-Identifier: Apache-2.0
// The DLL's entry point. The library keeps no per-thread state, so it asks
// not to be called for every thread the host starts and ends (Microsoft's
// Win32 documentation of DisableThreadLibraryCalls). The process-wide G.729
// locks are static objects of the G.729 coders: the C++ runtime constructs
// them before this entry sees DLL_PROCESS_ATTACH and destroys them after
// DLL_PROCESS_DETACH.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}
