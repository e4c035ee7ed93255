/*
 * Turns four navigation keys into one pinned vertical scroll, worked out from the view's scroll
 * position, frame size and image size.
 */
#include "platform/classlib/LKeyScrollAttachment.h"

#include "platform/classlib/ClassLibTypes.h"
#include "platform/classlib/LView.h"
#include "platform/events/Events.h"

LKeyScrollAttachment::LKeyScrollAttachment(LView* viewToScroll)
    : LAttachment(msg_KeyPress, true), mViewToScroll(viewToScroll) {}

void LKeyScrollAttachment::ExecuteSelf(MessageT, void* ioParam) {
  // Set first, so the early returns leave the key to the host; a scroll that has been made clears
  // it.
  SetExecuteHost(true);
  if (!ioParam || !mViewToScroll) return;
  const auto* event = static_cast<const EventRecord*>(ioParam);
  SPoint32 pos;
  mViewToScroll->GetScrollPosition(pos);
  SDimension16 frame;
  mViewToScroll->GetFrameSize(frame);
  SDimension32 image;
  mViewToScroll->GetImageSize(image);
  SInt32 dv;
  switch (static_cast<UInt8>(event->message & charCodeMask)) {
    case char_PageUp:
      dv = -frame.height;
      break;
    case char_PageDown:
      dv = frame.height;
      break;
    case char_Home:
      dv = -pos.v;
      break;
    case char_End:
      // An image of 1000, a frame of 300 and a position of 200 give 500, ending at 700.
      dv = image.height - frame.height - pos.v;
      break;
    default:
      return;
  }
  mViewToScroll->ScrollPinnedImageBy(0, dv, true);
  SetExecuteHost(false);
}
