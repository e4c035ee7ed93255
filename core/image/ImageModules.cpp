#include "core/image/ImageModules.h"

SImageModules& ImageModules() {
  static SImageModules modules;
  return modules;
}

void cmm_Close(void* world) {
  if (world && ImageModules().cmmClose) ImageModules().cmmClose(world);
}

StImageContainer::StImageContainer() {
  SImageModules& modules = ImageModules();
  if (!modules.holdContainer) {
    error_ = kErrModuleNotAvailable;
    return;
  }
  modules.holdContainer(&data_, &size_, &error_);
  held_ = true;
}

StImageContainer::~StImageContainer() {
  if (held_ && ImageModules().releaseContainer) ImageModules().releaseContainer();
}
