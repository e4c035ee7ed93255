#include "devicelibrary/Set_reg/RegisterMap.h"

#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/Registers.h"
#include "devicelibrary/USBCHIP/UsbBridge.h"

namespace {

int Bit(unsigned short reg, unsigned short bit, int on) { return set_flag(reg, bit, on); }

int Field(unsigned char reg, unsigned char first, unsigned char width, unsigned char value) {
  return set_value(reg, first, width, value, 0);
}

int Whole(unsigned char reg, unsigned char value) { return set_value(reg, 0, 8, value, 1); }

// A quantity over two registers: the low byte, then the high byte cut to the
// high register's width.
int Pair(unsigned char low, unsigned char high, unsigned short value, unsigned highBits) {
  Whole(low, static_cast<unsigned char>(value & 0xFF));
  return Whole(high, static_cast<unsigned char>((value >> 8) & ((1u << highBits) - 1u)));
}

// The same read back, the high register's bits above highBits dropped.
unsigned short ReadPair(unsigned short low, unsigned short high, unsigned highBits) {
  const unsigned lo = get_value(low);
  const unsigned hi = get_value(high) & ((1u << highBits) - 1u);
  return static_cast<unsigned short>(hi << 8 | lo);
}

// A statistics value: both bytes, or the high byte alone.
unsigned short Statistic(unsigned short low, unsigned short high, int wide) {
  if (!wide) return get_value(high);
  const unsigned lo = get_value(low);
  return static_cast<unsigned short>((get_value(high) << 8) + lo);
}

unsigned char Clamp4(unsigned char value) { return value > 15 ? 15 : value; }

}  // namespace

int set_second_gamma_p01(int on) { return Bit(0x01, 7, on); }
int set_first_gamma_p01(int on) { return Bit(0x01, 6, on); }
int set_by_pixel_p01(int on) { return Bit(0x01, 5, on); }
int set_enable_bkshading_p01(int on) { return Bit(0x01, 4, on); }
int set_enable_wtshading_p01(int on) { return Bit(0x01, 3, on); }
int set_normal_shift_p01(int on) { return Bit(0x01, 2, on); }
int get_CCD_type_p01() { return get_flag(0x01, 1); }
int set_EPP_width_p01(int on) { return Bit(0x01, 0, on); }

int set_auto_gohome_p02(int on) { return Bit(0x02, 7, on); }
int set_motor_dir_p02(int on) { return Bit(0x02, 6, on); }
int set_FB_FX_p02(unsigned char value) { return Field(0x02, 4, 2, value); }
int set_MMVT_p02(int on) { return Bit(0x02, 3, on); }
int set_MMV_p02(int on) { return Bit(0x02, 2, on); }
int get_MMV_p02() { return get_flag(0x02, 2); }
int set_scan_p02(int on) { return Bit(0x02, 1, on); }
int get_scan_status_p02() { return get_flag(0x02, 1); }
int set_MTST_p02(int on) { return Bit(0x02, 0, on); }

int set_round_p03(int on) { return Bit(0x03, 7, on); }
int set_overflow_p03(int on) { return Bit(0x03, 6, on); }
int get_sensor_broke_p03() { return get_flag(0x03, 5); }
int get_AFE_ready_p03() { return get_flag(0x03, 4); }
int get_at_home_p03() { return get_flag(0x03, 3); }
int set_WPC_p03(int on) { return Bit(0x03, 2, on); }
int set_CCD_DIR_p03(int on) { return Bit(0x03, 1, on); }
int set_ERR_blink_p03(int on) { return Bit(0x03, 0, on); }
int StatusCheck() {
  if (si_gErrorCode == 0) return 1;
  set_ERR_blink_p03(1);
  return 0;
}

int set_WD_timer_value_p04(unsigned char value) { return Whole(0x04, value); }
unsigned char get_WD_timer_value_p04() { return get_value(0x04); }

int set_CSEL_p05(unsigned char channel) { return Field(0x05, 6, 2, channel); }
int set_Rfilter_p05() { return set_CSEL_p05(0); }
int set_Gfilter_p05() { return set_CSEL_p05(1); }
int set_Bfilter_p05() { return set_CSEL_p05(2); }
int set_D1M_p05(int on) { return Bit(0x05, 5, on); }
int set_CCDM_p05(unsigned char value) { return Field(0x05, 3, 2, value); }
int set_analog_reduce_p05(int on) { return Bit(0x05, 2, on); }
int set_SM_p05(unsigned char mode) { return Field(0x05, 0, 2, mode); }
int set_lineart_p05() { return set_SM_p05(0); }
int set_color_p05() { return set_SM_p05(1); }
int set_gray_p05() { return set_SM_p05(2); }

int set_HERCS_p06(int on) { return Bit(0x06, 7, on); }
int set_fetch_optical_black_p06(int on) { return Bit(0x06, 6, on); }
int set_data_compress_p06(unsigned char value) { return Field(0x06, 4, 2, value); }
int set_output_format_p06(int on) { return Bit(0x06, 3, on); }
int set_SGamma_invert_p06(int on) { return Bit(0x06, 2, on); }
int set_FGamma_invert_p06(int on) { return Bit(0x06, 1, on); }
int set_invert_p06(int on) { return Bit(0x06, 0, on); }

int set_P4A4_p07(int on) { return Bit(0x07, 4, on); }
int set_AVG_no_p07(unsigned char value) { return Field(0x07, 0, 4, value); }

int set_basetime_p08(unsigned char value) { return Whole(0x08, value); }
int set_linetime_p09_p0a(unsigned short value) { return Pair(0x09, 0x0A, value, 8); }
int set_processtime_p0b_p0c(unsigned short value) { return Pair(0x0B, 0x0C, value, 8); }
int set_empty_line_p0d_p0e(unsigned short value) { return Pair(0x0D, 0x0E, value, 8); }

int set_begin_pixel_p10_p11(unsigned short value) { return Pair(0x10, 0x11, value, 7); }
int set_pixel_no_p12_p13(unsigned short value) { return Pair(0x12, 0x13, value, 7); }
int set_lineoffset_p14(unsigned char value) { return Whole(0x14, value); }
int set_upper_limit_p15(unsigned char value) { return Whole(0x15, value); }
int set_low_limit_p16(unsigned char value) { return Whole(0x16, value); }

int set_max_offset_RAM_p17_p18(unsigned short lines) { return Pair(0x17, 0x18, lines, 4); }
unsigned short get_lineno_RAM_p17_p18() { return ReadPair(0x17, 0x18, 5); }
int set_max_image_RAM_p19_p1a(unsigned short lines) { return Pair(0x19, 0x1A, lines, 5); }
unsigned short get_lineno_inbuffer_p19_p1a() { return ReadPair(0x19, 0x1A, 5); }

int set_move_step_p1b_p1c(unsigned short steps) { return Pair(0x1B, 0x1C, steps, 8); }
int set_move_speed_p1d(unsigned char value) { return Whole(0x1D, value); }
int set_forward_step_p1e(unsigned char value) { return Whole(0x1E, value); }
int set_backward_step_p1f(unsigned char value) { return Whole(0x1F, value); }
int set_gohome_motor_step_p20(unsigned char mode) { return Field(0x20, 6, 2, mode); }
int set_scan_motor_step_p20(unsigned char mode) { return Field(0x20, 4, 2, mode); }
int set_skip_line_p20(unsigned char lines) { return Field(0x20, 0, 4, lines); }

int set_RAM_addr_p21_p22_p23(UInt32 address) {
  Whole(0x21, static_cast<unsigned char>(address));
  Whole(0x22, static_cast<unsigned char>(address >> 8));
  return Whole(0x23, static_cast<unsigned char>(address >> 16));
}
int set_RAM_buffer_p24() { return USB_WriteAddrPort(kRegisterDataPort); }
int set_write_RAM_p24(unsigned char value) { return Whole(0x24, value); }
unsigned char set_read_RAM_p24() { return get_value(0x24); }

int set_AFE_addr_data_p25_p26(unsigned char address, unsigned char data) {
  Field(0x25, 0, 6, address & 0x3F);
  return Whole(0x26, data);
}

int set_book_lamp_on_p29(int on) {
  if (on) set_xpa_lamp_on_p2a(0);
  return Bit(0x29, 4, on);
}
int get_lamp_status_p29() { return get_flag(0x29, 4); }
int set_book_timeout_value_p29(unsigned char value) { return Field(0x29, 0, 4, Clamp4(value)); }
int set_xpa_lamp_on_p2a(int on) {
  if (on) set_book_lamp_on_p29(0);
  return Bit(0x2A, 4, on);
}
int get_xpa_lamp_status_p2a() { return get_flag(0x2A, 4); }
int set_xpa_timeout_value_p2a(unsigned char value) { return Field(0x2A, 0, 4, Clamp4(value)); }

int set_PWM_xpa_book_p2b_p2d(unsigned short first, unsigned short second) {
  Whole(0x2B, static_cast<unsigned char>(first));
  Whole(0x2C, static_cast<unsigned char>(second));
  return Whole(0x2D, static_cast<unsigned char>(((first >> 8) & 3) << 4 | ((second >> 8) & 3)));
}
unsigned char get_book_lamponoff_time_p2b() { return get_value(0x2B); }
unsigned char get_xpa_lamponoff_time_p2c() { return get_value(0x2C); }

unsigned char get_button_status_p2e() { return get_value(0x2E); }
int set_limit_step_p2e(unsigned char value) { return Whole(0x2E, value); }

int set_LED_blink_active_p2f(int on) { return Bit(0x2F, 7, on); }
int set_LED_blink_p2f(unsigned char first, unsigned char second) {
  return Field(0x2F, 0, 6, static_cast<unsigned char>((first & 7) << 3 | (second & 7)));
}

int set_channel_select_p30(unsigned char channel) { return Whole(0x30, channel); }
UInt32 get_acc_value_p31_p33() {
  const UInt32 b31 = get_value(0x31), b32 = get_value(0x32), b33 = get_value(0x33);
  return b33 << 14 | b32 << 6 | b31 >> 2;
}
int set_digit_gain_p33_p34(unsigned short value) { return Pair(0x33, 0x34, value, 3); }
unsigned short get_max_value_p34_p35(int wide) { return Statistic(0x34, 0x35, wide); }
int set_gohome_step_p36(unsigned char value) { return Whole(0x36, value); }
unsigned short get_min_value_p36_p37(int wide) { return Statistic(0x36, 0x37, wide); }
int set_color_matrix_p37_p38(unsigned short value) { return Pair(0x37, 0x38, value, 8); }
unsigned short get_max_diff_value_p38_p39(int wide) { return Statistic(0x38, 0x39, wide); }
unsigned short get_edge_pos_value_p3a_p3b() {
  const unsigned b3a = get_value(0x3A), b3b = get_value(0x3B);
  return static_cast<unsigned short>((b3b << 7) + (b3a >> 1));
}

int set_short_seg_p40_p41(unsigned short value) { return Pair(0x40, 0x41, value, 4); }
int set_middle_seg_p42_p43(unsigned short value) { return Pair(0x42, 0x43, value, 4); }
int set_long_seg_p44_p45(unsigned short value) { return Pair(0x44, 0x45, value, 4); }
int set_image_seg_p46_p47(unsigned short value) { return Pair(0x46, 0x47, value, 4); }
int set_VS_p48(unsigned char value) { return Field(0x48, 5, 3, value); }
int set_VF_p48(unsigned char value) { return Field(0x48, 1, 3, value); }
int set_VH_p49(unsigned char value) { return Field(0x49, 5, 3, value); }
int set_VSS_p49(unsigned char value) { return Field(0x49, 1, 3, value); }

int set_clbplr_p50(int on) { return Bit(0x50, 7, on); }
int set_rbplr_p50(int on) { return Bit(0x50, 6, on); }
int set_ph3plr_p50(int on) { return Bit(0x50, 5, on); }
int set_ph2plr_p50(int on) { return Bit(0x50, 4, on); }
int set_ph1plr_p50(int on) { return Bit(0x50, 3, on); }
int set_tgplr_p50(int on) { return Bit(0x50, 2, on); }
int set_TGPHI_p51(unsigned char value) { return Field(0x51, 4, 4, value); }
int set_TGDUR_p51(unsigned char value) { return Field(0x51, 0, 4, value); }
int set_start_reset_p52(unsigned char value) { return Whole(0x52, value); }
int set_end_reset_p53(unsigned char value) { return Whole(0x53, value); }
int set_start_clamp_p54(unsigned char value) { return Whole(0x54, value); }
int set_end_clamp_p55(unsigned char value) { return Whole(0x55, value); }

int set_AFE_Clmp_p60(int on) { return Bit(0x60, 7, on); }
int set_clock_p60(unsigned char value) { return Field(0x60, 4, 2, value); }
int set_IR_p60(int on) { return Bit(0x60, 1, on); }
int set_VAROS_p60(int on) { return Bit(0x60, 0, on); }
int set_PWM_VAROS_IR_p61_p63(unsigned short first, unsigned short second) {
  Whole(0x61, static_cast<unsigned char>(first));
  Whole(0x62, static_cast<unsigned char>(second));
  return Whole(0x63, static_cast<unsigned char>(((second >> 8) & 3) << 4 | ((first >> 8) & 3)));
}

int get_PK_FAIL_p64() { return get_flag(0x64, 7); }
int get_ALOCK_p64(unsigned char* locked) {
  *locked = 0;
  if (Shadow().scanner_model == 1) return 1;
  const int bit = get_flag(0x64, 6);
  if (si_gErrorCode != 0) {
    set_ERR_blink_p03(1);
    return 0;
  }
  *locked = bit == 0 ? 1 : 0;
  return 1;
}
int set_PK_LSEL_p64(unsigned char value) { return Field(0x64, 3, 2, value); }
int set_PKBS_p64(int on) { return Bit(0x64, 2, on); }
int set_PK_p64(int on) { return Bit(0x64, 1, on); }
int set_PKAS_p64(int on) { return Bit(0x64, 0, on); }

int set_begin_pixel_BK_p65_p66(unsigned short value) { return Pair(0x65, 0x66, value, 7); }
int set_BK_pixelno_p67(unsigned char value) { return Whole(0x67, value); }
int set_threshold_BK_p68_p69(unsigned short value) { return Pair(0x68, 0x69, value, 6); }
int set_BK_to_lock_p6a_p6b(unsigned short value) { return Pair(0x6A, 0x6B, value, 4); }
int set_home_to_lock_p6c_p6d(unsigned short value) { return Pair(0x6C, 0x6D, value, 4); }
unsigned short get_home_to_lock_p6c_p6d() { return ReadPair(0x6C, 0x6D, 4); }
int set_dummy_R_p70_p71(unsigned short value) { return Pair(0x70, 0x71, value, 7); }
int set_dummy_G_p72_p73(unsigned short value) { return Pair(0x72, 0x73, value, 7); }
int set_dummy_B_p74_p75(unsigned short value) { return Pair(0x74, 0x75, value, 7); }
