// The built UsbDriver bundle, loaded the way the device library loads it: by
// path with dlopen, its entry points looked up by name.
#pragma once

#include <dlfcn.h>

#include <memory>
#include <string>

#include "usbdriver/UsbDriver.h"
#include "usbdriver/tests/TransportExports.h"

struct Transport : TransportExports {
  void* library = nullptr;
  std::string error;

  // The bundle's executable, as the build placed it.
  static const char* Path() { return USBDRIVER_PATH; }

  Transport() {
    library = dlopen(Path(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      error = dlerror();
      return;
    }
    BindExports(library, &error);
  }
  ~Transport() {
    if (library != nullptr) dlclose(library);
  }
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // A handle that closes itself.
  auto Open(uint16_t vendor, uint16_t product, int config = 0) {
    const SScannerUSBDesc desc{0, 0, 0, vendor, product};
    auto closer = [this](SScannerContext* h) {
      if (h != nullptr) close(h);
    };
    return std::unique_ptr<SScannerContext, decltype(closer)>(open(&desc, config), closer);
  }
};
