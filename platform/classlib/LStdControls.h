// The standard panes and controls of the kit: caption, static text, push
// button, check box and progress bar, and the registration of the control
// appearance classes.
#pragma once

#include <string>

#include "platform/classlib/LControl.h"
#include "platform/classlib/LPeriodical.h"

// A line of text; not a control.
class LCaption : public LPane {
 public:
  static constexpr ClassIDT class_ID = Fcc("capt");
  explicit LCaption(LStream* inStream);
  StringPtr GetDescriptor(Str255 outDescriptor) const override;
  // Refreshes only when the text changes.
  void SetDescriptor(ConstStringPtr text) override;

 protected:
  // The text in the pane's text traits, wrapped to the frame, dimmed while
  // the caption is inactive or disabled.
  void DrawSelf() override;

  std::string mText;
};

// A theme separator across the frame: horizontal when wider than tall.
class LSeparatorLine : public LPane {
 public:
  static constexpr ClassIDT class_ID = Fcc("sepl");
  explicit LSeparatorLine(LStream* inStream) : LPane(inStream) {}

 protected:
  void DrawSelf() override;
};

class LStaticText : public LControlPane {
 public:
  static constexpr ClassIDT class_ID = Fcc("stxt");
  explicit LStaticText(LStream* inStream) : LControlPane(inStream) {}
};

// Broadcasts its value message when clicked; its value stays. The default
// button (SetDefaultButton, or its dialog's default) is drawn with a ring.
class LPushButton : public LControlPane {
 public:
  static constexpr ClassIDT class_ID = Fcc("push");
  explicit LPushButton(LStream* inStream) : LControlPane(inStream) {}
  void SetDefaultButton(Boolean isDefault);
  Boolean IsDefaultButton() const;

 protected:
  Boolean mIsDefault = false;

  void HotSpotResult(SInt16 hotSpot) override;
};

// A click toggles the value between 0 and 1 (which broadcasts).
class LCheckBox : public LControlPane {
 public:
  static constexpr ClassIDT class_ID = Fcc("chbx");
  explicit LCheckBox(LStream* inStream) : LControlPane(inStream) {}

 protected:
  void HotSpotResult(SInt16 hotSpot) override;
};

// An indeterminate bar animates: its stripes move on by a step at each
// repeater pass while it is visible, so the animation follows the kit's
// clock (and a virtual clock keeps it deterministic).
class LProgressBar : public LControlPane, public LPeriodical {
 public:
  static constexpr ClassIDT class_ID = Fcc("pbar");
  explicit LProgressBar(LStream* inStream);
  Boolean IsIndeterminate() const { return mIndeterminate; }
  void SetIndeterminate(Boolean indeterminate);
  // How far the stripes have moved, in pixels.
  UInt32 GetPhase() const { return mPhase; }
  void SpendTime(const EventRecord& event) override;

 protected:
  Boolean mIndeterminate = false;
  UInt32 mPhase = 0;
};

class UControlRegistry {
 public:
  // The control classes above and their implementations.
  static void RegisterClasses();
};

namespace kit {
// Every class of the kit: panes, views, windows, dialog boxes, captions and
// the control appearance classes.
void RegisterKitClasses();
}  // namespace kit
