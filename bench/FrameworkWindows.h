// The set-up a benchmark of the framework's windows shares: the kit's and
// the framework's classes registered, a top commander that obeys
// everything, and the framework's resources open.
#pragma once

#include <benchmark/benchmark.h>

#include "core/uikit/UIKitClasses.h"
#include "platform/classlib/LCommander.h"
#include "platform/classlib/LStdControls.h"
#include "platform/resources/Resources.h"

class QuietTop : public LCommander {
 public:
  QuietTop() : LCommander(nullptr) {}
  Boolean ObeyCommand(CommandT, void*) override { return true; }
};

class FrameworkWindows {
 public:
  // Fails the benchmark when the resources are missing: Ready() is then
  // false.
  FrameworkWindows(benchmark::State& state, const char* resources) {
    kit::RegisterKitClasses();
    RegisterUIKitClasses();
    LCommander::SetTopCommander(&mTop);
    mFile = vx::OpenResourceFile(resources, false);
    if (mFile <= 0) state.SkipWithError("the framework's resources are missing");
  }
  ~FrameworkWindows() {
    if (mFile > 0) CloseResFile(mFile);
    LCommander::SetTopCommander(nullptr);
  }
  FrameworkWindows(const FrameworkWindows&) = delete;
  FrameworkWindows& operator=(const FrameworkWindows&) = delete;

  bool Ready() const { return mFile > 0; }
  LCommander* Top() { return &mTop; }

 private:
  QuietTop mTop;
  SInt16 mFile = 0;
};
