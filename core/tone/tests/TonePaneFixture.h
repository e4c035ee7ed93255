// A kit session with the framework's resources (icons, cursors), the tone
// panes' test layouts, the icons of the tone panes registered, the clock
// held and a window of one layout shown and active.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "core/uikit/CIconDB.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LWindow.h"
#include "platform/events/Events.h"
#include "platform/events/Input.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/resources/Resources.h"
#include "platform/uitest/TestSession.h"

namespace tonetest {

enum class Icons { registered, missing };

struct PaneWindow {
  kit::TestSession s{"tone_framework.rsrc"};
  SInt16 framework = CurResFile();
  SInt16 layouts = vx::OpenResourceFile(TONE_LAYOUTS, false);
  std::unique_ptr<CIconDB> icons;
  LWindow* w = nullptr;

  explicit PaneWindow(ResIDT layout, Icons registry = Icons::registered) {
    s.HoldClock();
    RegisterUIKitClasses();
    if (registry == Icons::registered) {
      icons = std::make_unique<CIconDB>(Fcc("Orve"), framework);
      const long ids[] = {20108, 20109, 20110};
      icons->RegisterIcons(3, ids);
    }
    if (layout == 0) return;
    w = LWindow::CreateWindow(layout, s.Top());
    w->Show();
    w->Activate();
    s.Pump(1);
  }
  ~PaneWindow() {
    delete w;
    if (layouts != -1) CloseResFile(layouts);
  }

  template <class Pane>
  Pane* Find(const char* id) const {
    auto* pane = dynamic_cast<Pane*>(w->FindPaneByID(kit::PaneID(id)));
    EXPECT_NE(pane, nullptr) << id;
    return pane;
  }
  Rect PortFrame(const char* id) const {
    Rect r{0, 0, 0, 0};
    w->FindPaneByID(kit::PaneID(id))->CalcPortFrameRect(r);
    return r;
  }
  Point Global(Point port) const {
    w->PortToGlobalPoint(port);
    return port;
  }
  // A drag between two port points with `steps` samples between.
  // Each pumps twice: the mouse-down, then the mouse-up the release queued.
  void Drag(Point from, Point to, int steps = 0, EventModifiers modifiers = 0) {
    kit::Input::Drag(Global(from), Global(to), steps, modifiers);
    s.Pump(2);
  }
  void Click(Point port, EventModifiers modifiers = 0) {
    kit::Input::Click(Global(port), modifiers);
    s.Pump(2);
  }
  // In port coordinates: the last pane drawn may have left its origin.
  RGBColor Pixel(SInt16 h, SInt16 v) const {
    w->FocusDraw();
    return kit::PixelAt(w->GetMacPort(), h, v);
  }
  // A click with a key held in the key map, as GetKeys reads it.
  void ClickHolding(Point port, UInt8 keyCode) {
    const Point g = Global(port);
    kit::Input::Samples({{g, false, 0, {keyCode}}});
    Button();  // the resting mouse now holds the key
    kit::Input::MouseDown(g);
    kit::Input::Samples({{g, true, 0, {keyCode}}, {g, false, 0, {keyCode}}});
    s.Pump(2);
  }
};

// Every message of one broadcaster with the value its parameter points at
// (-1 for null) as it was when heard.
template <typename Value>
struct Heard : LListener {
  struct Message {
    MessageT message;
    long value;
    bool operator==(const Message& o) const { return message == o.message && value == o.value; }
    friend std::ostream& operator<<(std::ostream& os, const Message& m) {
      return os << "{" << m.message << ", " << m.value << "}";
    }
  };
  std::vector<Message> got;
  explicit Heard(LBroadcaster* from) { from->AddListener(this); }
  void ListenToMessage(MessageT message, void* param) override {
    got.push_back({message, param ? long(*static_cast<const Value*>(param)) : -1L});
  }
};

// One sample of the mouse at a global point, no key held.
inline kit::MouseSample Sample(Point global, bool down) {
  kit::MouseSample m;
  m.where = global;
  m.down = down;
  return m;
}

inline bool SameColor(const RGBColor& a, const RGBColor& b) {
  return (a.red >> 8) == (b.red >> 8) && (a.green >> 8) == (b.green >> 8) &&
         (a.blue >> 8) == (b.blue >> 8);
}

}  // namespace tonetest
