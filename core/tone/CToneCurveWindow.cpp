// The tone-curve window: a free curve per channel in the curve editor, or
// one of the presets of the popup; the popup remembers per channel which
// preset the curve came from, 5 when it was edited by hand.
#include "core/tone/CCurveEditView.h"
#include "core/tone/CToneWindow.h"
#include "core/tone/ToneMessages.h"
#include "core/uikit/BalloonTables.h"
#include "core/uikit/UIGuards.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/UReanimator.h"

namespace {

constexpr ResIDT kListenerList = 1006;
constexpr PaneIDT kPresetPopup = Fcc("TnSC");
constexpr PaneIDT kCurveEditor = Fcc("TnEC");
constexpr UInt16 kStraight = 1;
constexpr UInt16 kEdited = 5;

// The points each preset adds between (0, 0) and (255, 255): v the output,
// h the input.
struct SPreset {
  UInt16 choice;
  // Only this many entries of points are used; the remainder is filler.
  short count;
  Point points[2];
};
// Choice 2, for example, lifts input 30 to output 103 and input 100 to 195. The straight line has
// no row, because its two end points are already the whole curve.
const SPreset sPresets[] = {
    {2, 2, {{103, 30}, {195, 100}}},
    {3, 1, {{131, 155}, {0, 0}}},
    {4, 2, {{40, 75}, {225, 175}}},
};

}  // namespace

CToneCurveWindow::CToneCurveWindow(LStream* inStream) : CToneWindow(inStream) {}

void CToneCurveWindow::FinishCreateSelf() {
  CToneWindow::FinishCreateSelf();
  UReanimator::LinkListenerToControls(this, this, kListenerList);
  // The editor may be absent, leaving this null, so its users test it first.
  mCurveEdit = dynamic_cast<CCurveEditView*>(FindPaneByID(kCurveEditor));
  if (mCurveEdit) mCurveEdit->AddListener(this);
  OnExpandView(0);
}

void CToneCurveWindow::InitializeSelf() {
  // The test keeps a repeated Initialize from making a second set of help tags.
  if (!mBalloon) mBalloon = SetBalloonHelp(this, sBalloonToneCurve, kBalloonToneCurveCount, this);
}

CCurveEditView* CToneCurveWindow::GetCurveEditView() const { return mCurveEdit; }

UInt16 CToneCurveWindow::GetPresetChoice(short channel) const {
  return mPresetChoice[ToneChannel(channel)];
}

// Only replaces the points; the caller has to run GenerateCurve afterwards.
void CToneCurveWindow::StraightLine(short channel) {
  if (!mCurveEdit) return;
  mCurveEdit->Reset(channel);
  mCurveEdit->AddPoint(channel, Point{0, 0});
  mCurveEdit->AddPoint(channel, Point{255, 255});
}

void CToneCurveWindow::Recalculate() {
  if (mAdvTone) mAdvTone->OnCalcToneCurve(true);
}

// Starts from the straight line and adds the points of the matching preset, so a value without a
// row leaves the line as it is.
void CToneCurveWindow::OnSpecialToneCurve(long value) {
  PostToneChange();
  const short active = short(mActiveChannel);
  StraightLine(active);
  mPresetChoice[active] = UInt16(value);
  for (const SPreset& preset : sPresets) {
    if (preset.choice != value || !mCurveEdit) continue;
    for (short n = 0; n < preset.count; ++n) mCurveEdit->AddPoint(active, preset.points[n]);
  }
  if (mCurveEdit) {
    // The handle selected earlier belonged to points that have just been replaced.
    mCurveEdit->DeselectHandle();
    mCurveEdit->GenerateCurve(active, true);
  }
  Recalculate();
}

void CToneCurveWindow::OnCutomCurve() {
  PostToneChange();
  // Without this, setting the popup would come back through ListenToMessage as a preset choice,
  // and OnSpecialToneCurve would replace the edited curve with a straight line.
  StStopListener quiet(this);
  mPresetChoice[mActiveChannel] = kEdited;
  if (auto* popup = dynamic_cast<LControl*>(FindPaneByID(kPresetPopup))) popup->SetValue(kEdited);
}

void CToneCurveWindow::OnChannel(long value) {
  // Popup items count from 1 and channels from 0: item 3 is channel 2, and the 0 passed for a
  // missing parameter becomes -1, which falls back to the master.
  mActiveChannel = UInt16(ToneChannel(value - 1));
  if (mCurveEdit) {
    mCurveEdit->SetActiveChannel(short(mActiveChannel));
    mCurveEdit->Draw(nullptr);
  }
  // Set quietly, because showing the channel's remembered preset must not apply it again over the
  // points.
  SetQuietValue(kPresetPopup, mPresetChoice[mActiveChannel]);
}

void CToneCurveWindow::RecomputeCurve() {
  const short active = short(mActiveChannel);
  if (mCurveEdit) {
    // With a colour channel active the other colours are generated first and the active one last;
    // with the master active only the master is generated.
    if (active != 0)
      for (short channel = 1; channel < 4; ++channel)
        if (channel != active) mCurveEdit->GenerateCurve(channel, true);
    mCurveEdit->GenerateCurve(active, true);
  }
  Recalculate();
}

void CToneCurveWindow::OnReset() {
  mActiveChannel = 0;
  // Resets all four channels whichever was active, ending with the master, which then becomes the
  // active one.
  for (short channel = 3; channel >= 0; --channel) {
    StraightLine(channel);
    mPresetChoice[channel] = kStraight;
    if (mCurveEdit) mCurveEdit->GenerateCurve(channel, channel == 0);
  }
  SetQuietValue(kPresetPopup, kStraight);
  // The popup is set without its broadcast and OnChannel is called directly, so the tone is
  // recalculated once, at the end.
  SetQuietValue(Fcc("Chnl"), 1);
  OnChannel(1);
  Draw(nullptr);
  Recalculate();
}

void CToneCurveWindow::ListenToMessage(MessageT message, void* param) {
  CToneWindow::ListenToMessage(message, param);
  switch (message) {
    case CCurveEditView::msg_CurveChanging:
      OnCutomCurve();
      break;
    case CCurveEditView::msg_CurveChanged:
      Recalculate();
      break;
    case kPresetPopup:
      OnSpecialToneCurve(param ? *static_cast<const SInt32*>(param) : kStraight);
      break;
    default:
      break;
  }
}

void CToneCurveWindow::LoadToneInfo(const SToneInfo& info, bool withChannel) {
  // Only the low 16 bits name the channel: 0x10002 selects channel 2, while a low half of 4 or
  // more selects the master.
  if (withChannel) mActiveChannel = UInt16(ToneChannel(long(info.curveChannel & 0xFFFF)));
  for (short channel = 0; channel < 4; ++channel) {
    if (!mCurveEdit) break;
    SInt16 count = info.pointCount[channel];
    // The count comes from the record, so it is held to 0..kToneMaxCurvePoints before the editor
    // is given the array.
    if (count < 0) count = 0;
    if (count > kToneMaxCurvePoints) count = kToneMaxCurvePoints;
    mCurveEdit->SetPoints(channel, info.points[channel], count);
    mCurveEdit->GenerateCurve(channel, channel == 3);
  }
  for (short channel = 0; channel < 4; ++channel) mPresetChoice[channel] = info.preset[channel];
  SetQuietValue(kPresetPopup, mPresetChoice[mActiveChannel]);
  // Comes last because this popup change does broadcast, and the handlers it starts read the
  // points and presets loaded above.
  if (withChannel) ShowChannel(short(mActiveChannel));
}

void CToneCurveWindow::HandleMessage(SInt32 message, unsigned long p1, unsigned long p2) {
  HandleAdjustingMessage(message, p1, p2, kMsgToneApplyCurve, kMsgToneResetCurve);
}
