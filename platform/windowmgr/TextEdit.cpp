/*
 * Keeps editable text in a handle-based record and draws it with its selection or blinking caret.
 * Text changes go through ReplaceSelection, which swaps the selected bytes for new ones and leaves
 * the caret after them; the edit calls change the record, while TEUpdate and TEIdle do the
 * drawing. Line breaks are not stored but worked out again from the text, the widths and destRect,
 * so measuring needs the record's port and font, which StTEPort sets for its lifetime. Offsets
 * count bytes, and the caret moves by whole UTF-8 characters.
 */
#include "platform/windowmgr/TextEdit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/events/Events.h"
#include "platform/memory/Memory.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/quickdraw/Text.h"
#include "platform/time/Ticks.h"

namespace {

// Lengths and offsets are narrowed to SInt16 throughout, so this is the longest text they can
// describe.
constexpr SInt32 kMaxText = 32767;

// Points into the text's block, so it must be fetched again after the handle is resized.
const UInt8* Bytes(TEHandle te) {
  return (*te)->hText ? reinterpret_cast<const UInt8*>(*(*te)->hText) : nullptr;
}

// UTF-8 continuation bytes have the form 10xxxxxx: in C3 A9, the second byte masked with C0 gives
// 80.
bool IsContinuation(UInt8 c) { return (c & 0xC0) == 0x80; }

// The offset moved to the start of the character it falls in.
SInt16 Snap(TEHandle te, SInt32 offset) {
  // In "aé" (three bytes), offset 2 falls inside the second character and moves back to 1. An
  // offset at the very end stays, as there is no byte there to look at.
  SInt32 n = (*te)->teLength;
  offset = std::clamp<SInt32>(offset, 0, n);
  const UInt8* p = Bytes(te);
  while (offset > 0 && offset < n && IsContinuation(p[offset])) --offset;
  return static_cast<SInt16>(offset);
}

// Steps back one byte, then over continuation bytes to the lead byte: in "aé", 3 becomes 1.
SInt16 PreviousChar(TEHandle te, SInt16 offset) {
  const UInt8* p = Bytes(te);
  if (offset <= 0) return 0;
  --offset;
  while (offset > 0 && IsContinuation(p[offset])) --offset;
  return offset;
}

SInt16 NextChar(TEHandle te, SInt16 offset) {
  if (offset >= (*te)->teLength) return (*te)->teLength;
  return static_cast<SInt16>(kit::NextCharacter(Bytes(te), (*te)->teLength, offset));
}

void StandardDraw(const char* text, SInt16 length, TEHandle) { DrawText(text, 0, length); }

SInt16 StandardWidth(const char* text, SInt16 length, TEHandle) {
  return TextWidth(text, 0, length);
}

// Runs with the record's port current and its text settings applied.
class StTEPort {
 public:
  explicit StTEPort(TEHandle te) {
    GetPort(&savedPort_);
    // The record's port is made current first, because the settings saved below must be the ones
    // about to be replaced in that port.
    if ((*te)->inPort) SetPort((*te)->inPort);
    GrafPtr port;
    GetPort(&port);
    font_ = GetPortTextFont(port);
    size_ = GetPortTextSize(port);
    face_ = GetPortTextFace(port);
    TextFont((*te)->txFont);
    TextSize((*te)->txSize);
    TextFace((*te)->txFace);
  }
  // The text settings go back while the record's port is still current; switching ports first
  // would put them into the wrong one.
  ~StTEPort() {
    TextFont(font_);
    TextSize(size_);
    TextFace(face_);
    SetPort(savedPort_);
  }
  StTEPort(const StTEPort&) = delete;
  StTEPort& operator=(const StTEPort&) = delete;

 private:
  GrafPtr savedPort_ = nullptr;
  SInt16 font_ = 0, size_ = 0;
  Style face_ = 0;
};

// Measures in the current port's font unless a hook does otherwise, so callers need an StTEPort in
// place. An empty range is 0 without asking the hook.
SInt16 Width(TEHandle te, SInt32 from, SInt32 to) {
  if (to <= from) return 0;
  TEWidthProc width = (*te)->widthHook ? (*te)->widthHook : &StandardWidth;
  return width(reinterpret_cast<const char*>(Bytes(te)) + from, static_cast<SInt16>(to - from), te);
}

struct Line {
  SInt32 start, end;  // bytes; end excludes a carriage return that ends the line
};

// The lines of the text: one unless the record wraps.
std::vector<Line> Lines(TEHandle te) {
  std::vector<Line> lines;
  const UInt8* p = Bytes(te);
  SInt32 n = (*te)->teLength;
  // Without wrapping, carriage returns do not split the text either.
  if (!(*te)->wordWrap) {
    lines.push_back({0, n});
    return lines;
  }
  SInt32 width = (*te)->destRect.right - (*te)->destRect.left;
  SInt32 start = 0;
  while (start < n) {
    SInt32 end = start;
    SInt32 lastSpace = -1;
    while (end < n && p[end] != '\r') {
      SInt32 next = kit::NextCharacter(p, n, end);
      // The test end > start puts at least one character on each line, however narrow destRect is;
      // without it the outer loop would never advance.
      if (Width(te, start, next) > width && end > start) break;
      if (p[end] == ' ') lastSpace = end;
      end = next;
    }
    if (end < n && p[end] == '\r') {
      lines.push_back({start, end});
      start = end + 1;
      // Text ending in a carriage return gets an empty last line for the caret: "a\r" gives {0,1}
      // and {2,2}.
      if (start == n) lines.push_back({n, n});
      continue;
    }
    // Breaks after the last space, which stays on the upper line: "one two" with room for five
    // equal characters gives {0,4} and {4,7}. Without a usable space the word itself is split.
    if (end < n && lastSpace > start) end = lastSpace + 1;
    lines.push_back({start, end});
    start = end;
  }
  // There is at least one line even for empty text; LineOf and TEClick rely on it when they
  // subtract 1 from the size.
  if (lines.empty()) lines.push_back({0, 0});
  return lines;
}

// An offset at a break belongs to the lower line: with {0,3} and {4,7}, offset 3 is on the first
// line and 4 on the second.
size_t LineOf(const std::vector<Line>& lines, SInt32 offset) {
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    if (offset < lines[i + 1].start) return i;
  return lines.size() - 1;
}

SInt16 LineLeft(TEHandle te, const Line& line) {
  const Rect& d = (*te)->destRect;
  SInt16 w = Width(te, line.start, line.end);
  switch ((*te)->just) {
    case teCenter:
      return static_cast<SInt16>(d.left + (d.right - d.left - w) / 2);
    case teFlushRight:
      return static_cast<SInt16>(d.right - w);
    default:
      return d.left;
  }
}

// Where the caret for an offset stands: its left edge and line.
Point OffsetPoint(TEHandle te, const std::vector<Line>& lines, SInt32 offset) {
  size_t i = LineOf(lines, offset);
  SInt16 h = static_cast<SInt16>(LineLeft(te, lines[i]) +
                                 Width(te, lines[i].start, std::min(offset, lines[i].end)));
  SInt16 v = static_cast<SInt16>((*te)->destRect.top + static_cast<SInt16>(i) * (*te)->lineHeight);
  return Point{v, h};
}

// Inverting the same pixels twice restores them, so this one call both shows and hides the caret.
void InvertCaret(TEHandle te) {
  auto lines = Lines(te);
  Point at = OffsetPoint(te, lines, (*te)->selStart);
  Rect caret{at.v, static_cast<SInt16>(at.h), static_cast<SInt16>(at.v + (*te)->lineHeight),
             static_cast<SInt16>(at.h + 1)};
  Rect shown;
  if (SectRect(&caret, &(*te)->viewRect, &shown)) InvertRect(&shown);
}

void HiliteSelection(TEHandle te) {
  auto lines = Lines(te);
  SInt16 from = (*te)->selStart, to = (*te)->selEnd;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Only the part of the selection on this line is inverted: 2 to 6 over {0,3} and {4,7} becomes
    // 2 to 3 and 4 to 6.
    SInt32 a = std::max<SInt32>(from, lines[i].start);
    SInt32 b = std::min<SInt32>(to, lines[i].end);
    if (a >= b) continue;
    Point left = OffsetPoint(te, lines, a);
    SInt16 right = static_cast<SInt16>(left.h + Width(te, a, b));
    Rect r{left.v, left.h, static_cast<SInt16>(left.v + (*te)->lineHeight), right};
    Rect shown;
    if (SectRect(&r, &(*te)->viewRect, &shown)) InvertRect(&shown);
  }
}

void ReplaceSelection(TEHandle te, const UInt8* text, SInt32 length) {
  TERec& r = **te;
  SInt32 keep = r.teLength - (r.selEnd - r.selStart);
  // New text is trimmed to the room left: with 32760 bytes kept, only 7 of 20 go in.
  length = std::min(length, kMaxText - keep);
  if (length < 0) length = 0;
  std::vector<UInt8> bytes(Bytes(te), Bytes(te) + r.teLength);
  bytes.erase(bytes.begin() + r.selStart, bytes.begin() + r.selEnd);
  bytes.insert(bytes.begin() + r.selStart, text, text + length);
  SetHandleSize(r.hText, static_cast<Size>(bytes.size()));
  // The record has not been touched yet, so when memory runs out the old length and selection
  // still stand.
  if (MemError() != noErr) return;
  if (!bytes.empty()) std::memcpy(*r.hText, bytes.data(), bytes.size());
  r.teLength = static_cast<SInt16>(bytes.size());
  r.selStart = r.selEnd = static_cast<SInt16>(r.selStart + length);
  // The blink starts over: the caret counts as hidden until a full caret time has passed.
  r.caretState = false;
  r.caretTime = vx::PeekTickCount();
}

TEHandle MakeRecord(const Rect* destRect, const Rect* viewRect, bool wrap) {
  Handle h = NewHandleClear(sizeof(TERec));
  if (!h) return nullptr;
  auto te = reinterpret_cast<TEHandle>(h);
  // Runs the constructor in the raw block so that the members get their defaults; TEDispose calls
  // the matching destructor.
  new (*h) TERec();
  TERec& r = **te;
  r.hText = NewHandle(0);
  if (!r.hText) {
    DisposeHandle(h);
    return nullptr;
  }
  if (destRect) r.destRect = *destRect;
  if (viewRect) r.viewRect = *viewRect;
  r.wordWrap = wrap;
  // The port current at creation becomes the record's own, and its font settings are copied, so
  // later changes to them do not reach the record.
  GetPort(&r.inPort);
  r.txFont = GetPortTextFont(r.inPort);
  r.txSize = GetPortTextSize(r.inPort);
  r.txFace = GetPortTextFace(r.inPort);
  kit::TextMetrics m = kit::MetricsFor(r.txSize, r.txFace);
  r.fontAscent = static_cast<SInt16>(m.ascent);
  r.lineHeight = static_cast<SInt16>(m.ascent + m.descent + m.leading);
  r.drawHook = &StandardDraw;
  r.widthHook = &StandardWidth;
  return te;
}

}  // namespace

TEHandle TENew(const Rect* destRect, const Rect* viewRect) {
  return MakeRecord(destRect, viewRect, false);
}

TEHandle TEStyleNew(const Rect* destRect, const Rect* viewRect) {
  return MakeRecord(destRect, viewRect, true);
}

void TEDispose(TEHandle te) {
  if (!te) return;
  // The text goes first, because its handle is stored in the record freed below.
  DisposeHandle((*te)->hText);
  (*te)->~TERec();
  DisposeHandle(reinterpret_cast<Handle>(te));
}

// Selects everything and replaces it, which leaves the caret at the end. Null text empties the
// record.
void TESetText(const void* text, SInt32 length, TEHandle te) {
  if (!te) return;
  (*te)->selStart = 0;
  (*te)->selEnd = (*te)->teLength;
  ReplaceSelection(te, static_cast<const UInt8*>(text), text ? std::max<SInt32>(length, 0) : 0);
}

CharsHandle TEGetText(TEHandle te) { return te ? (*te)->hText : nullptr; }

void TESetSelect(SInt32 selStart, SInt32 selEnd, TEHandle te) {
  if (!te) return;
  if (selStart > selEnd) std::swap(selStart, selEnd);
  (*te)->selStart = Snap(te, selStart);
  (*te)->selEnd = Snap(te, selEnd);
  // Snap moved the end back into the text, so it is pushed past the character it fell in:
  // selecting 1 to 2 in "aé" takes 1 to 3.
  if ((*te)->selEnd < selEnd && (*te)->selEnd < (*te)->teLength)
    (*te)->selEnd = NextChar(te, (*te)->selEnd);
  (*te)->caretState = false;
}

void TEKey(CharParameter key, TEHandle te) {
  if (!te) return;
  TERec& r = **te;
  UInt8 c = static_cast<UInt8>(key);
  switch (c) {
    case 8:  // backspace
      // With nothing selected, the previous character is selected and then deleted; at the start
      // of the text nothing goes.
      if (r.selStart == r.selEnd) r.selStart = PreviousChar(te, r.selStart);
      TEDelete(te);
      return;
    case 28:  // left
      // A selection collapses to its left edge; only a bare caret moves by a character.
      r.selStart = r.selEnd = r.selStart == r.selEnd ? PreviousChar(te, r.selStart) : r.selStart;
      break;
    case 29:  // right
      r.selStart = r.selEnd = r.selStart == r.selEnd ? NextChar(te, r.selEnd) : r.selEnd;
      break;
    case 30:  // up
      r.selEnd = r.selStart;
      break;
    case 31:  // down
      r.selStart = r.selEnd;
      break;
    default:
      ReplaceSelection(te, &c, 1);
      return;
  }
  r.caretState = false;
}

void TEDelete(TEHandle te) {
  if (!te) return;
  ReplaceSelection(te, nullptr, 0);
}

void TEInsert(const void* text, SInt32 length, TEHandle te) {
  if (!te || !text || length <= 0) return;
  // The selection is collapsed so that ReplaceSelection erases nothing, and its old end is kept to
  // restore it afterwards.
  SInt16 end = (*te)->selEnd;
  (*te)->selEnd = (*te)->selStart;
  SInt16 start = (*te)->selStart;
  ReplaceSelection(te, static_cast<const UInt8*>(text), length);
  // Taken from how far the caret really moved, since the text may have been trimmed or refused.
  // Inserting 3 bytes at selection 2 to 5 leaves 5 to 8.
  SInt16 added = static_cast<SInt16>((*te)->selStart - start);
  (*te)->selStart = static_cast<SInt16>(start + added);
  (*te)->selEnd = static_cast<SInt16>(end + added);
}

void TEClick(Point pt, Boolean extend, TEHandle te) {
  if (!te) return;
  StTEPort focus(te);
  auto lines = Lines(te);
  SInt32 row = (*te)->lineHeight > 0 ? (pt.v - (*te)->destRect.top) / (*te)->lineHeight : 0;
  // Clicks above the text count for the first line and clicks below it for the last.
  size_t i = static_cast<size_t>(std::clamp<SInt32>(row, 0, static_cast<SInt32>(lines.size()) - 1));
  SInt16 at = static_cast<SInt16>(lines[i].start);
  SInt16 h = LineLeft(te, lines[i]);
  while (at < lines[i].end) {
    SInt16 next = NextChar(te, at);
    SInt16 w = Width(te, at, next);
    // The nearer edge wins: for a character at 10 that is 8 wide, a click at 13 lands before it
    // and one at 14 after it.
    if (pt.h < h + w / 2) break;
    h = static_cast<SInt16>(h + w);
    at = next;
  }
  if (extend) {
    SInt16 anchor = (*te)->selStart;
    TESetSelect(std::min(anchor, at), std::max(anchor, at), te);
  } else {
    TESetSelect(at, at, te);
  }
}

void TEActivate(TEHandle te) {
  if (!te) return;
  (*te)->active = true;
  (*te)->caretState = false;
  (*te)->caretTime = vx::PeekTickCount();
}

void TEDeactivate(TEHandle te) {
  if (!te) return;
  (*te)->active = false;
  (*te)->caretState = false;
}

void TEIdle(TEHandle te) {
  if (!te || !(*te)->active || (*te)->selStart != (*te)->selEnd) return;
  UInt32 now = vx::PeekTickCount();
  // Too early calls change nothing, so this can be called as often as the event loop likes.
  if (now - (*te)->caretTime < GetCaretTime()) return;
  (*te)->caretTime = now;
  (*te)->caretState = !(*te)->caretState;
  StTEPort focus(te);
  InvertCaret(te);
}

// The background must already be erased: a selection still on display would be inverted a second
// time and vanish.
void TEUpdate(const Rect* updateRect, TEHandle te) {
  if (!te) return;
  StTEPort focus(te);
  Rect area = (*te)->viewRect;
  if (updateRect && !SectRect(updateRect, &area, &area)) return;
  auto lines = Lines(te);
  TEDrawProc draw = (*te)->drawHook ? (*te)->drawHook : &StandardDraw;
  for (size_t i = 0; i < lines.size(); ++i) {
    SInt16 top =
        static_cast<SInt16>((*te)->destRect.top + static_cast<SInt16>(i) * (*te)->lineHeight);
    // Skips lines wholly outside the area; one partly inside is drawn in full.
    if (top >= area.bottom || top + (*te)->lineHeight <= area.top) continue;
    // The pen is placed on the baseline, which lies fontAscent below the line's top.
    MoveTo(LineLeft(te, lines[i]), static_cast<SInt16>(top + (*te)->fontAscent));
    draw(reinterpret_cast<const char*>(Bytes(te)) + lines[i].start,
         static_cast<SInt16>(lines[i].end - lines[i].start), te);
  }
  if (!(*te)->active) return;
  if ((*te)->selStart != (*te)->selEnd) {
    HiliteSelection(te);
  } else if ((*te)->caretState) {
    InvertCaret(te);
  }
}

void TESetAlignment(SInt16 just, TEHandle te) {
  if (te) (*te)->just = just;
}

// Swaps the hook with *addr, so a caller gets the old one back and can restore it with a second
// call. A null *addr brings back the standard procedure.
void TECustomHook(TEIntHook which, UniversalProcPtr* addr, TEHandle te) {
  if (!te || !addr) return;
  if (which == intDrawHook) {
    TEDrawProc old = (*te)->drawHook;
    (*te)->drawHook = *addr ? reinterpret_cast<TEDrawProc>(*addr) : &StandardDraw;
    *addr = reinterpret_cast<UniversalProcPtr>(old);
  } else if (which == intWidthHook) {
    TEWidthProc old = (*te)->widthHook;
    (*te)->widthHook = *addr ? reinterpret_cast<TEWidthProc>(*addr) : &StandardWidth;
    *addr = reinterpret_cast<UniversalProcPtr>(old);
  }
}

SInt16 TENumberOfLines(TEHandle te) {
  if (!te) return 0;
  StTEPort focus(te);
  return static_cast<SInt16>(Lines(te).size());
}

// Both lines are counted: 2 to 4 at a height of 16 gives 48. The numbers are not checked against
// the text.
SInt32 TEGetHeight(SInt32 endLine, SInt32 startLine, TEHandle te) {
  if (!te) return 0;
  if (endLine < startLine) std::swap(endLine, startLine);
  return (endLine - startLine + 1) * (*te)->lineHeight;
}
