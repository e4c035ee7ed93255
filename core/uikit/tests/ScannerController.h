// The controller of an opened source, holding a test's scanner, so the
// windows that ask the controller for the scanner reach it.
#pragma once

#include "core/twain/CIop.h"

class ScannerController : public CIop {
 public:
  explicit ScannerController(CScanner* scanner) { mScanner = scanner; }
  ~ScannerController() override { mScanner = nullptr; }
  void Hold(CScanner* scanner) { mScanner = scanner; }
};
