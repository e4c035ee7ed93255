// The gamma window: per channel a gamma of 0.1 to 10.0 and its inverse,
// both kept to two decimals, and the 8-bit curve the gamma gives in the
// curve view.
#include <cmath>

#include "core/base/DecimalText.h"
#include "core/base/ShowMessage.h"
#include "core/image/UImage.h"
#include "core/tone/CGammaView.h"
#include "core/tone/CToneWindow.h"
#include "core/tone/CVXSlider.h"
#include "core/tone/ToneMessages.h"
#include "core/uikit/BalloonTables.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/CVXEditText.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/UReanimator.h"

namespace {

constexpr ResIDT kListenerList = 1004;
// The two limits are inverses of each other, so a gamma within them has an inverse within them
// too, and one range check serves both fields.
constexpr double kLeastGamma = 0.1;
constexpr double kMostGamma = 10.0;
constexpr double kStep = 0.01;
constexpr SInt16 kErrValueRange = -20011;
constexpr long kChannelIcon = 20114;

constexpr PaneIDT kGammaSlider = Fcc("TnGa");
constexpr PaneIDT kGammaField = Fcc("TnMG");
constexpr PaneIDT kInverseField = Fcc("TnSG");
constexpr PaneIDT kGammaArrows = Fcc("ArMG");
constexpr PaneIDT kInverseArrows = Fcc("ArSG");
constexpr PaneIDT kCurveView = Fcc("TnV2");

// To the nearest hundredth: a two-decimal value held as a double may lie
// just below its decimal form (0.29 is 0.28999...), so cutting would step low.
double Hundredths(double value) { return std::round(value * 100.0) / 100.0; }

void WriteTwoDecimals(LPane* field, double value) {
  if (!field) return;
  Str255 text{};
  DoubleToStr(Hundredths(value), text, 2);
  field->SetDescriptor(text);
}

double ReadNumber(LPane* field) {
  Str255 text{};
  if (field) field->GetDescriptor(text);
  return StrToDouble(text, true);
}

bool InRange(double value) { return value >= kLeastGamma && value <= kMostGamma; }

}  // namespace

CGammaWindow::CGammaWindow(LStream* inStream) : CToneWindow(inStream) {}

void CGammaWindow::FinishCreateSelf() {
  CToneWindow::FinishCreateSelf();
  UReanimator::LinkListenerToControls(this, this, kListenerList);
  UIcons::SetIcon(this, long(Fcc("TCha")), kChannelIcon);
  // The cast gives null when the pane is absent or of another class, so each use of mGammaSlider
  // tests it first.
  mGammaSlider = dynamic_cast<CVXSlider*>(FindPaneByID(kGammaSlider));
  if (mGammaSlider) mGammaSlider->AddListener(this);
  for (PaneIDT id : {kInverseField, kGammaField})
    if (auto* field = dynamic_cast<LEditText*>(FindPaneByID(id)))
      field->SetKeyFilter(UUIKeyFilters::DecimalField);
  OnExpandView(0);
}

// Setting the active gamma to its own value recomputes the inverse and the curve, so the view and
// the fields start out in agreement. The balloon help is attached only once, however often this
// runs.
void CGammaWindow::InitializeSelf() {
  if (!mBalloon) mBalloon = SetBalloonHelp(this, sBalloonGamma, kBalloonGammaCount, this);
  SetGamma(short(mActiveChannel), mGamma[mActiveChannel], false, true, true);
  UpdateGammaControls(short(mActiveChannel));
}

double CGammaWindow::GetGamma(short channel) const { return mGamma[ToneChannel(channel)]; }

// Without refresh the curve is only stored in the view, which lets callers prepare several
// channels and draw once. With it the view is drawn before mAdvTone is told.
void CGammaWindow::CalcCurveFromGamma(short channel, unsigned char refresh) {
  channel = ToneChannel(channel);
  UInt8 curve[256];
  UImage::CurveFromBCG(curve, 128, 128, mGamma[channel], nullptr);
  auto* view = dynamic_cast<CGammaView*>(FindPaneByID(kCurveView));
  if (view) view->SetCurve(channel, curve, false);
  if (!refresh) return;
  if (view) view->Draw(nullptr);
  if (mAdvTone) mAdvTone->OnCalcToneCurve(true);
}

void CGammaWindow::SetGamma(short channel, double value, unsigned char isInverse, unsigned char now,
                            unsigned char refresh) {
  // Only a positive number has an inverse; the callers keep to 0.1 to 10.
  if (!(value > 0.0) || !std::isfinite(value)) return;
  channel = ToneChannel(channel);
  // Both numbers come from the unrounded value and are rounded separately, so their product is
  // only near 1. A gamma of 2.2 stores the inverse 0.45, while an inverse of 0.45 stores the gamma
  // 2.22.
  const double other = 1.0 / value;
  mGamma[channel] = Hundredths(isInverse ? other : value);
  mInverse[channel] = Hundredths(isInverse ? value : other);
  // When not done now, the calculation is left to the posted message and refresh is ignored.
  if (now)
    CalcCurveFromGamma(channel, refresh);
  else
    PostApply(kMsgToneApplyGamma);
}

// For a colour channel the view draws all three colours, so the other two are stored silently
// before the active one triggers the single redraw. For channel 0 its own curve is enough.
void CGammaWindow::RecomputeCurve() {
  const short active = short(mActiveChannel);
  if (active != 0)
    for (short channel = 1; channel < 4; ++channel)
      if (channel != active) CalcCurveFromGamma(channel, false);
  CalcCurveFromGamma(active, true);
}

void CGammaWindow::UpdateGammaControls(short channel) {
  channel = ToneChannel(channel);
  // Setting the slider would otherwise come back through ListenToMessage as a user's move and run
  // OnGamma again.
  StStopListener quiet(this);
  // The slider counts in hundredths. It needs rounding, as 0.29 * 100 falls just below 29 in a
  // double and would be cut to 28.
  if (mGammaSlider) mGammaSlider->SetValue(SInt32(std::lround(mGamma[channel] * 100.0)));
  const struct {
    PaneIDT id;
    double value;
  } fields[] = {{kGammaField, mGamma[channel]}, {kInverseField, mInverse[channel]}};
  for (const auto& field : fields) {
    LPane* pane = FindPaneByID(field.id);
    if (!pane) continue;
    WriteTwoDecimals(pane, field.value);
    pane->Draw(nullptr);
  }
}

void CGammaWindow::OnChannel(long value) {
  // The control counts channels from 1, the arrays from 0.
  mActiveChannel = UInt16(ToneChannel(value - 1));
  if (auto* view = dynamic_cast<CGammaView*>(FindPaneByID(kCurveView))) {
    view->SetActiveChannel(short(mActiveChannel));
    view->Draw(nullptr);
  }
  UpdateGammaControls(short(mActiveChannel));
}

void CGammaWindow::OnReset() {
  mActiveChannel = 0;
  // Runs downwards so that channel 0 comes last and is the only one to redraw, when the other
  // curves are already in place.
  for (short channel = 3; channel >= 0; --channel)
    SetGamma(channel, channel == 0 ? 1.8 : 1.0, false, true, channel == 0);
  SetQuietValue(Fcc("Chnl"), 1);
  OnChannel(1);
  Draw(nullptr);
}

// A slider value of 45 means gamma 0.45 and gives the inverse 2.22. The curve is left to the
// posted message, while the fields follow at once.
void CGammaWindow::OnGamma() {
  PostToneChange();
  if (mGammaSlider)
    SetGamma(short(mActiveChannel), mGammaSlider->GetValue() / 100.0, false, false, true);
  UpdateGammaControls(short(mActiveChannel));
}

// Returns true when the entry is refused, which OnConfirmDescriptor passes back to the field. A
// refused entry is replaced by the stored value, and the message appears only for an entry made by
// the user.
unsigned char CGammaWindow::OnValueEdit(PaneIDT field, bool inverse, unsigned char byUser) {
  LPane* pane = FindPaneByID(field);
  if (!pane) return false;
  const short active = short(mActiveChannel);
  const double stored = inverse ? mInverse[active] : mGamma[active];
  const double value = ReadNumber(pane);
  StStopListener quiet(this);
  // The number is tested as typed, before rounding, so 10.004 is refused although it would be
  // written as 10.00.
  if (!InRange(value)) {
    if (byUser) ShowMessage(kErrValueRange);
    WriteTwoDecimals(pane, stored);
    return true;
  }
  WriteTwoDecimals(pane, value);
  // Both sides come from the same rounding, so comparing doubles exactly works. It also protects
  // the stored pair: gamma 3.0 shows the inverse 0.33, and confirming that 0.33 unchanged must not
  // turn the gamma into 3.03.
  if (Hundredths(value) != stored) {
    PostToneChange();
    SetGamma(active, value, inverse, false, true);
    UpdateGammaControls(active);
  }
  return false;
}

unsigned char CGammaWindow::OnGammaMGEdit(unsigned char byUser) {
  return OnValueEdit(kGammaField, false, byUser);
}

unsigned char CGammaWindow::OnGammaSGEdit(unsigned char byUser) {
  return OnValueEdit(kInverseField, true, byUser);
}

// Confirmations from other fields pass by with their refused flag untouched.
void CGammaWindow::OnConfirmDescriptor(void* param) {
  auto* confirm = static_cast<SConfParam*>(param);
  const PaneIDT field = ConfirmedField(confirm);
  if (field == kGammaField || field == kInverseField)
    confirm->refused = OnValueEdit(field, field == kInverseField, confirm->byUser);
}

// Steps the shown value by 0.01, down for a direction below 1 and up otherwise. The new number is
// only written to the field here; storing it is the work of OnValueEdit when the field is
// confirmed.
void CGammaWindow::OnArrow(PaneIDT arrows, bool inverse, long direction) {
  PostToneChange();
  const PaneIDT fieldID = inverse ? kInverseField : kGammaField;
  auto* field = dynamic_cast<CVXEditText*>(FindPaneByID(fieldID));
  if (field) LCommander::SwitchTarget(field);
  {
    // The arrows go back to 0 so that the next click is a change of value again, and quietly, so
    // that the reset is not taken for a click.
    StStopListener quiet(this);
    if (auto* control = dynamic_cast<LControl*>(FindPaneByID(arrows))) control->SetValue(0);
  }
  const double stored = inverse ? mInverse[mActiveChannel] : mGamma[mActiveChannel];
  // Rounding before the range test keeps the error of adding 0.01 from building up or from
  // refusing a limit. A step past a limit, such as 10.00 to 10.01, does nothing and shows no
  // message.
  const double value = Hundredths(direction < 1 ? stored - kStep : stored + kStep);
  if (!InRange(value) || !field) return;
  WriteTwoDecimals(field, value);
  field->Confirm(false);
}

void CGammaWindow::OnGammaMGArrow(long direction) { OnArrow(kGammaArrows, false, direction); }

void CGammaWindow::OnGammaSGArrow(long direction) { OnArrow(kInverseArrows, true, direction); }

void CGammaWindow::ListenToMessage(MessageT message, void* param) {
  CToneWindow::ListenToMessage(message, param);
  // Read as a number for every message, but used only by the two arrow cases; a confirmation takes
  // param as its own structure.
  const long value = param ? *static_cast<const SInt32*>(param) : 0;
  switch (message) {
    case Fcc("ArrM"):
      OnGammaMGArrow(value);
      break;
    case Fcc("ArrS"):
      OnGammaSGArrow(value);
      break;
    case msg_ConfirmText:
      OnConfirmDescriptor(param);
      break;
    // The slider sends its pane ID as the message, and OnGamma reads the position from the slider
    // itself.
    case kGammaSlider:
      OnGamma();
      break;
    default:
      break;
  }
}

// The channel is set before the gammas and the controls are updated after them, so the fields show
// the loaded values of the right channel. Without withChannel the current channel stays active.
void CGammaWindow::LoadToneInfo(const SToneInfo& info, bool withChannel) {
  if (withChannel) mActiveChannel = UInt16(ToneChannel(long(info.gammaChannel)));
  // The inverses follow from the gammas; a gamma with no inverse keeps the
  // channel as it was.
  for (short channel = 0; channel < 4; ++channel)
    SetGamma(channel, info.gamma[channel], false, true, true);
  UpdateGammaControls(short(mActiveChannel));
  if (withChannel) ShowChannel(short(mActiveChannel));
}

// The active channel is enough here, since the edits that post an apply message change only that
// one.
void CGammaWindow::ApplyActiveChannel() { CalcCurveFromGamma(short(mActiveChannel), true); }

// The message posted by SetGamma is handled here, with the shared handler told which apply and
// reset messages belong to this window.
void CGammaWindow::HandleMessage(SInt32 message, unsigned long p1, unsigned long p2) {
  HandleAdjustingMessage(message, p1, p2, kMsgToneApplyGamma, kMsgToneResetGamma);
}
