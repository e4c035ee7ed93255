// Message windows for long device operations: the framework has no event
// loop of its own, so these guards put a window up for as long as they live
// and the work polls them between its steps.
#pragma once

#include "platform/MacTypes.h"
#include "platform/classlib/LWindow.h"
#include "platform/windowmgr/Ports.h"

// Windows of the driver carry this window kind.
constexpr SInt16 kDriverWindowKind = 19999;

// Layouts of the message windows.
enum : ResIDT {
  kPrepareScanWindowID = 208,  // scan preparation, automatic detection; cancel "lCpl"
  kProgressWindowID = 209,     // progress bar "pPrg", percentage "pPrc"
  kNextImageWindowID = 602,    // waiting for the next image; cancel "IFni"
};

// A message window whose layout names a class that is not registered: not
// "out of memory".
constexpr OSErr kWindowClassMissingErr = unimpErr;

constexpr PaneIDT kProgressBarID = Fcc("pPrg");
constexpr PaneIDT kProgressTextID = Fcc("pPrc");

// A message window for the guard's lifetime, made from its layout with no
// super commander (the top commander takes it).
class ShowDlog {
 public:
  // error: 0; kWindowClassMissingErr when the layout names a class the
  // program does not have; -108 when the window cannot be made
  // otherwise. Either way the guard then holds no window. show: show and
  // activate the window and draw it at once.
  ShowDlog(ResIDT windowId, OSErr& error, Boolean show);
  // Closes the window (when it is still open), reactivates the desktop,
  // draws the top driver window left in front, and restores the port.
  virtual ~ShowDlog();
  ShowDlog(const ShowDlog&) = delete;
  ShowDlog& operator=(const ShowDlog&) = delete;

  // The window, or null (also once something else has closed it).
  LWindow* GetWindow() const;

 protected:
  GrafPtr mSavedPort = nullptr;
  ResIDT mWindowID;
  LWindow* mWindow = nullptr;
};

// The progress window of a preview or a scan.
class StProgDiolog : public ShowDlog {
 public:
  // As ShowDlog; with a pane and a title, the pane is hidden, the window
  // takes the title and is shown, activated and drawn.
  StProgDiolog(ResIDT windowId, OSErr& error, PaneIDT paneId, ConstStr255Param title, Boolean show);
  ~StProgDiolog() override = default;

  // Lets the controller handle one pending event, then shows value of
  // maximum as a percentage in the progress window (209, whatever window
  // the guard was made with). Nothing is shown for a maximum of 0. At 100%
  // it pauses 30 ticks so that the full bar is seen.
  virtual void SetProgress(long value, unsigned long maximum);
  virtual void UpdatePort();
};
