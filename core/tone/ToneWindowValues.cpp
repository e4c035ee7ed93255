// What the levels window holds while it is missing from this build: the
// default record's values.
#include "core/tone/CToneWindow.h"

namespace {

SToneInfo Defaults() {
  SToneInfo info;
  CAdvTone::GetDefaultToneInfo(info);
  return info;
}

}  // namespace

UInt32 CHistWindow::GetBlackPoint(short channel) const { return Defaults().black[channel]; }
UInt32 CHistWindow::GetMiddlePoint(short channel) const { return Defaults().middle[channel]; }
UInt32 CHistWindow::GetWhitePoint(short channel) const { return Defaults().white[channel]; }
UInt32 CHistWindow::GetGrayPoint(short channel) const { return Defaults().gray[channel]; }
