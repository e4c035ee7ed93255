// Plug-ins of the process: the factories and types their manifests name, in
// one registry behind a lock, and the UUID and list objects they are named
// with.

#include "platform/bundles/PlugIns.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/HexDigit.h"
#include "platform/bundles/Manifest.h"
#include "platform/files/FilesInternal.h"

const char* const kIUnknownUUIDString = "00000000-0000-0000-C000-000000000046";

using UUIDKey = std::array<UInt8, 16>;

struct OpaqueCFUUID : vx::CFObject {
  explicit OpaqueCFUUID(const CFUUIDBytes& b);
  ~OpaqueCFUUID() override;
  CFUUIDBytes bytes;
};

struct OpaqueCFArray : vx::CFObject {
  explicit OpaqueCFArray(std::vector<CFTypeRef> v) : values(std::move(v)) {}
  ~OpaqueCFArray() override {
    for (CFTypeRef v : values) CFRelease(v);
  }
  std::vector<CFTypeRef> values;
};

namespace {

UUIDKey Key(const CFUUIDBytes& b) {
  UUIDKey k;
  std::memcpy(k.data(), b.bytes, k.size());
  return k;
}

struct Factory {
  CFBundleRef bundle = nullptr;  // retained for the life of the process
  std::string function;
};

struct Registry {
  std::mutex lock;
  std::set<const OpaqueCFUUID*> uuids;  // live UUID objects, so CFEqual knows them
  std::map<UUIDKey, Factory> factories;
  std::map<UUIDKey, std::vector<UUIDKey>> types;
  std::map<UUIDKey, long> instances;
};

Registry& PlugIns() {
  static Registry* r = new Registry;
  return *r;
}

// The value of one manifest key; empty when absent.
std::string ManifestValue(const std::string& bundlePath, const std::string& wanted) {
  std::map<std::string, std::string> keys;
  if (!vx::bundles::ReadManifestKeys(bundlePath, &keys)) return {};
  auto it = keys.find(wanted);
  return it == keys.end() ? std::string() : it->second;
}

bool IsIdentifier(const std::string& s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

}  // namespace

OpaqueCFUUID::OpaqueCFUUID(const CFUUIDBytes& b) : bytes(b) {
  Registry& r = PlugIns();
  std::lock_guard<std::mutex> g(r.lock);
  r.uuids.insert(this);
}

OpaqueCFUUID::~OpaqueCFUUID() {
  Registry& r = PlugIns();
  std::lock_guard<std::mutex> g(r.lock);
  r.uuids.erase(this);
}

namespace vx {

bool ParseUUID(const char* text, CFUUIDBytes* bytes) {
  if (!text || std::strlen(text) != 36) return false;
  CFUUIDBytes b{};
  int n = 0;
  for (int i = 0; i < 36; ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash) {
      if (text[i] != '-') return false;
      continue;
    }
    int hi = vx::HexDigit(text[i]), lo = vx::HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    b.bytes[n++] = static_cast<UInt8>(hi << 4 | lo);
    ++i;
  }
  if (bytes) *bytes = b;
  return true;
}

std::string UUIDString(CFUUIDRef uuid) {
  if (!uuid) return {};
  const UInt8* b = uuid->bytes.bytes;
  char s[37];
  std::snprintf(s, sizeof s, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12],
                b[13], b[14], b[15]);
  return s;
}

long PlugInInstanceCount(CFUUIDRef factoryID) {
  if (!factoryID) return 0;
  Registry& r = PlugIns();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.instances.find(Key(factoryID->bytes));
  return it == r.instances.end() ? 0 : it->second;
}

HRESULT QueryPlugInInterface(void* instance, CFUUIDRef interfaceUUID, void** out) {
  if (out) *out = nullptr;
  if (!instance || !interfaceUUID || !out) return E_NOINTERFACE;
  IUnknownVTbl* table = *static_cast<IUnknownVTbl**>(instance);
  if (!table || !table->QueryInterface) return E_NOINTERFACE;
  return table->QueryInterface(instance, interfaceUUID->bytes, out);
}

}  // namespace vx

CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef, const char* text) {
  CFUUIDBytes b;
  if (!vx::ParseUUID(text, &b)) return nullptr;
  return vx::MakeObject<OpaqueCFUUID>(b);
}

CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef, CFUUIDBytes bytes) {
  return vx::MakeObject<OpaqueCFUUID>(bytes);
}

CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid) { return uuid ? uuid->bytes : CFUUIDBytes{}; }

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
  if (!a || !b) return false;
  if (a == b) return true;
  Registry& r = PlugIns();
  std::lock_guard<std::mutex> g(r.lock);
  auto* ua = static_cast<const OpaqueCFUUID*>(a);
  auto* ub = static_cast<const OpaqueCFUUID*>(b);
  if (!r.uuids.count(ua) || !r.uuids.count(ub)) return false;
  return std::memcmp(ua->bytes.bytes, ub->bytes.bytes, 16) == 0;
}

CFIndex CFArrayGetCount(CFArrayRef array) {
  return array ? static_cast<CFIndex>(array->values.size()) : 0;
}

const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
  if (!array || index < 0 || index >= CFArrayGetCount(array)) return nullptr;
  return array->values[static_cast<size_t>(index)];
}

CFPlugInRef CFPlugInCreate(CFAllocatorRef, const char* path) {
  CFBundleRef bundle = CFBundleCreate(path);
  if (!bundle) return nullptr;
  const std::string where = vx::BundlePath(bundle);
  std::vector<std::pair<std::string, std::string>> factories, types;
  bool ok = vx::bundles::SplitManifestPairs(ManifestValue(where, "factories"), &factories) &&
            vx::bundles::SplitManifestPairs(ManifestValue(where, "types"), &types);
  std::vector<std::pair<UUIDKey, std::string>> made;
  std::vector<std::pair<UUIDKey, UUIDKey>> typed;
  for (auto& [uuid, function] : factories) {
    CFUUIDBytes b;
    ok = ok && vx::ParseUUID(uuid.c_str(), &b) && IsIdentifier(function);
    if (ok) made.emplace_back(Key(b), function);
  }
  for (auto& [type, factory] : types) {
    CFUUIDBytes t, f;
    ok = ok && vx::ParseUUID(type.c_str(), &t) && vx::ParseUUID(factory.c_str(), &f);
    if (ok) typed.emplace_back(Key(t), Key(f));
  }
  if (!ok) {
    CFRelease(bundle);
    return nullptr;
  }
  Registry& r = PlugIns();
  std::lock_guard<std::mutex> g(r.lock);
  for (auto& [key, function] : made) {
    if (r.factories.count(key)) continue;
    CFRetain(bundle);
    r.factories[key] = Factory{bundle, function};
  }
  for (auto& [type, factory] : typed) {
    auto& list = r.types[type];
    bool listed = false;
    for (const UUIDKey& k : list) listed = listed || k == factory;
    if (!listed) list.push_back(factory);
  }
  return bundle;
}

CFArrayRef CFPlugInFindFactoriesForPlugInType(CFUUIDRef typeUUID) {
  std::vector<UUIDKey> keys;
  if (typeUUID) {
    Registry& r = PlugIns();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.types.find(Key(typeUUID->bytes));
    if (it != r.types.end()) keys = it->second;
  }
  std::vector<CFTypeRef> values;
  for (const UUIDKey& k : keys) {
    CFUUIDBytes b;
    std::memcpy(b.bytes, k.data(), k.size());
    values.push_back(CFUUIDCreateFromUUIDBytes(kCFAllocatorDefault, b));
  }
  return vx::MakeObject<OpaqueCFArray>(std::move(values));
}

void* CFPlugInInstanceCreate(CFAllocatorRef allocator, CFUUIDRef factoryUUID, CFUUIDRef typeUUID) {
  if (!factoryUUID || !typeUUID) return nullptr;
  Factory factory;
  {
    Registry& r = PlugIns();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.factories.find(Key(factoryUUID->bytes));
    if (it == r.factories.end()) return nullptr;
    factory = it->second;
  }
  if (!CFBundleLoadExecutable(factory.bundle)) return nullptr;
  auto fn = reinterpret_cast<CFPlugInFactoryFunction>(
      CFBundleGetFunctionPointerForName(factory.bundle, factory.function.c_str()));
  // The factory may register its instance: it runs outside the lock.
  return fn ? fn(allocator, typeUUID) : nullptr;
}

void CFPlugInAddInstanceForFactory(CFUUIDRef factoryID) {
  if (!factoryID) return;
  Registry& r = PlugIns();
  std::lock_guard<std::mutex> g(r.lock);
  ++r.instances[Key(factoryID->bytes)];
}

void CFPlugInRemoveInstanceForFactory(CFUUIDRef factoryID) {
  if (!factoryID) return;
  Registry& r = PlugIns();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.instances.find(Key(factoryID->bytes));
  if (it != r.instances.end() && it->second > 0) --it->second;
}
