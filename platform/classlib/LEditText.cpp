/*
 * Keeps the text in one TextEdit record, made by the constructor and disposed of by the
 * destructor; setting, reading, typing and drawing work on it. HandleKeyPress asks the key filter
 * for a status, which decides between editing the record, beeping, swallowing the key and handing
 * it to LCommander. A key that changes the text ends in Refresh and UserChangedText. DrawSelf
 * paints the box, lays the record's rectangles afresh and lets TextEdit draw, through the two
 * hooks in a password field.
 */
#include "platform/classlib/LEditText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/appearance/ThemeLook.h"
#include "platform/classlib/UTextTraits.h"
#include "platform/events/CarbonEvents.h"
#include "platform/events/Events.h"
#include "platform/memory/Memory.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/quickdraw/Text.h"

LEditText::LEditText(LStream* inStream) : TTextEditPane(inStream) {
  Str255 text;
  inStream->ReadPString(text);
  SInt16 maxChars = 255;
  bool password = false;
  *inStream >> maxChars >> password;
  // A negative maximum becomes 0, and with 0 every typed character is refused with a beep.
  mMaxChars = std::max<SInt16>(maxChars, 0);
  mPassword = password;
  Rect r;
  CalcTextRect(r);
  mTextEditH = TENew(&r, &r);
  if (!mTextEditH) throw LException(memFullErr, "no memory for an edit field");
  // The record draws in whatever port the field focused.
  (*mTextEditH)->inPort = nullptr;
  mTextColor = UTextTraits::SetTETextTraits(GetTextTraitsID(), mTextEditH);
  // Only drawing and measuring are replaced, so the record holds the real text. The hooks go in
  // before the text does, so that the text is measured with them from the start.
  if (mPassword) {
    auto draw = reinterpret_cast<UniversalProcPtr>(&kit::DrawPasswordText);
    auto width = reinterpret_cast<UniversalProcPtr>(&kit::PasswordTextWidth);
    TECustomHook(intDrawHook, &draw, mTextEditH);
    TECustomHook(intWidthHook, &width, mTextEditH);
  }
  TESetText(text + 1, text[0], mTextEditH);
  mKeyFilter = &UKeyFilters::PrintingCharField;
}

LEditText::~LEditText() {
  // The target is given up while the record still exists, since this class's drawing and key
  // handling use it.
  LeaveTarget();
  TEDispose(mTextEditH);
}

void LEditText::CalcTextRect(Rect& outRect) const {
  CalcLocalFrameRect(outRect);
  InsetRect(&outRect, 3, 3);
}

void LEditText::AlignTextEditRects() {
  Rect r;
  CalcTextRect(r);
  (*mTextEditH)->destRect = r;
  (*mTextEditH)->viewRect = r;
}

void LEditText::SetText(const void* inText, Size inLength) {
  // A TextEdit length is 16 bits wide: 40000 bytes are cut to 32767 and a negative length counts
  // as 0. The field's own maximum applies to typed keys, not here, and UserChangedText is not
  // called for a change made by the program.
  TESetText(inText, static_cast<SInt32>(std::clamp<Size>(inLength, 0, 32767)), mTextEditH);
  Refresh();
}

void LEditText::GetText(void* outBuffer, Size inBufferLength, Size* outLength) const {
  // A negative buffer length counts as 0. With a null buffer nothing is copied, but the count is
  // still reported.
  Size n = std::min<Size>((*mTextEditH)->teLength, std::max<Size>(inBufferLength, 0));
  if (n > 0 && outBuffer) std::memcpy(outBuffer, *TEGetText(mTextEditH), static_cast<size_t>(n));
  if (outLength) *outLength = n;
}

std::string LEditText::GetText() const {
  std::string text(static_cast<size_t>((*mTextEditH)->teLength), '\0');
  Size n = 0;
  GetText(text.data(), static_cast<Size>(text.size()), &n);
  text.resize(static_cast<size_t>(n));
  return text;
}

StringPtr LEditText::GetDescriptor(Str255 out) const {
  Size n = 0;
  // The first byte of a Pascal string is its length, so 255 bytes at most fit after it; longer
  // text is cut.
  GetText(out + 1, 255, &n);
  out[0] = static_cast<unsigned char>(n);
  return out;
}

void LEditText::SetDescriptor(ConstStringPtr text) { SetText(text + 1, text[0]); }

// Reading stops at the first character that is no digit, so "12ab" gives 12.
SInt32 LEditText::GetValue() const { return static_cast<SInt32>(std::atol(GetText().c_str())); }

void LEditText::SetValue(SInt32 value) { SetText(std::to_string(value)); }

void LEditText::RedrawImp() {
  if (FocusExposed()) Draw(nullptr);
}

void LEditText::UserChangedText() {
  if (mValueMessage != msg_Nothing) BroadcastMessage(mValueMessage, this);
}

void LEditText::Beep() { SysBeep(1); }

Boolean LEditText::HandleKeyPress(const EventRecord& keyEvent) {
  UInt16 charCode = static_cast<UInt16>(keyEvent.message & charCodeMask);
  EKeyStatus status = keyStatus_PassUp;
  // A key with Command held never reaches the filter: its status stays at passing up, so it goes
  // to the super-commander.
  if (!(keyEvent.modifiers & cmdKey)) {
    TEKeyFilterFunc filter = mKeyFilter ? mKeyFilter : &UKeyFilters::PrintingCharField;
    status = filter(mTextEditH, static_cast<UInt16>(keyEvent.message & 0xFFFF), charCode,
                    keyEvent.modifiers);
  }
  TERec& te = **mTextEditH;
  switch (status) {
    case keyStatus_Input:
      // Counts the length as it would be after typing, with the selection replaced. At a maximum
      // of 8, a full field gives 8 - 0 + 1 = 9 and beeps; with 3 bytes selected it gives 6 and the
      // key is typed.
      if (te.teLength - (te.selEnd - te.selStart) + 1 > mMaxChars) {
        Beep();
        return true;
      }
      FocusDraw();
      TEKey(static_cast<CharParameter>(charCode), mTextEditH);
      Refresh();
      UserChangedText();
      return true;
    case keyStatus_TEDelete:
      // Backspace with the caret at the very start has nothing to delete. It is swallowed without
      // a broadcast.
      if (te.selStart == te.selEnd && te.selStart == 0) return true;
      TEKey(char_Backspace, mTextEditH);
      Refresh();
      UserChangedText();
      return true;
    // Moving the caret leaves the text alone, so UserChangedText is not called.
    case keyStatus_TECursor:
      TEKey(static_cast<CharParameter>(charCode), mTextEditH);
      Refresh();
      return true;
    case keyStatus_ExtraEdit:
      if (charCode == char_FwdDelete) {
        // Without a selection, forward delete steps over the next character and backspaces it: in
        // "abc" with the caret after a, the caret moves behind b and "ac" remains. At the end of
        // the text there is nothing to step over.
        if (te.selStart == te.selEnd) {
          if (te.selEnd == te.teLength) return true;
          TEKey(char_RightArrow, mTextEditH);
          TEKey(char_Backspace, mTextEditH);
        } else {
          TEDelete(mTextEditH);
        }
        UserChangedText();
      } else if (charCode == char_Home) {
        TESetSelect(0, 0, mTextEditH);
      } else if (charCode == char_End) {
        TESetSelect(te.teLength, te.teLength, mTextEditH);
      }
      Refresh();
      return true;
    case keyStatus_Reject:
      Beep();
      return true;
    case keyStatus_Ignore:
      return true;
    case keyStatus_PassUp:
    default:
      return LCommander::HandleKeyPress(keyEvent);
  }
}

void LEditText::DrawSelf() {
  Rect frame;
  CalcLocalFrameRect(frame);
  RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, grey{0x8888, 0x8888, 0x8888};
  // An inset frame: a darker top line over a lighter edge; the field with
  // the keyboard focus gets the theme's focus ring in the same two pixels.
  RGBColor edge = IsEnabled() ? kit::look::kEdge : kit::look::kEdgeDim;
  // Each channel of the edge colour must be at least 0x1A1A, or the unsigned subtraction wraps
  // round to a bright value. A channel of 0x8000 becomes 0x65E6.
  RGBColor shade{UInt16(edge.red - 0x1A1A), UInt16(edge.green - 0x1A1A),
                 UInt16(edge.blue - 0x1A1A)};
  RGBForeColor(&edge);
  FrameRect(&frame);
  RGBForeColor(&shade);
  MoveTo(frame.left, frame.top);
  LineTo(static_cast<SInt16>(frame.right - 1), frame.top);
  InsetRect(&frame, 1, 1);
  RGBBackColor(&white);
  EraseRect(&frame);
  if (IsTarget() && IsActive() && IsEnabled()) {
    // The frame was already inset by one, so the ring goes back out to the full box and covers its
    // outer two pixels. The second inset then keeps the text update off the ring.
    Rect ring = frame;
    InsetRect(&ring, -1, -1);
    kit::look::DrawFocusRing(ring, 2);
    InsetRect(&frame, 1, 1);
  }
  RGBColor black{0, 0, 0};
  // A disabled field keeps the grey; an enabled one ends up with the colour of its text traits.
  RGBForeColor(IsEnabled() ? &black : &grey);
  if (IsEnabled()) RGBForeColor(&mTextColor);
  // Done at each drawing, so a field that was moved or resized draws its text in the right place.
  AlignTextEditRects();
  TEUpdate(&frame, mTextEditH);
}

void LEditText::ActivateSelf() {
  // The focus ring depends on the window being active, so the field on duty is redrawn when that
  // changes; DeactivateSelf does the same.
  if (IsOnDuty()) Refresh();
}

void LEditText::DeactivateSelf() {
  if (IsOnDuty()) Refresh();
}

void LEditText::DisableSelf() {
  TTextEditPane::DisableSelf();
  Refresh();
}

namespace kit {

// Stands in for TextEdit's text drawing, so it starts at the pen and must leave the pen after the
// last cell. Stepping with NextCharacter gives a character of several bytes one bullet. With
// widMax 10 and ascent 12, a bullet starts 3 pixels right of the pen and spans 8 to 4 pixels above
// the baseline.
void DrawPasswordText(const char* text, SInt16 length, TEHandle) {
  FontInfo info;
  GetFontInfo(&info);
  Point pen;
  GetPen(&pen);
  auto bytes = reinterpret_cast<const UInt8*>(text);
  for (long at = 0; at < length; at = NextCharacter(bytes, length, at)) {
    // A bullet: a small square in the middle of the character's cell.
    SInt16 middle = static_cast<SInt16>(pen.v - info.ascent / 2);
    SInt16 left = static_cast<SInt16>(pen.h + (info.widMax - 4) / 2);
    Rect bullet{static_cast<SInt16>(middle - 2), left, static_cast<SInt16>(middle + 2),
                static_cast<SInt16>(left + 4)};
    PaintRect(&bullet);
    pen.h = static_cast<SInt16>(pen.h + info.widMax);
  }
  MoveTo(pen.h, pen.v);
}

// Must advance exactly as DrawPasswordText does, one widMax for each character, or the caret and
// selection would drift from the bullets. Three characters at widMax 10 measure 30.
SInt16 PasswordTextWidth(const char* text, SInt16 length, TEHandle) {
  FontInfo info;
  GetFontInfo(&info);
  long count = 0;
  auto bytes = reinterpret_cast<const UInt8*>(text);
  for (long at = 0; at < length; at = NextCharacter(bytes, length, at)) ++count;
  return static_cast<SInt16>(count * info.widMax);
}

}  // namespace kit
