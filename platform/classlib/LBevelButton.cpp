#include "platform/classlib/LBevelButton.h"

#include "platform/classlib/LGABevelButtonImp.h"
#include "platform/events/KitErrors.h"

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
  // Choosing from the menu is the menu manager's; until it is there a
  // click on a button with a menu is refused rather than ignored.
  if (menu) throw kit::Unsupported("a click on a bevel button with a menu");
  return LControlPane::TrackHotSpot(inHotSpot, inPoint, inModifiers);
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
