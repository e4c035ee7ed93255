// The brightness and contrast window on a private X server: a person types a
// brightness and Return, and closes the window with its button.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/base/MessageQueue.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/CToneWindow.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/CVXEditText.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/classlib/LWindow.h"
#include "platform/display/tests/KitOnDisplay.h"
#include "platform/display/tests/XServer.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/resources/Resources.h"

namespace {

class ToneWindowOnDisplay : public vx::xtest::KitOnDisplay {
 protected:
  // Called by the test rather than from SetUp, so the test can end quietly when the display did
  // not start. An ASSERT in here leaves only Open, which is why the test checks id_ as well.
  void Open() {
    StartOn("tone_framework.rsrc");
    if (!Started()) return;
    caps_.MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
    CCapMgr::SetCapValue(kCapColorMode, kColorModeColor8, -1);
    iop_ = std::make_unique<CIop>();
    iop_->SetState(kStateUIShown);
    queue_ = std::make_unique<CMessageSender>();
    tone_ = std::make_unique<CAdvTone>(nullptr);
    icons_ = std::make_unique<CIconDB>(Fcc("Orve"), CurResFile());
    const long ids[] = {20108, 30000, 30001, 30002, 30003, 30100, 30200};
    icons_->RegisterIcons(long(std::size(ids)), ids);
    // The classes have to be known before CreateWindow, which builds the panes of the layout from
    // them.
    RegisterUIKitClasses();
    CVXWindow::Initialize();
    w_ = dynamic_cast<CBriContWindow*>(LWindow::CreateWindow(1003, S().Top()));
    ASSERT_NE(w_, nullptr);
    w_->Initialize(tone_.get(), nullptr);
    w_->ExpandView(true);
    w_->Show();
    w_->Select();
    id_ = Shown(w_);
  }
  // The window goes first because it was given the tone model, then the rest in the reverse order
  // of its making. After an early return from Open the pointers are still null and deleting them
  // does nothing.
  void TearDown() override {
    delete w_;
    icons_.reset();
    tone_.reset();
    queue_.reset();
    iop_.reset();
    KitOnDisplay::TearDown();
  }
  // Reads just the red part of the curve view's pixels, which is enough to notice that the drawing
  // changed.
  std::vector<UInt32> Curve() {
    Rect r{};
    w_->FindPaneByID(kit::PaneID("TnV1"))->CalcPortFrameRect(r);
    w_->FocusDraw();
    std::vector<UInt32> out;
    for (SInt16 v = r.top; v < r.bottom; ++v)
      for (SInt16 h = r.left; h < r.right; ++h)
        out.push_back(kit::PixelAt(w_->GetMacPort(), h, v).red);
    return out;
  }

  CCapMgr caps_;
  std::unique_ptr<CIop> iop_;
  std::unique_ptr<CMessageSender> queue_;
  std::unique_ptr<CAdvTone> tone_;
  std::unique_ptr<CIconDB> icons_;
  CBriContWindow* w_ = nullptr;
  unsigned long id_ = 0;
};

TEST_F(ToneWindowOnDisplay, TypedBrightnessAppliesAndTheCloseButtonHides) {
  Open();
  if (!Started()) return;
  ASSERT_NE(id_, 0u);
  const std::vector<UInt32> neutral = Curve();
  auto* field = dynamic_cast<CVXEditText*>(w_->FindPaneByID(kit::PaneID("TnBe")));
  ASSERT_NE(field, nullptr);
  ClickPane(w_, "TnBe");
  // Keys arrive through the X server, so typing waits until the click has made the field the
  // target.
  ASSERT_TRUE(PumpUntil([&] { return field->IsTarget(); }));
  field->SelectAll();
  X().Type("40");
  X().Key("Return");
  // 40 typed is stored as 128 + 40 = 168.
  EXPECT_TRUE(PumpUntil([&] { return w_->GetBrightness(0) == 168; }));
  EXPECT_TRUE(PumpUntil([&] { return Curve() != neutral; })) << "the curve view follows";

  ClickPane(w_, "Clse");
  EXPECT_TRUE(PumpUntil([&] { return !w_->IsVisible(); }));
  // Hiding must also reach the X server, so its own view of the window is checked too.
  EXPECT_TRUE(PumpUntil([&] { return !X().IsMapped(id_); }));
}

}  // namespace
