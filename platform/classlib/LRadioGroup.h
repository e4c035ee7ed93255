// Radio buttons and their group.
//
// A radio button's click turns it on (an on button stays on). A radio
// group is a view: of the radio buttons inside it, at most one is on, so a
// button turned on (by a click or by SetValue) turns the one that was on
// off. That one is turned off without broadcasting: a choice made is heard
// as one value message, the new button's.
#pragma once

#include "platform/classlib/LControl.h"
#include "platform/classlib/LView.h"

class LRadioGroup;

class LRadioButton : public LControlPane {
 public:
  static constexpr ClassIDT class_ID = Fcc("rdbt");
  explicit LRadioButton(LStream* inStream) : LControlPane(inStream) {}

  void SetValue(SInt32 value) override;

 protected:
  void HotSpotResult(SInt16 hotSpot) override;
  // A ring with a dot when on, the title beside it.
  void DrawSelf() override;
  // The innermost radio group around the button, or null.
  LRadioGroup* FindGroup() const;
};

class LRadioGroup : public LView {
 public:
  static constexpr ClassIDT class_ID = Fcc("radg");
  explicit LRadioGroup(LStream* inStream) : LView(inStream) {}

  // The button that is on, or null.
  LControl* GetCurrentRadio() const;
  PaneIDT GetCurrentRadioID() const;
  // Turns the button with that id on (and so the others off).
  void SetCurrentRadioID(PaneIDT id);

  // A button of the group was turned on: the others go off, silently.
  virtual void RadioTurnedOn(LControl* radio);

 protected:
  // Several buttons on in the layout: only the first stays on.
  void FinishCreateSelf() override;
};
