// The brightness and contrast window: per channel a brightness and a
// contrast of 1 to 255 (128 neutral), shown as minus 127 to 127, and the
// 8-bit curve they give in the curve view.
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
#include "platform/classlib/LControl.h"
#include "platform/classlib/UReanimator.h"

namespace {

constexpr ResIDT kListenerList = 1003;
// The distance between the stored and the shown scale. The shown limits minus 127 and 127 become 1
// and 255 when stored, so a number accepted from a field never gives 0.
constexpr SInt32 kNeutral = 128;
constexpr long kLeastShown = -127;
constexpr long kMostShown = 127;
constexpr SInt16 kErrValueRange = -20011;

constexpr PaneIDT kBrightnessSlider = Fcc("TnBr");
constexpr PaneIDT kContrastSlider = Fcc("TnCo");
constexpr PaneIDT kBrightnessField = Fcc("TnBe");
constexpr PaneIDT kContrastField = Fcc("TnCe");
constexpr PaneIDT kBrightnessArrows = Fcc("arBe");
constexpr PaneIDT kContrastArrows = Fcc("arCe");
constexpr PaneIDT kCurveView = Fcc("TnV1");

const struct {
  PaneIDT pane;
  long icon;
} sIcons[] = {
    {Fcc("bdLi"), 30001},
    {Fcc("bhLi"), 30000},
    {Fcc("cdLi"), 30003},
    {Fcc("chLi"), 30002},
};

}  // namespace

CBriContWindow::CBriContWindow(LStream* inStream) : CToneWindow(inStream) {}

void CBriContWindow::FinishCreateSelf() {
  CToneWindow::FinishCreateSelf();
  UReanimator::LinkListenerToControls(this, this, kListenerList);
  for (const auto& icon : sIcons) UIcons::SetIcon(this, long(icon.pane), icon.icon);
  // A pane that is absent or of another class leaves the pointer null; the uses of both sliders
  // check for that.
  mBrightnessSlider = dynamic_cast<CVXSlider*>(FindPaneByID(kBrightnessSlider));
  mContrastSlider = dynamic_cast<CVXSlider*>(FindPaneByID(kContrastSlider));
  if (mBrightnessSlider) mBrightnessSlider->AddListener(this);
  if (mContrastSlider) mContrastSlider->AddListener(this);
  OnExpandView(0);
}

void CBriContWindow::InitializeSelf() {
  // The test keeps the balloon help from being set up a second time when this runs again.
  if (!mBalloon) mBalloon = SetBalloonHelp(this, sBalloonBriCont, kBalloonBriContCount, this);
  // Stores the values the channel already has; the point of the call is the immediate calculation
  // and refresh.
  SetBrightnessContrast(short(mActiveChannel), mBrightness[mActiveChannel],
                        mContrast[mActiveChannel], true, true);
  UpdateBCControls(short(mActiveChannel));
}

SInt32 CBriContWindow::GetBrightness(short channel) const {
  return mBrightness[ToneChannel(channel)];
}
SInt32 CBriContWindow::GetContrast(short channel) const { return mContrast[ToneChannel(channel)]; }

// The curve made here is for the curve view alone. The tone model gets the stored brightness and
// contrast through the getters, not this table. Without refresh just the view's curve data
// changes: nothing is drawn and the model is not called.
void CBriContWindow::CalcCurveFromBC(short channel, unsigned char refresh) {
  channel = ToneChannel(channel);
  UInt8 curve[256];
  // A gamma of 1.0 keeps the curve to what brightness and contrast do.
  UImage::CurveFromBCG(curve, mBrightness[channel], mContrast[channel], 1.0, nullptr);
  auto* view = dynamic_cast<CGammaView*>(FindPaneByID(kCurveView));
  if (view) view->SetCurve(channel, curve, false);
  if (!refresh) return;
  if (view) view->Draw(nullptr);
  if (mAdvTone) mAdvTone->OnCalcToneCurve(true);
}

// The values are stored before anything else, so the getters are up to date even while a posted
// calculation is still waiting. They are stored as given, without a range check; OnValueEdit
// checks its number beforehand. With now false the refresh flag has no effect.
void CBriContWindow::SetBrightnessContrast(short channel, unsigned long brightness,
                                           unsigned long contrast, unsigned char now,
                                           unsigned char refresh) {
  channel = ToneChannel(channel);
  mBrightness[channel] = SInt32(brightness);
  mContrast[channel] = SInt32(contrast);
  if (now)
    CalcCurveFromBC(channel, refresh);
  else
    PostApply(kMsgToneApplyBriCont);
}

// The active channel comes last and is the one that refreshes, so the model calculates once. With
// channel 2 active, 1 and 3 are renewed quietly, then 2 with refresh; with channel 0 active it is
// the only one calculated.
void CBriContWindow::RecomputeCurve() {
  const short active = short(mActiveChannel);
  if (active != 0)
    for (short channel = 1; channel < 4; ++channel)
      if (channel != active) CalcCurveFromBC(channel, false);
  CalcCurveFromBC(active, true);
}

void CBriContWindow::UpdateBCControls(short channel) {
  channel = ToneChannel(channel);
  // Keeps this window from hearing the controls while they are set; their messages would otherwise
  // come back through ListenToMessage as if the user had made a change.
  StStopListener quiet(this);
  if (mBrightnessSlider) mBrightnessSlider->SetValue(mBrightness[channel]);
  if (mContrastSlider) mContrastSlider->SetValue(mContrast[channel]);
  if (auto* arrows = dynamic_cast<LControl*>(FindPaneByID(kBrightnessArrows)))
    arrows->SetValue(mBrightness[channel]);
  if (auto* arrows = dynamic_cast<LControl*>(FindPaneByID(kContrastArrows)))
    arrows->SetValue(mContrast[channel]);
  const struct {
    PaneIDT id;
    SInt32 value;
  } fields[] = {{kBrightnessField, mBrightness[channel]}, {kContrastField, mContrast[channel]}};
  for (const auto& field : fields) {
    auto* edit = dynamic_cast<LEditText*>(FindPaneByID(field.id));
    if (!edit) continue;
    // Sliders and arrows carry the stored value, the fields the shown one: a stored 200 appears as
    // 72.
    edit->SetValue(field.value - kNeutral);
    edit->Draw(nullptr);
  }
}

// The channel control counts from 1, the arrays from 0: value 1 is channel 0 and value 4 is
// channel 3.
void CBriContWindow::OnChannel(long value) {
  mActiveChannel = UInt16(ToneChannel(value - 1));
  if (auto* view = dynamic_cast<CGammaView*>(FindPaneByID(kCurveView))) {
    view->SetActiveChannel(short(mActiveChannel));
    view->Draw(nullptr);
  }
  UpdateBCControls(short(mActiveChannel));
}

void CBriContWindow::OnReset() {
  mActiveChannel = 0;
  // Counts down so that channel 0 is last and alone refreshes: by the time the model calculates,
  // all four channels are neutral.
  for (short channel = 3; channel >= 0; --channel)
    SetBrightnessContrast(channel, kNeutral, kNeutral, true, channel == 0);
  SetQuietValue(Fcc("Chnl"), 1);
  // The control was set quietly, so the channel switch is made by a direct call.
  OnChannel(1);
  Draw(nullptr);
}

void CBriContWindow::OnBrightnessContrast() {
  PostToneChange();
  // Both sliders are read whichever one moved; a missing slider keeps its stored value.
  const SInt32 brightness =
      mBrightnessSlider ? mBrightnessSlider->GetValue() : mBrightness[mActiveChannel];
  const SInt32 contrast = mContrastSlider ? mContrastSlider->GetValue() : mContrast[mActiveChannel];
  // The calculation is posted instead of being done at once for each slider message.
  SetBrightnessContrast(short(mActiveChannel), brightness, contrast, false, true);
  UpdateBCControls(short(mActiveChannel));
}

// Returns true when the number is refused, which OnConfirmDescriptor hands back to the sender of
// the confirm message.
unsigned char CBriContWindow::OnValueEdit(PaneIDT field, bool brightness, unsigned char byUser) {
  auto* edit = dynamic_cast<LEditText*>(FindPaneByID(field));
  if (!edit) return false;
  const short active = short(mActiveChannel);
  const SInt32 stored = brightness ? mBrightness[active] : mContrast[active];
  const long number = edit->GetValue();
  // Refusal puts the stored value back: with 140 stored, typing 200 returns the field to 12. The
  // message appears just for an entry by the user.
  if (number < kLeastShown || number > kMostShown) {
    if (byUser) ShowMessage(kErrValueRange);
    StStopListener quiet(this);
    edit->SetValue(stored - kNeutral);
    return true;
  }
  // An unchanged number is written back to the field without posting a tone change or a
  // calculation.
  if (number == stored - kNeutral) {
    StStopListener quiet(this);
    edit->SetValue(SInt32(number));
  } else {
    PostToneChange();
    // Back to the stored scale: minus 28 becomes 100.
    const unsigned long value = static_cast<unsigned long>(number + kNeutral);
    if (brightness)
      SetBrightnessContrast(active, value, mContrast[active], false, true);
    else
      SetBrightnessContrast(active, mBrightness[active], value, false, true);
    UpdateBCControls(active);
  }
  edit->SelectAll();
  Draw(nullptr);
  return false;
}

unsigned char CBriContWindow::OnBrightnessEdit(unsigned char byUser) {
  return OnValueEdit(kBrightnessField, true, byUser);
}

unsigned char CBriContWindow::OnContrastEdit(unsigned char byUser) {
  return OnValueEdit(kContrastField, false, byUser);
}

void CBriContWindow::OnConfirmDescriptor(void* param) {
  auto* confirm = static_cast<SConfParam*>(param);
  const PaneIDT field = ConfirmedField(confirm);
  // For any other field the refused flag stays as the sender set it.
  if (field == kBrightnessField || field == kContrastField)
    confirm->refused = OnValueEdit(field, field == kBrightnessField, confirm->byUser);
}

// The value is on the stored scale, because UpdateBCControls loads the arrows with stored values.
// It is stored before the field becomes the target, and the field's text is renewed after that.
void CBriContWindow::OnBrightnessArrow(unsigned long value) {
  PostToneChange();
  SetBrightnessContrast(short(mActiveChannel), value, mContrast[mActiveChannel], false, true);
  if (auto* field = dynamic_cast<LCommander*>(FindPaneByID(kBrightnessField)))
    LCommander::SwitchTarget(field);
  UpdateBCControls(short(mActiveChannel));
}

void CBriContWindow::OnContrastArrow(unsigned long value) {
  PostToneChange();
  SetBrightnessContrast(short(mActiveChannel), mBrightness[mActiveChannel], value, false, true);
  if (auto* field = dynamic_cast<LCommander*>(FindPaneByID(kContrastField)))
    LCommander::SwitchTarget(field);
  UpdateBCControls(short(mActiveChannel));
}

void CBriContWindow::ListenToMessage(MessageT message, void* param) {
  CToneWindow::ListenToMessage(message, param);
  const auto value = [param] { return param ? *static_cast<const SInt32*>(param) : 0; };
  switch (message) {
    case msg_ConfirmText:
      OnConfirmDescriptor(param);
      break;
    // Each slider's message is its pane ID. One handler serves both, since it reads the two
    // sliders itself.
    case kBrightnessSlider:
    case kContrastSlider:
      OnBrightnessContrast();
      break;
    case Fcc("ArBr"):
      OnBrightnessArrow(static_cast<unsigned long>(value()));
      break;
    case Fcc("ArCr"):
      OnContrastArrow(static_cast<unsigned long>(value()));
      break;
    default:
      break;
  }
}

void CBriContWindow::LoadToneInfo(const SToneInfo& info, bool withChannel) {
  // Without withChannel the window stays on the channel the user has chosen, and the controls
  // below show that channel's new values.
  if (withChannel) mActiveChannel = UInt16(ToneChannel(long(info.briContChannel)));
  // Every channel is calculated at once with refresh, so the model is called once per channel, the
  // first times with later channels still at their old values.
  for (short channel = 0; channel < 4; ++channel)
    SetBrightnessContrast(channel, static_cast<unsigned long>(info.brightness[channel]),
                          static_cast<unsigned long>(info.contrast[channel]), true, true);
  UpdateBCControls(short(mActiveChannel));
  if (withChannel) ShowChannel(short(mActiveChannel));
}

void CBriContWindow::ApplyActiveChannel() { CalcCurveFromBC(short(mActiveChannel), true); }

void CBriContWindow::HandleMessage(SInt32 message, unsigned long p1, unsigned long p2) {
  // The two message numbers tell the shared handler which apply and reset messages belong to this
  // window; the apply one is what SetBrightnessContrast posts.
  HandleAdjustingMessage(message, p1, p2, kMsgToneApplyBriCont, kMsgToneResetBriCont);
}
