// Attachments that draw backgrounds: a window's theme background and a
// pane's erase colour. Both act on the draw message (811), before the host
// draws itself, and let the host draw.
#pragma once

#include "platform/appearance/Appearance.h"
#include "platform/classlib/LAttachment.h"

// Erases the window's drawn area in its theme brush: the active one while
// the window is active, the inactive one otherwise. A change of activation
// shows where the window is redrawn next.
class LWindowThemeAttachment : public LAttachment {
 public:
  static constexpr FourCharCode class_ID = Fcc("wtha");

  explicit LWindowThemeAttachment(ThemeBrush activeBrush = kThemeBrushDialogBackgroundActive,
                                  ThemeBrush inactiveBrush = kThemeBrushDialogBackgroundInactive);
  // Reads the 'atch' fields, then the active and inactive brushes.
  explicit LWindowThemeAttachment(LStream* inStream);

 protected:
  void ExecuteSelf(MessageT message, void* ioParam) override;

  ThemeBrush mActiveBrush;
  ThemeBrush mInactiveBrush;
};

// Erases the host pane's frame in one colour.
class LColorEraseAttachment : public LAttachment {
 public:
  static constexpr FourCharCode class_ID = Fcc("cers");

  explicit LColorEraseAttachment(const RGBColor& color);
  // Reads the 'atch' fields, then the red, green and blue channels.
  explicit LColorEraseAttachment(LStream* inStream);

 protected:
  void ExecuteSelf(MessageT message, void* ioParam) override;

  RGBColor mColor;
};
