/*
 * Connects the image code to the analysis and correction routines through one shared table of
 * function pointers, built on first use. Small adapters fit the table's signatures to the real
 * routines, and the parameter container is kept loaded by a stack of holds. StImageContainer takes
 * a hold when built and ends it when destroyed, so holds must nest.
 */
#include "core/image/ImageModules.h"

#include <vector>

#include "core/autotone/AutoTone.h"
#include "core/base/OrvelParam.h"
#include "core/device/ParamDB.h"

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
  // The hold is pushed even when loading fails, so each call needs its ReleaseContainer regardless
  // of the error.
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

// Automatic tone and document-type recognition, for the image's product id.
UInt8 AutoTone(UInt8* mode, const char* product, tagSTAD_IMAGE_INFO* info, Ptr pixels,
               tagSTAD_GAMMA_INFO* gamma, UInt16* curves, UInt32 containerSize, Ptr container) {
  return AdaptiveGammaGenerate(mode, reinterpret_cast<const UInt8*>(product), info, pixels, gamma,
                               curves, containerSize, container);
}

UInt8 DocumentType(UInt8* mode, const char* product, tagSTAD_IMAGE_INFO* info, Ptr pixels,
                   UInt16* code, UInt32 containerSize, Ptr container) {
  return DocumentTypeRecognize(*mode, reinterpret_cast<const UInt8*>(product), info, pixels, code,
                               containerSize, container);
}

SImageModules Defaults() {
  // Entries not assigned here, such as adjustImage and searchOnImage, stay null, so
  // MakeStadImageInfo falls back to the plain rectangle.
  SImageModules m;
  m.holdContainer = &HoldContainer;
  m.releaseContainer = &ReleaseContainer;
  m.baseGamma = &DatabaseBaseGamma;
  m.ausmInit = &AusmInit;
  m.ausmExec = &AusmExec;
  m.ausmEnd = &AusmEnd;
  m.gerccInciry = &GERCCInciry;

  m.adaptiveGammaGenerate = &AutoTone;
  m.documentTypeRecognize = &DocumentType;
  return m;
}

}  // namespace

// Returned by reference, so replacing an entry affects all later calls.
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
  // Set even if the load reported an error, matching the hold that was pushed.
  held_ = true;
}

StImageContainer::~StImageContainer() {
  if (held_ && ImageModules().releaseContainer) ImageModules().releaseContainer();
}
