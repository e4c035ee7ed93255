// The two gamma stages in the scanner memory: a first stage of 65536 and a
// second of 16384 16-bit entries per channel, most significant byte first.

#include <cstring>

#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/InnerStatus.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/RegisterMap.h"
#include "devicelibrary/USBCHIP/UsbBridge.h"
#include "platform/memory/Memory.h"

namespace {

constexpr UInt32 kEntries = 65536;
constexpr UInt32 kTableBytes = kEntries * 2;
constexpr Size kInitWorkBuffer = 200000;

// The stage's address of a channel; false for a channel that has none.
bool Address(unsigned char channel, bool first, UInt32* address) {
  static const UInt32 kFirst[] = {kFirstGammaAddress2, kFirstGammaAddress1, kFirstGammaAddress2,
                                  kFirstGammaAddress3};
  static const UInt32 kSecond[] = {kSecondGammaAddress2, kSecondGammaAddress1, kSecondGammaAddress2,
                                   kSecondGammaAddress3};
  if (channel > 3) return false;
  *address = first ? kFirst[channel] : kSecond[channel];
  return true;
}

// Packs every stride-th entry of the host-order table most significant byte
// first and writes the packed bytes to the channel's address.
int Download(unsigned char* table, unsigned char channel, unsigned long bytes, bool first) {
  UInt32 address;
  if (!Address(channel, first, &address)) {
    si_gErrorCode = kDevStatusInvalid;
    return 0;
  }
  auto* packed = reinterpret_cast<UInt8*>(NewPtr(Size(bytes)));
  if (!packed) {
    si_gErrorCode = kDevStatusNoMemory;
    return 0;
  }
  const unsigned long entries = bytes / 2;
  const unsigned long stride = first ? 1 : 4;
  UInt32 out = 0;
  for (unsigned long i = 0; i < entries; i += stride) {
    UInt16 entry;
    std::memcpy(&entry, table + 2 * i, 2);
    packed[out++] = UInt8(entry >> 8);
    packed[out++] = UInt8(entry);
  }
  const int sent = USB_WriteTableData(packed, out, 0, address);
  DisposePtr(reinterpret_cast<Ptr>(packed));
  if (!sent && si_gErrorCode == 0) si_gErrorCode = kDevStatusUsbFailure;
  return sent ? 1 : 0;
}

UInt32 AsStatus(int result) {
  if (result == 1) return kDevStatusOK;
  return si_gErrorCode == kDevStatusUsbFailure ? kDevStatusUsbFailure : kDevStatusTableTransfer;
}

// Entry i = i into channels 0, 1, 2 and 3 of the stage.
int InitializeStage(bool first) {
  Ptr work = NewPtr(kInitWorkBuffer);
  auto* table = reinterpret_cast<UInt16*>(NewPtr(kTableBytes));
  if (!work || !table) {
    DisposePtr(work);
    DisposePtr(reinterpret_cast<Ptr>(table));
    si_gErrorCode = kDevStatusNoMemory;
    return 0;
  }
  for (UInt32 i = 0; i < kEntries; ++i) table[i] = UInt16(i);
  for (unsigned char channel = 0; channel <= 3; ++channel)
    Download(reinterpret_cast<unsigned char*>(table), channel, kTableBytes, first);
  DisposePtr(work);
  DisposePtr(reinterpret_cast<Ptr>(table));
  return StatusCheck();
}

}  // namespace

int si_DownloadFirstGamma(unsigned char* table, unsigned char channel, unsigned long bytes) {
  return Download(table, channel, bytes, true);
}

int si_DownloadSecondGamma(unsigned char* table, unsigned char channel, unsigned long bytes) {
  return Download(table, channel, bytes, false);
}

UInt32 DownloadFirstGamma(unsigned char* table, unsigned char channel, unsigned long bytes) {
  return AsStatus(si_DownloadFirstGamma(table, channel, bytes));
}

UInt32 DownloadSecondGamma(unsigned char* table, unsigned char channel, unsigned long bytes) {
  return AsStatus(si_DownloadSecondGamma(table, channel, bytes));
}

int si_InitializeFirstGamma() { return InitializeStage(true); }

int si_InitializeSecondGamma() { return InitializeStage(false); }
