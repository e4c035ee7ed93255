// The built emulator bundle as a test reaches it: loaded by the same path as
// the device library loads it, so both share the one emulated scanner, with
// its control table and its transport exports.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "emulator/EmulatorControl.h"
#include "usbdriver/tests/TransportExports.h"

class EmulatorAccess : public TransportExports {
 public:
  // The bundle folder and its executable, as the build placed them.
  static std::string Bundle() { return EMULATOR_BUNDLE; }
  static const char* Executable() { return EMULATOR_EXECUTABLE; }

  EmulatorAccess() {
    library_ = dlopen(Executable(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) return;
    auto get =
        reinterpret_cast<decltype(&VxEmulatorGetControl)>(dlsym(library_, "VxEmulatorGetControl"));
    control_ = get ? get() : nullptr;
    std::string missing;
    BindExports(library_, &missing);
    if (control_ && FirstAccessOfTheTest()) {
      control_->Configure("");  // an earlier test's model (a stuck carriage) gone
      control_->PowerCycle();
    }
  }
  ~EmulatorAccess() {
    if (library_) dlclose(library_);
  }
  EmulatorAccess(const EmulatorAccess&) = delete;
  EmulatorAccess& operator=(const EmulatorAccess&) = delete;

  bool Loaded() const { return control_ && control_->size == sizeof(VxEmulatorControl) && open; }
  const VxEmulatorControl* operator->() const { return control_; }

  // The trace's events of one kind (all kinds for 0).
  std::vector<VxEmuEvent> Events(int kind = 0) const {
    std::vector<VxEmuEvent> out;
    VxEmuEvent e;
    for (uint32_t i = 0; control_->TraceEvent(i, &e); ++i) {
      if (kind == 0 || e.kind == kind) out.push_back(e);
    }
    return out;
  }

  // The controller register writes traced, as (register, value) pairs.
  std::vector<std::pair<int, int>> RegisterWrites() const {
    std::vector<std::pair<int, int>> out;
    for (const VxEmuEvent& e : Events(kVxEmuRegisterWrite)) out.emplace_back(e.port, e.data[0]);
    return out;
  }

 private:
  // The bundle stays loaded, and its scanner with it, from one test of a
  // process to the next: each test meets the scanner with its default settings
  // and just switched on, as a test process of its own does.
  static bool FirstAccessOfTheTest() {
    struct Watch : ::testing::EmptyTestEventListener {
      void OnTestStart(const ::testing::TestInfo&) override { fresh = true; }
      bool fresh = true;
    };
    static Watch* watch = [] {
      auto* w = new Watch;
      ::testing::UnitTest::GetInstance()->listeners().Append(w);
      return w;
    }();
    return std::exchange(watch->fresh, false);
  }

  void* library_ = nullptr;
  const VxEmulatorControl* control_ = nullptr;
};
