// The progress dialog of a final scan (layout 210 on the film light path).
// The controller writes its bar "Prog" and percentage "Perc"; the dialog
// lists the scan's settings in rows below a separator, shows only the rows
// that apply, folds them away with the expander "vExp" (the state is kept in
// the settings file), turns Cancel into a user cancel of the scan, and keeps
// only its progress part when the scan runs without user interface. On a
// reflective scan it is a plain dialog box.
#pragma once

#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LDialogBox.h"

class CScanner;

class CScanDialog : public LDialogBox, public LBroadcaster {
 public:
  static constexpr ClassIDT class_ID = Fcc("FSdg");
  static constexpr ResIDT kLayoutID = 210;

  explicit CScanDialog(LStream* inStream);
  ~CScanDialog() override;

  // The controller's set-up after the window is made, in this order.
  virtual void SetAdvancedMode(UInt8 inAdvanced);
  virtual void InitialProgressForm();
  virtual void InitialProgressText();
  UInt8 GetAdvancedMode() const { return mAdvancedMode; }

  // The value text of one settings row; false for an id that is none.
  Boolean GetFScanprogInfo(PaneIDT inPaneID, Str255 outText);
  static void SetFScanprogInfo(PaneIDT inPaneID, ConstStr255Param inText);
  void DrowProgressText();

  // The saved fold state: 0 folded, 1 unfolded. Reading never throws: a
  // missing state reads folded (and is written as such); saving throws when
  // the settings file cannot be found or written.
  static SInt32 GetProgressState();
  static void SetProgressState(SInt32 inState);

  // Folds or unfolds the settings rows and saves the new state.
  void OnTransformProgDialog();
  // The height of the settings area: from the separator to the window's
  // bottom.
  SInt32 GetSeparatlocation();
  // The cut-down form of a scan without user interface.
  void SetUIOffFilmScanDialog();

  void ListenToMessage(MessageT inMessage, void* ioParam) override;

 protected:
  void FinishCreateSelf() override;

 private:
  void FitRows();
  void SetExpander(SInt32 inState);
  void Fold(bool inFold);

  CScanner* mScanner = nullptr;
  UInt8 mAdvancedMode = 0;
  // Fitted: the height folding takes away.
  SInt32 mDetailsHeight = 0;
};
