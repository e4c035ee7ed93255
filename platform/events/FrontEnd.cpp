// The display module is found beside this library's own file, never through
// a search path the environment can change or the current directory: a
// source runs in its host's process, with the host's environment.

#include "platform/events/FrontEnd.h"

#include <dlfcn.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace kit {

namespace {

std::atomic<const FrontEnd*> gCurrent{nullptr};
std::mutex gLoading;
bool gFailed = false;  // reported once; no later call tries again

bool HasTextEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// The module's path: this library's real folder and the module's name, or
// empty when the folder is not known as an absolute path.
std::string ModulePath() {
  // A function of internal linkage: its address is this library's, never a
  // stand-in of the executable's.
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ModulePath), &info) || !info.dli_fname ||
      info.dli_fname[0] != '/')
    return {};
  char real[PATH_MAX];
  if (!realpath(info.dli_fname, real)) return {};
  std::string path(real);
  path.erase(path.rfind('/') + 1);
  return path + VX_DISPLAY_MODULE;
}

const FrontEnd* Load(std::string& why) {
  const std::string path = ModulePath();
  if (path.empty()) {
    why = "the platform library's folder is not known";
    return nullptr;
  }
  // Loaded once for the process: its windows and connection are closed
  // through the table, never by unloading.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!module) {
    why = dlerror();
    return nullptr;
  }
  auto fill = reinterpret_cast<FillFrontEndProc>(dlsym(module, kFillFrontEndName));
  static FrontEnd table{};
  if (!fill || !fill(&table, sizeof table)) {
    why = path + ": not a front end for this platform library";
    return nullptr;
  }
  return &table;
}

}  // namespace

const FrontEnd* CurrentFrontEnd() { return gCurrent.load(std::memory_order_acquire); }

const FrontEnd* LoadFrontEnd() {
  if (const FrontEnd* table = CurrentFrontEnd()) return table;
  if (!display::Wanted()) return nullptr;
  std::lock_guard<std::mutex> lock(gLoading);
  if (const FrontEnd* table = CurrentFrontEnd()) return table;
  if (gFailed) return nullptr;
  std::string why;
  const FrontEnd* table = Load(why);
  if (!table) {
    std::fprintf(stderr,
                 "display: cannot load the front end: %s; the driver's windows stay hidden\n",
                 why.c_str());
    gFailed = true;
    return nullptr;
  }
  gCurrent.store(table, std::memory_order_release);
  return table;
}

const FrontEnd* OpenedFrontEnd() {
  const FrontEnd* table = CurrentFrontEnd();
  return table && table->isOpen() ? table : nullptr;
}

namespace display {

bool Wanted() {
  const char* setting = std::getenv("VELLUMIX_DISPLAY");
  if (setting && std::strcmp(setting, "off") == 0) return false;
  return HasTextEnv("DISPLAY") || HasTextEnv("WAYLAND_DISPLAY");
}

}  // namespace display

}  // namespace kit
