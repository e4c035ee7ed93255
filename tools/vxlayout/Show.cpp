#include "tools/vxlayout/Show.h"

#include <algorithm>
#include <cstdio>

#include "platform/classlib/LControl.h"
#include "platform/classlib/LDialogBox.h"
#include "platform/events/FrontEnd.h"
#include "platform/events/Pump.h"
#include "platform/events/Session.h"
#include "platform/time/Ticks.h"

namespace vxlayout {

bool CanShow() {
  if (kit::display::Wanted()) return true;
  std::fprintf(stderr,
               "vxlayout: --show needs a display (DISPLAY or WAYLAND_DISPLAY, and "
               "VELLUMIX_DISPLAY not \"off\")\n");
  return false;
}

namespace {

// Closes the shown dialog when its default or cancel button is pressed.
class Closer : public LListener {
 public:
  explicit Closer(LWindow* window) : window_(window) {
    auto* dialog = dynamic_cast<LDialogBox*>(window);
    if (!dialog) return;
    for (PaneIDT id : {dialog->GetDefaultButtonID(), dialog->GetCancelButtonID()})
      if (auto* button = id ? dynamic_cast<LControl*>(dialog->FindPaneByID(id)) : nullptr)
        button->AddListener(this);
  }
  void ListenToMessage(MessageT, void*) override {
    // The window goes when the dispatch that pressed the button ends.
    if (window_) window_->AttemptClose();
    window_ = nullptr;
  }

 private:
  LWindow* window_;
};

}  // namespace

int ShowUntilClosed(LWindow* window) {
  vx::SetVirtualClock(false);
  WindowRef shown = window->GetMacWindow();
  Closer closer(window);
  auto open = [&] {
    auto all = kit::WindowsInOrder();
    return std::find(all.begin(), all.end(), shown) != all.end();
  };
  kit::Pump();
  if (!kit::OpenedFrontEnd()) return 1;  // the front end said why
  while (open()) {
    // A person's pace: a pass about every frame, without spinning.
    if (!kit::Pump()) Delay(1, nullptr);
  }
  return 0;
}

}  // namespace vxlayout
