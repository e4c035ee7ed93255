// The controller's byte registers as the library sees them: a shadow of the
// values it wrote and the four primitives every register access goes through.
//
// Module state: the register shadow record (below, defined in Registers.cpp),
// one per process for the one scanner; never refreshed from the device. Not
// reentrant: the library serves one operation at a time.
#pragma once

#include "platform/MacTypes.h"

// The register shadow: what the library last wrote to the controller, and
// the model and link facts the register set-up found.
struct RegisterShadow {
  // Registers 0x00 to 0x77: the value last written, or the starting value.
  // clang-format off
  UInt8 Port_value[120] = {
      /* 0x00 */ 0x00, 0x00, 0x80, 0xC0, 0x07, 0x01, 0x00, 0x01, 0xA9, 0x04, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00,
      /* 0x10 */ 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x80, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x3F, 0xF0, 0xFF, 0xFF,
      /* 0x20 */ 0x50, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x08, 0x4D, 0x4D, 0x11, 0x7F, 0x23,
      /* 0x30 */ 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      /* 0x40 */ 0x80, 0x00, 0xD4, 0x00, 0xC0, 0x03, 0x44, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      /* 0x50 */ 0xFC, 0x2A, 0x10, 0x12, 0x15, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      /* 0x60 */ 0x08, 0x4D, 0x4D, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      /* 0x70 */ 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
  };
  // clang-format on
  // 0 when the library is loaded; 1 from the first register initialisation on
  // (the carriage-lock sensor is then no longer consulted).
  UInt8 scanner_model = 0;
  // 0 on a USB 1.1 link, 1 on USB 2.0; set by the register initialisation.
  UInt8 USB_type = 0;
};
RegisterShadow& Shadow();

// Sets or clears one bit in the shadow, then writes the shadow byte. The
// bridge's result (non-zero = written); a failed write leaves the inner
// status word as it was and the shadow changed.
int set_flag(unsigned short reg, unsigned short bit, int on);
// The bit's weight when it reads set, 0 when clear; a failed read leaves 155
// and answers 0.
int get_flag(unsigned short reg, unsigned short bit);
// whole = 0: the field of width bits from first bit := value (not cut to the
// width); whole = 1: the register := value. Then writes the shadow byte,
// which keeps the new value even when the write fails (155). Non-zero when
// written.
int set_value(unsigned char reg, unsigned char first, unsigned char width, unsigned char value,
              int whole);
// The byte read, 0 on failure (155).
unsigned char get_value(unsigned short reg);

void avmemcpy(unsigned char* dst, unsigned char* src, unsigned long n);
// Clears n bytes; nothing for n of 0 or less.
void AVSetZero(unsigned char* p, short n);
