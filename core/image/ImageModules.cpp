#include "core/image/ImageModules.h"

#include <vector>

#include "core/device/ParamDB.h"
#include "core/twain/OrvelParam.h"

namespace {

// The base second gamma record of the parameter database.
UInt16* DatabaseBaseGamma(UInt32 id, UInt32 value, UInt8 mode) {
  CParamDB* db = CParamDB::GetDB();
  if (!db) return nullptr;
  SPDBHeader key;
  key.type = 0x10000007;
  key.id = SInt16(id);
  key.value = value;
  key.mode = mode;
  key.flags = 8;
  return static_cast<UInt16*>(db->GetData(key));
}

// Holds of the parameter container, innermost last.
std::vector<COrvelParam*>& Holds() {
  static std::vector<COrvelParam*> holds;
  return holds;
}

void HoldContainer(Ptr* data, UInt32* size, SInt16* error) {
  Holds().push_back(new COrvelParam);
  *error = COrvelParam::GetError();
  *data = *error == 0 ? COrvelParam::GetData() : nullptr;
  *size = *error == 0 ? COrvelParam::GetDataSize() : 0;
}

void ReleaseContainer() {
  if (Holds().empty()) return;
  delete Holds().back();
  Holds().pop_back();
}

SImageModules Defaults() {
  SImageModules m;
  m.holdContainer = &HoldContainer;
  m.releaseContainer = &ReleaseContainer;
  m.baseGamma = &DatabaseBaseGamma;
  m.ausmInit = &AusmInit;
  m.ausmExec = &AusmExec;
  m.ausmEnd = &AusmEnd;
  m.gerccInciry = &GERCCInciry;
  return m;
}

}  // namespace

SImageModules& ImageModules() {
  static SImageModules modules = Defaults();
  return modules;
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
