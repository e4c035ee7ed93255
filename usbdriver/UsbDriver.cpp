// The transport on libusb-1.0.
//
// Every open handle has a libusb context of its own, so handles share nothing
// and closing one gives everything back. No module state; calls block on the
// caller's thread until the transfer ends or its time-out passes.

#include "usbdriver/UsbDriver.h"

#include <libusb.h>

#include <climits>
#include <memory>
#include <new>

#include "usbdriver/TransferTimeout.h"

struct SScannerContext {
  libusb_context* usb = nullptr;
  libusb_device_handle* dev = nullptr;
  int intf = -1;            // number of the claimed interface, -1 when none
  uint8_t outEndpoint = 0;  // bulk-out endpoint address, 0 when none
  uint8_t inEndpoint = 0;   // bulk-in endpoint address, 0 when none
  unsigned timeoutMs = usbdriver::kDefaultTransferTimeoutMs;

  SScannerContext() = default;
  SScannerContext(const SScannerContext&) = delete;
  SScannerContext& operator=(const SScannerContext&) = delete;
  ~SScannerContext() {
    if (dev != nullptr) {
      if (intf >= 0) libusb_release_interface(dev, intf);
      libusb_close(dev);
    }
    if (usb != nullptr) libusb_exit(usb);
  }
};

namespace {

ErrStat Status(int libusbError) { return static_cast<ErrStat>(static_cast<int32_t>(libusbError)); }

bool HasInterface(const SScannerContext& c) { return c.dev != nullptr && c.intf >= 0; }

// Opens one matching device, resets it and sets its first configuration.
// A device another program holds has claimed interfaces, and the kernel then
// refuses a configuration change: setting the configuration before the reset
// finds that out without resetting the device under its holder.
libusb_device_handle* OpenAndConfigure(libusb_device* device) {
  libusb_config_descriptor* config = nullptr;
  if (libusb_get_config_descriptor(device, 0, &config) != 0) return nullptr;
  const int value = config->bConfigurationValue;
  libusb_free_config_descriptor(config);

  libusb_device_handle* handle = nullptr;
  if (libusb_open(device, &handle) != 0) return nullptr;
  if (libusb_set_configuration(handle, value) != 0 || libusb_reset_device(handle) != 0 ||
      libusb_set_configuration(handle, value) != 0) {
    libusb_close(handle);
    return nullptr;
  }
  return handle;
}

// The last matching device that opens and takes its configuration; those
// passed over are closed again, never left claimed.
libusb_device_handle* OpenLastMatching(libusb_context* usb, uint16_t vendor, uint16_t product) {
  libusb_device** devices = nullptr;
  const ssize_t count = libusb_get_device_list(usb, &devices);
  if (count < 0) return nullptr;
  libusb_device_handle* kept = nullptr;
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device_descriptor desc;
    if (libusb_get_device_descriptor(devices[i], &desc) != 0) continue;
    if (desc.idVendor != vendor || desc.idProduct != product) continue;
    if (desc.bNumConfigurations == 0) continue;
    libusb_device_handle* handle = OpenAndConfigure(devices[i]);
    if (handle == nullptr) continue;
    if (kept != nullptr) libusb_close(kept);
    kept = handle;
  }
  libusb_free_device_list(devices, 1);
  return kept;
}

// Claims the first interface of the first configuration and notes its bulk
// endpoints (a later one of the same direction replaces an earlier one).
// A configuration without interfaces leaves the handle without one; only a
// failed claim is a failure.
bool ClaimFirstInterface(SScannerContext& c) {
  libusb_config_descriptor* config = nullptr;
  if (libusb_get_config_descriptor(libusb_get_device(c.dev), 0, &config) != 0) return false;
  bool ok = true;
  if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
    const libusb_interface_descriptor& alt = config->interface[0].altsetting[0];
    if (libusb_claim_interface(c.dev, alt.bInterfaceNumber) == 0) {
      c.intf = alt.bInterfaceNumber;
      for (int e = 0; e < alt.bNumEndpoints; ++e) {
        const libusb_endpoint_descriptor& ep = alt.endpoint[e];
        if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) continue;
        if ((ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN) {
          c.inEndpoint = ep.bEndpointAddress;
        } else {
          c.outEndpoint = ep.bEndpointAddress;
        }
      }
    } else {
      ok = false;
    }
  }
  libusb_free_config_descriptor(config);
  return ok;
}

}  // namespace

extern "C" {

// The only export that allocates beyond libusb: nothing it throws unwinds
// through the C boundary; the opening fails instead.
SScannerHandle OpenUSBScannerDriver(const SScannerUSBDesc* descP, int /*config*/) {
  if (descP == nullptr) return nullptr;
  std::unique_ptr<SScannerContext> c(new (std::nothrow) SScannerContext);
  if (c == nullptr) return nullptr;
  try {
    c->timeoutMs = usbdriver::TransferTimeoutFromEnvironment();
    if (libusb_init(&c->usb) != 0) {
      c->usb = nullptr;
      return nullptr;
    }
    c->dev = OpenLastMatching(c->usb, descP->usbVendor, descP->usbProduct);
    if (c->dev != nullptr && ClaimFirstInterface(*c)) return c.release();
  } catch (...) {
  }
  return nullptr;
}

void CloseUSBScannerDriver(SScannerHandle inScannerHandle) { delete inScannerHandle; }

ErrStat SendCommand(SScannerHandle inScannerHandle, CommandBlockPtr pCmd) {
  if (inScannerHandle == nullptr || inScannerHandle->dev == nullptr || pCmd == nullptr) {
    return Status(LIBUSB_ERROR_INVALID_PARAM);
  }
  const CommandHeader& h = pCmd->header;
  const int r =
      libusb_control_transfer(inScannerHandle->dev, h.bmRequestType, h.bRequest, h.wValue, h.wIndex,
                              pCmd->data, h.wLength, inScannerHandle->timeoutMs);
  return r < 0 ? Status(r) : 0;
}

ErrStat SendRead(SScannerHandle inScannerHandle, uint8_t* inBuff, uint32_t* ioCount) {
  if (ioCount == nullptr) return Status(LIBUSB_ERROR_INVALID_PARAM);
  const uint32_t wanted = *ioCount;
  *ioCount = 0;
  if (inScannerHandle == nullptr || wanted > INT_MAX) return Status(LIBUSB_ERROR_INVALID_PARAM);
  if (!HasInterface(*inScannerHandle) || inScannerHandle->inEndpoint == 0) {
    return Status(LIBUSB_ERROR_NOT_FOUND);
  }
  int done = 0;
  const int r = libusb_bulk_transfer(inScannerHandle->dev, inScannerHandle->inEndpoint, inBuff,
                                     static_cast<int>(wanted), &done, inScannerHandle->timeoutMs);
  if (r != 0) return Status(r);
  *ioCount = static_cast<uint32_t>(done);
  return 0;
}

ErrStat SendWrite(SScannerHandle inScannerHandle, const uint8_t* outBuff, uint32_t ioCount) {
  if (inScannerHandle == nullptr || ioCount > INT_MAX) return Status(LIBUSB_ERROR_INVALID_PARAM);
  if (!HasInterface(*inScannerHandle) || inScannerHandle->outEndpoint == 0) {
    return Status(LIBUSB_ERROR_NOT_FOUND);
  }
  int done = 0;
  // libusb takes one buffer type for both directions; it only reads this one.
  const int r = libusb_bulk_transfer(inScannerHandle->dev, inScannerHandle->outEndpoint,
                                     const_cast<uint8_t*>(outBuff), static_cast<int>(ioCount),
                                     &done, inScannerHandle->timeoutMs);
  if (r != 0) return Status(r);
  // Bytes left unsent are data lost, not a success.
  return static_cast<uint32_t>(done) == ioCount ? 0 : Status(LIBUSB_ERROR_IO);
}

void ResetConfig(SScannerHandle inScannerHandle) {
  if (inScannerHandle == nullptr || inScannerHandle->dev == nullptr) return;
  // The kernel keeps the configuration while an interface is claimed.
  if (inScannerHandle->intf >= 0) {
    libusb_release_interface(inScannerHandle->dev, inScannerHandle->intf);
    inScannerHandle->intf = -1;
    inScannerHandle->inEndpoint = 0;
    inScannerHandle->outEndpoint = 0;
  }
  // -1 is libusb's "unconfigured": some devices really have a configuration 0.
  libusb_set_configuration(inScannerHandle->dev, -1);
}

}  // extern "C"
