// Driver windows against the emulated scanner: a kit session on the
// framework's resources, and the scanner object opened on the emulator under
// a controller that holds it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/base/BundleResources.h"
#include "core/base/MessageFormat.h"
#include "core/device/CVX100.h"
#include "core/uikit/UIKitClasses.h"
#include "core/uikit/tests/ScannerController.h"
#include "emulator/tests/EmulatorAccess.h"
#include "platform/resources/Resources.h"
#include "platform/uitest/TestSession.h"

inline std::string Item(ResIDT list, SInt16 index) {
  Str255 text;
  GetIndString(text, list, index);
  return vx::TextOfPString(text);
}

class OnTheEmulator : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emu.Loaded());
    setenv("VELLUMIX_TRANSPORT", EmulatorAccess::Bundle().c_str(), 1);
    setenv("VELLUMIX_EMULATOR", "clock=virtual", 1);
    emu->Configure("clock=virtual");
    RegisterUIKitClasses();
    ASSERT_EQ(scanner.Initialize(), noErr);
  }
  void TearDown() override {
    scanner.CloseDriver();
    unsetenv("VELLUMIX_EMULATOR");
  }

  EmulatorAccess emu;
  kit::TestSession s;
  StBundleRes framework{kFrameworkBundleID};
  StCurResAndSetVXResFile current;
  CVX100 scanner;
  ScannerController controller{&scanner};
};
