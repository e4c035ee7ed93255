// The tone windows from the driver's layouts in a kit session: the icons
// they show registered, a controller with its user interface up, the message
// queue, the tone model and a log of every message sent or
// dispatched to all handlers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/MessageQueue.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/CToneWindow.h"
#include "core/tone/tests/support/ToneTestSupport.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/CVXEditText.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LWindow.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/resources/Resources.h"
#include "platform/uitest/TestSession.h"

namespace tonetest {

inline const long kToneWindowIcons[] = {20108, 20114, 30000, 30001, 30002, 30003, 30100, 30200};

struct ToneWindows {
  kit::TestSession s{"tone_framework.rsrc"};
  CCapMgr caps;
  CIop iop;
  CMessageSender queue;
  CAdvTone tone{nullptr};
  MessageLog log;
  std::unique_ptr<CIconDB> icons;
  // Gone before the queue and the model they use.
  std::vector<std::unique_ptr<LWindow>> made;

  ToneWindows() {
    s.HoldClock();
    caps.MakeCapability(CCapMgr::sCapDesc, CCapMgr::sNumOfCapDesc);
    CCapMgr::SetCapValue(kCapColorMode, kColorModeColor8, -1);
    RegisterUIKitClasses();
    CVXWindow::Initialize();
    icons = std::make_unique<CIconDB>(Fcc("Orve"), CurResFile());
    icons->RegisterIcons(long(std::size(kToneWindowIcons)), kToneWindowIcons);
    iop.SetState(kStateUIShown);
  }

  // Built, bound to the model, shown and active.
  template <class Window>
  Window* Make(ResIDT layout) {
    auto* w = dynamic_cast<Window*>(LWindow::CreateWindow(layout, s.Top()));
    EXPECT_NE(w, nullptr) << layout;
    if (!w) return nullptr;
    made.emplace_back(w);
    w->Initialize(&tone, nullptr);
    w->Show();
    w->Select();
    s.Pump(1);
    return w;
  }

  // Every queued message dispatched.
  void RunQueue() {
    while (queue.GetMsgQCount() > 0) queue.DispatchMessage();
  }
  int Count(SInt32 message) const {
    int n = 0;
    for (SInt32 m : log.Numbers()) n += m == message;
    return n;
  }

  static SToneInfo DefaultRecord() {
    SToneInfo info;
    CAdvTone::GetDefaultToneInfo(info);
    return info;
  }
  static LPane* Pane(LWindow* w, const char* id) { return w->FindPaneByID(kit::PaneID(id)); }
  static SInt32 Value(LWindow* w, const char* id) {
    LPane* pane = Pane(w, id);
    return pane ? pane->GetValue() : -9999;
  }
  static std::string Text(LWindow* w, const char* id) {
    auto* field = dynamic_cast<LEditText*>(Pane(w, id));
    return field ? field->GetText() : "?";
  }
  // The field's text replaced and confirmed as the user's Return does.
  static bool Confirm(LWindow* w, const char* id, const std::string& text) {
    auto* field = dynamic_cast<CVXEditText*>(Pane(w, id));
    EXPECT_NE(field, nullptr) << id;
    if (!field) return false;
    field->SetText(text);
    return field->Confirm(true);
  }
  // A pane's pixels as the window draws them now.
  static std::vector<UInt32> Pixels(LWindow* w, const char* id) {
    w->Draw(nullptr);
    Rect r{};
    Pane(w, id)->CalcPortFrameRect(r);
    std::vector<UInt32> out;
    w->FocusDraw();
    for (SInt16 v = r.top; v < r.bottom; ++v)
      for (SInt16 h = r.left; h < r.right; ++h) {
        const RGBColor c = kit::PixelAt(w->GetMacPort(), h, v);
        out.push_back(UInt32(c.red >> 8) << 16 | UInt32(c.green >> 8) << 8 | UInt32(c.blue >> 8));
      }
    return out;
  }
};

}  // namespace tonetest
