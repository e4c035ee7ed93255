#include "platform/classlib/LPopupButton.h"

#include "platform/classlib/LWindow.h"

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
