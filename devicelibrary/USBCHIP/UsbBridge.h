// The USB-to-parallel bridge in front of the scanner's controller: vendor
// control requests to its ports and bulk transfers framed by set-ups.
//
// Every other layer of the library reaches the scanner only through these
// calls. Unless noted, they return non-zero for success; a failed request
// leaves 155 in the inner status word.
//
// Module state: the open scanner (gScannerHandle) and the bridge state
// (UsbInterface), one each per process; not reentrant.
#pragma once

#include "platform/MacTypes.h"
#include "usbdriver/UsbDriver.h"

// The open transport context, kept by the operations layer; null while no
// scanner is open.
extern SScannerHandle gScannerHandle;

// The bridge state.
struct UsbInterface {
  UInt8 reserved;
  UInt8 connectionType;  // 0 not read yet, 1 full speed (USB 1.1), 2 high speed (USB 2.0)
  UInt16 version;        // the bridge interface version, 0 after reset
  UInt32 word;           // all ones after reset
};

// Bridge ports (the wValue of a request).
enum : UInt16 {
  kPortBulkSetUp = 0x82,
  kPortAddress = 0x83,
  kPortReadData = 0x84,
  kPortWriteData = 0x85,
  kPortGpioEnable = 0x89,
  kPortGpioLevels = 0x8A,
  kPortGpioOutput = 0x8B,
  kPortBridgeRegister = 0x8C,
  kPortBridgeStatus = 0x8E,
};

// The controller's memory and image data port, selected through 0x83.
constexpr UInt8 kRegisterDataPort = 0x24;
// The most one bulk set-up announces.
constexpr UInt32 kBulkChunk = 65280;

// The general-purpose lines USB_GpioWrite drives.
enum : UInt8 { KEY_COPY = 0, KEY_SCAN = 2, KEY_FILE = 3, KEY_MAIL = 4 };

// One vendor request, host to device (bmRequestType 0x40) or device to host
// (0xC0): the transport's result, 0 for success. With no scanner open nothing
// is sent and the result is a failure.
ErrStat _UsbControl(UInt16 port, UInt16 index, UInt16 length, UInt8* data);
ErrStat _UsbStatus(UInt16 port, UInt16 index, UInt16 length, UInt8* data);
// The same, 1 for success; a failure leaves 155.
int writeCmd(UInt16 port, UInt16 index, UInt16 length, UInt8* data);
int readCmd(UInt16 port, UInt16 index, UInt16 length, UInt8* data);

int USB_WriteAddrPort(UInt8 value);
int USB_WriteRegisterData(UInt8 reg, UInt8 value);
int USB_ReadRegisterData(UInt8 reg, UInt8* value);
// Registers 0x21, 0x22, 0x23 := the address's three low bytes, lowest first.
int setSDRamAddr(UInt32 address);

// Memory blocks through the data port. A write latches address - 1 (the
// controller stores one past the latch) when the address or the flag is
// non-zero; a read latches the address when it is non-zero or the flag is 1.
// A block read that delivers fewer bytes than asked fails.
int USB_WriteBlockData(const UInt8* buffer, UInt32 length, UInt8 flag, UInt32 address);
int USB_ReadBlockData(UInt8* buffer, UInt32 length, UInt8 flag, UInt32 address);
// A table written as USB_WriteBlockData writes it, then read back from its
// address and compared: a faulty memory cell under it, or a write the
// controller lost, fails with 175 (a device fault). 127 without memory for
// the comparison.
int USB_WriteTableData(const UInt8* buffer, UInt32 length, UInt8 flag, UInt32 address);
// Image data through the data port, which stays selected while the scanner
// sends. A chunk that moves fewer bytes than its set-up announced fails (the
// scanner sends whole blocks, past the end of the data too). After the data
// the controller's state marker is read, and the data port selected again: a
// controller that has dropped the connection sends no image, so what came is
// refused (155).
int USB_ReadImageData(UInt8* buffer, UInt32 length);

// A register of the bridge itself (port 0x8C).
int USB_WriteRegister(UInt8 reg, UInt8 value);

// Drives line 0, 2, 3 or 4 high (on) or low.
int USB_GpioWrite(UInt8 line, int on);
// The line levels, or -1 when the request fails.
int USB_GpioRead();

// Reads the link speed into the bridge state: 1 full speed, 2 high speed;
// a failed read leaves 0 and fails. USB_GetConnectionType also stores it.
int getType();
int USB_GetConnectionType(UInt8* type);

void USB_SetVersion(UInt16 version);
UInt16 USB_GetVersion();
// Resets the bridge state and hands out its address.
void USB_Init(UsbInterface** state);
// One read of the bridge status whose answer does not count: a bridge still
// waiting for a bulk transfer announced before the scanner was let go (the
// transfer lost with the connection) refuses it and is ready again.
void USB_ClearStaleSetUp();

// The controller's state marker (register 0x04) once it has dropped the
// connection: the bridge still answers, but the controller does nothing.
constexpr UInt8 kDroppedMarker = 0x84;
// True when the state marker reads dropped; the read itself failing counts
// as a transport failure.
bool ControllerDropped();

// Device faults: failed requests, a dropped controller, a table that did not
// read back as written. An operation that saw one has lost a request's effect
// or its answer, whatever its own steps made of that, and fails with the
// first fault's status (see TransportVerdict).
//
// The faults noted since the library was loaded.
UInt32 DeviceFaultCount();
// Forgets which fault came first; the count to compare with afterwards.
UInt32 BeginFaultWatch();
// The status of the first fault since BeginFaultWatch (0 none).
UInt8 FirstDeviceFault();
// Counts a fault found above the bridge, with the status it means.
void NoteDeviceFault(UInt8 status);
