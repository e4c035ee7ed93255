#include "platform/classlib/LBevelButton.h"

#include <algorithm>

#include "platform/classlib/LGABevelButtonImp.h"
#include "platform/classlib/LWindow.h"
#include "platform/events/KitErrors.h"
#include "platform/windowmgr/Menus.h"

LBevelButton::LBevelButton(LStream* inStream, ClassIDT inImpID) : LControlPane(inStream, inImpID) {
  SInt16 contentType = 0, resID = 0, graphicAlign = 0, textAlign = 0, textPlace = 0;
  *inStream >> mBehavior >> contentType >> resID >> graphicAlign >> textAlign >> textPlace;
  if (mBehavior != kControlBehaviorPushbutton && mBehavior != kControlBehaviorToggles &&
      mBehavior != kControlBehaviorSticky)
    throw kit::LayoutError(paramErr, "a bevel button's behaviour " + std::to_string(mBehavior) +
                                         " is none of push 0, toggle 256, sticky 512");
  if (contentType != kControlContentTextOnly && contentType != kControlContentIconSuiteRes &&
      contentType != kControlContentCIconRes && contentType != kControlContentPictRes)
    throw kit::LayoutError(paramErr, "a bevel button's layout content kind " +
                                         std::to_string(contentType) +
                                         " is none of text 0, icon suite 1, colour icon 2, "
                                         "picture 3");
  if (contentType != kControlContentTextOnly) {
    ControlButtonContentInfo content;
    content.contentType = contentType;
    content.u.resID = resID;
    SetDataTag(0, kControlBevelButtonContentTag, sizeof content, &content);
  }
  SetDataTag(0, kControlBevelButtonGraphicAlignTag, sizeof graphicAlign, &graphicAlign);
  SetDataTag(0, kControlBevelButtonTextAlignTag, sizeof textAlign, &textAlign);
  SetDataTag(0, kControlBevelButtonTextPlaceTag, sizeof textPlace, &textPlace);
}

void LBevelButton::SetCurrentMenuItem(SInt16 inItem) {
  if (inItem == mCurrentMenuItem) return;
  mCurrentMenuItem = inItem;
  Refresh();
}

Boolean LBevelButton::TrackHotSpot(SInt16 inHotSpot, Point inPoint, EventModifiers inModifiers) {
  MenuHandle menu = nullptr;
  Size size = 0;
  GetDataTag(0, kControlBevelButtonMenuHandleTag, sizeof menu, &menu, &size);
  if (!menu) return LControlPane::TrackHotSpot(inHotSpot, inPoint, inModifiers);

  // The menu tracks the mouse itself, from the press on, below the button
  // and pushed while it is up. A choice broadcasts the item, not the value.
  Rect frame;
  CalcPortFrameRect(frame);
  Point where{frame.bottom, frame.left};
  if (LWindow* window = LWindow::FetchWindowObject(GetMacWindow()))
    window->PortToGlobalPoint(where);
  HotSpotAction(inHotSpot, true, false);
  SInt32 choice = PopUpMenuSelect(
      menu, where.v, where.h, static_cast<MenuItemIndex>(std::max<SInt16>(mCurrentMenuItem, 0)));
  FocusDraw();
  HotSpotAction(inHotSpot, false, true);
  if (mControlImp) mControlImp->DoneTracking(inHotSpot, choice != 0);
  if (choice == 0) return false;
  SInt32 item = choice & 0xFFFF;
  SetCurrentMenuItem(static_cast<SInt16>(item));
  if (mValueMessage != msg_Nothing) BroadcastMessage(mValueMessage, &item);
  return false;
}

void LBevelButton::HotSpotResult(SInt16) {
  switch (mBehavior) {
    case kControlBehaviorToggles:
      SetValue(GetValue() == 0 ? 1 : 0);
      break;
    case kControlBehaviorSticky:
      if (GetValue() == 0) SetValue(1);  // once on, a click changes nothing
      break;
    default:
      BroadcastValueMessage();
      break;
  }
}
