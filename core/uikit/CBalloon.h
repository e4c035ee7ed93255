// Help tags of the driver's windows: an attachment on the top commander that
// watches the events of one window and, while the user has help tags on,
// shows the string-list text of the control the mouse rests on.
//
// A tag is shown once the mouse has stayed 60 ticks on the same tagged pane
// (or a tagged view around it); a mouse-down, an activate event or leaving
// for an untagged place closes it. Closing a tag switches tags off and back
// to the user's setting, which never changes.
//
// Module state: sTargetWindows, the windows that have help tags; main thread
// only.
#pragma once

#include "platform/classlib/LAttachment.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/TArray.h"

// One row of a window's tag table: a pane id and its text, an item (from 1)
// of a string list.
struct SBalloonTip {
  SInt32 paneID;
  SInt16 strListID;
  SInt16 strIndex;
};
static_assert(sizeof(SBalloonTip) == 8, "tag tables are 8-byte rows");

// What a window may change of its tags at run time. Every answer is true in
// the base: the table's text stands.
class CBalloonHandler {
 public:
  virtual ~CBalloonHandler() = default;
  // Just before a tag is shown; ioTip holds the pane id and zeros. Fill the
  // list and index and answer false to show that text instead of the table's.
  virtual Boolean GetBalloonStrByPaneID(SBalloonTip* /*ioTip*/, LPane* /*inPane*/) { return true; }
  // While a tag stays on its pane, with the tag shown: false when its text
  // is no longer the right one (it is shown again, after the wait).
  virtual Boolean GetBalloonConfirmStrByPaneID(SBalloonTip* /*inTip*/) { return true; }
  virtual Boolean GetIgnoreBalloonByPaneID(long /*inPaneID*/) { return true; }
};

class CBalloon : public LAttachment {
 public:
  static constexpr UInt32 kTagDelay = 60;  // ticks of rest before a tag shows

  // Copies the first inCount rows; the handler may be null and is not owned.
  CBalloon(LWindow* inWindow, const SBalloonTip* inTips, short inCount, CBalloonHandler* inHandler);
  ~CBalloon() override;

  LWindow* GetWindow() const { return mWindow; }

  // The windows that have help tags, in the order they got them.
  static TArray<LWindow*> sTargetWindows;

 protected:
  void ExecuteSelf(MessageT inMessage, void* ioParam) override;

 private:
  const SBalloonTip* FindTip(PaneIDT inPaneID) const;
  void ShowTag(const SBalloonTip& inRow, LPane* inPane);
  void ForgetTag();

  LWindow* mWindow;
  TArray<SBalloonTip> mTips;
  long mShownPaneID = -1;
  SInt16 mShownListID = 0;
  SInt16 mShownIndex = 0;
  Boolean mHasTip = false;
  Boolean mWaiting = false;
  long mWaitPaneID = 0;
  UInt32 mWaitStart = 0;
  CBalloonHandler* mHandler;
};

// Hangs a CBalloon for the window on the top commander (which owns it) and
// answers it; the window keeps it for CloseBalloonHelp.
CBalloon* SetBalloonHelp(LWindow* inWindow, const SBalloonTip* inTips, short inCount,
                         CBalloonHandler* inHandler);
// Takes the tags off the top commander and deletes them; null is ignored.
void CloseBalloonHelp(CBalloon* inBalloon);
