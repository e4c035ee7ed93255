// The popup menu's window and the cursor: both drawn by the kit, shown here.

#include <SDL.h>

#include <cstdio>

#include "platform/display/Display.h"
#include "platform/display/DisplayInternal.h"
#include "platform/events/Session.h"
#include "platform/quickdraw/Cursors.h"

namespace kit::display {

namespace {

// Call it right after the failing SDL call, since a later one may replace the text SDL_GetError
// returns.
void ReportError(const char* what) {
  std::fprintf(stderr, "display: %s: %s\n", what, SDL_GetError());
}

// The surface borrows the image's pixels without copying them, so the image must outlive it; it is
// freed here once the cursor is made. Rows are packed at four bytes a pixel: a width of 16 gives a
// pitch of 64. Null when either step fails.
SDL_Cursor* MakeCursor(const CursorImage& image) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<UInt8*>(image.rgba.data()), int(image.width), int(image.height), 32,
      int(image.width) * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return nullptr;
  SDL_Cursor* cursor = SDL_CreateColorCursor(surface, image.hotSpot.h, image.hotSpot.v);
  SDL_FreeSurface(surface);
  return cursor;
}

}  // namespace

void PresentMenu(WindowRef menu) {
  FrontState& f = Front();
  if (!f.open || !menu) return;
  Shown& s = f.menuShown;
  const Rect& c = menu->content;
  const Point real = RealPosition(c);
  if (f.menu != menu || !s.window) {
    // Also resets the record, so the new window starts unmapped and the old one is not leaked.
    CloseMenu();
    // Not managed by the desktop: no frame, no focus, above every window.
    const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU |
                         SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
    s.window = SDL_CreateWindow(menu->title.c_str(), real.h, real.v, c.right - c.left,
                                c.bottom - c.top, flags);
    if (!s.window) {
      ReportError("cannot make a menu");
      return;
    }
    // Recorded only after success: KitWindowOf finds the menu by this id, and after a failure
    // f.menu stays null, so the next call tries again.
    s.id = SDL_GetWindowID(s.window);
    s.content = c;
    f.menu = menu;
  }
  if (!s.mapped) {
    SDL_ShowWindow(s.window);
    s.mapped = true;
  }
  // Must follow the mapping above, as RaiseMenu ignores an unmapped window.
  RaiseMenu();
  s.whole = true;
  Upload(menu, s);
}

// Harmless when no menu is open.
void CloseMenu() {
  FrontState& f = Front();
  if (f.menuShown.window) SDL_DestroyWindow(f.menuShown.window);
  f.menuShown = Shown{};
  f.menu = nullptr;
}

void RaiseMenu() {
  FrontState& f = Front();
  if (f.menuShown.window && f.menuShown.mapped) SDL_RaiseWindow(f.menuShown.window);
}

void CursorChanged() {
  FrontState& f = Front();
  if (!f.open) return;
  SInt32 id = CurrentCursor();
  const CursorImage* image = CursorImageOf(id);
  if (!image) {
    // A cursor with no image of its own: the arrow stands in.
    id = 0;
    image = CursorImageOf(0);
  }
  // A number not seen before gets an empty entry here. If cursor 3 was made from serial 7 and its
  // image now has serial 8, the old one is freed and made anew.
  auto& cached = f.cursors[id];
  if (cached.second && cached.first != image->serial) {
    SDL_FreeCursor(cached.second);
    cached.second = nullptr;
  }
  if (!cached.second) {
    cached = {image->serial, MakeCursor(*image)};
    if (!cached.second) {
      ReportError("cannot make a cursor");
      return;
    }
  }
  // The number alone is not enough: a remade cursor keeps its number but is a different SDL
  // cursor.
  if (f.cursorShown == id && SDL_GetCursor() == cached.second) return;
  SDL_SetCursor(cached.second);
  f.cursorShown = id;
}

void FreeMenuAndCursors() {
  FrontState& f = Front();
  CloseMenu();
  // The default goes in first, so that no cursor is freed while in use.
  SDL_SetCursor(SDL_GetDefaultCursor());
  for (auto& [id, cached] : f.cursors)
    if (cached.second) SDL_FreeCursor(cached.second);
  f.cursors.clear();
  f.cursorShown = -1;
}

}  // namespace kit::display
