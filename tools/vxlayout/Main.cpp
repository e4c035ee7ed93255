// Renders one layout's window to a PNG, headless:
//
//   vxlayout --res FILE --id N --out N.png [--events FILE]
//   vxlayout --res FILE --id N --show
//
// The window is built from 'PPob' N of the compiled resource file with the
// kit's classes and the framework's own (driver windows, edit fields,
// frames), shown, drawn by one update pass and written out. A layout naming a
// class that is not registered fails with the class's name. With
// --events the clicks, drags, keys and pump passes of the file
// (EventScript.h) are played on the window first. With --show the window is
// shown on the real display instead (Show.h).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/uikit/UIKitClasses.h"
#include "platform/classlib/LCommander.h"
#include "platform/classlib/LException.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/LWindow.h"
#include "platform/events/Pump.h"
#include "platform/events/Session.h"
#include "platform/quickdraw/Png.h"
#include "platform/resources/Resources.h"
#include "platform/time/Ticks.h"
#include "tools/vxlayout/EventScript.h"
#include "tools/vxlayout/Show.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: vxlayout --res FILE --id N (--out N.png [--events FILE] | --show)\n");
  return 2;
}

// Takes every command without acting on it: nothing runs but the drawing.
// A shown dialog's cancel closes it.
class QuietTop : public LCommander {
 public:
  QuietTop() : LCommander(nullptr) {}
  Boolean ObeyCommand(CommandT command, void*) override {
    if (shown && command != 0 && command == vxlayout::CancelMessage(shown)) {
      LWindow* w = shown;
      shown = nullptr;
      w->AttemptClose();
    }
    return true;
  }
  LWindow* shown = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  std::string res, out, events;
  long id = -1;
  bool show = false;
  if (argc > 1 && !std::strcmp(argv[argc - 1], "--show")) {
    show = true;
    --argc;
  }
  for (int k = 1; k + 1 < argc; k += 2) {
    if (!std::strcmp(argv[k], "--res"))
      res = argv[k + 1];
    else if (!std::strcmp(argv[k], "--id"))
      id = std::strtol(argv[k + 1], nullptr, 10);
    else if (!std::strcmp(argv[k], "--out"))
      out = argv[k + 1];
    else if (!std::strcmp(argv[k], "--events"))
      events = argv[k + 1];
    else
      return Usage();
  }
  if (argc % 2 == 0 || res.empty() || out.empty() == !show || (show && !events.empty()) ||
      id < -32768 || id > 32767)
    return Usage();
  if (show && !vxlayout::CanShow()) return 1;

  std::vector<vxlayout::EventStep> steps;
  if (!events.empty()) {
    std::ifstream in(events, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "vxlayout: cannot read %s\n", events.c_str());
      return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!vxlayout::ParseEventScript(text.str(), steps, &error)) {
      std::fprintf(stderr, "vxlayout: %s: %s\n", events.c_str(), error.c_str());
      return 1;
    }
  }

  vx::SetVirtualClock(true);
  kit::RegisterKitClasses();
  RegisterUIKitClasses();
  QuietTop top;
  LCommander::SetTopCommander(&top);
  if (vx::OpenResourceFile(res, false) <= 0) {
    std::fprintf(stderr, "vxlayout: cannot open %s (error %d)\n", res.c_str(), ResError());
    return 1;
  }
  try {
    LWindow* window = LWindow::CreateWindow(static_cast<ResIDT>(id), &top);
    window->Show();
    if (show) {
      top.shown = window;
      return vxlayout::ShowUntilClosed(window);
    }
    window->UpdatePort();
    std::string error;
    WindowRef shown = window->GetMacWindow();
    if (!vxlayout::RunEventScript(steps, window, &error)) {
      std::fprintf(stderr, "vxlayout: %s: %s\n", events.c_str(), error.c_str());
      return 1;
    }
    // A click may have closed it (its close box, a cancel button).
    std::vector<WindowRef> open = kit::WindowsInOrder();
    if (std::find(open.begin(), open.end(), shown) == open.end()) {
      std::fprintf(stderr, "vxlayout: the events closed the window\n");
      return 1;
    }
    window->UpdatePort();
    if (!kit::WritePNG(window->GetMacWindow(), out, &error)) {
      std::fprintf(stderr, "vxlayout: %s\n", error.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vxlayout: layout %ld: %s\n", id, e.what());
    return 1;
  }
  return 0;
}
