// How the kit's standard panes and controls look: captions, static text,
// push buttons with the default ring, check boxes, progress bars and
// separator lines. Plain looks in the colour ramp's greys; active and
// enabled controls draw in black, the others in grey.

#include <algorithm>
#include <string>

#include "platform/appearance/Appearance.h"
#include "platform/classlib/LDialogBox.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/classlib/UGAColorRamp.h"
#include "platform/classlib/UTextTraits.h"

namespace {

void Paint(const Rect& r, UInt8 ramp) {
  RGBColor c = UGAColorRamp::GetColor(ramp);
  RGBForeColor(&c);
  PaintRect(&r);
}

void Frame(const Rect& r, UInt8 ramp) {
  RGBColor c = UGAColorRamp::GetColor(ramp);
  RGBForeColor(&c);
  FrameRect(&r);
}

void DrawLine(SInt16 h1, SInt16 v1, SInt16 h2, SInt16 v2, UInt8 ramp) {
  RGBColor c = UGAColorRamp::GetColor(ramp);
  RGBForeColor(&c);
  MoveTo(h1, v1);
  LineTo(h2, v2);
}

Rect Inset(Rect r, SInt16 by) {
  InsetRect(&r, by, by);
  return r;
}

// Text in the pane's text traits, justified, from the box's top; dimmed
// when the pane is not active and enabled.
void DrawTextIn(const std::string& text, const Rect& box, ResIDT traitsID, bool on, bool wrap,
                SInt16 justification) {
  if (text.empty()) return;
  StTextState textState;
  SInt16 traitsJust = UTextTraits::SetPortTextTraits(traitsID);
  if (justification == teFlushDefault) justification = traitsJust;
  CFStringRef s =
      CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                              CFIndex(text.size()), kCFStringEncodingUTF8, false);
  DrawThemeTextBox(s, kThemeCurrentPortFont, on ? kThemeStateActive : kThemeStateInactive, wrap,
                   &box, justification, nullptr);
  CFRelease(s);
}

// The box of one line of text in the traits, centred on the frame's height.
Rect CentredLine(const Rect& frame, ResIDT traitsID) {
  StTextState textState;
  UTextTraits::SetPortTextTraits(traitsID);
  FontInfo info;
  GetFontInfo(&info);
  SInt16 height = SInt16(info.ascent + info.descent);
  SInt16 top = SInt16(frame.top + (frame.bottom - frame.top - height) / 2);
  return {top, frame.left, SInt16(top + height), frame.right};
}

std::string Title(const LPane& pane) {
  Str255 title;
  pane.GetDescriptor(title);
  return std::string(reinterpret_cast<const char*>(title + 1), title[0]);
}

void DrawPushButton(LControlPane& pane, const Rect& frame, bool on) {
  auto* button = dynamic_cast<LPushButton*>(&pane);
  Rect face = frame;
  if (button && button->IsDefaultButton()) {
    // The ring: two pixels at the frame's edge, a gap, then the button.
    Frame(frame, on ? colorRamp_Black : colorRamp_Gray7);
    Frame(Inset(frame, 1), on ? colorRamp_Black : colorRamp_Gray7);
    face = Inset(frame, 3);
  }
  if (face.right - face.left < 2 || face.bottom - face.top < 2) return;
  Paint(face, on ? colorRamp_Gray2 : colorRamp_Gray1);
  Frame(face, on ? colorRamp_Black : colorRamp_Gray7);
  if (on) {
    Rect inner = Inset(face, 1);
    DrawLine(inner.left, inner.top, SInt16(inner.right - 2), inner.top, colorRamp_White);
    DrawLine(inner.left, inner.top, inner.left, SInt16(inner.bottom - 2), colorRamp_White);
    DrawLine(SInt16(inner.right - 1), SInt16(inner.top + 1), SInt16(inner.right - 1),
             SInt16(inner.bottom - 1), colorRamp_Gray5);
    DrawLine(SInt16(inner.left + 1), SInt16(inner.bottom - 1), SInt16(inner.right - 1),
             SInt16(inner.bottom - 1), colorRamp_Gray5);
  }
  DrawTextIn(Title(pane), CentredLine(face, pane.GetTextTraitsID()), pane.GetTextTraitsID(), on,
             false, teCenter);
}

void DrawCheckBox(LControlPane& pane, const Rect& frame, bool on) {
  constexpr SInt16 kBox = 12;
  SInt16 top = SInt16(frame.top + (frame.bottom - frame.top - kBox) / 2);
  Rect box{top, frame.left, SInt16(top + kBox), SInt16(frame.left + kBox)};
  Paint(box, on ? colorRamp_White : colorRamp_Gray1);
  Frame(box, on ? colorRamp_Black : colorRamp_Gray7);
  UInt8 mark = on ? colorRamp_Black : colorRamp_Gray7;
  if (pane.GetValue() == 1) {
    DrawLine(SInt16(box.left + 2), SInt16(box.top + 2), SInt16(box.right - 3),
             SInt16(box.bottom - 3), mark);
    DrawLine(SInt16(box.left + 2), SInt16(box.bottom - 3), SInt16(box.right - 3),
             SInt16(box.top + 2), mark);
  } else if (pane.GetValue() > 1) {
    // Mixed.
    Paint({SInt16(box.top + 5), SInt16(box.left + 3), SInt16(box.top + 7), SInt16(box.right - 3)},
          mark);
  }
  Rect text = CentredLine(frame, pane.GetTextTraitsID());
  text.left = SInt16(frame.left + kBox + 4);
  DrawTextIn(Title(pane), text, pane.GetTextTraitsID(), on, false, teFlushLeft);
}

void DrawProgressBar(LControlPane& pane, const Rect& frame, bool on) {
  if (frame.right - frame.left < 3 || frame.bottom - frame.top < 3) return;
  Frame(frame, on ? colorRamp_Black : colorRamp_Gray7);
  Rect inside = Inset(frame, 1);
  auto* bar = dynamic_cast<LProgressBar*>(&pane);
  if (bar && bar->IsIndeterminate()) {
    // Diagonal stripes, four pixels wide.
    static const Pattern kStripes{{0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1}};
    RGBColor fore = UGAColorRamp::GetColor(on ? colorRamp_Gray9 : colorRamp_Gray5);
    RGBColor back = UGAColorRamp::GetColor(on ? colorRamp_Gray2 : colorRamp_Gray1);
    RGBForeColor(&fore);
    RGBBackColor(&back);
    FillRect(&inside, &kStripes);
    return;
  }
  long span = long(pane.GetMaxValue()) - pane.GetMinValue();
  long done = long(pane.GetValue()) - pane.GetMinValue();
  long width = inside.right - inside.left;
  long filled = span > 0 ? width * std::clamp(done, 0L, span) / span : 0;
  Rect left = inside, right = inside;
  left.right = SInt16(inside.left + filled);
  right.left = left.right;
  if (left.right > left.left) Paint(left, on ? colorRamp_Gray9 : colorRamp_Gray5);
  if (right.right > right.left) Paint(right, on ? colorRamp_Gray2 : colorRamp_Gray1);
}

bool IsOn(const LPane& pane) { return pane.IsActive() && pane.IsEnabled(); }

}  // namespace

void LControlPane::DrawSelf() {
  if (mControlImp) mControlImp->DrawSelf();
}

void LControlImp::DrawSelf() {
  if (!mControlPane) return;
  Rect frame;
  mControlPane->CalcLocalFrameRect(frame);
  StColorPenState saved;
  StColorPenState::Normalize();
  bool on = IsOn(*mControlPane);
  switch (mControlKind) {
    case kControlPushButtonProc:
      DrawPushButton(*mControlPane, frame, on);
      break;
    case kControlCheckBoxProc:
      DrawCheckBox(*mControlPane, frame, on);
      break;
    case kControlProgressBarProc:
      DrawProgressBar(*mControlPane, frame, on);
      break;
    case kControlStaticTextProc:
      DrawTextIn(Title(*mControlPane), frame, mControlPane->GetTextTraitsID(), on, true,
                 teFlushDefault);
      break;
    default:
      break;
  }
}

void LCaption::DrawSelf() {
  Rect frame;
  CalcLocalFrameRect(frame);
  StColorPenState saved;
  StColorPenState::Normalize();
  DrawTextIn(mText, frame, GetTextTraitsID(), IsOn(*this), true, teFlushDefault);
}

void LSeparatorLine::DrawSelf() {
  Rect frame;
  CalcLocalFrameRect(frame);
  DrawThemeSeparator(&frame, IsOn(*this) ? kThemeStateActive : kThemeStateInactive);
}

void LPushButton::SetDefaultButton(Boolean isDefault) {
  if (isDefault == mIsDefault) return;
  mIsDefault = isDefault;
  Refresh();
}

Boolean LPushButton::IsDefaultButton() const {
  if (mIsDefault) return true;
  auto* dialog = dynamic_cast<LDialogBox*>(LWindow::FetchWindowObject(GetMacWindow()));
  return dialog && GetPaneID() != 0 && dialog->GetDefaultButtonID() == GetPaneID();
}
