// What every pane that edits text on a TextEdit record does as a commander
// and a periodical, whatever pane it is (a one-line field, a view of wrapped
// text): a click makes it the target before it places the caret, the caret
// blinks while it is the target, Tab rotation stops at it while it is
// enabled, and it gives the target back when it is hidden or disabled.
//
// The pane makes the record (mTextEditH) and disposes of it; it says where
// the record lies (AlignTextEditRects) and how a change of target shows
// (DrawTargetChange).
#pragma once

#include "platform/classlib/LCommander.h"
#include "platform/classlib/LPane.h"
#include "platform/classlib/LPeriodical.h"
#include "platform/events/CarbonEvents.h"
#include "platform/events/Events.h"
#include "platform/windowmgr/TextEdit.h"

template <class PaneBase>
class TTextEditPane : public PaneBase, public LCommander, public LPeriodical {
 public:
  TEHandle GetMacTEH() const { return mTextEditH; }

  virtual void SelectAll() {
    TESetSelect(0, (*mTextEditH)->teLength, mTextEditH);
    this->Refresh();
  }

  Boolean ObeyCommand(CommandT command, void* ioParam) override {
    if (command == msg_TabSelect) return this->IsEnabled();
    return LCommander::ObeyCommand(command, ioParam);
  }

  void SpendTime(const EventRecord&) override {
    if (!(*mTextEditH)->active || !this->FocusExposed()) return;
    AlignTextEditRects();
    TEIdle(mTextEditH);
  }

 protected:
  explicit TTextEditPane(LStream* inStream) : PaneBase(inStream) {}

  // Makes the record's rectangles follow the pane.
  virtual void AlignTextEditRects() = 0;
  // Shows that the record became active or inactive.
  virtual void DrawTargetChange() { this->Refresh(); }

  void BeTarget() override {
    this->FocusDraw();
    TEActivate(mTextEditH);
    DrawTargetChange();
    StartIdling(TicksToEventTime(GetCaretTime()));
  }

  void DontBeTarget() override {
    this->FocusDraw();
    TEDeactivate(mTextEditH);
    DrawTargetChange();
    StopIdling();
  }

  void ClickSelf(const SMouseDownEvent& mouseDown) override {
    if (!IsTarget()) SwitchTarget(this);
    if (!IsTarget()) return;
    this->FocusDraw();
    AlignTextEditRects();
    TEClick(mouseDown.whereLocal, (mouseDown.macEvent.modifiers & shiftKey) != 0, mTextEditH);
    this->Refresh();
  }

  void HideSelf() override { LeaveTarget(); }
  void DisableSelf() override { LeaveTarget(); }

  // Hands the target to the super-commander while the record still exists.
  void LeaveTarget() {
    if (IsOnDuty() && GetSuperCommander()) SwitchTarget(GetSuperCommander());
  }

  TEHandle mTextEditH = nullptr;
};
