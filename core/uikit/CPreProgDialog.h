// The preview progress dialog (window 209): a bar "pPrg" and its percentage
// "pPrc", shown while a preview is scanned, while film thumbnails or an index
// sheet are built and while a preview image is processed. Its owners (the
// main window, the compact film window, the film frame controllers) make it
// and hand it their counts.
#pragma once

#include "platform/classlib/LDialogBox.h"

class CPreProgDialog : public LDialogBox {
 public:
  static constexpr ClassIDT class_ID = Fcc("Pred");
  static constexpr ResIDT kLayoutID = 209;

  explicit CPreProgDialog(LStream* inStream);
  ~CPreProgDialog() override;

  // Shows value of maximum in window 209, whichever dialog it is called on.
  // With percent the bar shows value * 100 / maximum (0 for a maximum of 0);
  // without it, value itself, and a non-zero maximum becomes the bar's. A
  // changed text is drawn at once; a shown value above 99 then stays half a
  // second so that the full bar is seen.
  void SetProgress(long value, unsigned long maximum, UInt8 percent);

 protected:
  void FinishCreateSelf() override;
};
