// The six exports of a transport bundle, looked up by name in a library the
// test loaded.
#pragma once

#include <dlfcn.h>

#include <string>

#include "usbdriver/UsbDriver.h"

struct TransportExports {
  decltype(&OpenUSBScannerDriver) open = nullptr;
  decltype(&CloseUSBScannerDriver) close = nullptr;
  decltype(&SendCommand) command = nullptr;
  decltype(&SendRead) read = nullptr;
  decltype(&SendWrite) write = nullptr;
  decltype(&ResetConfig) resetConfig = nullptr;

  bool Complete() const { return open && close && command && read && write && resetConfig; }

  // Looks every export up; the missing ones are named in *missing.
  void BindExports(void* library, std::string* missing) {
    Bind(library, open, "OpenUSBScannerDriver", missing);
    Bind(library, close, "CloseUSBScannerDriver", missing);
    Bind(library, command, "SendCommand", missing);
    Bind(library, read, "SendRead", missing);
    Bind(library, write, "SendWrite", missing);
    Bind(library, resetConfig, "ResetConfig", missing);
  }

 private:
  template <typename F>
  static void Bind(void* library, F& fn, const char* name, std::string* missing) {
    fn = reinterpret_cast<F>(dlsym(library, name));
    if (fn == nullptr) *missing += std::string(missing->empty() ? "" : ", ") + "missing " + name;
  }
};
