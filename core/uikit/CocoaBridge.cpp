#include "core/uikit/CocoaBridge.h"

namespace {

// Written once, on the main thread, before any worker starts.
struct HostKind {
  bool checked = false;
  bool cocoa = false;
};
HostKind sHost;

}  // namespace

OSStatus LoadMachOFramework(CFStringRef, CFBundleRef* outBundle) {
  if (outBundle) *outBundle = nullptr;
  return coreFoundationUnknownErr;
}

Boolean IsCocoaClient() {
  if (!sHost.checked) {
    sHost.checked = true;
    // No Cocoa framework to load, so no application object: a Carbon host.
    CFBundleRef cocoa = nullptr;
    sHost.cocoa = LoadMachOFramework(nullptr, &cocoa) == noErr && cocoa;
  }
  return sHost.cocoa;
}

void* GetRelationalCacoaWindow(WindowRef) { return nullptr; }

void RegisterCocoaWindow(WindowRef window) {
  if (!IsCocoaClient() || GetRelationalCacoaWindow(window)) return;
}

void UnregisterCocoaWindow(WindowRef) {}

void MakeKeyWindow(WindowRef) {}

Boolean IsKeyWindow(WindowRef window) { return GetRelationalCacoaWindow(window) != nullptr; }

void MakeMainWindow(WindowRef) {}

Boolean IsMainWindow(WindowRef window) { return GetRelationalCacoaWindow(window) != nullptr; }

void* AutoreleasePool() { return nullptr; }

void ReleasePool(void*) {}
