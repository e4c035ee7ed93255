// Test doubles of the scanner tests: a scanner with the one operation the
// base class leaves to the device class, and a controller that owns it.
#pragma once

#include <memory>

#include "core/device/CScanner.h"
#include "core/twain/CIop.h"

class TestScanner : public CScanner {
 public:
  void SetFilmScanArea(TRect<UInt32>&) override {}
  using CScanner::mScanInfo;
};

class ScannerIop : public CIop {
 public:
  ScannerIop() { mScanner = new TestScanner; }
  ~ScannerIop() override { delete mScanner; }
  TestScanner& Scanner() { return *static_cast<TestScanner*>(mScanner); }

  SInt16 GetFolderMdata(SInt16*, SInt32*) override { return -1; }
  OSErr Initialize() override { return noErr; }
  OSErr SetupCapabilities() override { return noErr; }
  void CloseDriver() override {}
};
