/*
 * Switches between panels kept in a numbered list. Two parallel vectors hold each panel's layout
 * id and its pane, null until it is made, and both must be changed together so that an index means
 * the same panel in each. The switch message, the layout's initial number and direct calls all end
 * in SwitchToPanel, which builds a missing pane through CreatePanel. Listeners are remembered, so
 * panels built later are linked as well.
 */
#include "platform/classlib/LMultiPanelView.h"

#include <string>

#include "platform/classlib/LWindow.h"
#include "platform/classlib/UReanimator.h"

LMultiPanelView::LMultiPanelView(LStream* inStream) : LView(inStream) {
  SInt16 count = 0, first = 0, initial = 0;
  *inStream >> count >> first >> initial >> mSwitchMessage;
  if (count < 0) count = 0;
  // A first id of 200 and a count of 3 give 200, 201 and 202.
  for (SInt16 n = 0; n < count; ++n) mPanelIDs.push_back(ResIDT(first + n));
  mPanels.assign(mPanelIDs.size(), nullptr);
  // A number outside 1 to count becomes 0, and FinishCreateSelf then shows no panel.
  mInitialIndex = initial > 0 && initial <= count ? UInt16(initial) : 0;
}

LPane* LMultiPanelView::GetPanel(UInt16 inIndex) const {
  return inIndex >= 1 && inIndex <= mPanels.size() ? mPanels[inIndex - 1] : nullptr;
}

ResIDT LMultiPanelView::GetPanelResID(UInt16 inIndex) const {
  return inIndex >= 1 && inIndex <= mPanelIDs.size() ? mPanelIDs[inIndex - 1] : 0;
}

void LMultiPanelView::SwitchToPanel(UInt16 inIndex, Boolean inRefresh) {
  if (inIndex < 1 || inIndex > mPanelIDs.size())
    throw LException(paramErr, ("no panel " + std::to_string(inIndex) + " of " +
                                std::to_string(mPanelIDs.size()))
                                   .c_str());
  if (inIndex == mCurrentIndex && GetPanel(inIndex)) return;
  LPane* panel = GetPanel(inIndex);
  // Built before the old panel is hidden, so if the layout cannot be built the old one stays
  // current and shown.
  if (!panel) panel = CreatePanel(inIndex);
  if (LPane* old = GetCurrentPanel(); old && old != panel) old->Hide();
  mCurrentIndex = inIndex;
  panel->Show();
  if (inRefresh) Refresh();
}

void LMultiPanelView::AddPanel(ResIDT inPanelResID, LPane* inPanel, UInt16 inWhere) {
  // Position 0 is treated as 1, and anything beyond the count as the end.
  size_t at = inWhere == index_Last || inWhere > mPanelIDs.size() ? mPanelIDs.size()
              : inWhere < 1                                       ? 0
                                                                  : size_t(inWhere - 1);
  mPanelIDs.insert(mPanelIDs.begin() + long(at), inPanelResID);
  mPanels.insert(mPanels.begin() + long(at), inPanel);
  // The insertion place counts from 0 and the current index from 1: with panel 2 current,
  // inserting at 0 or 1 makes it 3, at 2 leaves it.
  if (mCurrentIndex > at) ++mCurrentIndex;
  if (inPanel)
    for (LListener* l : mPanelListeners) LinkListeners(UInt16(at + 1), l);
}

LPane* LMultiPanelView::RemovePanel(UInt16 inIndex) {
  if (inIndex < 1 || inIndex > mPanelIDs.size()) return nullptr;
  LPane* panel = mPanels[inIndex - 1];
  mPanelIDs.erase(mPanelIDs.begin() + (inIndex - 1));
  mPanels.erase(mPanels.begin() + (inIndex - 1));
  // Removing the current panel leaves none current (0); removing an earlier one moves the number
  // down with its panel.
  if (mCurrentIndex == inIndex)
    mCurrentIndex = 0;
  else if (mCurrentIndex > inIndex)
    --mCurrentIndex;
  if (panel) panel->PutInside(nullptr);
  return panel;
}

void LMultiPanelView::AddPanelListener(LListener* inListener) {
  if (!inListener) return;
  // A listener already known is refused, so its links are not made twice.
  for (LListener* l : mPanelListeners)
    if (l == inListener) return;
  mPanelListeners.push_back(inListener);
  for (UInt16 n = 1; n <= mPanels.size(); ++n) LinkListeners(n, inListener);
}

void LMultiPanelView::ListenToMessage(MessageT inMessage, void* ioParam) {
  // msg_Nothing is the default switch message, so it has to be ruled out or an unset view would
  // react to it.
  if (inMessage != mSwitchMessage || inMessage == msg_Nothing || !ioParam) return;
  SInt32 index = *static_cast<SInt32*>(ioParam);
  // A tab control without a panel for its tab (no panels yet) shows nothing new.
  if (index >= 1 && index <= SInt32(mPanelIDs.size())) SwitchToPanel(UInt16(index));
}

void LMultiPanelView::FinishCreateSelf() {
  // Done here and not in the constructor, where virtual calls would not reach a subclass's
  // SwitchToPanel or CreatePanel.
  if (mInitialIndex > 0) SwitchToPanel(mInitialIndex, false);
}

LPane* LMultiPanelView::CreatePanel(UInt16 inIndex) {
  LCommander* commander = mCommander;
  if (!commander) commander = LWindow::FetchWindowObject(GetMacWindow());
  LView* panel = UReanimator::CreateView(mPanelIDs[inIndex - 1], this, commander);
  // Stored before linking, because LinkListeners finds the pane through GetPanel.
  mPanels[inIndex - 1] = panel;
  for (LListener* l : mPanelListeners) LinkListeners(inIndex, l);
  return panel;
}

void LMultiPanelView::LinkListeners(UInt16 inIndex, LListener* inListener) {
  // The cast gives null both for a panel not made yet and for a pane that is no view; either is
  // skipped.
  auto* view = dynamic_cast<LView*>(GetPanel(inIndex));
  ResIDT id = GetPanelResID(inIndex);
  if (view && id != 0) UReanimator::LinkListenerToControls(inListener, view, id);
}
