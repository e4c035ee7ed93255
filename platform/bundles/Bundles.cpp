// Bundles of the process: one object per folder, in a registry behind a lock.

#include "platform/bundles/Bundles.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/bundles/Manifest.h"
#include "platform/files/FilesInternal.h"
#include "platform/folders/Folders.h"
#include "platform/resources/Resources.h"

struct OpaqueCFBundle : vx::CFObject {
  std::string path;
  std::string identifier;
  std::string executable;
  void* library = nullptr;
  ~OpaqueCFBundle() override;
};

namespace {

struct Registry {
  std::mutex lock;
  std::map<std::string, OpaqueCFBundle*> byPath;
  std::set<OpaqueCFBundle*> kept;  // retained for the life of the process
};

Registry& Bundles() {
  static Registry* r = new Registry;
  return *r;
}

struct Manifest {
  std::string identifier;
  std::string executable;
};

bool ReadManifest(const std::string& bundlePath, Manifest* m) {
  std::map<std::string, std::string> keys;
  if (!vx::bundles::ReadManifestKeys(bundlePath, &keys)) return false;
  m->identifier = keys["identifier"];
  m->executable = keys["executable"];
  if (m->identifier.empty()) return false;
  return m->executable.empty() || vx::files::IsValidLeaf(m->executable, 255);
}

std::string Canonical(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string s(real);
  std::free(real);
  return s;
}

// A bundle known to the registry; the lock must be held.
bool IsLive(Registry& r, CFBundleRef b) {
  if (!b) return false;
  for (auto& [path, bundle] : r.byPath) {
    if (bundle == b) return true;
  }
  return false;
}

CFBundleRef Checked(CFBundleRef b) {
  Registry& r = Bundles();
  std::lock_guard<std::mutex> g(r.lock);
  return IsLive(r, b) ? b : nullptr;
}

// Keeps a bundle for the process's life; takes over one reference.
CFBundleRef Keep(CFBundleRef b) {
  if (!b) return nullptr;
  Registry& r = Bundles();
  bool already;
  {
    std::lock_guard<std::mutex> g(r.lock);
    already = !r.kept.insert(b).second;
  }
  if (already) CFRelease(b);
  return b;
}

std::vector<std::string> SortedEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(folder + "/" + n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

OpaqueCFBundle::~OpaqueCFBundle() {
  Registry& r = Bundles();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.byPath.find(path);
  if (it != r.byPath.end() && it->second == this) r.byPath.erase(it);
}

CFBundleRef CFBundleCreate(const char* path) {
  if (!path) return nullptr;
  std::string canonical = Canonical(path);
  struct stat st {};
  if (canonical.empty() || stat(canonical.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return nullptr;
  Registry& r = Bundles();
  {
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.byPath.find(canonical);
    if (it != r.byPath.end()) {
      CFRetain(it->second);
      return it->second;
    }
  }
  Manifest m;
  if (!ReadManifest(canonical, &m)) return nullptr;
  OpaqueCFBundle* b = vx::MakeObject<OpaqueCFBundle>();
  b->path = canonical;
  b->identifier = m.identifier;
  b->executable = m.executable;
  OpaqueCFBundle* existing = nullptr;
  {
    std::lock_guard<std::mutex> g(r.lock);
    auto [it, added] = r.byPath.emplace(canonical, b);
    if (!added) {
      existing = it->second;  // made by another thread meanwhile
      CFRetain(existing);
    }
  }
  if (!existing) return b;
  b->path.clear();  // not registered: its destructor must not unregister the other
  CFRelease(b);
  return existing;
}

CFBundleRef CFBundleGetBundleWithIdentifier(const char* identifier) {
  if (!identifier) return nullptr;
  Registry& r = Bundles();
  CFBundleRef found = nullptr;
  {
    std::lock_guard<std::mutex> g(r.lock);
    for (auto& [path, b] : r.byPath) {
      if (b->identifier == identifier) {
        found = b;
        break;
      }
    }
    if (found) CFRetain(found);
  }
  if (found) return Keep(found);
  for (const char* where : {"/Library/Frameworks", "/Library/Image Capture/TWAIN Data Sources"}) {
    for (const std::string& candidate : SortedEntries(vx::LocalPath(where))) {
      Manifest m;
      if (!ReadManifest(candidate, &m) || m.identifier != identifier) continue;
      if (CFBundleRef b = CFBundleCreate(candidate.c_str())) return Keep(b);
    }
  }
  return nullptr;
}

const char* CFBundleGetIdentifier(CFBundleRef bundle) {
  return Checked(bundle) ? bundle->identifier.c_str() : nullptr;
}

Boolean CFBundleLoadExecutable(CFBundleRef bundle) {
  if (!Checked(bundle) || bundle->executable.empty()) return false;
  if (bundle->library) return true;
  std::string file = bundle->path + "/Contents/MacOS/" + bundle->executable;
  bundle->library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  return bundle->library != nullptr;
}

void CFBundleUnloadExecutable(CFBundleRef bundle) {
  if (!Checked(bundle) || !bundle->library) return;
  dlclose(bundle->library);
  bundle->library = nullptr;
}

Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle) {
  return Checked(bundle) && bundle->library != nullptr;
}

void* CFBundleGetDataPointerForName(CFBundleRef bundle, const char* symbolName) {
  if (!Checked(bundle) || !bundle->library || !symbolName) return nullptr;
  return dlsym(bundle->library, symbolName);
}

void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, const char* functionName) {
  return CFBundleGetDataPointerForName(bundle, functionName);
}

SInt16 CFBundleOpenBundleResourceMap(CFBundleRef bundle) {
  const std::string file = vx::BundleResourceFilePath(bundle);
  return file.empty() ? SInt16(-1) : vx::OpenResourceFile(file, false);
}

void CFBundleCloseBundleResourceMap(CFBundleRef bundle, SInt16 refNum) {
  if (Checked(bundle) && refNum > 0) CloseResFile(refNum);
}

namespace vx {

std::string BundlePath(CFBundleRef bundle) { return Checked(bundle) ? bundle->path : ""; }

std::string BundleResourceFilePath(CFBundleRef bundle) {
  if (!Checked(bundle) || bundle->executable.empty()) return {};
  return bundle->path + "/Contents/Resources/" + bundle->executable + ".rsrc";
}

CFBundleRef BundleContainingAddress(const void* address) {
  Dl_info info{};
  if (!address || dladdr(address, &info) == 0 || !info.dli_fname) return nullptr;
  std::string object = Canonical(info.dli_fname);
  const std::string marker = "/Contents/MacOS/";
  size_t at = object.rfind(marker);
  if (at == std::string::npos || object.find('/', at + marker.size()) != std::string::npos)
    return nullptr;
  CFBundleRef b = Keep(CFBundleCreate(object.substr(0, at).c_str()));
  if (b && !b->library && object == b->path + marker + b->executable) {
    // Already in memory; take a handle on it so lookups and unloading work.
    b->library = dlopen(object.c_str(), RTLD_NOW | RTLD_NOLOAD);
  }
  return b;
}

}  // namespace vx
