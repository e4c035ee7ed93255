// A kit session with the framework's resources and the test layouts, the
// clock held, and a window of one layout shown.
#pragma once

#include "core/uikit/CVXIconControl.h"
#include "platform/classlib/LWindow.h"
#include "platform/resources/Resources.h"
#include "platform/uitest/TestSession.h"

struct UIKitWindow {
  kit::TestSession s{"uikit_tests.rsrc"};
  SInt16 framework = CurResFile();  // the framework's resources, as the session opened them
  SInt16 layouts = vx::OpenResourceFile(UIKIT_LAYOUTS, false);
  LWindow* w = nullptr;

  // registerMore: classes the layout needs that the controller does not
  // register.
  explicit UIKitWindow(ResIDT layout, void (*registerMore)() = nullptr) {
    s.HoldClock();
    RegisterVXIconControl();  // as the controller does on enable
    if (registerMore) registerMore();
    w = LWindow::CreateWindow(layout, s.Top());
    w->Show();
    w->Activate();
  }
  ~UIKitWindow() {
    delete w;
    if (layouts != -1) CloseResFile(layouts);
  }

  LPane* Pane(const char* id) const { return w->FindPaneByID(kit::PaneID(id)); }

  // The global frame of a pane.
  Rect GlobalFrame(const char* id) const {
    Rect r{0, 0, 0, 0};
    Pane(id)->CalcPortFrameRect(r);
    Point tl{r.top, r.left}, br{r.bottom, r.right};
    w->PortToGlobalPoint(tl);
    w->PortToGlobalPoint(br);
    return {tl.v, tl.h, br.v, br.h};
  }
};
