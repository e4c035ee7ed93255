// Module state: the one front end of the process (Front()), made on first use
// and never destroyed; touched only by the baton holder, like the kit.

#include "platform/display/Display.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/classlib/LDialogBox.h"
#include "platform/classlib/LWindow.h"
#include "platform/display/DisplayInternal.h"
#include "platform/display/Keys.h"
#include "platform/events/Events.h"
#include "platform/events/Session.h"
#include "platform/quickdraw/Offscreen.h"
#include "platform/quickdraw/Regions.h"

namespace kit::display {

namespace {

// Tracking loops wait this long for the person's next move, so a loop that
// polls StillDown does not spin a core.
constexpr Uint32 kTrackWaitMs = 8;
// Between two uploads of a window drawn outside an update pass (feedback
// of a tracking loop): a frame at 60 per second.
constexpr Uint32 kTrackFrameMs = 16;
// The drawn rectangles kept per window before they merge into their bounds.
constexpr size_t kMaxDrawnRects = 16;

}  // namespace

FrontState& Front() {
  static FrontState* front = new FrontState;
  return *front;
}

namespace {

bool HasTextEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

Point ComputeOrigin() {
  SDL_Rect work{0, 0, kScreenWidth, kScreenHeight - kMenuBarHeight};
  if (SDL_GetDisplayUsableBounds(0, &work) != 0) SDL_GetDisplayBounds(0, &work);
  const int usableHeight = kScreenHeight - kMenuBarHeight;
  Point origin;
  origin.h = static_cast<SInt16>(work.x + std::max(0, (work.w - kScreenWidth) / 2));
  origin.v =
      static_cast<SInt16>(work.y + std::max(0, (work.h - usableHeight) / 2) - kMenuBarHeight);
  return origin;
}

Shown* ShownOf(WindowRef w) {
  auto& shown = Front().shown;
  auto it = shown.find(w);
  return it == shown.end() ? nullptr : &it->second;
}

SInt32 Width(const Rect& r) { return SInt32(r.right) - r.left; }
SInt32 Height(const Rect& r) { return SInt32(r.bottom) - r.top; }

std::string Utf8Title(const std::string& title) {
  // Titles are the system's bytes: ASCII stays, anything else becomes '?'
  // rather than text the window manager would refuse.
  std::string out;
  for (char c : title) out += (static_cast<unsigned char>(c) < 0x80) ? c : '?';
  return out;
}

void DestroyShown(Shown& s) {
  if (s.window) SDL_DestroyWindow(s.window);
  s.window = nullptr;
}

void Report(const char* what) { std::fprintf(stderr, "display: %s: %s\n", what, SDL_GetError()); }

// Brings the real window in line with the kit's: made, sized, placed, named.
Shown* Ensure(WindowRef w) {
  FrontState& f = Front();
  const SInt32 width = Width(w->content), height = Height(w->content);
  Shown* s = ShownOf(w);
  if (!s) {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (w->windowClass == kFloatingWindowClass) flags |= SDL_WINDOW_UTILITY;
    Point real = RealPosition(w->content);
    SDL_Window* sdl = SDL_CreateWindow(Utf8Title(w->title).c_str(), real.h, real.v, int(width),
                                       int(height), flags);
    if (!sdl) {
      Report("cannot make a window");
      return nullptr;
    }
    Shown made;
    made.window = sdl;
    made.id = SDL_GetWindowID(sdl);
    made.content = w->content;
    made.title = w->title;
    s = &f.shown.emplace(w, made).first->second;
  }
  if (Width(s->content) != width || Height(s->content) != height) {
    SDL_SetWindowSize(s->window, int(width), int(height));
    s->whole = true;
  }
  if (s->content.left != w->content.left || s->content.top != w->content.top) {
    Point real = RealPosition(w->content);
    SDL_SetWindowPosition(s->window, real.h, real.v);
  }
  s->content = w->content;
  if (s->title != w->title) {
    SDL_SetWindowTitle(s->window, Utf8Title(w->title).c_str());
    s->title = w->title;
  }
  if (!s->mapped) {
    SDL_ShowWindow(s->window);
    s->mapped = true;
    s->whole = true;
    f.restack = true;
  }
  return s;
}

// The kit's order, back to front, each raised in turn; the keyboard goes to
// the front window that is not floating (as the kit's target is there).
void Restack(const std::vector<WindowRef>& visible) {
  FrontState& f = Front();
  for (auto it = visible.rbegin(); it != visible.rend(); ++it)
    if (Shown* s = ShownOf(*it)) SDL_RaiseWindow(s->window);
  if (WindowRef focus = FrontNonFloatingWindow())
    if (Shown* s = ShownOf(focus)) SDL_SetWindowInputFocus(s->window);
  f.stack = visible;
  f.restack = false;
  RaiseMenu();
}

// Kit pixels are the bytes X, R, G, B; the usual window surface is a 32-bit
// X, R, G, B word in the machine's order, which on a little-endian machine
// is the same four bytes reversed.
void CopyRect(const PixMap& pm, SDL_Surface* surface, const SDL_Rect& r) {
  const auto* src =
      reinterpret_cast<const UInt8*>(pm.baseAddr) + size_t(r.y) * pm.rowBytes + size_t(r.x) * 4;
  auto* dst = static_cast<UInt8*>(surface->pixels) + size_t(r.y) * surface->pitch + size_t(r.x) * 4;
  if (SDL_BYTEORDER == SDL_LIL_ENDIAN && surface->format->format == SDL_PIXELFORMAT_RGB888) {
    for (int y = 0; y < r.h; ++y) {
      const UInt8* s = src + size_t(y) * pm.rowBytes;
      auto* d = reinterpret_cast<Uint32*>(dst + size_t(y) * surface->pitch);
      for (int x = 0; x < r.w; ++x) {
        Uint32 v;
        std::memcpy(&v, s + 4 * x, 4);
        d[x] = SDL_Swap32(v);
      }
    }
    return;
  }
  SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB32, src, pm.rowBytes, surface->format->format,
                    dst, surface->pitch);
}

}  // namespace

Point RealPosition(const Rect& content) {
  const Point o = Front().origin;
  return {static_cast<SInt16>(o.v + content.top), static_cast<SInt16>(o.h + content.left)};
}

void Upload(WindowRef w, Shown& s) {
  if (!s.mapped || (!s.whole && s.drawn.empty())) return;
  const GrafPort& port = w->port;
  if (!port.pixMap) return;
  const PixMap& pm = **port.pixMap;
  SDL_Surface* surface = SDL_GetWindowSurface(s.window);
  if (!surface) {
    Report("cannot draw a window");
    return;
  }
  const int width = std::min(int(Width(pm.bounds)), surface->w);
  const int height = std::min(int(Height(pm.bounds)), surface->h);
  std::vector<SDL_Rect> rects;
  if (s.whole) {
    rects.push_back({0, 0, width, height});
  } else {
    for (SDL_Rect r : s.drawn) {
      int right = std::min(r.x + r.w, width), bottom = std::min(r.y + r.h, height);
      r.x = std::max(r.x, 0);
      r.y = std::max(r.y, 0);
      r.w = right - r.x;
      r.h = bottom - r.y;
      if (r.w > 0 && r.h > 0) rects.push_back(r);
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  for (const SDL_Rect& r : rects)
    if (r.w > 0 && r.h > 0) CopyRect(pm, surface, r);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (!rects.empty()) SDL_UpdateWindowSurfaceRects(s.window, rects.data(), int(rects.size()));
  s.drawn.clear();
  // A surface of the old size (the resize is not through yet): again, whole.
  s.whole = surface->w != Width(pm.bounds) || surface->h != Height(pm.bounds);
}

bool Open() {
  FrontState& f = Front();
  if (f.open) return true;
  if (f.reported || !Wanted()) return false;
  // A source lives in its host's process: the host's signals stay its own,
  // and closing the last window does not end anything.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // A driver's window is no reason to keep the screen awake.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // Pixels go to the server as they are (shared memory where it can): no
  // graphics stack to start, nothing between the kit's raster and the screen.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A click that activates a window is a click: the kit decides what it does.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Nor to start a session bus: with none named, the toolkit's input-method
  // probe would launch one, and the bus library loses memory when that
  // fails. The toolkit asks once, so the environment is the host's again
  // right after.
  const bool noBus = !HasTextEnv("DBUS_SESSION_BUS_ADDRESS");
  if (noBus) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  const bool failed = SDL_InitSubSystem(SDL_INIT_VIDEO) != 0;
  if (!failed) SDL_StartTextInput();
  if (noBus) unsetenv("DBUS_SESSION_BUS_ADDRESS");
  if (failed) {
    if (!f.reported) Report("cannot open the display; the driver's windows stay hidden");
    f.reported = true;
    return false;
  }
  f.origin = ComputeOrigin();
  f.open = true;
  f.mouse = TheSession().mouse.where;
  CursorChanged();
  return true;
}

bool IsOpen() { return Front().open; }

void Close() {
  FrontState& f = Front();
  if (!f.open) return;
  for (auto& [w, s] : f.shown) DestroyShown(s);
  f.shown.clear();
  f.stack.clear();
  FreeMenuAndCursors();
  SDL_StopTextInput();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  bool reported = f.reported;
  f = FrontState{};
  f.reported = reported;
}

namespace {

bool AnyVisibleWindow() {
  for (const auto& w : TheSession().windows)
    if (w->visible) return true;
  return false;
}

void HandleCloseRequests() {
  FrontState& f = Front();
  std::vector<WindowRef> requests;
  requests.swap(f.closeRequests);
  for (WindowRef w : requests) {
    if (!ShownOf(w)) continue;  // gone meanwhile
    if (LWindow* lw = LWindow::FetchWindowObject(w)) {
      AskWindowToClose(lw);  // whether it has the keyboard or not
    } else if (w == FrontWindow()) {
      Input::Key(0x1B, 53);  // Escape: what cancels the front dialog
    }
  }
}

}  // namespace

void BeginPass() {
  FrontState& f = Front();
  if (!f.open) {
    if (f.reported || !AnyVisibleWindow() || !Open()) return;
  }
  ReadInput(0);
  HandleCloseRequests();
  Session& s = TheSession();
  if (s.samples.empty()) {
    s.mouse.where = f.mouse;
    s.mouse.modifiers = ModifiersOf(SDL_GetModState());
  }
}

void WaitInput(UInt32 ms) {
  if (!Front().open) return;
  ReadInput(ms);
}

void EndPass() {
  FrontState& f = Front();
  if (!f.open) return;
  std::vector<WindowRef> visible;
  for (WindowRef w : WindowsInOrder())
    if (w->visible && Width(w->content) > 0 && Height(w->content) > 0) visible.push_back(w);
  for (auto& [w, s] : f.shown) {
    if (s.mapped && std::find(visible.begin(), visible.end(), w) == visible.end()) {
      SDL_HideWindow(s.window);
      s.mapped = false;
    }
  }
  std::vector<WindowRef> shown;
  for (WindowRef w : visible)
    if (Ensure(w)) shown.push_back(w);
  if (f.restack || shown != f.stack) Restack(shown);
  for (WindowRef w : shown) Upload(w, *ShownOf(w));
  // A new session starts with the arrow without telling anyone.
  CursorChanged();
}

void NoteDrawn(WindowRef window, RgnHandle region) {
  FrontState& f = Front();
  if (!f.open || !region) return;
  Shown* s = ShownOf(window);
  if (!s || s->whole) return;
  Rect b;
  GetRegionBounds(region, &b);
  if (b.right <= b.left || b.bottom <= b.top) return;
  s->drawn.push_back({b.left, b.top, b.right - b.left, b.bottom - b.top});
  if (s->drawn.size() > kMaxDrawnRects) {
    SDL_Rect all = s->drawn.front();
    for (const SDL_Rect& r : s->drawn) SDL_UnionRect(&all, &r, &all);
    s->drawn.assign(1, all);
  }
}

void Forget(WindowRef window) {
  FrontState& f = Front();
  auto it = f.shown.find(window);
  if (it == f.shown.end()) return;
  DestroyShown(it->second);
  f.shown.erase(it);
  f.stack.erase(std::remove(f.stack.begin(), f.stack.end(), window), f.stack.end());
  f.closeRequests.erase(std::remove(f.closeRequests.begin(), f.closeRequests.end(), window),
                        f.closeRequests.end());
}

void ForgetAll() {
  FrontState& f = Front();
  for (auto& [w, s] : f.shown) DestroyShown(s);
  f.shown.clear();
  f.stack.clear();
  f.closeRequests.clear();
  f.down = false;
}

bool StepMouse(MouseSample& mouse) {
  FrontState& f = Front();
  if (!f.open) return false;
  // With the button up there is nothing to wait for: the loop ends now.
  ReadInput(f.down ? kTrackWaitMs : 0);
  mouse.where = f.mouse;
  mouse.down = f.down;
  mouse.modifiers = ModifiersOf(SDL_GetModState());
  mouse.keys.clear();
  int count = 0;
  const Uint8* held = SDL_GetKeyboardState(&count);
  for (int k = 0; k < count; ++k) {
    if (!held[k]) continue;
    UInt8 code = KeyCodeOf(k);
    if (code != kNoKeyCode) mouse.keys.push_back(code);
  }
  // What the loop draws as feedback is in no update region: a frame of the
  // whole windows now and then.
  Uint32 now = SDL_GetTicks();
  if (now - f.lastTrackFrame >= kTrackFrameMs) {
    f.lastTrackFrame = now;
    for (auto& [w, s] : f.shown) {
      if (!s.mapped) continue;
      s.whole = true;
      Upload(w, s);
    }
  }
  return true;
}

unsigned long NativeWindow(WindowRef window) {
  Shown* s = ShownOf(window);
  if (!s || !s->window) return 0;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(s->window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return static_cast<unsigned long>(info.info.x11.window);
}

Point ScreenOrigin() { return Front().origin; }

void ThreadEnds() { SDL_TLSCleanup(); }

void Sync() {
  // A round trip through the event queue makes the display take every
  // request sent before it.
  if (Front().open) SDL_PumpEvents();
}

void PresentNow(WindowRef window, bool whole) {
  Shown* s = ShownOf(window);
  if (!s) return;
  if (whole) s->whole = true;
  Upload(window, *s);
}

}  // namespace kit::display

// The module's one export: the kit's table of the entries above.
extern "C" __attribute__((visibility("default"))) bool VxFillFrontEnd(kit::FrontEnd* table,
                                                                      size_t size) {
  if (!table || size != sizeof(kit::FrontEnd)) return false;
  using namespace kit::display;
  *table = kit::FrontEnd{
      .open = Open,
      .isOpen = IsOpen,
      .close = Close,
      .beginPass = BeginPass,
      .endPass = EndPass,
      .waitInput = WaitInput,
      .stepMouse = StepMouse,
      .noteDrawn = NoteDrawn,
      .forget = Forget,
      .forgetAll = ForgetAll,
      .runAlert = RunAlert,
      .threadEnds = ThreadEnds,
      .nativeWindow = NativeWindow,
      .screenOrigin = ScreenOrigin,
      .sync = Sync,
      .presentNow = PresentNow,
      .presentMenu = PresentMenu,
      .closeMenu = CloseMenu,
      .cursorChanged = CursorChanged,
  };
  return true;
}
