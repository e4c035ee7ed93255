// The multiple-photo wizard (layout 201): the simple page opens it to choose
// the source, film kind and colour mode of a multi-crop scan. Multi-crop
// scanning is missing from this build: making the wizard throws
// kErrMultiCropUnavailable before any of it exists.
#pragma once

#include "core/multicrop/CMultiRectTracker.h"
#include "core/uikit/CVXWindow.h"

// What the wizard hands the simple page.
struct SMultiParam {
  UInt32 source;     // ICAP_LIGHTPATH: 1 film
  UInt32 filmKind;   // the film type
  UInt32 colorMode;  // EColorMode
};

class CMultiWizardWindow : public CVXWindow {
 public:
  static constexpr ClassIDT class_ID = Fcc("MlWi");
  static constexpr ResIDT kLayoutID = 201;

  // Throws kErrMultiCropUnavailable.
  explicit CMultiWizardWindow(LStream* inStream);
  ~CMultiWizardWindow() override;

  // Sets the wizard's controls from the settings before it is shown; throws
  // kErrMultiCropUnavailable.
  void InitializeSetting();
};

// What the wizard broadcasts ("MlWi") when it closes.
struct SMultiWizardData {
  UInt8 returnToMain;  // the wizard closes back to the main window
  UInt8 apply;         // the choice goes to the simple page
  SMultiParam choice;
};
