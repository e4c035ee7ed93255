// Bundles: folders that carry a shared object, its resources and plug-ins.
//
//   NAME.ext/Contents/Info                   the manifest (below)
//   NAME.ext/Contents/MacOS/<executable>     the shared object
//   NAME.ext/Contents/Resources/<executable>.rsrc   the compiled resources
//   NAME.ext/Contents/Plugins/               bundles this one loads
//
// The manifest is text, one "key = value" per line; blank lines and lines
// starting with '#' are skipped, spaces around key and value are dropped and
// keys are lower case. "identifier" (a reverse-domain name, required) and
// "executable" (the file name in MacOS/, required for a bundle with code; no
// '/') are read here; other keys are left to the readers that need them. A
// key given twice makes the folder no bundle. The CMake function vx_bundle
// writes the manifest.
//
// Bundles are reference-counted (CFBase.h). A process has one object per
// bundle folder: creating a bundle again gives the same object, retained.
// Bundles found by identifier or by address are kept by the process for its
// whole life. Loading is dlopen with RTLD_NOW | RTLD_LOCAL; symbols are only
// looked up in a loaded executable, and releasing a bundle does not unload
// it (addresses taken from it stay valid until CFBundleUnloadExecutable).
#pragma once

#include <string>

#include "platform/MacTypes.h"
#include "platform/bundles/CFBase.h"

struct OpaqueCFBundle;
using CFBundleRef = OpaqueCFBundle*;

// The bundle at path (its folder, "NAME.ext"), or null when the folder holds
// no valid manifest. The caller releases it.
CFBundleRef CFBundleCreate(const char* path);
// A bundle with that identifier: first among the bundles this process has,
// else the first found (in name order) in the local domain's Frameworks folder
// and then its "Image Capture/TWAIN Data Sources" folder. Not retained for the
// caller. Null when none.
CFBundleRef CFBundleGetBundleWithIdentifier(const char* identifier);
// The manifest's identifier; valid while the bundle lives.
const char* CFBundleGetIdentifier(CFBundleRef bundle);

// Loads the executable; true when it is loaded (also when it already was).
Boolean CFBundleLoadExecutable(CFBundleRef bundle);
void CFBundleUnloadExecutable(CFBundleRef bundle);
Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle);
// The address of an exported symbol of the loaded executable, or null (also
// when the executable is not loaded).
void* CFBundleGetDataPointerForName(CFBundleRef bundle, const char* symbolName);
void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, const char* functionName);

// Opens Contents/Resources/<executable>.rsrc read-only as a resource file
// (joining the chain and becoming current); -1 when there is none or it is
// damaged (ResError tells).
SInt16 CFBundleOpenBundleResourceMap(CFBundleRef bundle);
void CFBundleCloseBundleResourceMap(CFBundleRef bundle, SInt16 refNum);

namespace vx {

// The bundle's canonical folder path.
std::string BundlePath(CFBundleRef bundle);
// Contents/Resources/<executable>.rsrc of the bundle (whether it exists or
// not), or an empty string for a bundle without an executable.
std::string BundleResourceFilePath(CFBundleRef bundle);
// The bundle whose Contents/MacOS holds the shared object containing address,
// so a library can find its own bundle; null when that object is not in a
// bundle. Kept by the process; not retained for the caller.
CFBundleRef BundleContainingAddress(const void* address);

}  // namespace vx
