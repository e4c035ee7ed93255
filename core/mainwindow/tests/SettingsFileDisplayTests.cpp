// The window settings on a private Xvfb: Control-W typed into the window
// saves them, and the window made again takes them back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/base/DriverFiles.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/twain/CapabilityIds.h"
#include "platform/bytes/ByteOrder.h"
#include "platform/display/tests/FrontEndAccess.h"
#include "platform/display/tests/XServer.h"
#include "platform/events/Pump.h"
#include "platform/memory/Memory.h"
#include "platform/resources/Resources.h"
#include "platform/time/Ticks.h"

namespace {

using vx::xtest::XServer;

class SettingsOnDisplay : public MainWindowTest {
 protected:
  // The server is started and chosen for the front end before the base SetUp runs, so the window
  // under test is made against this display. With no server to start, the test is skipped rather
  // than failed.
  void SetUp() override {
    server_ = std::make_unique<XServer>();
    if (server_->Missing()) GTEST_SKIP() << server_->Why();
    ASSERT_TRUE(server_->Ready()) << server_->Why();
    server_->UseForFrontEnd();
    MainWindowTest::SetUp();
    // Google Test calls TearDown even after a skip or a failed assertion in SetUp; this flag keeps
    // it from tearing down a base fixture that was not set up.
    started_ = true;
    // Key strokes and window mapping come from another process, so waiting for them needs the real
    // clock.
    vx::SetVirtualClock(false);
    kit::SetStarvationLimit(0);
  }
  void TearDown() override {
    if (started_) MainWindowTest::TearDown();
    vx::xtest::CloseFrontEnd();
    setenv("VELLUMIX_DISPLAY", "off", 1);
  }
  bool PumpUntil(const std::function<bool()>& done) {
    return vx::xtest::PollUntil(
        done, [] { kit::Pump(); }, 10000);
  }
  XServer& X() { return *server_; }

 private:
  std::unique_ptr<XServer> server_;
  bool started_ = false;
};

// Gives an empty vector if the file or the record is missing. The bytes are copied out first,
// because the handle belongs to the open file and goes with it.
std::vector<UInt8> WindowRecordInTheFile() {
  FSSpec spec;
  std::vector<UInt8> bytes;
  if (GetPrefFileSpec(&spec, false) != noErr) return bytes;
  const SInt16 ref = FSpOpenResFile(&spec, fsRdPerm);
  if (ref == -1) return bytes;
  if (Handle h = Get1Resource(Fcc("uInf"), 0)) {
    bytes.assign(reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + GetHandleSize(h));
    ReleaseResource(h);
  }
  CloseResFile(ref);
  return bytes;
}

TEST_F(SettingsOnDisplay, ControlWSavesAndTheNextWindowTakesItBack) {
  CVellumixUI* ui = Build();
  ASSERT_NE(ui, nullptr);
  SetCap(kCapUIOffMode, 0);
  CVellumixUITestAccess::SetStartFlags(ui, true, false, false);
  ui->ResizeWindowTo(1000, 700);
  ui->MoveWindowTo(200, 100);
  Rect bounds;
  ui->GetGlobalBounds(bounds);
  ui->Show();
  ui->Select();
  // The key is sent only once the server has mapped the window; before that there is nothing on
  // the display to receive it.
  ASSERT_TRUE(PumpUntil([&] {
    const unsigned long id = vx::xtest::NativeWindow(ui->GetMacWindow());
    return id != 0 && X().IsMapped(id);
  }));

  X().Key("w", true);
  // The pointer going null marks the end of the close, so the file is read only after this.
  ASSERT_TRUE(PumpUntil([] { return CVellumixUI::sMainUI == nullptr; }));
  w = nullptr;  // closed by the controller
  const std::vector<UInt8> record = WindowRecordInTheFile();
  ASSERT_EQ(record.size(), 732u);
  EXPECT_EQ(vx::LoadBe32(record.data() + 8), 1u);  // advanced mode

  CVellumixUI* again = Build();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->IsAdvancedMode());
  Rect reopened;
  again->GetGlobalBounds(reopened);
  EXPECT_EQ(TRect<SInt16>(reopened), TRect<SInt16>(bounds));
}

}  // namespace
