#include "platform/classlib/LStdControls.h"

#include <algorithm>
#include <cstring>

#include "platform/classlib/LBevelButton.h"
#include "platform/classlib/LDialogBox.h"
#include "platform/classlib/LGABevelButtonImp.h"
#include "platform/classlib/LIconControl.h"
#include "platform/classlib/LMultiPanelView.h"
#include "platform/classlib/UAttachments.h"
#include "platform/classlib/LEditText.h"
#include "platform/classlib/LLittleArrows.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/classlib/LRadioGroup.h"
#include "platform/classlib/LTabGroup.h"
#include "platform/classlib/LTextEditView.h"
#include "platform/classlib/LOffscreenView.h"
#include "platform/classlib/LScrollerView.h"
#include "platform/classlib/LTableView.h"
#include "platform/classlib/LTabsControl.h"
#include "platform/classlib/URegistrar.h"

LCaption::LCaption(LStream* inStream) : LPane(inStream) {
  Str255 text;
  inStream->ReadPString(text);
  mText.assign(reinterpret_cast<const char*>(text + 1), text[0]);
}

StringPtr LCaption::GetDescriptor(Str255 out) const {
  size_t n = std::min<size_t>(mText.size(), 255);
  out[0] = static_cast<unsigned char>(n);
  std::memcpy(out + 1, mText.data(), n);
  return out;
}

void LCaption::SetDescriptor(ConstStringPtr text) {
  std::string t(reinterpret_cast<const char*>(text + 1), text[0]);
  if (t == mText) return;
  mText = t;
  Refresh();
}

void LPushButton::HotSpotResult(SInt16) { BroadcastValueMessage(); }

void LCheckBox::HotSpotResult(SInt16) { SetValue(GetValue() == 0 ? 1 : 0); }

namespace {

// The stripes of an indeterminate bar move a pixel at a time, about 30
// times a second.
constexpr double kStripeStepSeconds = 1.0 / 30;

}  // namespace

LProgressBar::LProgressBar(LStream* inStream) : LControlPane(inStream) {
  bool indeterminate = false;
  *inStream >> indeterminate;
  mIndeterminate = indeterminate;
  if (mIndeterminate) StartRepeating(kStripeStepSeconds);
}

void LProgressBar::SetIndeterminate(Boolean indeterminate) {
  if (indeterminate == mIndeterminate) return;
  mIndeterminate = indeterminate;
  if (mIndeterminate)
    StartRepeating(kStripeStepSeconds);
  else
    StopRepeating();
  Refresh();
}

void LProgressBar::SpendTime(const EventRecord&) {
  if (!mIndeterminate || !IsVisible()) return;
  ++mPhase;
  Refresh();
}

void UControlRegistry::RegisterClasses() {
  RegisterClass_(LControlImp);
  RegisterClass_(LControlPane);
  RegisterClass_(LStaticText);
  RegisterClass_(LPushButton);
  RegisterClass_(LCheckBox);
  RegisterClass_(LProgressBar);
  RegisterClass_(LAMControlImp);
  RegisterClass_(LIconControl);
  RegisterClass_(LBevelButton);
  RegisterClass_(LGABevelButtonImp);
  RegisterClass_(LPopupButton);
  RegisterClass_(LEditTextImp);
  RegisterClass_(LEditText);
  RegisterClass_(LTextEditView);
  RegisterClass_(LRadioButton);
  RegisterClass_(LRadioGroup);
  RegisterClass_(LTabGroup);
  RegisterClass_(LLittleArrows);
  RegisterClass_(LGATabsControlImp);
  RegisterClass_(LTabsControl);
}

namespace kit {

void RegisterKitClasses() {
  RegisterClass_(LPane);
  RegisterClass_(LView);
  RegisterClass_(LWindow);
  RegisterClass_(LDialogBox);
  RegisterClass_(LCaption);
  RegisterClass_(LSeparatorLine);
  RegisterClass_(LWindowThemeAttachment);
  RegisterClass_(LColorEraseAttachment);
  RegisterClass_(LMultiPanelView);
  RegisterClass_(LScrollerView);
  RegisterClass_(LScrollBar);
  RegisterClass_(LOffscreenView);
  RegisterClass_(LTableView);
  UControlRegistry::RegisterClasses();
}

}  // namespace kit
