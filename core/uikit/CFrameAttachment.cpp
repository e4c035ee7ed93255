/*
 * Takes over the host's drawing: on a draw message it switches the host's own drawing off, then
 * paints one theme frame chosen by the kind and title flag read from the stream. A titled frame
 * needs a caption as host; with any other host the plain frame of the same kind is drawn. A kind
 * above the known ones draws nothing, yet the host still stays silent.
 */
#include "core/uikit/CFrameAttachment.h"

#include "platform/appearance/Appearance.h"
#include "platform/bundles/CFString.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/LStream.h"
#include "platform/classlib/UQDGlobals.h"
#include "platform/classlib/UTextTraits.h"
#include "platform/quickdraw/QuickDraw.h"

CFrameAttachment::CFrameAttachment(LStream* inStream) : LAttachment(inStream) {
  *inStream >> mFrameKind >> mDrawTitle;
}

void CFrameAttachment::ExecuteSelf(MessageT inMessage, void* ioParam) {
  if (inMessage != msg_DrawOrPrint || !ioParam) return;
  SetExecuteHost(false);
  Rect frame = *static_cast<const Rect*>(ioParam);
  // The host is known once the attachment is attached, not when it is made.
  auto* caption = dynamic_cast<LCaption*>(GetOwnerHost());
  if (mDrawTitle && caption && mFrameKind <= frame_PrimaryGroup) {
    // The title sits in a gap of the frame's top line, not on it.
    SInt16 just = UTextTraits::SetPortTextTraits(caption->GetTextTraitsID());
    Str255 text;
    caption->GetDescriptor(text);
    CFStringRef string = CFStringCreateWithPascalString(nullptr, text, kCFStringEncodingUTF8);
    DrawThemeTitledFrame(mFrameKind, &frame, string, kThemeSystemFont, kThemeStateActive, just);
    CFRelease(string);
    return;
  }
  switch (mFrameKind) {
    case frame_Well:
      InsetRect(&frame, 2, 2);
      DrawThemeGenericWell(&frame, kThemeStateActive, true);
      break;
    case frame_EditText: {
      // The inset leaves a 2-pixel margin for the frame: a 100 by 22 pane gives a 96 by 18 field.
      InsetRect(&frame, 2, 2);
      const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
      Pattern pattern;
      // EraseRect fills with the port's back pattern and back colour, so both must be white before
      // it runs.
      BackPat(UQDGlobals::GetWhitePat(&pattern));
      RGBBackColor(&white);
      EraseRect(&frame);
      DrawThemeEditTextFrame(&frame, kThemeStateActive);
      break;
    }
    case frame_PrimaryGroup:
      DrawThemePrimaryGroup(&frame, kThemeStateActive);
      break;
    default:
      break;
  }
}
