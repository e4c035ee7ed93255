// What the adjusting tone windows hold while they are missing from this
// build: the default record's values, and no curve editor.
#include "core/tone/CToneWindow.h"

namespace {

SToneInfo Defaults() {
  SToneInfo info;
  CAdvTone::GetDefaultToneInfo(info);
  return info;
}

}  // namespace

SInt32 CBriContWindow::GetBrightness(short channel) const { return Defaults().brightness[channel]; }
SInt32 CBriContWindow::GetContrast(short channel) const { return Defaults().contrast[channel]; }

double CGammaWindow::GetGamma(short channel) const { return Defaults().gamma[channel]; }

UInt32 CHistWindow::GetBlackPoint(short channel) const { return Defaults().black[channel]; }
UInt32 CHistWindow::GetMiddlePoint(short channel) const { return Defaults().middle[channel]; }
UInt32 CHistWindow::GetWhitePoint(short channel) const { return Defaults().white[channel]; }
UInt32 CHistWindow::GetGrayPoint(short channel) const { return Defaults().gray[channel]; }

CCurveEditView* CToneCurveWindow::GetCurveEditView() const { return nullptr; }
UInt16 CToneCurveWindow::GetPresetChoice(short channel) const { return Defaults().preset[channel]; }
