// The scanner test dialog (window 205): "Star" runs the scanner's self test
// on the main thread and "dMes" shows its outcome. A failed test cannot be
// repeated, and closing the dialog with "Clos" then ends the driver; a close
// command (Command-W, the close box) only closes it.
#pragma once

#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LDialogBox.h"

class CScanner;

class CTestScanDlog : public LDialogBox, public LBroadcaster {
 public:
  static constexpr ClassIDT class_ID = Fcc("tsSn");
  static constexpr ResIDT kLayoutID = 205;

  explicit CTestScanDlog(LStream* inStream);
  ~CTestScanDlog() override;

  // Takes the controller's scanner and puts the model's name into the
  // title.
  virtual void SetUpTestScanDlg();
  void ListenToMessage(MessageT inMessage, void* ioParam) override;

 protected:
  void FinishCreateSelf() override;

 private:
  void DoTestScanStart();
  void DoTestScanQuit();

  CScanner* mScanner = nullptr;
};
