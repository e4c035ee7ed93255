// The plug-in's factory and its two objects: the instance (an IUnknown
// object) and the device interface objects it hands out.
//
// Module state: none beyond the objects themselves; each is allocated on the
// heap with its own count. The counts are plain integers: a host calls the
// library from one thread at a time.

#include <cstring>
#include <memory>
#include <new>

#include "devicelibrary/DeviceLibrary.h"
#include "devicelibrary/DeviceStatus.h"
#include "devicelibrary/OperationSupport.h"
#include "devicelibrary/Operations.h"
#include "platform/bundles/PlugIns.h"

namespace {

// The instance: its table lies directly behind the pointer to it.
struct InstanceObject {
  IUnknownVTbl* table;
  IUnknownVTbl storage;
  UInt32 refCount;
};

struct InterfaceImpl {
  DeviceLibraryVTbl* table;
  DeviceLibraryVTbl storage;
  UInt32 refCount;
};

// A UUID made for one comparison and released with it.
struct ScopedUUID {
  explicit ScopedUUID(CFUUIDRef r) : ref(r) {}
  ~ScopedUUID() { CFRelease(ref); }
  ScopedUUID(const ScopedUUID&) = delete;
  ScopedUUID& operator=(const ScopedUUID&) = delete;
  CFUUIDRef ref;
};

bool IsUUID(REFIID bytes, const char* text) {
  ScopedUUID asked(CFUUIDCreateFromUUIDBytes(kCFAllocatorDefault, bytes));
  ScopedUUID wanted(CFUUIDCreateFromString(kCFAllocatorDefault, text));
  return CFEqual(asked.ref, wanted.ref);
}

void RemoveRegistration() {
  ScopedUUID factory(CFUUIDCreateFromString(kCFAllocatorDefault, kDeviceLibraryFactory));
  CFPlugInRemoveInstanceForFactory(factory.ref);
}

uint32_t Retain(void* self) {
  if (self) ++static_cast<InterfaceImpl*>(self)->refCount;
  return 0;
}

uint32_t Release(void** address) {
  if (!address || !*address) return 0;
  auto* object = static_cast<InterfaceImpl*>(*address);
  *address = nullptr;
  if (object->refCount == 0) return 0;
  if (--object->refCount == 0) {
    RemoveRegistration();
    delete object;
  }
  return 0;
}

uint32_t GetAPIVersion(void*, PlugInAPIVersion* version) {
  if (version) *version = PlugInAPIVersion{1, 0, 1, 0};
  return 0;
}

// Every operation that may talk to the scanner answers for its requests.
const DeviceLibraryVTbl kOperations = {
    Slot<Retain>::Call,
    Slot<Release>::Call,
    Slot<GetAPIVersion>::Call,
    Slot<Checked<FindScannerEx>::Call>::Call,
    Slot<InitializeDriver>::Call,
    Slot<Checked<TerminateDriver>::Call>::Call,
    Slot<Checked<InitializeScanner>::Call>::Call,
    Slot<GetADFMode>::Call,
    Slot<Checked<GetScannerAbilityEx>::Call>::Call,
    Slot<Checked<GetTPUMode>::Call>::Call,
    Slot<Checked<SetTPUMode>::Call>::Call,
    Slot<Checked<ResetScannerParameter>::Call>::Call,
    Slot<Checked<SetScanParameter>::Call>::Call,
    Slot<Checked<GetScanParameter>::Call>::Call,
    Slot<Checked<DoCalibration>::Call>::Call,
    Slot<Checked<StartScan>::Call>::Call,
    Slot<Checked<ReadScan>::Call>::Call,
    Slot<Checked<StopScan>::Call>::Call,
    Slot<GetDataStatus>::Call,
    Slot<GetScannerStatus>::Call,
    Slot<Checked<GetCalibrationStatus>::Call>::Call,
    Slot<Checked<GetShadingData>::Call>::Call,
    Slot<Checked<SetShadingData>::Call>::Call,
    Slot<Checked<SetAGData>::Call>::Call,
    Slot<Checked<GetAGData>::Call>::Call,
    Slot<Checked<TestScanner>::Call>::Call,
    Slot<Checked<SelfCheck>::Call>::Call,
    Slot<Checked<InitialButton>::Call>::Call,
    Slot<Checked<ReadPushButton>::Call>::Call,
    Slot<Checked<SetFirstGamma>::Call>::Call,
    Slot<Checked<SetSecondGamma>::Call>::Call,
    Slot<Checked<SetMaskingTable>::Call>::Call,
};

// Always 0; the object (null when it could not be allocated) goes to *result.
HRESULT CreateInterface(LPVOID* result) {
  auto* object = new (std::nothrow) InterfaceImpl{nullptr, kOperations, 1};
  if (object) object->table = &object->storage;
  *result = object;
  return S_OK;
}

ULONG IUnknownAddRef(void* self) {
  if (!self) return 0;
  return ++static_cast<InstanceObject*>(self)->refCount;
}

// The instance goes when its last reference does; the plug-in's registration
// stays with the interface objects it handed out.
ULONG IUnknownRelease(void* self) {
  auto* instance = static_cast<InstanceObject*>(self);
  if (!instance || instance->refCount == 0) return 0;
  const ULONG left = --instance->refCount;
  if (left == 0) delete instance;
  return left;
}

HRESULT QueryInterface(void* self, REFIID iid, LPVOID* ppv) {
  *ppv = nullptr;
  try {
    if (IsUUID(iid, kIUnknownUUIDString)) {
      IUnknownAddRef(self);
      *ppv = self;
      return S_OK;
    }
    if (IsUUID(iid, kDeviceLibraryInterface)) return CreateInterface(ppv);
  } catch (...) {
    // Out of memory: the host sees no interface.
  }
  return E_NOINTERFACE;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* MyFactoryFunction(CFAllocatorRef,
                                                                          CFUUIDRef typeID) {
  // Nothing unwinds into the host: without memory there is no instance.
  try {
    ScopedUUID type(CFUUIDCreateFromString(kCFAllocatorDefault, kDeviceLibraryPlugInType));
    if (!CFEqual(typeID, type.ref)) return nullptr;
    std::unique_ptr<InstanceObject> instance(new (std::nothrow) InstanceObject{
        nullptr, {nullptr, QueryInterface, IUnknownAddRef, IUnknownRelease}, 1});
    if (!instance) return nullptr;
    instance->table = &instance->storage;
    ScopedUUID factory(CFUUIDCreateFromString(kCFAllocatorDefault, kDeviceLibraryFactory));
    CFPlugInAddInstanceForFactory(factory.ref);
    return instance.release();
  } catch (...) {
    return nullptr;
  }
}
