// The information palette's full refresh, which the main window runs when
// it rebuilds its state: every line asked of a provider, applied, laid out
// and the palette drawn.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/FrameworkWindows.h"
#include "core/uikit/CInfoWindow.h"

namespace {

// Answers every tag; each pass's values differ from the last, as after a
// change of settings.
class Settings : public CInfoProvider {
 public:
  Boolean GetInfo(EInfoTag tag, unsigned char* caption, unsigned char* value, long* hide,
                  long* disable, long* truncate) override {
    const std::string c = "Setting " + std::to_string(tag & 0xFF);
    const std::string v = std::to_string(pass) + (tag == Fcc("OpSn") ? " folder name" : " dpi");
    caption[0] = static_cast<unsigned char>(c.size());
    c.copy(reinterpret_cast<char*>(caption + 1), c.size());
    value[0] = static_cast<unsigned char>(v.size());
    v.copy(reinterpret_cast<char*>(value + 1), v.size());
    *hide = 0;
    *disable = tag == Fcc("Cali") ? 2 : 0;
    *truncate = tag == Fcc("OpSn") ? 4 : 0;
    return true;
  }
  long pass = 0;
};

void UpdateAll(benchmark::State& state) {
  CVXWindow::Initialize();
  {
    FrameworkWindows windows(state, VX_CORE_RESOURCES);
    if (windows.Ready()) {
      auto* palette =
          dynamic_cast<CInfoWindow*>(LWindow::CreateWindow(CInfoWindow::kLayoutID, windows.Top()));
      Settings settings;
      palette->SetupInfo();
      palette->AddInfoProvider(&settings);
      palette->Show();
      palette->UpdatePort();
      for (auto _ : state) {
        ++settings.pass;
        palette->UpdateInfo(kInfoAllTags);
        palette->UpdatePort();
      }
      delete palette;
    }
  }
  CVXWindow::Terminate();
}
BENCHMARK(UpdateAll)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
