// The colour tab's one fill of the preferences window's profile popups
// (message 3000) with 200 profiles installed: 100 scanner and 100 monitor
// profiles in the local domain's profile folder (milliseconds per fill).
#include <benchmark/benchmark.h>
#include <lcms2.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/image/tests/ProfileTestSupport.h"
#include "core/uikit/CPrefsWindow.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/classlib/LCommander.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/LWindow.h"
#include "platform/resources/Resources.h"
#include "platform/windowmgr/Menus.h"

namespace {

namespace fs = std::filesystem;

// Generated ICC profiles go into a temporary folder tree, and two environment variables are
// pointed at it before any window is made. The benchmark then registers the window classes, opens
// the resource file and, in each pass, builds a new preferences window, times a single message to
// it and counts the popup items with the timer stopped. The folder tree is deleted after the last
// pass.
class QuietTop : public LCommander {
 public:
  QuietTop() : LCommander(nullptr) {}
  Boolean ObeyCommand(CommandT, void*) override { return true; }
};

// A private local and user domain holding the profiles.
std::string InstallProfiles(int perRole) {
  // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
  // literal.
  char root[] = "/tmp/vx-prefs-bench-XXXXXX";
  if (!mkdtemp(root)) return {};
  const fs::path folder = fs::path(root) / "local/Library/ColorSync/Profiles";
  fs::create_directories(folder);
  fs::create_directories(fs::path(root) / "data");
  // With perRole 100, files 0 to 99 are input profiles and 100 to 199 display profiles, so the
  // first monitor is "Monitor 100".
  for (int i = 0; i < 2 * perRole; ++i) {
    const std::string description = (i < perRole ? "Scanner " : "Monitor ") + std::to_string(i);
    imagetest::SProfileSpec profile;
    profile.cls = i < perRole ? cmsSigInputClass : cmsSigDisplayClass;
    profile.description = description.c_str();
    // The floating-point divisor gives each profile its own gamma, from 1.0 up to 1.4975 for i =
    // 199; an integer 400 would make them all 1.0.
    profile.gamma = 1.0 + i / 400.0;
    const auto bytes = imagetest::MakeProfile(profile);
    // The temporary stream closes at the end of the statement, which flushes the file before the
    // next one is made.
    std::ofstream(folder / ("p" + std::to_string(i) + ".icc"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  setenv("VELLUMIX_LOCAL_DOMAIN", (fs::path(root) / "local").c_str(), 1);
  setenv("XDG_DATA_HOME", (fs::path(root) / "data").c_str(), 1);
  return root;
}

void FillProfilePopups(benchmark::State& state) {
  const std::string root = InstallProfiles(100);
  kit::RegisterKitClasses();
  RegisterUIKitClasses();
  QuietTop top;
  LCommander::SetTopCommander(&top);
  SInt16 file = vx::OpenResourceFile(VX_CORE_RESOURCES, false);
  // An empty root means mkdtemp failed.
  if (root.empty() || file <= 0) {
    state.SkipWithError("the profiles or the framework's resources are missing");
    return;
  }
  SPrefsData record{};
  record.colorMode = kColorModeColor8;
  record.colorSetting = kColorSettingColorSync;
  record.thumbnailSizeType = 1;
  long items = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new window each pass keeps a timed fill from meeting popups that an earlier pass filled.
    auto* window =
        dynamic_cast<CPrefsWindow*>(LWindow::CreateWindow(CPrefsWindow::kLayoutID, &top));
    window->Setup(record);
    window->Show();
    state.ResumeTiming();
    window->HandleMessage(CPrefsWindow::kMsgFillProfiles, 1, 0);
    state.PauseTiming();
    auto* source = dynamic_cast<LPopupButton*>(window->FindPaneByID(Fcc("aSou")));
    auto* target = dynamic_cast<LPopupButton*>(window->FindPaneByID(Fcc("aTar")));
    // Overwritten each pass, so the counter reports the last window's two menus together, not a
    // sum over passes.
    items = CountMenuItems(source->GetMacMenuH()) + CountMenuItems(target->GetMacMenuH());
    delete window;
    state.ResumeTiming();
  }
  state.counters["popup_items"] = double(items);
  CloseResFile(file);
  fs::remove_all(root);
}

}  // namespace

// The fixed count bounds the untimed window building, which the library would otherwise repeat
// until the timed part alone reached its minimum time.
BENCHMARK(FillProfilePopups)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();
