/*
 * Opens a bundle's resource map, records it in static members, and lets a scoped guard make it the
 * current resource file.
 */
#include "core/base/BundleResources.h"

#include "platform/resources/Resources.h"

CFBundleRef StBundleRes::sBundle = nullptr;
SInt16 StBundleRes::sRefNum = -1;

StBundleRes::StBundleRes(const char* bundleId) {
  bundle_ = CFBundleGetBundleWithIdentifier(bundleId);
  if (!bundle_) return;
  refNum_ = CFBundleOpenBundleResourceMap(bundle_);
  if (refNum_ != -1) {
    sBundle = bundle_;
    sRefNum = refNum_;
  }
}

StBundleRes::~StBundleRes() {
  if (refNum_ == -1) return;
  CFBundleCloseBundleResourceMap(bundle_, refNum_);
  // Clears the record only if it is still this object's, so a map recorded later stays known.
  if (sBundle == bundle_ && sRefNum == refNum_) {
    sBundle = nullptr;
    sRefNum = -1;
  }
}

SInt16 StBundleRes::GetBundleRes(CFBundleRef* bundle) {
  if (bundle) *bundle = sBundle;
  return sRefNum;
}

// The current file is saved before the switch; with no map recorded it simply stays current.
StCurResAndSetVXResFile::StCurResAndSetVXResFile() : saved_(CurResFile()) {
  SInt16 ref = StBundleRes::GetBundleRes();
  if (ref != -1) UseResFile(ref);
}

StCurResAndSetVXResFile::~StCurResAndSetVXResFile() { UseResFile(saved_); }
