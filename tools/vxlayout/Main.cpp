// Renders one layout's window to a PNG, headless:
//
//   vxlayout --res FILE --id N --out N.png
//
// The window is built from 'PPob' N of the compiled resource file with the
// kit's classes, shown, drawn by one update pass and written out. A layout
// naming a class that is not registered fails with the class's name.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/classlib/LCommander.h"
#include "platform/classlib/LException.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/LWindow.h"
#include "platform/events/Pump.h"
#include "platform/quickdraw/Png.h"
#include "platform/resources/Resources.h"
#include "platform/time/Ticks.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: vxlayout --res FILE --id N --out N.png\n");
  return 2;
}

// Takes every command without acting on it: nothing runs but the drawing.
class QuietTop : public LCommander {
 public:
  QuietTop() : LCommander(nullptr) {}
  Boolean ObeyCommand(CommandT, void*) override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
  std::string res, out;
  long id = -1;
  for (int k = 1; k + 1 < argc; k += 2) {
    if (!std::strcmp(argv[k], "--res"))
      res = argv[k + 1];
    else if (!std::strcmp(argv[k], "--id"))
      id = std::strtol(argv[k + 1], nullptr, 10);
    else if (!std::strcmp(argv[k], "--out"))
      out = argv[k + 1];
    else
      return Usage();
  }
  if (argc % 2 == 0 || res.empty() || out.empty() || id < -32768 || id > 32767) return Usage();

  vx::SetVirtualClock(true);
  kit::RegisterKitClasses();
  QuietTop top;
  LCommander::SetTopCommander(&top);
  if (vx::OpenResourceFile(res, false) <= 0) {
    std::fprintf(stderr, "vxlayout: cannot open %s (error %d)\n", res.c_str(), ResError());
    return 1;
  }
  try {
    LWindow* window = LWindow::CreateWindow(static_cast<ResIDT>(id), &top);
    window->Show();
    window->UpdatePort();
    std::string error;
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
