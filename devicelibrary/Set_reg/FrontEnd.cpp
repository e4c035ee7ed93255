// The front end's register defaults, the gain-code rule, the driver's gains
// and the sensor timing.

#include "devicelibrary/Set_reg/FrontEnd.h"

#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/Set_reg/ScanRecords.h"

namespace {

constexpr UInt8 kDefaultOffset = 128;
constexpr UInt8 kUnityGainCode = 75;
constexpr UInt8 kHighestGainCode = 255;
constexpr float kHighestGain = 7.4f;
constexpr unsigned short kUnityDigitalGain = 1024;

}  // namespace

UInt8 GainCode(float gain) {
  // Written so that a NaN, which compares false with everything, takes the
  // highest code.
  if (!(gain < kHighestGain)) return kHighestGainCode;
  if (gain < 1.0f) return kUnityGainCode;
  return static_cast<UInt8>(283.0f - 208.0f / gain);
}

int set_default_gain() {
  set_AFE_addr_data_p25_p26(4, 0);
  set_AFE_addr_data_p25_p26(1, 35);
  set_AFE_addr_data_p25_p26(2, 44);
  set_AFE_addr_data_p25_p26(3, 31);
  for (UInt8 c = 0; c < 3; ++c) set_AFE_addr_data_p25_p26(kAfeOffsetRed + c, kDefaultOffset);
  int result = 0;
  for (UInt8 c = 0; c < 3; ++c) result = set_AFE_addr_data_p25_p26(kAfeGainRed + c, kUnityGainCode);
  return result;
}

int set_default_digital_gain() {
  set_digit_gain_p33_p34(kUnityDigitalGain);
  set_digit_gain_p33_p34(kUnityDigitalGain);
  return set_digit_gain_p33_p34(kUnityDigitalGain);
}

void init_gain(_ScanCondition_* condition) {
  // Words 0 to 20 of the auto-gain record, as scan-condition words 2 to 22.
  for (int k = 0; k <= 20; ++k) condition->Word(k + 2) = 4096;
  condition->Word(1 + 2) = 65535;
  condition->Word(7 + 2) = 30427;
  condition->Word(17 + 2) = 61000;
}

int download_gain() {
  int result = 0;
  for (int c = 0; c < 3; ++c) {
    const float gain = static_cast<float>(Session().ScanCond.Word(8 + c + 2)) / 4096.0f;
    result = set_AFE_addr_data_p25_p26(UInt8(kAfeGainRed + c), GainCode(gain));
  }
  return result;
}

int set_optical_gain_offset() {
  set_AFE_addr_data_p25_p26(kAfeOffsetRed, FrontEndValues().Opt_offset_R);
  set_AFE_addr_data_p25_p26(kAfeOffsetRed + 1, FrontEndValues().Opt_offset_G);
  set_AFE_addr_data_p25_p26(kAfeOffsetRed + 2, FrontEndValues().Opt_offset_B);
  set_AFE_addr_data_p25_p26(kAfeGainRed, FrontEndValues().Opt_gain_R);
  set_AFE_addr_data_p25_p26(kAfeGainRed + 1, FrontEndValues().Opt_gain_G);
  return set_AFE_addr_data_p25_p26(kAfeGainRed + 2, FrontEndValues().Opt_gain_B);
}

int set_CCD_timming(unsigned char resetStart, unsigned char resetEnd, unsigned char clampStart,
                    unsigned char clampEnd) {
  set_start_reset_p52(resetStart);
  set_end_reset_p53(resetEnd);
  set_start_clamp_p54(clampStart);
  return set_end_clamp_p55(clampEnd);
}

int Tamsu_CCD_setting(unsigned char mode) {
  if (mode == 1) {
    set_AFE_addr_data_p25_p26(3, 47);
    set_CCD_timming(12, 20, 22, 0);
  } else {
    set_AFE_addr_data_p25_p26(3, 31);
    set_CCD_timming(12, 14, 16, 18);
  }
  // The clamp is always set here, whatever the mode's timing said.
  set_clbplr_p50(1);
  set_start_clamp_p54(0);
  return set_end_clamp_p55(25);
}
