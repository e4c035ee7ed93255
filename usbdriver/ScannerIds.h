// The Quillect 7100R's identifiers: its USB vendor and product ids (the
// defaults the device library asks the transport for, and the ids the udev
// rules give to the user at the seat; usbdriver/CMakeLists.txt reads them from
// this file), and the model's device identity.
//
// These are placeholders in a shared open-hardware vendor id, from the product
// ids it sets aside for testing, so the defaults name no other maker's
// product. A site whose scanner reports other ids sets them in the device
// library's configuration file and gives the udev rules the same ids.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t kScannerUsbVendor = 0x1209;
inline constexpr std::uint16_t kScannerUsbProduct = 0x0001;

// The scanner model's device identity, as the device library's ability record
// carries it, as the emulator reports it and as the framework's device-type
// table knows the model.
inline constexpr char kScannerIdentity[] = "QLS-7100R";
