#include "platform/classlib/LPopupButton.h"

#include "platform/appearance/ThemeLook.h"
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
  const RGBColor grey{0x8888, 0x8888, 0x8888};
  bool live = IsEnabled() && IsActive() && GetMenuItemCount() > 0;
  kit::look::DrawPopupFace(box, {live, false});
  RGBForeColor(live ? &kit::look::kBlack : &grey);
  Str255 text;
  GetMenuItemText(GetCurrentMenuItem(), text);
  Rect room = kit::look::PopupLabelRoom(box);
  SInt16 width = static_cast<SInt16>(room.right - room.left);
  if (width <= 0 || text[0] == 0) return;
  TruncString(width, text, truncEnd);
  FontInfo info;
  GetFontInfo(&info);
  MoveTo(room.left,
         static_cast<SInt16>(box.top + (box.bottom - box.top + info.ascent - info.descent) / 2));
  DrawString(text);
}
