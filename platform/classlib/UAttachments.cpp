/*
 * Paints a host's background when it is drawn or printed. Both attachments ignore other messages
 * and hand ioParam, taken as the frame, to EraseFrame; one uses a fixed colour, the other a theme
 * brush picked by the window's active state. The stream constructors read their fields right after
 * the base class's, so the read order is the data layout.
 */
#include "platform/classlib/UAttachments.h"

#include "platform/classlib/LWindow.h"
#include "platform/classlib/UDrawingState.h"

namespace {

// Erases the frame (the host's focused local frame) in the current back
// colour, keeping the port's colours and back pattern.
void EraseFrame(const Rect* frame, const RGBColor& back) {
  if (!frame) return;
  StColorState saved;
  static const Pattern kClear{{0, 0, 0, 0, 0, 0, 0, 0}};
  RGBBackColor(&back);
  // EraseRect fills with the back pattern; all-zero bits make every pixel the back colour.
  BackPat(&kClear);
  EraseRect(frame);
}

}  // namespace

LWindowThemeAttachment::LWindowThemeAttachment(ThemeBrush activeBrush, ThemeBrush inactiveBrush)
    : LAttachment(msg_DrawOrPrint, true),
      mActiveBrush(activeBrush),
      mInactiveBrush(inactiveBrush) {}

LWindowThemeAttachment::LWindowThemeAttachment(LStream* inStream) : LAttachment(inStream) {
  *inStream >> mActiveBrush >> mInactiveBrush;
}

void LWindowThemeAttachment::ExecuteSelf(MessageT message, void* ioParam) {
  if (message != msg_DrawOrPrint) return;
  auto* window = dynamic_cast<LWindow*>(GetOwnerHost());
  // A host that is not a window counts as active.
  bool active = !window || window->IsActive();
  RGBColor back;
  // Without a colour the frame stays unpainted, since back was never set.
  if (GetThemeBrushAsColor(active ? mActiveBrush : mInactiveBrush, 32, true, &back) != noErr)
    return;
  EraseFrame(static_cast<const Rect*>(ioParam), back);
}

LColorEraseAttachment::LColorEraseAttachment(const RGBColor& color)
    : LAttachment(msg_DrawOrPrint, true), mColor(color) {}

LColorEraseAttachment::LColorEraseAttachment(LStream* inStream) : LAttachment(inStream) {
  *inStream >> mColor.red >> mColor.green >> mColor.blue;
}

void LColorEraseAttachment::ExecuteSelf(MessageT message, void* ioParam) {
  if (message != msg_DrawOrPrint) return;
  EraseFrame(static_cast<const Rect*>(ioParam), mColor);
}
