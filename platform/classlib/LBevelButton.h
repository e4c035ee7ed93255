// The bevel button: a control pane whose implementation (by default the
// grey-appearance LGABevelButtonImp) draws a bevelled face with a graphic,
// a title and, when it has a menu, a popup glyph.
//
// Behaviours: a push button broadcasts its value message on each click and
// keeps its value; a toggle button flips its value between 0 and 1 (which
// broadcasts once); a sticky button turns on and stays on. A toggle or
// sticky button whose value is on is selected and drawn pushed.
// A button with a menu ("mhnd") pops it up on a click and broadcasts the
// chosen item with its value message, leaving its value alone.
//
// From a layout the content kind is text only (0), an icon suite (1, 'icns'
// id), a colour icon (2, 'cicn' id) or a picture (3, 'PICT' id); an icon
// reference (132) is given at run time through the "cont" data tag.
#pragma once

#include "platform/classlib/LControl.h"

using ControlBevelButtonBehavior = UInt16;
enum : ControlBevelButtonBehavior {
  kControlBehaviorPushbutton = 0,
  kControlBehaviorToggles = 0x0100,
  kControlBehaviorSticky = 0x0200,
};

class LBevelButton : public LControlPane {
 public:
  static constexpr ClassIDT class_ID = Fcc("bbut");

  // A non-zero inImpID replaces the layout's implementation id.
  explicit LBevelButton(LStream* inStream, ClassIDT inImpID = 0);

  ControlBevelButtonBehavior GetBehavior() const { return mBehavior; }
  // The item chosen last from the button's menu; 0 for none.
  SInt16 GetCurrentMenuItem() const { return mCurrentMenuItem; }
  virtual void SetCurrentMenuItem(SInt16 inItem);

 protected:
  void HotSpotResult(SInt16 inHotSpot) override;
  Boolean TrackHotSpot(SInt16 inHotSpot, Point inPoint, EventModifiers inModifiers) override;

  ControlBevelButtonBehavior mBehavior = kControlBehaviorPushbutton;
  SInt16 mCurrentMenuItem = 0;
};
