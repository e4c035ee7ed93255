// Renders one layout's window to a PNG, headless:
//
//   vxlayout --res FILE --id N --out N.png [--events FILE] [--image FILE]
//   vxlayout --res FILE --id N --show
//
// The window is built from 'PPob' N of the compiled resource file with the
// kit's classes and the framework's own (driver windows, edit fields,
// frames), shown, drawn by one update pass and written out. A layout whose
// root is a view (a panel that a window hosts) is shown in a plain window of
// the view's size, the view hearing the controls of its 'RidL' N. A layout naming a
// class that is not registered fails with the class's name. With
// --events the clicks, drags, moves, keys and pump passes of the file
// (platform/classlib/Script.h) are played on the window first; with --image a PNG is
// the preview image of every preview pane (PreviewImage.h). With --show the
// window is shown on the real display instead (Show.h). --res may be given
// more than once: the layout's file last, the files it draws with (the
// framework's resources) before it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/image/CImage.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/classlib/LCommander.h"
#include "platform/classlib/LException.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/Script.h"
#include "platform/classlib/UReanimator.h"
#include "platform/events/Pump.h"
#include "platform/events/Session.h"
#include "platform/quickdraw/Png.h"
#include "platform/resources/Resources.h"
#include "platform/time/Ticks.h"
#include "tools/vxlayout/PreviewImage.h"
#include "tools/vxlayout/Show.h"

namespace {

const char kUsage[] =
    "usage: vxlayout --res FILE --id N (--out N.png [--events FILE] | --show) [--image FILE]\n"
    "  renders window layout ('PPob') N of the compiled resource FILE to a PNG file,\n"
    "  after the clicks, drags, moves and keys of --events, or shows it on the display;\n"
    "  --image shows a PNG in every preview pane; a --res before the last opens\n"
    "  below it (the framework's resources a layout draws with)\n";

int Usage(const std::string& error) {
  std::fprintf(stderr, "vxlayout: %s\n%s", error.c_str(), kUsage);
  return 2;
}

// Takes every command without acting on it: nothing runs but the drawing.
class QuietTop : public LCommander {
 public:
  QuietTop() : LCommander(nullptr) {}
  Boolean ObeyCommand(CommandT, void*) override { return true; }
};

// The layout's window, or a plain one hosting its root view; throws the
// layout's error.
LWindow* MakeWindow(ResIDT id, LCommander* top) {
  LView* root = UReanimator::CreateView(id, nullptr, top);
  if (auto* window = dynamic_cast<LWindow*>(root)) {
    if (window->GetPaneID() == 0) window->SetPaneID(id);
    // The palette's lines are built by its maker, not by the layout.
    if (auto* palette = dynamic_cast<CInfoWindow*>(window)) palette->SetupInfo();
    return window;
  }
  SDimension16 size;
  root->GetFrameSize(size);
  const Rect bounds{100, 100, SInt16(100 + size.height), SInt16(100 + size.width)};
  auto* host = new LWindow(kDocumentWindowClass, 0, bounds);
  root->PutInside(host);
  if (auto* listener = dynamic_cast<LListener*>(root))
    UReanimator::LinkListenerToControls(listener, root, id);
  return host;
}

}  // namespace

int main(int argc, char** argv) {
  std::string res, out, events, picture;
  std::vector<std::string> below;
  long id = -1;
  bool show = false, haveId = false;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--show") {
      show = true;
      continue;
    }
    std::string* value = arg == "--res"      ? &res
                         : arg == "--out"    ? &out
                         : arg == "--events" ? &events
                         : arg == "--image"  ? &picture
                                             : nullptr;
    if (!value && arg != "--id") return Usage(arg + " is not an option");
    if (k + 1 >= argc || !*argv[k + 1]) return Usage(arg + " needs a value");
    if (value) {
      // Each further resource file opens above the ones before it.
      if (value == &res && !res.empty()) below.push_back(res);
      *value = argv[++k];
      continue;
    }
    char* end = nullptr;
    id = std::strtol(argv[++k], &end, 10);
    haveId = true;
    if (*end || id < -32768 || id > 32767)
      return Usage(std::string("--id ") + argv[k] + ": not a resource id (-32768 to 32767)");
  }
  if (res.empty()) return Usage("--res FILE is missing");
  if (!haveId) return Usage("--id N is missing");
  if (out.empty() == !show) return Usage("one of --out FILE and --show");
  if (show && !events.empty()) return Usage("--events is for --out, not --show");
  if (show && !vxlayout::CanShow()) return 1;

  std::vector<kit::ScriptLine> steps;
  if (!events.empty()) {
    std::ifstream in(events, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "vxlayout: cannot read %s\n", events.c_str());
      return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!kit::Script::Parse(text.str(), steps, &error)) {
      std::fprintf(stderr, "vxlayout: %s: %s\n", events.c_str(), error.c_str());
      return 1;
    }
  }

  vx::SetVirtualClock(true);
  kit::RegisterKitClasses();
  RegisterUIKitClasses();
  QuietTop top;
  LCommander::SetTopCommander(&top);
  for (const std::string& file : below) {
    if (vx::OpenResourceFile(file, false) <= 0) {
      std::fprintf(stderr, "vxlayout: cannot open %s (error %d)\n", file.c_str(), ResError());
      return 1;
    }
  }
  if (vx::OpenResourceFile(res, false) <= 0) {
    std::fprintf(stderr, "vxlayout: cannot open %s (error %d)\n", res.c_str(), ResError());
    return 1;
  }
  std::unique_ptr<CImage> image;
  if (!picture.empty()) {
    std::string error;
    image = vxlayout::LoadPreviewImage(picture, &error);
    if (!image) {
      std::fprintf(stderr, "vxlayout: %s\n", error.c_str());
      return 1;
    }
  }
  try {
    LWindow* window = MakeWindow(static_cast<ResIDT>(id), &top);
    window->Show();
    if (image && vxlayout::ShowInPreviewPanes(window, image.get()) == 0) {
      std::fprintf(stderr, "vxlayout: layout %ld has no preview pane for --image\n", id);
      return 1;
    }
    if (show) {
      return vxlayout::ShowUntilClosed(window);
    }
    window->UpdatePort();
    std::string error;
    WindowRef shown = window->GetMacWindow();
    kit::Script script(std::move(steps));
    if (!script.Run(window, &error)) {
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
