/*
 * Shows a popup menu and follows the person's choice in it. MenuWindow measures the items, places
 * its window on the screen and draws into the window's own port; Tracker polls mouse and keys,
 * moves the highlight and hands each redrawn window to the front end. TrackPopUpMenu ties the two
 * together and steps until an answer of 0 or more comes. Items count from 1 and rows_ from 0, with
 * one row per item, separators included, so rows_[k] belongs to item k + 1.
 */
#include "platform/windowmgr/MenuWindow.h"

#include <algorithm>
#include <cctype>

#include "platform/events/Events.h"
#include "platform/events/FrontEnd.h"
#include "platform/events/Input.h"
#include "platform/events/Session.h"
#include "platform/quickdraw/PortsInternal.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/quickdraw/Text.h"
#include "platform/windowmgr/MenusInternal.h"

namespace kit {

namespace {

// Room above the first row and below the last, inside the frame.
constexpr SInt16 kPad = 4;
// Left of the text: the check mark's column; right of it: breathing room.
constexpr SInt16 kMarkRoom = 22;
constexpr SInt16 kRightRoom = 20;
constexpr SInt16 kSeparatorHeight = 10;
constexpr SInt16 kMinRowHeight = 19;
constexpr SInt16 kMinWidth = 64;

const RGBColor kBackground{0xF6F6, 0xF6F6, 0xF6F6};
const RGBColor kFrame{0xA6A6, 0xA6A6, 0xA6A6};
const RGBColor kText{0x1A1A, 0x1A1A, 0x1A1A};
const RGBColor kDisabledText{0x9A9A, 0x9A9A, 0x9A9A};
const RGBColor kSeparator{0xD6D6, 0xD6D6, 0xD6D6};
const RGBColor kAccent{0x2B2B, 0x6D6D, 0xDADA};
const RGBColor kOnAccent{0xFFFF, 0xFFFF, 0xFFFF};

// Sums are made in long and clamped here, so an oversized menu stops at the limit instead of
// wrapping: 40000 becomes 32767.
SInt16 Clip16(long v) { return static_cast<SInt16>(std::clamp<long>(v, -32768, 32767)); }

// Measuring and drawing share this limit of 255 bytes, so the width found fits the text drawn.
SInt16 ByteCount(const std::string& s) {
  return static_cast<SInt16>(std::min<size_t>(s.size(), 255));
}

bool IsSeparator(const MenuItemData& d) { return (d.attributes & kMenuItemAttrSeparator) != 0; }

// The current port stays the caller's.
class StUsePort {
 public:
  explicit StUsePort(GrafPtr port) {
    // The caller's port and device are saved before the switch and put back by the destructor, on
    // every way out of the scope.
    GetGWorld(&saved_, &device_);
    SetGWorld(port, nullptr);
  }
  ~StUsePort() { SetGWorld(saved_, device_); }
  StUsePort(const StUsePort&) = delete;
  StUsePort& operator=(const StUsePort&) = delete;

 private:
  CGrafPtr saved_ = nullptr;
  GDHandle device_ = nullptr;
};

void DrawCheck(const Rect& row, SInt16 middle) {
  // A tick of two strokes, two pixels wide.
  PenSize(2, 2);
  // The tick runs from 6 to 15 pixels right of the row's edge; with the two-pixel pen it stays
  // inside the 22 of kMarkRoom.
  const SInt16 x = static_cast<SInt16>(row.left + 6);
  MoveTo(x, static_cast<SInt16>(middle - 1));
  LineTo(static_cast<SInt16>(x + 3), static_cast<SInt16>(middle + 2));
  LineTo(static_cast<SInt16>(x + 9), static_cast<SInt16>(middle - 5));
  PenNormal();
}

}  // namespace

MenuWindow::MenuWindow(MenuRef menu, Point topLeft, MenuItemIndex popUpItem, Point mouse)
    : menu_(menu), window_(std::make_unique<OpaqueWindowPtr>()) {
  OpaqueWindowPtr& w = *window_;
  w.port.window = &w;
  // Measuring text needs a port before the menu's size is known, so it starts with a single pixel
  // and gets its real size at the end.
  w.port.bounds = {0, 0, 1, 1};
  SizePortPixels(w.port);
  w.title = menu->title;
  StUsePort use(&w.port);
  TextFont(0);
  TextSize(0);
  FontInfo info;
  GetFontInfo(&info);
  const SInt16 rowHeight =
      std::max<SInt16>(kMinRowHeight, Clip16(info.ascent + info.descent + info.leading + 6));
  long widest = 0;
  SInt16 v = kPad;
  for (const MenuItemData& d : menu->items) {
    const SInt16 height = IsSeparator(d) ? kSeparatorHeight : rowHeight;
    // Left and right wait until the widest text is known. With 22-pixel rows, an item, a separator
    // and an item lie at 4 to 26, 26 to 36 and 36 to 58, and the menu is 62 high.
    rows_.push_back({v, 0, Clip16(v + height), 0});
    v = Clip16(v + height);
    if (IsSeparator(d)) continue;
    // Each text is measured in its own style, since bold, for one, can be wider than plain.
    TextFace(d.style);
    widest = std::max<long>(widest, TextWidth(d.text.data(), 0, ByteCount(d.text)));
  }
  TextFace(0);
  // A widest text of 100 gives 100 + 22 + 20 = 142; one of 10 would give 52 and is raised to 64.
  const SInt16 width = Clip16(std::max<long>(kMinWidth, widest + kMarkRoom + kRightRoom));
  const SInt16 height = Clip16(v + kPad);
  for (Rect& r : rows_) {
    r.left = 1;
    r.right = static_cast<SInt16>(width - 1);
  }

  // popUpItem's row at the point asked for, then under the mouse when the
  // point puts it elsewhere (a caller that gives its button's corner).
  long top = topLeft.v;
  long left = topLeft.h;
  if (popUpItem >= 1 && popUpItem <= rows_.size()) {
    const Rect& row = rows_[popUpItem - 1];
    // With the point at 200 and the row at 26 to 48, top becomes 174 and the row covers 200 to
    // 221. A mouse at 210 leaves it so; one at 230 moves top to 230 - 37 = 193, which centres the
    // row on it.
    top -= row.top;
    if (mouse.v < top + row.top || mouse.v >= top + row.bottom)
      top = mouse.v - (row.top + row.bottom) / 2;
  }
  // Wholly on the screen, below the menu bar.
  top =
      std::clamp<long>(top, kMenuBarHeight, std::max<long>(kMenuBarHeight, kScreenHeight - height));
  // The inner max keeps the upper limit from falling below the lower, which std::clamp requires. A
  // menu wider than the screen thus starts at 0 and runs off the right; one too tall starts under
  // the menu bar.
  left = std::clamp<long>(left, 0, std::max<long>(0, kScreenWidth - width));
  w.content = {Clip16(top), Clip16(left), Clip16(top + height), Clip16(left + width)};
  w.port.bounds = {0, 0, height, width};
  SizePortPixels(w.port);
  w.visible = true;
}

MenuWindow::~MenuWindow() = default;

WindowRef MenuWindow::Window() const { return window_.get(); }

const Rect& MenuWindow::Bounds() const { return window_->content; }

// Takes a global point and shifts it by the window's corner, as rows are in local coordinates. The
// frame and the padding give 0; separators and disabled items give their number, so callers still
// have to ask Choosable.
MenuItemIndex MenuWindow::RowAt(Point where) const {
  const Rect& b = Bounds();
  const Point local{static_cast<SInt16>(where.v - b.top), static_cast<SInt16>(where.h - b.left)};
  for (size_t k = 0; k < rows_.size(); ++k)
    if (PtInRect(local, &rows_[k])) return static_cast<MenuItemIndex>(k + 1);
  return 0;
}

bool MenuWindow::Choosable(MenuItemIndex item) const {
  if (item < 1 || item > menu_->items.size()) return false;
  return !IsSeparator(menu_->items[item - 1]) && IsMenuItemEnabled(menu_, item);
}

// Finds the next choosable item in the direction of step, passing over separators and disabled
// items. From 0 it begins at the first or last item. It does not wrap: with nothing further on,
// from is returned and the highlight stays.
MenuItemIndex MenuWindow::Step(MenuItemIndex from, int step) const {
  const long count = static_cast<long>(menu_->items.size());
  long k = from >= 1 ? from + step : (step > 0 ? 1 : count);
  for (; k >= 1 && k <= count; k += step)
    if (Choosable(static_cast<MenuItemIndex>(k))) return static_cast<MenuItemIndex>(k);
  return from;
}

MenuItemIndex MenuWindow::Matching(const std::string& prefix) const {
  auto lower = [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  };
  for (size_t k = 0; k < menu_->items.size(); ++k) {
    const std::string& text = menu_->items[k].text;
    const auto item = static_cast<MenuItemIndex>(k + 1);
    // The length test must come first, since std::equal reads as many characters of the text as
    // the prefix has.
    if (text.size() < prefix.size() || !Choosable(item)) continue;
    if (std::equal(prefix.begin(), prefix.end(), text.begin(),
                   [&](char a, char b) { return lower(a) == lower(b); }))
      return item;
  }
  return 0;
}

// An item that cannot be chosen clears the highlight. The result says whether anything changed,
// which is how Tracker avoids needless redraws.
bool MenuWindow::Highlight(MenuItemIndex item) {
  if (!Choosable(item)) item = 0;
  if (item == highlighted_) return false;
  highlighted_ = item;
  return true;
}

void MenuWindow::Draw() {
  OpaqueWindowPtr& w = *window_;
  StUsePort use(&w.port);
  PenNormal();
  TextFont(0);
  TextSize(0);
  Rect all = w.port.bounds;
  RGBForeColor(&kBackground);
  // The whole menu is painted over each time, which also wipes the previous highlight band.
  PaintRect(&all);
  RGBForeColor(&kFrame);
  FrameRect(&all);
  FontInfo info;
  GetFontInfo(&info);
  for (size_t k = 0; k < rows_.size(); ++k) {
    const MenuItemData& d = menu_->items[k];
    const Rect& row = rows_[k];
    const SInt16 middle = static_cast<SInt16>((row.top + row.bottom) / 2);
    if (IsSeparator(d)) {
      RGBForeColor(&kSeparator);
      MoveTo(static_cast<SInt16>(row.left + 8), middle);
      LineTo(static_cast<SInt16>(row.right - 9), middle);
      continue;
    }
    const auto item = static_cast<MenuItemIndex>(k + 1);
    const bool lit = item == highlighted_;
    if (lit) {
      Rect band = row;
      InsetRect(&band, 4, 0);
      RGBForeColor(&kAccent);
      PaintRect(&band);
    }
    RGBForeColor(lit ? &kOnAccent : Choosable(item) ? &kText : &kDisabledText);
    // The check mark is drawn as lines and printable ASCII marks as text; any other mark leaves
    // the column empty.
    if (d.mark == checkMark) {
      DrawCheck(row, middle);
    } else if (d.mark > 0x20 && d.mark < 0x7F) {
      const char mark = static_cast<char>(d.mark);
      MoveTo(static_cast<SInt16>(row.left + 8),
             static_cast<SInt16>(middle + (info.ascent - info.descent) / 2));
      DrawText(&mark, 0, 1);
    }
    TextFace(d.style);
    // The baseline centres the text on the row: with middle 15, ascent 12 and descent 4 it is 15 +
    // 4 = 19, and the text spans 7 to 23.
    MoveTo(static_cast<SInt16>(row.left + kMarkRoom),
           static_cast<SInt16>(middle + (info.ascent - info.descent) / 2));
    DrawText(d.text.data(), 0, ByteCount(d.text));
    // Back to plain, because the next row's mark is drawn before that row sets its own style.
    TextFace(0);
  }
}

namespace {

enum : char {
  kEnterChar = 0x03,
  kReturnChar = 0x0D,
  kEscapeChar = 0x1B,
  kUpArrowChar = 0x1E,
  kDownArrowChar = 0x1F,
};

// Type-to-select forgets what was typed after this long without a key.
constexpr UInt32 kTypingPauseTicks = 60;

// What the person does with an open menu, one step at a time.
class Tracker {
 public:
  Tracker(const FrontEnd& front, MenuWindow& menu) : front_(front), menu_(menu) {
    const MouseSample mouse = CurrentMouse();
    held_ = mouse.down;
    last_ = mouse.where;
    // The row under the mouse at opening is remembered so that letting go there does not count as
    // a choice.
    startRow_ = menu.RowAt(mouse.where);
    menu_.Highlight(startRow_);
    Present();
  }

  // The choice once the menu is done with: an item, 0 for none; -1 while
  // it stays open.
  long Step() {
    if (!front_.isOpen()) return 0;  // the display went away under the menu
    const bool down = WaitMouseUp();
    const Point where = CurrentMouse().where;
    // Only a mouse that moved sets the highlight; otherwise a resting mouse would undo what the
    // arrow keys or typing chose.
    if (where.h != last_.h || where.v != last_.v) {
      last_ = where;
      const MenuItemIndex row = menu_.RowAt(where);
      // Once set, this stays set: dragging away and back to the first row and letting go there
      // does choose it.
      if (row != startRow_) moved_ = true;
      Lit(row);
    }
    EventRecord e;
    while (GetNextEvent(mDownMask | keyDownMask | autoKeyMask, &e)) {
      if (e.what == mouseDown) {
        // A click outside closes the menu; inside, the release chooses.
        if (!PtInRect(e.where, &menu_.Bounds())) return 0;
        held_ = true;
        // A fresh press inside counts as moved, so its release chooses even on the row the menu
        // opened on.
        moved_ = true;
        Lit(menu_.RowAt(e.where));
        continue;
      }
      const long answer = Key(e);
      if (answer >= 0) return answer;
    }
    if (held_ && !down) {
      held_ = false;
      // A press and a release on the row it opened on leave the menu open
      // for the keys or a second click.
      if (moved_) return menu_.Choosable(menu_.RowAt(where)) ? menu_.RowAt(where) : 0;
    }
    // Waits for input only with the button up; during a drag the loop comes round without this
    // wait.
    if (!held_) front_.waitInput(8);
    return -1;
  }

 private:
  long Key(const EventRecord& e) {
    const char c = static_cast<char>(e.message & charCodeMask);
    if (c == kEscapeChar || (c == '.' && (e.modifiers & cmdKey))) return 0;
    // With nothing highlighted this gives 0, which closes the menu without a choice. Space is
    // taken here, so it is never part of the typed prefix.
    if (c == kReturnChar || c == kEnterChar || c == ' ') return menu_.Highlighted();
    if (c == kUpArrowChar || c == kDownArrowChar) {
      Lit(menu_.Step(menu_.Highlighted(), c == kDownArrowChar ? 1 : -1));
    } else if (std::isprint(static_cast<unsigned char>(c)) && !(e.modifiers & cmdKey)) {
      // A tick is about a sixtieth of a second, so the pause is about one second. "s" and then "a"
      // 30 ticks later look for "sa"; 61 ticks later they look for "a" alone.
      if (e.when - typedAt_ > kTypingPauseTicks) typed_.clear();
      typedAt_ = e.when;
      typed_ += c;
      // Without a match the highlight stays, but the character remains in the prefix until the
      // pause clears it.
      if (MenuItemIndex match = menu_.Matching(typed_)) Lit(match);
    }
    return -1;
  }

  void Lit(MenuItemIndex item) {
    if (menu_.Highlight(item)) Present();
  }

  void Present() {
    menu_.Draw();
    front_.presentMenu(menu_.Window());
  }

  const FrontEnd& front_;
  MenuWindow& menu_;
  bool held_ = false;
  bool moved_ = false;
  Point last_{0, 0};
  MenuItemIndex startRow_ = 0;
  std::string typed_;
  UInt32 typedAt_ = 0;
};

}  // namespace

MenuItemIndex TrackPopUpMenu(const FrontEnd& front, MenuRef menu, Point topLeft,
                             MenuItemIndex popUpItem) {
  if (!menu || menu->items.empty()) return 0;
  long answer = -1;
  {
    MenuWindow shown(menu, topLeft, popUpItem, CurrentMouse().where);
    // The tracker refers to the window, so it is declared second and destroyed first.
    Tracker tracker(front, shown);
    while (answer < 0) answer = tracker.Step();
    // Called inside the block, while the window that the front end was given still exists.
    front.closeMenu();
  }
  // A menu closed by a key while the button is held: the release is the
  // menu's, not a click of whatever lies below.
  while (WaitMouseUp()) {
  }
  return static_cast<MenuItemIndex>(answer);
}

}  // namespace kit
