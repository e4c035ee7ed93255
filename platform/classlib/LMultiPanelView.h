// A view that shows one of several panels, each a view built from its own
// layout. A panel is made on the first switch to it and kept afterwards, so
// what the user set on it survives switching away and back. The view
// switches when it hears its switch message with a pointer to the new panel
// number (a tab control's value message).
//
// Panels are numbered from 1. From a layout, panel n is layout first + n - 1.
// Listeners added with AddPanelListener are linked to each panel's controls
// named by the listener list ('RidL') of the panel's layout id, once for
// each panel, when it is made (or at once for panels already made).
#pragma once

#include <vector>

#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LView.h"

class LCommander;

class LMultiPanelView : public LView, public LListener {
 public:
  static constexpr ClassIDT class_ID = Fcc("mpvw");
  static constexpr UInt16 index_Last = 0xFFFF;

  LMultiPanelView() = default;
  explicit LMultiPanelView(LStream* inStream);

  UInt16 GetPanelCount() const { return UInt16(mPanelIDs.size()); }
  // The panel, or null while it is not made yet or n is out of range.
  LPane* GetPanel(UInt16 inIndex) const;
  UInt16 GetCurrentIndex() const { return mCurrentIndex; }
  LPane* GetCurrentPanel() const { return GetPanel(mCurrentIndex); }
  ResIDT GetPanelResID(UInt16 inIndex) const;

  // Makes the panel when needed, hides the current one and shows the new
  // one. Throws paramErr for a number that is no panel's.
  virtual void SwitchToPanel(UInt16 inIndex, Boolean inRefresh = true);
  // A panel of layout inPanelResID, or the given pane (already inside this
  // view), as panel inWhere (1 to count + 1; index_Last for the end).
  virtual void AddPanel(ResIDT inPanelResID, LPane* inPanel = nullptr, UInt16 inWhere = index_Last);

  MessageT GetSwitchMessage() const { return mSwitchMessage; }
  // Takes the panel out of the list without deleting it (the caller owns it
  // from then on); null for a number that is no panel's.
  LPane* RemovePanel(UInt16 inIndex);

  void SetSwitchMessage(MessageT inMessage) { mSwitchMessage = inMessage; }
  // The commander of the panels' commanders; the window when none is set.
  void SetPanelCommander(LCommander* inCommander) { mCommander = inCommander; }
  void AddPanelListener(LListener* inListener);

  void ListenToMessage(MessageT inMessage, void* ioParam) override;

 protected:
  void FinishCreateSelf() override;
  // Builds panel inIndex from its layout inside this view.
  virtual LPane* CreatePanel(UInt16 inIndex);

 private:
  void LinkListeners(UInt16 inIndex, LListener* inListener);

  std::vector<ResIDT> mPanelIDs;
  std::vector<LPane*> mPanels;  // owned as subpanes
  UInt16 mCurrentIndex = 0;
  UInt16 mInitialIndex = 0;
  MessageT mSwitchMessage = msg_Nothing;
  LCommander* mCommander = nullptr;
  std::vector<LListener*> mPanelListeners;

 public:
  // A view made in code with no panels yet; panels are added as panes.
  LMultiPanelView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo)
      : LView(inPaneInfo, inViewInfo) {}
};
