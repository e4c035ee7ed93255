// The scanning window as the data source builds it, for a benchmark: this
// process is the host (it exports DSM_Entry), the source is opened and
// enabled without its window on the emulated scanner (virtual clock), and
// the window is then built under the model's controller as opening the user
// interface builds it. Settings go to a scratch home of the run's own.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "bench/FrameworkWindows.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/mainwindow/tests/HostIdentity.h"
#include "core/twain/CIop.h"
#include "core/twain/TpmEntry.h"
#include "core/twain/TwainProtocol.h"
#include "platform/threads/Threads.h"

extern "C" __attribute__((visibility("default"))) TW_UINT16 DSM_Entry(TW_IDENTITY*, TW_IDENTITY*,
                                                                      TW_UINT32, TW_UINT16,
                                                                      TW_UINT16, TW_MEMREF) {
  return TWRC_SUCCESS;
}

namespace bench {

class MainWindowOnScanner {
 public:
  explicit MainWindowOnScanner(benchmark::State& state) {
    char home[] = "/tmp/vx-window-bench-XXXXXX";
    if (!mkdtemp(home)) {
      state.SkipWithError("no temporary folder");
      return;
    }
    mHome = home;
    setenv("HOME", home, 1);
    setenv("XDG_CONFIG_HOME", (mHome + "/.config").c_str(), 1);
    setenv("VELLUMIX_LOCAL_DOMAIN", VX_BUILD_LOCAL_DOMAIN, 1);
    setenv("VELLUMIX_TRANSPORT", VX_EMULATOR_BUNDLE, 1);
    setenv("VELLUMIX_EMULATOR", "clock=virtual", 1);
    setenv("VELLUMIX_DISPLAY", "off", 1);
    mWindows = new FrameworkWindows(state, VX_CORE_RESOURCES);
    if (!mWindows->Ready()) return;
    TW_IDENTITY source = HostIdentity(7, "Quillect 7100R");
    if (sTPM.Open(source) != 0) {
      state.SkipWithError("the source did not open");
      return;
    }
    mOpened = true;
    TW_IDENTITY ds{};
    TW_USERINTERFACE noWindow{0, 0, nullptr};
    if (Call(DAT_IDENTITY, MSG_OPENDS, &ds) != TWRC_SUCCESS ||
        Call(DAT_USERINTERFACE, MSG_ENABLEDS, &noWindow) != TWRC_SUCCESS || !CIop::GetIop()) {
      state.SkipWithError("the source did not open the emulated scanner");
      return;
    }
    CIop* iop = CIop::GetIop();
    iop->SetState(kStateNoUI);
    mWindow = dynamic_cast<CVellumixUI*>(LWindow::CreateWindow(iop->GetMainUIWindowID(), iop));
    iop->SetState(kStateUIShown);
    if (!mWindow) state.SkipWithError("the scanning window did not build");
  }
  ~MainWindowOnScanner() {
    delete mWindow;
    if (mOpened) sTPM.Close();
    delete mWindows;
    if (!mHome.empty()) std::filesystem::remove_all(mHome);
  }
  MainWindowOnScanner(const MainWindowOnScanner&) = delete;
  MainWindowOnScanner& operator=(const MainWindowOnScanner&) = delete;

  CVellumixUI* Window() const { return mWindow; }

 private:
  TW_UINT16 Call(TW_UINT16 dat, TW_UINT16 msg, void* data) {
    return sTPM.Dispatch(&mHost, DG_CONTROL, dat, msg, static_cast<char*>(data));
  }

  vx::StBaton mTurn;  // the application's turn, as the host's triplets take it
  TW_IDENTITY mHost = HostIdentity(1, "Scanning App");
  std::string mHome;
  FrameworkWindows* mWindows = nullptr;
  bool mOpened = false;
  CVellumixUI* mWindow = nullptr;
};

}  // namespace bench
