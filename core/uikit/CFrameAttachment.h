// Draws a theme frame in place of its host pane: a generic well (kind 0), an
// edit-text frame on white (1) or a primary group box (2), with the host
// caption's text inside when asked.
#pragma once

#include "platform/classlib/ClassLibTypes.h"
#include "platform/classlib/LAttachment.h"

class LCaption;

class CFrameAttachment : public LAttachment {
 public:
  static constexpr ClassIDT class_ID = Fcc("FrmA");

  enum : UInt32 { frame_Well = 0, frame_EditText = 1, frame_PrimaryGroup = 2 };

  explicit CFrameAttachment(LStream* inStream);

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;

 private:
  UInt32 mFrameKind = frame_Well;
  UInt8 mDrawTitle = 0;
};
