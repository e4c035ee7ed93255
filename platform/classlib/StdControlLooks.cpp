// How the kit's standard panes and controls look: captions, static text,
// push buttons with the default ring, check boxes, progress bars and
// separator lines, in the theme's modern shapes (ThemeLook). Labels are
// laid out by the text's own measures; active and enabled controls draw
// their text in black (white on the accent), the others in grey.

#include <algorithm>
#include <string>

#include "platform/appearance/Appearance.h"
#include "platform/appearance/ThemeLook.h"
#include "platform/classlib/LDialogBox.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/classlib/UTextTraits.h"

namespace {

// Text in the pane's text traits, justified, from the box's top; dimmed
// when the pane is not active and enabled.
void DrawTextIn(const std::string& text, const Rect& box, ResIDT traitsID, bool on, bool wrap,
                SInt16 justification, const RGBColor* colour = nullptr) {
  if (text.empty()) return;
  StTextState textState;
  SInt16 traitsJust = UTextTraits::SetPortTextTraits(traitsID);
  if (colour) RGBForeColor(colour);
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
  const bool isDefault = button && button->IsDefaultButton();
  const kit::look::ControlLook look{on, false};
  kit::look::DrawPushButton(frame, look, isDefault);
  Rect face = kit::look::PushButtonFace(frame);
  if (face.right - face.left < 2 || face.bottom - face.top < 2) return;
  // The label's room is the face less its rounded ends, whether or not the
  // button is the default one.
  Rect room = face;
  InsetRect(&room, 4, 0);
  RGBColor colour = kit::look::PushButtonLabelColour(look, isDefault);
  DrawTextIn(Title(pane), CentredLine(room, pane.GetTextTraitsID()), pane.GetTextTraitsID(), on,
             false, teCenter, &colour);
}

void DrawCheckBox(LControlPane& pane, const Rect& frame, bool on) {
  constexpr SInt16 kBox = 12;
  SInt16 top = SInt16(frame.top + (frame.bottom - frame.top - kBox) / 2);
  Rect box{top, frame.left, SInt16(top + kBox), SInt16(frame.left + kBox)};
  kit::look::DrawCheckBoxMark(box, pane.GetValue(), {on, false});
  Rect text = CentredLine(frame, pane.GetTextTraitsID());
  text.left = SInt16(frame.left + kBox + 5);
  DrawTextIn(Title(pane), text, pane.GetTextTraitsID(), on, false, teFlushLeft);
}

void DrawProgressBar(LControlPane& pane, const Rect& frame, bool on) {
  if (frame.right - frame.left < 3 || frame.bottom - frame.top < 3) return;
  auto* bar = dynamic_cast<LProgressBar*>(&pane);
  if (bar && bar->IsIndeterminate()) {
    kit::look::DrawIndeterminateTrack(frame, bar->GetPhase(), on);
    return;
  }
  long span = long(pane.GetMaxValue()) - pane.GetMinValue();
  long done = long(pane.GetValue()) - pane.GetMinValue();
  long width = frame.right - frame.left;
  long filled = span > 0 ? width * std::clamp(done, 0L, span) / span : 0;
  kit::look::DrawProgressTrack(frame, filled, on);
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
