// A popup button: a control pane showing its menu's current item; a click
// pops the menu up over the button (the responder chooses) and the chosen
// item becomes the value, which broadcasts.
#pragma once

#include "platform/classlib/LMenuController.h"

class LPopupButton : public LControlPane, public LMenuController {
 public:
  static constexpr ClassIDT class_ID = Fcc("popb");

  // The layout's fields end with the 'MENU' id (0: the empty menu).
  explicit LPopupButton(LStream* inStream);

  void SetValue(SInt32 value) override;

 protected:
  void ClickSelf(const SMouseDownEvent& mouseDown) override;
  void HotSpotResult(SInt16 hotSpot) override;
  // A box with the current item's text and a downward arrow.
  void DrawSelf() override;
  // Pops the menu up with the current item at the button's top left.
  void PopUp();
};
