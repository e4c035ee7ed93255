// Scrolls a view by the page keys: Page Up and Page Down by a frame's
// height, Home to the top and End to the bottom of the image, held within
// it and redrawn. Attached to a commander for the key message (814); it
// takes those four keys (the host does not see them) and passes the rest.
#pragma once

#include "platform/classlib/LAttachment.h"

class LView;

class LKeyScrollAttachment : public LAttachment {
 public:
  static constexpr FourCharCode class_ID = Fcc("ksca");

  explicit LKeyScrollAttachment(LView* viewToScroll);

 protected:
  void ExecuteSelf(MessageT message, void* ioParam) override;

  LView* mViewToScroll;
};
