// The framework's own resource map. It is opened when the source is opened
// and closed when it is closed; code that reads the framework's resources
// while the host's resource chain is current (worker threads, deferred
// alerts) makes it current for the length of a guard.
#pragma once

#include "platform/MacTypes.h"
#include "platform/bundles/Bundles.h"

// The framework's bundle identifier.
constexpr const char* kFrameworkBundleID = "com.frameworks.vellumix1000.orvel";

class StBundleRes {
 public:
  explicit StBundleRes(const char* bundleId);
  ~StBundleRes();
  StBundleRes(const StBundleRes&) = delete;
  StBundleRes& operator=(const StBundleRes&) = delete;

  // The framework's resource map (-1 when none); bundle (optional) receives
  // its bundle.
  static SInt16 GetBundleRes(CFBundleRef* bundle = nullptr);

 private:
  CFBundleRef bundle_ = nullptr;
  SInt16 refNum_ = -1;
  static CFBundleRef sBundle;
  static SInt16 sRefNum;
};

class StCurResAndSetVXResFile {
 public:
  StCurResAndSetVXResFile();
  ~StCurResAndSetVXResFile();
  StCurResAndSetVXResFile(const StCurResAndSetVXResFile&) = delete;
  StCurResAndSetVXResFile& operator=(const StCurResAndSetVXResFile&) = delete;

 private:
  SInt16 saved_;
};
