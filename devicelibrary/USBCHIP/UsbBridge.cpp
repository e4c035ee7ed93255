// Module state: the open scanner and the bridge state (see UsbBridge.h).

#include "devicelibrary/USBCHIP/UsbBridge.h"

#include <cassert>
#include <cstring>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/ModuleState.h"
#include "devicelibrary/USBCHIP/TransportBinding.h"
#include "platform/memory/Memory.h"

SScannerHandle gScannerHandle = nullptr;

namespace {

constexpr UInt8 kVendorOut = 0x40;
constexpr UInt8 kVendorIn = 0xC0;
constexpr ErrStat kNoScanner = 0xFFFFFFFFu;

UsbInterface gUsbInterface = {0, 0, 0, 0xFFFFFFFFu};
UInt32 gDeviceFaults = 0;
UInt8 gFirstFault = 0;

ErrStat Counted(ErrStat result) {
  if (result != 0) NoteDeviceFault(kDevStatusUsbFailure);
  return result;
}

ErrStat Request(UInt8 requestType, UInt16 port, UInt16 index, UInt16 length, UInt8* data) {
  if (!gScannerHandle) return Counted(kNoScanner);
  CommandBlock block{{requestType, 0, port, index, length}, data};
  return Counted(usbchip::SendCommand(gScannerHandle, &block));
}

int Checked(ErrStat result) {
  if (result == 0) return 1;
  si_gErrorCode = kDevStatusUsbFailure;
  return 0;
}

// One bulk transfer in chunks of at most kBulkChunk bytes, each announced by
// a set-up. A chunk that moves fewer bytes than announced fails.
int Bulk(bool hostWrites, UInt8* in, const UInt8* out, UInt32 length) {
  if (!gScannerHandle) {
    NoteDeviceFault(kDevStatusUsbFailure);
    si_gErrorCode = kDevStatusUsbFailure;
    return 0;
  }
  for (UInt32 done = 0; done < length;) {
    const UInt32 chunk = length - done > kBulkChunk ? kBulkChunk : length - done;
    UInt8 setUp[8] = {UInt8(hostWrites ? 1 : 0), 0, 0x82, 0, UInt8(chunk & 0xFF),
                      UInt8(chunk >> 8),         0, 0};
    if (!writeCmd(kPortBulkSetUp, 0, sizeof setUp, setUp)) return 0;
    ErrStat result;
    if (hostWrites) {
      result = usbchip::SendWrite(gScannerHandle, out + done, chunk);
    } else {
      UInt32 count = chunk;
      result = usbchip::SendRead(gScannerHandle, in + done, &count);
      if (result == 0 && count != chunk) result = kNoScanner;
    }
    if (result != 0) {
      NoteDeviceFault(kDevStatusUsbFailure);
      si_gErrorCode = kDevStatusUsbFailure;
      return 0;
    }
    done += chunk;
  }
  return 1;
}

}  // namespace

ErrStat _UsbControl(UInt16 port, UInt16 index, UInt16 length, UInt8* data) {
  return Request(kVendorOut, port, index, length, data);
}

ErrStat _UsbStatus(UInt16 port, UInt16 index, UInt16 length, UInt8* data) {
  return Request(kVendorIn, port, index, length, data);
}

int writeCmd(UInt16 port, UInt16 index, UInt16 length, UInt8* data) {
  return Checked(_UsbControl(port, index, length, data));
}

int readCmd(UInt16 port, UInt16 index, UInt16 length, UInt8* data) {
  return Checked(_UsbStatus(port, index, length, data));
}

int USB_WriteAddrPort(UInt8 value) { return writeCmd(kPortAddress, 0, 1, &value); }

int USB_WriteRegisterData(UInt8 reg, UInt8 value) {
  return USB_WriteAddrPort(reg) && writeCmd(kPortWriteData, 0, 1, &value);
}

int USB_ReadRegisterData(UInt8 reg, UInt8* value) {
  return USB_WriteAddrPort(reg) && readCmd(kPortReadData, 0, 1, value);
}

int setSDRamAddr(UInt32 address) {
  return USB_WriteRegisterData(0x21, UInt8(address)) &&
         USB_WriteRegisterData(0x22, UInt8(address >> 8)) &&
         USB_WriteRegisterData(0x23, UInt8(address >> 16));
}

int USB_WriteBlockData(const UInt8* buffer, UInt32 length, UInt8 flag, UInt32 address) {
  if ((address != 0 || flag != 0) && !setSDRamAddr(address - 1)) return 0;
  return USB_WriteAddrPort(kRegisterDataPort) && Bulk(true, nullptr, buffer, length);
}

int USB_ReadBlockData(UInt8* buffer, UInt32 length, UInt8 flag, UInt32 address) {
  if ((address != 0 || flag == 1) && !setSDRamAddr(address)) return 0;
  return USB_WriteAddrPort(kRegisterDataPort) && Bulk(false, buffer, nullptr, length);
}

int USB_WriteTableData(const UInt8* buffer, UInt32 length, UInt8 flag, UInt32 address) {
  if (!USB_WriteBlockData(buffer, length, flag, address)) return 0;
  auto* back = reinterpret_cast<UInt8*>(NewPtr(Size(length)));
  if (!back) {
    si_gErrorCode = kDevStatusNoMemoryForTable;
    return 0;
  }
  const bool read = USB_ReadBlockData(back, length, 1, address);
  const bool same = read && std::memcmp(back, buffer, length) == 0;
  DisposePtr(reinterpret_cast<Ptr>(back));
  if (!read) return 0;
  if (same) return 1;
  NoteDeviceFault(kDevStatusTableTransfer);
  si_gErrorCode = kDevStatusTableTransfer;
  return 0;
}

int USB_ReadImageData(UInt8* buffer, UInt32 length) {
  if (!Bulk(false, buffer, nullptr, length)) return 0;
  if (ControllerDropped()) {
    si_gErrorCode = kDevStatusUsbFailure;
    return 0;
  }
  return USB_WriteAddrPort(kRegisterDataPort);
}

bool ControllerDropped() {
  UInt8 marker = 0;
  if (!USB_ReadRegisterData(0x04, &marker)) return true;
  if (marker != kDroppedMarker) return false;
  NoteDeviceFault(kDevStatusUsbFailure);
  return true;
}

UInt32 DeviceFaultCount() { return gDeviceFaults; }

UInt32 BeginFaultWatch() {
  gFirstFault = 0;
  return gDeviceFaults;
}

UInt8 FirstDeviceFault() { return gFirstFault; }

void NoteDeviceFault(UInt8 status) {
  if (!gFirstFault) gFirstFault = status;
  ++gDeviceFaults;
}

int USB_WriteRegister(UInt8 reg, UInt8 value) {
  return writeCmd(kPortBridgeRegister, reg, 1, &value);
}

int USB_GpioWrite(UInt8 line, int on) {
  assert(line == KEY_COPY || line == KEY_SCAN || line == KEY_FILE || line == KEY_MAIL);
  UInt8 mask = UInt8(1u << line);
  UInt8 levels = on ? mask : UInt8(~mask & 0x7F);
  return writeCmd(kPortGpioEnable, 0, 1, &mask) && writeCmd(kPortGpioOutput, 0, 1, &levels);
}

int USB_GpioRead() {
  UInt8 levels = 0;
  return readCmd(kPortGpioLevels, 0, 1, &levels) ? levels : -1;
}

int getType() {
  UInt8 status = 0;
  if (!readCmd(kPortBridgeStatus, 0, 1, &status)) {
    gUsbInterface.connectionType = 0;
    return 0;
  }
  gUsbInterface.connectionType = (status & 0x08) ? 1 : 2;
  return 1;
}

int USB_GetConnectionType(UInt8* type) {
  const int ok = getType();
  *type = gUsbInterface.connectionType;
  return ok;
}

void USB_SetVersion(UInt16 version) { gUsbInterface.version = version; }

UInt16 USB_GetVersion() { return gUsbInterface.version; }

void USB_ClearStaleSetUp() {
  if (!gScannerHandle) return;
  UInt8 status = 0;
  CommandBlock block{{kVendorIn, 0, kPortBridgeStatus, 0, 1}, &status};
  usbchip::SendCommand(gScannerHandle, &block);
}

void USB_Init(UsbInterface** state) {
  gUsbInterface = {0, 0, 0, 0xFFFFFFFFu};
  if (state) *state = &gUsbInterface;
}

void ResetUsbBridgeState() {
  gUsbInterface = {0, 0, 0, 0xFFFFFFFFu};
  gDeviceFaults = 0;
  gFirstFault = 0;
}
