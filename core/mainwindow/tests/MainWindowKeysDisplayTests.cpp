// The scanning window on a private Xvfb: a key typed into it and a click on
// one of its buttons reach the window's handlers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "core/base/DriverFiles.h"
#include "core/base/MessageQueue.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/mainwindow/tests/OnDisplay.h"
#include "core/mainwindow/tests/PreviewRunTestAccess.h"
#include "core/twain/CapabilityIds.h"
#include "platform/bytes/ByteOrder.h"
#include "platform/display/tests/FrontEndAccess.h"
#include "platform/display/tests/XServer.h"
#include "platform/events/Pump.h"
#include "platform/memory/Memory.h"
#include "platform/resources/Resources.h"
#include "platform/time/Ticks.h"

namespace {

using vx::xtest::PollUntil;
using vx::xtest::XServer;

class MainWindowKeysOnDisplay : public OnDisplay<MainWindowTest> {
 protected:
  vx::xtest::XServer& X() { return *server_; }

 private:
};

TEST_F(MainWindowKeysOnDisplay, ATypedKeyAndAClickReachTheWindow) {
  CVellumixUI* ui = Build();
  ASSERT_NE(ui, nullptr);
  ui->Show();
  ASSERT_NE(Shown(ui), 0u);
  kit::Recorder heard(*ui);
  previewtest::ScriptedScanner scanner;
  CScanner* const device = CVellumixUIPreviewRunTestAccess::Scanner(ui);
  CVellumixUIPreviewRunTestAccess::Scanner(ui) = &scanner;
  // Control is Command: the simple page's Preview button is clicked, and
  // says so in the advanced page's message.
  X().Key("1", true);
  EXPECT_TRUE(PumpUntil([&] {
    return std::find(heard.Messages().begin(), heard.Messages().end(), Fcc("PrvB")) !=
           heard.Messages().end();
  }));
  // The preview it started, cancelled before its first rows, ends before
  // the next click can reach the window.
  scanner.End(userCanceledErr);
  CVellumixUIPreviewRunTestAccess::Scanner(ui) = device;
  EXPECT_TRUE(ui->IsEnabled());
  // The shield holds clicks back until the run's queued work is done.
  EXPECT_TRUE(PumpUntil([] {
    CMessageSender* queue = CMessageSender::GetCurrentSender();
    return !queue || queue->GetMsgQCount() == 0;
  }));
  // The advanced band's Scan button, shown as advanced mode shows it.
  LPane* scan = ui->FindPaneByID(Fcc("Scan"));
  ASSERT_NE(scan, nullptr);
  scan->Show();
  ASSERT_TRUE(PumpUntil([&] { return scan->IsVisible(); }));
  ClickPane(ui, Fcc("Scan"));
  EXPECT_TRUE(PumpUntil([] {
    return std::find(notified().begin(), notified().end(), kNotifyScan) != notified().end();
  }));
}

// The window settings: Control-W typed into the window saves them, and the
// window made again takes them back.
std::vector<UInt8> WindowRecordInTheFile() {
  FSSpec location;
  std::vector<UInt8> bytes;
  if (GetPrefFileSpec(&location, false) != noErr) return bytes;
  const SInt16 ref = FSpOpenResFile(&location, fsRdPerm);
  if (ref == -1) return bytes;
  if (Handle h = Get1Resource(Fcc("uInf"), 0)) {
    bytes.assign(reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + GetHandleSize(h));
    ReleaseResource(h);
  }
  CloseResFile(ref);
  return bytes;
}

TEST_F(MainWindowKeysOnDisplay, ControlWSavesTheSettingsAndTheNextWindowTakesThemBack) {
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
  ASSERT_NE(Shown(ui), 0u);

  X().Key("w", true);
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
