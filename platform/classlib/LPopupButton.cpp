#include "platform/classlib/LPopupButton.h"

#include "platform/appearance/ThemeButtons.h"
#include "platform/classlib/LWindow.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/quickdraw/Text.h"

LPopupButton::LPopupButton(LStream* inStream) : LControlPane(inStream), LMenuController(this) {
  SInt16 menuID = 0;
  *inStream >> menuID;
  // The layout's maximum is open so that its value survives until the
  // menu's items give the range.
  if (menuID != 0) {
    SetMenuID(menuID);
  } else {
    SetMenuMinMax();
  }
}

void LPopupButton::SetValue(SInt32 value) {
  SInt16 old = static_cast<SInt16>(mValue);
  LControlPane::SetValue(value);
  MarkCurrentItem(old, static_cast<SInt16>(mValue));
}

void LPopupButton::ClickSelf(const SMouseDownEvent&) {
  // The menu tracks the mouse itself, from the press on.
  if (IsEnabled()) PopUp();
}

void LPopupButton::HotSpotResult(SInt16) { PopUp(); }

void LPopupButton::PopUp() {
  Rect frame;
  CalcPortFrameRect(frame);
  Point where{frame.top, frame.left};
  if (LWindow* window = LWindow::FetchWindowObject(GetMacWindow()))
    window->PortToGlobalPoint(where);
  SInt32 choice =
      PopUpMenuSelect(mMenuH, where.v, where.h, static_cast<MenuItemIndex>(GetCurrentMenuItem()));
  if (choice != 0) SetCurrentMenuItem(static_cast<SInt16>(choice & 0xFFFF));
}

void LPopupButton::DrawSelf() {
  Rect box;
  CalcLocalFrameRect(box);
  const RGBColor black{0, 0, 0}, grey{0x8888, 0x8888, 0x8888}, white{0xFFFF, 0xFFFF, 0xFFFF};
  bool live = IsEnabled() && IsActive() && GetMenuItemCount() > 0;
  RGBBackColor(&white);
  EraseRect(&box);
  RGBForeColor(live ? &black : &grey);
  FrameRect(&box);
  // A 7-point arrow pointing down at the right, centred on the height.
  SInt16 top = static_cast<SInt16>(box.top + (box.bottom - box.top) / 2 - 2);
  Rect arrow{top, static_cast<SInt16>(box.right - 13), static_cast<SInt16>(top + 4),
             static_cast<SInt16>(box.right - 6)};
  DrawThemePopupArrow(&arrow, kThemeArrowDown, kThemeArrow7pt,
                      live ? kThemeStateActive : kThemeStateInactive, nullptr, 0);
  RGBForeColor(live ? &black : &grey);
  Str255 text;
  GetMenuItemText(GetCurrentMenuItem(), text);
  SInt16 room = static_cast<SInt16>(box.right - box.left - 24);
  if (room <= 0 || text[0] == 0) return;
  TruncString(room, text, truncEnd);
  FontInfo info;
  GetFontInfo(&info);
  MoveTo(static_cast<SInt16>(box.left + 6),
         static_cast<SInt16>(box.top + (box.bottom - box.top + info.ascent - info.descent) / 2));
  DrawString(text);
}
