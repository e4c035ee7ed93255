// The bridge to a host that is a Cocoa application: wrapping the driver's
// windows so they take part in the host's key and main window handling, and
// autorelease pools for worker threads.
//
// No Linux host is a Cocoa application, so the host is always a Carbon one
// here: every call answers false or null and does nothing. The calls stay so
// that the window base and the worker threads read as they do in any host.
#pragma once

#include "platform/MacTypes.h"
#include "platform/bundles/Bundles.h"
#include "platform/bundles/CFString.h"
#include "platform/windowmgr/Windows.h"

// Loads a framework from the system's Frameworks folder: there is none here,
// so it answers coreFoundationUnknownErr with a null bundle.
OSStatus LoadMachOFramework(CFStringRef frameworkName, CFBundleRef* outBundle);
// Whether the host application is a Cocoa application; decided once.
Boolean IsCocoaClient();
// The window's wrapper, or null (always null outside a Cocoa host).
void* GetRelationalCacoaWindow(WindowRef window);
void RegisterCocoaWindow(WindowRef window);
void UnregisterCocoaWindow(WindowRef window);
void MakeKeyWindow(WindowRef window);
Boolean IsKeyWindow(WindowRef window);
void MakeMainWindow(WindowRef window);
Boolean IsMainWindow(WindowRef window);
// A pool for the calling thread (null outside a Cocoa host) and its release;
// a null pool is ignored.
void* AutoreleasePool();
void ReleasePool(void* pool);

constexpr OSStatus coreFoundationUnknownErr = -4960;
