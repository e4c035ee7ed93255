// One line's statistics, read from the controller after it has read a line
// of the programmed pass.

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/Delays.h"
#include "devicelibrary/Set_reg/FrontEnd.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/USBCHIP/UsbBridge.h"
#include "platform/time/Ticks.h"

bool WaitForLine(bool alsoMemory, bool stopWhenIdle) {
  // Bounded: a controller that has stopped counting lines (the connection
  // lost, or a stalled pass) would otherwise hold the library here for ever.
  // A read that fails ends it as well.
  const UInt32 start = TickCount();
  const UInt32 before = si_gErrorCode;
  for (;;) {
    if (get_lineno_inbuffer_p19_p1a() != 0) return true;
    if (alsoMemory && get_lineno_RAM_p17_p18() != 0) return true;
    if (stopWhenIdle && !get_scan_status_p02()) {
      // A pass that ended has its last line in the statistics; a controller
      // that dropped the connection never ran it.
      if (ControllerDropped()) break;
      return si_gErrorCode == before;
    }
    if (si_gErrorCode != before) return false;  // a failed read: its status stands
    if (MillisecondsSince(start) >= kLineWaitMs) break;
  }
  if (si_gErrorCode != before) return false;
  // No line in time: a controller that dropped the connection is a
  // communication failure; one that scans without delivering lines is a
  // stalled pass, a time-out of the scanning mechanism.
  si_gErrorCode = ControllerDropped() ? kDevStatusUsbFailure : kDevStatusCarriageTimeout;
  return false;
}

unsigned short get_min_max_value(unsigned short* maxR, unsigned short* maxG, unsigned short* maxB,
                                 unsigned short* minR, unsigned short* minG, unsigned short* minB,
                                 unsigned char wide) {
  unsigned short* const maxima[] = {maxR, maxG, maxB};
  unsigned short* const minima[] = {minR, minG, minB};
  set_scan_p02(1);
  const bool line = WaitForLine(false, true);
  set_scan_p02(0);
  unsigned short last = 0;
  for (UInt8 c = 0; c < 3; ++c) {
    *maxima[c] = 0;
    *minima[c] = 0;
    if (!line) continue;
    set_channel_select_p30(c);
    *maxima[c] = get_max_value_p34_p35(wide);
    *minima[c] = last = get_min_value_p36_p37(wide);
  }
  return last;
}
