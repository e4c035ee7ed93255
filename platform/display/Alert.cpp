// A standard alert shown to the person: drawn in the kit's alert window
// (its icon, its message in bold, its explanation, its buttons) and answered
// by a click on a button, Return or Enter (the default), Escape or
// Command-period (cancel), or the desktop's close button (what the headless
// answer would be: cancel, else the default).

#include <algorithm>
#include <string>
#include <vector>

#include "platform/classlib/LWindow.h"
#include "platform/classlib/UKeyFilters.h"
#include "platform/classlib/UModalAlerts.h"
#include "platform/display/Display.h"
#include "platform/display/DisplayInternal.h"
#include "platform/events/Events.h"
#include "platform/events/Responder.h"
#include "platform/events/Session.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/quickdraw/Text.h"

namespace kit::display {

namespace {

constexpr SInt16 kWidth = 540;
constexpr SInt16 kMargin = 20;
constexpr SInt16 kIcon = 32;
// 20 + 32 + 16 = 68, which leaves 540 - 68 - 20 = 452 for a line of text.
constexpr SInt16 kTextLeft = kMargin + kIcon + 16;
constexpr SInt16 kButtonHeight = 20;
constexpr SInt16 kButtonGap = 12;
constexpr SInt16 kMinButtonWidth = 70;
constexpr SInt16 kMessageSize = 12;
constexpr SInt16 kExplanationSize = 10;

struct Button {
  SInt16 item;
  std::string text;
  Rect bounds;
};

// Measured once by MakeLayout and then only read by drawing and hit testing. The button rectangles
// are relative to the window's content.
struct Layout {
  std::vector<std::string> message, explanation;  // lines
  std::vector<Button> buttons;
  SInt16 height = 0;
};

// Measures in the current port's font, size and face, so callers set those first. The count is
// capped because TextWidth takes 16 bits.
SInt16 Width(const std::string& s) {
  return TextWidth(s.data(), 0, static_cast<SInt16>(std::min<size_t>(s.size(), 32767)));
}

SInt16 LineHeight() {
  FontInfo fi{};
  GetFontInfo(&fi);
  return static_cast<SInt16>(fi.ascent + fi.descent + fi.leading);
}

// Breaks at spaces so each line fits; a word wider than the line stands
// alone on its line.
std::vector<std::string> Wrap(const std::string& text, SInt16 width) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of(" \r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    // An empty word from a second space still adds its space, so double spaces inside a line
    // survive, while spaces at the start of a line vanish.
    std::string tried = line.empty() ? word : line + " " + word;
    if (!line.empty() && Width(tried) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = tried;
    }
    // A line break pushes the line even when it is empty, so "a\n\nb" gives "a", "" and "b".
    if (end < text.size() && text[end] != ' ') {
      lines.push_back(line);
      line.clear();
    }
    at = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

Layout MakeLayout(const AlertRecord& a) {
  Layout l;
  const SInt16 textWidth = kWidth - kTextLeft - kMargin;
  // Wrap and LineHeight measure with these settings, and DrawAlert has to draw with the same ones
  // or lines would no longer fit their places.
  TextFont(systemFont);
  TextSize(kMessageSize);
  TextFace(bold);
  l.message = Wrap(a.message, textWidth);
  SInt16 y = static_cast<SInt16>(kMargin + LineHeight() * SInt16(l.message.size()));
  TextSize(kExplanationSize);
  TextFace(normal);
  l.explanation = Wrap(a.explanation, textWidth);
  if (!l.explanation.empty())
    y = static_cast<SInt16>(y + 8 + LineHeight() * SInt16(l.explanation.size()));
  const SInt16 top = static_cast<SInt16>(std::max<SInt16>(y, kMargin + kIcon) + kMargin);

  // Default at the right, cancel left of it, the other button at the left.
  TextSize(kMessageSize);
  // Text 40 wide gets the minimum of 70; text 60 wide gets 84.
  auto width = [](const std::string& t) {
    return static_cast<SInt16>(std::max<SInt16>(kMinButtonWidth, Width(t) + 24));
  };
  SInt16 right = kWidth - kMargin;
  auto place = [&](SInt16 item, const std::string& text, bool fromLeft) {
    // A button without text is left out and takes no space in the row.
    if (text.empty()) return;
    SInt16 w = width(text);
    Rect r;
    if (fromLeft) {
      r = {top, kTextLeft, static_cast<SInt16>(top + kButtonHeight),
           static_cast<SInt16>(kTextLeft + w)};
    } else {
      r = {top, static_cast<SInt16>(right - w), static_cast<SInt16>(top + kButtonHeight), right};
      // The next button ends a gap further left: a default button 70 wide spans 450 to 520, so its
      // neighbour ends at 438.
      right = static_cast<SInt16>(right - w - kButtonGap);
    }
    l.buttons.push_back({item, text, r});
  };
  // Zero means item 1, here as in DrawAlert and Handle.
  const SInt16 defaultItem = a.defaultItem ? a.defaultItem : SInt16{1};
  auto textOf = [&](SInt16 item) -> const std::string& {
    return item == 1 ? a.okText : item == 2 ? a.cancelText : a.otherText;
  };
  place(defaultItem, textOf(defaultItem), false);
  for (SInt16 item : {SInt16{1}, SInt16{2}})
    if (item != defaultItem) place(item, textOf(item), false);
  // A default item 3 already stands at the right and must not be placed twice.
  if (defaultItem != 3) place(3, a.otherText, true);
  l.height = static_cast<SInt16>(top + kButtonHeight + kMargin);
  return l;
}

RGBColor IconColour(SInt16 type) {
  switch (type) {
    case 0:
      return {0xCC00, 0x1100, 0x1100};  // stop
    case 1:
      return {0x2200, 0x5500, 0xCC00};  // note
    default:
      return {0xEE00, 0xBB00, 0x0000};  // caution
  }
}

void DrawLines(const std::vector<std::string>& lines, SInt16 top) {
  FontInfo fi{};
  GetFontInfo(&fi);
  // Text is drawn from its baseline, so the first line sits one ascent below top.
  SInt16 y = static_cast<SInt16>(top + fi.ascent);
  for (const std::string& line : lines) {
    MoveTo(kTextLeft, y);
    DrawText(line.data(), 0, static_cast<SInt16>(line.size()));
    y = static_cast<SInt16>(y + fi.ascent + fi.descent + fi.leading);
  }
}

void DrawButton(const Button& b, bool isDefault, bool pressed) {
  static const RGBColor kBlack{0, 0, 0}, kWhite{0xFFFF, 0xFFFF, 0xFFFF};
  static const RGBColor kFace{0xEEEE, 0xEEEE, 0xEEEE};
  Rect r = b.bounds;
  RGBForeColor(pressed ? &kBlack : &kFace);
  PaintRect(&r);
  RGBForeColor(&kBlack);
  FrameRect(&r);
  if (isDefault) {
    Rect ring = r;
    // The ring's frame is 2 thick and starts 3 outside the button, which leaves 1 pixel clear
    // between them. The pen goes back to 1 for the next button's frame.
    InsetRect(&ring, -3, -3);
    PenSize(2, 2);
    FrameRect(&ring);
    PenSize(1, 1);
  }
  TextSize(kMessageSize);
  TextFace(normal);
  FontInfo fi{};
  GetFontInfo(&fi);
  RGBForeColor(pressed ? &kWhite : &kBlack);
  // Centres ascent and descent together: from 72 to 92 with ascent 10 and descent 2, the baseline
  // is (164 + 8) / 2 = 86.
  MoveTo(static_cast<SInt16>((r.left + r.right - Width(b.text)) / 2),
         static_cast<SInt16>((r.top + r.bottom + fi.ascent - fi.descent) / 2));
  DrawText(b.text.data(), 0, static_cast<SInt16>(b.text.size()));
  RGBForeColor(&kBlack);
}

// Repaints the whole alert each time; pressed is the item to invert, 0 for none.
void DrawAlert(WindowRef window, const AlertRecord& a, const Layout& l, SInt16 pressed) {
  static const RGBColor kBlack{0, 0, 0}, kWhite{0xFFFF, 0xFFFF, 0xFFFF};
  SetPortWindowPort(window);
  // Puts the port's origin at the content's corner, the coordinates the layout uses.
  SetOrigin(0, 0);
  Rect all{0, 0, l.height, kWidth};
  ClipRect(&all);
  PenNormal();
  RGBBackColor(&kWhite);
  EraseRect(&all);
  if (a.type != 3) {
    Rect icon{kMargin, kMargin, kMargin + kIcon, kMargin + kIcon};
    RGBColor c = IconColour(a.type);
    RGBForeColor(&c);
    PaintRect(&icon);
    RGBForeColor(&kWhite);
    TextSize(24);
    TextFace(bold);
    const char* mark = a.type == 1 ? "i" : "!";
    MoveTo(kMargin + 12, kMargin + 26);
    DrawText(mark, 0, 1);
  }
  RGBForeColor(&kBlack);
  TextSize(kMessageSize);
  TextFace(bold);
  DrawLines(l.message, kMargin);
  if (!l.explanation.empty()) {
    TextSize(kMessageSize);
    // Repeats MakeLayout's sum of margin, message lines and a gap of 8, measured while the face is
    // still bold. Change the two together.
    SInt16 below = static_cast<SInt16>(kMargin + LineHeight() * SInt16(l.message.size()) + 8);
    TextSize(kExplanationSize);
    TextFace(normal);
    DrawLines(l.explanation, below);
  }
  const SInt16 defaultItem = a.defaultItem ? a.defaultItem : SInt16{1};
  for (const Button& b : l.buttons) DrawButton(b, b.item == defaultItem, b.item == pressed);
  // This drawing is not reported through NoteDrawn here, so the window is marked for a full
  // upload.
  auto shown = Front().shown.find(window);
  if (shown != Front().shown.end()) shown->second.whole = true;
}

// The answer points into the layout's vector, which must outlive its use and not change meanwhile.
const Button* ButtonAt(const Layout& l, Point port) {
  for (const Button& b : l.buttons)
    if (PtInRect(port, &b.bounds)) return &b;
  return nullptr;
}

// What the headless answer would be: cancel, else the default.
SInt16 Dismissed(const AlertRecord& a) { return DefaultAnswer(a); }

// A press on a button: tracked until the mouse goes up, inverted while the
// mouse is over it.
SInt16 Track(WindowRef window, const AlertRecord& a, const Layout& l, const Button& b) {
  bool inside = true;
  DrawAlert(window, a, l, b.item);
  while (StillDown()) {
    // The mouse is in screen coordinates, the button in content coordinates.
    Point p = CurrentMouse().where;
    p.h = static_cast<SInt16>(p.h - window->content.left);
    p.v = static_cast<SInt16>(p.v - window->content.top);
    bool now = PtInRect(p, &b.bounds);
    // Redraws only when the mouse crosses the button's edge.
    if (now != inside) {
      inside = now;
      DrawAlert(window, a, l, inside ? b.item : 0);
    }
  }
  DrawAlert(window, a, l, 0);
  // Letting go outside the button answers 0, which keeps the alert open.
  return inside ? b.item : 0;
}

// Answers the chosen item, or 0 to keep the alert running.
SInt16 Handle(WindowRef window, const AlertRecord& a, const Layout& l, const EventRecord& e) {
  switch (e.what) {
    case mouseDown: {
      WindowRef hit = nullptr;
      if (FindWindow(e.where, &hit) != inContent || hit != window) return 0;  // modal: swallowed
      // Point takes v before h.
      Point p{static_cast<SInt16>(e.where.v - window->content.top),
              static_cast<SInt16>(e.where.h - window->content.left)};
      const Button* b = ButtonAt(l, p);
      return b ? Track(window, a, l, *b) : 0;
    }
    case keyDown:
    case autoKey:
      if (UKeyFilters::IsReturnOrEnter(e)) return a.defaultItem ? a.defaultItem : 1;
      // Without a cancel button the cancel keys do nothing.
      if ((UKeyFilters::IsEscapeKey(e) || UKeyFilters::IsCmdPeriod(e)) && !a.cancelText.empty())
        return a.cancelItem ? a.cancelItem : 2;
      return 0;
    case activateEvt:
    case updateEvt: {
      EventRecord copy = e;
      UModalAlerts::ProcessModalEvent(copy);
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace

SInt16 RunAlert(WindowRef window, const AlertRecord& alert, AlertFilter filter, void* context) {
  FrontState& f = Front();
  // 0 means that no alert was run, since the loop below ends only on a nonzero answer.
  if (!f.open || !window) return 0;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  // Sized to its text, and in the middle of the kit's screen.
  SetPortWindowPort(window);
  // Needs the window's port for measuring, and comes before SizeWindow because the height depends
  // on the wrapped text.
  Layout layout = MakeLayout(alert);
  SizeWindow(window, kWidth, layout.height, false);
  // Centred across; the top lies a quarter of the way down the space below the menu bar.
  MoveWindow(window, static_cast<SInt16>((kScreenWidth - kWidth) / 2),
             static_cast<SInt16>(kMenuBarHeight + (kScreenHeight - kMenuBarHeight) / 4), false);
  // Lets a visible window get its real counterpart first, so that DrawAlert finds an entry to mark
  // for upload.
  EndPass();
  DrawAlert(window, alert, layout, 0);
  SInt16 answer = 0;
  while (answer == 0) {
    // Waits up to 16 ms for input, so an idle alert does not spin.
    ReadInput(16);
    auto& asked = f.closeRequests;
    if (std::find(asked.begin(), asked.end(), window) != asked.end()) answer = Dismissed(alert);
    EventRecord e;
    while (answer == 0 && GetNextEvent(everyEvent, &e)) answer = Handle(window, alert, layout, e);
    SInt16 item = 0;
    // Asked once a turn, even without events, but not after an answer is found; it ends the alert
    // only with true and a positive item.
    if (answer == 0 && filter && filter(context, &item) && item > 0) answer = item;
    UpdateWindows();
    EndPass();
  }
  // The request served its purpose here; left in the list, the next BeginPass would handle it
  // again. Requests for other windows stay.
  f.closeRequests.erase(std::remove(f.closeRequests.begin(), f.closeRequests.end(), window),
                        f.closeRequests.end());
  SetPort(saved);
  return answer;
}

}  // namespace kit::display
