// The resource chain of the process. Module state: the open files, the current
// file and the handles handed out, all behind one lock; ResError is per
// thread.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/files/FilesInternal.h"
#include "platform/memory/Memory.h"
#include "platform/resources/ResourceContainer.h"
#include "platform/resources/Resources.h"

namespace {

// Keeps a stack of open resource files and hands out their contents as handles. A lookup walks
// from the current file to older ones, and Load makes the handle on first use and records it in
// Chain::handles, through which the calls that take a handle find its resource again. Edits stay
// in memory until Persist rewrites the whole container. Public calls take the chain's lock, which
// is not recursive; helpers that receive a Chain& expect it to be held already. Results go to the
// calling thread's error through SetErr.
struct Resource {
  ResType type;
  ResID id;
  UInt8 attributes;
  std::string name;
  std::vector<UInt8> data;  // the content when no changed handle holds a newer one
  // The data length at the last read or write of the file; 0 for an added resource until it is
  // first saved.
  long sizeOnDisk;
  Handle handle = nullptr;  // handed out and owned by the file, until released or detached
  // Set by AddResource and ChangedResource, cleared once the file is written. It outlives a
  // detached handle, so bytes kept in data are still saved.
  bool changed = false;
};

// OpenContainer initialises this by position, so the order of the fields matters.
struct ResFile {
  SInt16 refNum;
  std::string path;
  // Also false when fsCurPerm was asked for and the file turned out not to be writable.
  bool writable;
  // The list of resources itself has grown or shrunk, which no remaining resource's changed flag
  // would show after a removal.
  bool mapChanged = false;
  // Held by pointer so that growing the list does not move a Resource that Chain::handles points
  // to; the files below are held so for the same reason.
  std::vector<std::unique_ptr<Resource>> resources;
  std::string owner;  // the file whose resources these are: the data file of a sidecar
};

struct Chain {
  std::mutex lock;
  std::vector<std::unique_ptr<ResFile>> files;  // oldest first
  // The refNum where searches start; 0 means no file, and a search then finds nothing.
  SInt16 current = 0;
  // Does not own what it points to: an entry has to go before its Resource or ResFile is
  // destroyed.
  std::unordered_map<Handle, std::pair<ResFile*, Resource*>> handles;
};

Chain& TheChain() {
  static Chain* c = new Chain;  // lives until exit; handles may outlive statics
  return *c;
}

thread_local OSErr tResErr = noErr;

// Returns its argument so that a caller can set the error and return in one statement, as in
// "return SetErr(err), -1".
OSErr SetErr(OSErr err) {
  tResErr = err;
  return err;
}

ResFile* FindFile(Chain& c, SInt16 refNum) {
  for (auto& f : c.files) {
    if (f->refNum == refNum) return f.get();
  }
  return nullptr;
}

// The files a search from the current file visits, newest first.
std::vector<ResFile*> SearchOrder(Chain& c, bool currentOnly) {
  std::vector<ResFile*> order;
  for (size_t i = c.files.size(); i-- > 0;) {
    // Skips files newer than the current one; once that is in the list, the older ones all follow.
    // With A, B, C opened in that order and B current, the result is B, A.
    if (order.empty() && c.files[i]->refNum != c.current) continue;
    order.push_back(c.files[i].get());
    if (currentOnly) break;
  }
  return order;
}

std::pair<ResFile*, Resource*> FindHandle(Chain& c, Handle h) {
  auto it = h ? c.handles.find(h) : c.handles.end();
  return it == c.handles.end() ? std::pair<ResFile*, Resource*>{nullptr, nullptr} : it->second;
}

std::vector<UInt8> HandleBytes(Handle h) {
  // A size of zero or less gives an empty vector before the handle is dereferenced.
  Size n = GetHandleSize(h);
  if (n <= 0) return {};
  return std::vector<UInt8>(reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + n);
}

// The resource's handle, made on first use.
Handle Load(Chain& c, ResFile* file, Resource* r) {
  if (r->handle) {
    // Called for its effect on MemError, which tells whether the handle still exists; the size is
    // not used.
    GetHandleSize(r->handle);
    if (MemError() == noErr) return SetErr(noErr), r->handle;
    c.handles.erase(r->handle);  // disposed of by its holder: make a new one
    r->handle = nullptr;
  }
  Handle h = NewHandle(static_cast<Size>(r->data.size()));
  if (!h) {
    SetErr(memFullErr);
    return nullptr;
  }
  // An empty resource still gets a handle, but its data() may be null, which memcpy must not be
  // given.
  if (!r->data.empty()) std::memcpy(*h, r->data.data(), r->data.size());
  r->handle = h;
  c.handles[h] = {file, r};
  SetErr(noErr);
  return h;
}

// Returns the first match, calling the predicate under the lock in file order. The predicate may
// keep a count, as Get1IndResource does, but must not call back into this module, or it would
// deadlock on the lock.
template <typename Match>
Handle Search(bool currentOnly, Match match) {
  Chain& c = TheChain();
  std::lock_guard<std::mutex> g(c.lock);
  for (ResFile* f : SearchOrder(c, currentOnly)) {
    for (auto& r : f->resources) {
      if (match(*r)) return Load(c, f, r.get());
    }
  }
  SetErr(resNotFound);
  return nullptr;
}

// Keeps a changed handle's bytes before the handle goes away.
void KeepChanges(Resource* r) {
  // Without this the next Load would copy the older bytes in data, and the edit would be lost with
  // the handle.
  if (r->changed && r->handle) r->data = HandleBytes(r->handle);
}

bool IsDirty(const ResFile& f) {
  return f.mapChanged ||
         std::any_of(f.resources.begin(), f.resources.end(), [](auto& r) { return r->changed; });
}

// Writes the complete container even if one resource changed, since the format has no update in
// place. The caller holds the lock, so the list cannot change between the two loops.
OSErr Persist(ResFile* f) {
  if (!f->writable) return wrPermErr;
  if (!IsDirty(*f)) return noErr;
  std::vector<vx::ResourceEntry> entries;
  entries.reserve(f->resources.size());
  for (auto& r : f->resources) {
    vx::ResourceEntry e;
    e.type = r->type;
    e.id = r->id;
    e.attributes = r->attributes;
    e.name = r->name;
    e.data = r->changed && r->handle ? HandleBytes(r->handle) : r->data;
    entries.push_back(std::move(e));
  }
  // On failure the flags and data stay as they were, so a later call tries the same changes again.
  if (OSErr err = vx::WriteResourceFile(f->path, entries)) return err;
  for (size_t i = 0; i < entries.size(); ++i) {
    Resource* r = f->resources[i].get();
    // Entries were built in the order of the resources, so index i means the same one in both; the
    // written bytes become the stored content.
    r->data = std::move(entries[i].data);
    r->sizeOnDisk = static_cast<long>(r->data.size());
    r->changed = false;
  }
  f->mapChanged = false;
  return noErr;
}

bool MayWrite(const std::string& path) {
  size_t slash = path.find_last_of('/');  // paths here are absolute
  // The root keeps its slash: "/a" has its slash at 0 and gives "/", while "/x/y" gives "/x".
  std::string folder(path, 0, slash > 0 ? slash : 1);
  // The file is replaced by a rename, so its folder must take new files too.
  return access(path.c_str(), W_OK) == 0 && access(folder.c_str(), W_OK) == 0;
}

SInt16 OpenContainer(const std::string& path, SInt8 permission, OSErr missingErr,
                     const std::string& owner) {
  Chain& c = TheChain();
  std::lock_guard<std::mutex> g(c.lock);
  // A container is open at most once. A second open gets the same refNum, whatever permission it
  // asks for, and a single CloseResFile ends it for both.
  for (auto& f : c.files) {
    if (f->path == path) {
      SetErr(noErr);
      return f->refNum;
    }
  }
  std::vector<vx::ResourceEntry> entries;
  OSErr err = vx::ReadResourceFile(path, &entries);
  if (err) {
    SetErr(err == fnfErr ? missingErr : err);
    return -1;
  }
  bool writable = permission != fsRdPerm;
  if (writable && !MayWrite(path)) {
    // Only fsCurPerm falls back to reading; a request that names writing fails instead.
    if (permission != fsCurPerm) {
      SetErr(permErr);
      return -1;
    }
    writable = false;
  }
  // Taken after the checks that can fail, so none of those exits has a number to give back.
  SInt16 refNum = vx::files::AllocateRefNum();
  if (refNum == 0) {
    SetErr(tmfoErr);
    return -1;
  }
  auto file = std::make_unique<ResFile>(ResFile{refNum, path, writable, false, {}, owner});
  for (auto& e : entries) {
    long size = static_cast<long>(e.data.size());
    file->resources.push_back(std::make_unique<Resource>(
        Resource{e.type, e.id, e.attributes, std::move(e.name), std::move(e.data), size}));
  }
  c.files.push_back(std::move(file));
  c.current = refNum;
  vx::files::NoteResourceFileOpen(path, true);
  SetErr(noErr);
  return refNum;
}

}  // namespace

SInt16 FSpOpenResFile(const FSSpec* fileSpec, SInt8 permission) {
  if (!fileSpec || permission < fsCurPerm || permission > fsRdWrPerm) return SetErr(paramErr), -1;
  std::string path;
  if (OSErr err = vx::files::SpecToPath(*fileSpec, &path)) return SetErr(err), -1;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return SetErr(vx::files::ErrnoToOSErr(errno)), -1;
  if (!S_ISREG(st.st_mode)) return SetErr(fnfErr), -1;
  {
    // A bundle's resources, open as a container of their own, are that file.
    Chain& c = TheChain();
    // This lock ends with the block, before OpenContainer takes the same one.
    std::lock_guard<std::mutex> g(c.lock);
    for (auto& f : c.files) {
      // Path and owner are equal only for files opened through OpenResourceFile; a sidecar's owner
      // is its data file.
      if (f->path == path && f->owner == path) return SetErr(noErr), f->refNum;
    }
  }
  // A file without a resource fork reads as an empty fork: end of file.
  return OpenContainer(vx::files::SidecarPath(path), permission, eofErr, path);
}

void FSpCreateResFile(const FSSpec* fileSpec, OSType creator, OSType fileType, SInt16 scriptTag) {
  if (!fileSpec) return void(SetErr(paramErr));
  std::string path;
  if (OSErr err = vx::files::SpecToPath(*fileSpec, &path)) return void(SetErr(err));
  std::string sidecar = vx::files::SidecarPath(path);
  struct stat st {};
  // lstat does not follow links, so even a dangling link in the sidecar's place counts as
  // existing.
  if (lstat(sidecar.c_str(), &st) == 0) return void(SetErr(dupFNErr));
  // The data file is made before its sidecar, so a failed creation does not leave a fork without a
  // file.
  if (stat(path.c_str(), &st) != 0) {
    if (OSErr err = FSpCreate(fileSpec, creator, fileType, scriptTag)) return void(SetErr(err));
  } else if (!S_ISREG(st.st_mode)) {
    return void(SetErr(paramErr));  // folders have no resource fork
  }
  // An empty list still gives a valid container: the header alone, 20 bytes.
  SetErr(vx::WriteResourceFile(sidecar, {}));
}

void CloseResFile(SInt16 refNum) {
  Chain& c = TheChain();
  std::lock_guard<std::mutex> g(c.lock);
  auto it =
      std::find_if(c.files.begin(), c.files.end(), [&](auto& f) { return f->refNum == refNum; });
  if (it == c.files.end()) return void(SetErr(resFNotFound));
  ResFile* f = it->get();
  // A failed save does not stop the close. The error is kept and set at the end, after the file
  // and its handles are gone.
  OSErr err = f->writable ? Persist(f) : OSErr{noErr};
  for (auto& r : f->resources) {
    if (!r->handle) continue;
    c.handles.erase(r->handle);
    DisposeHandle(r->handle);
  }
  // The file opened just before takes over: with 3, 5 and 7 open and 5 current, closing 5 makes 3
  // current. Closing a file that is not current leaves the choice alone.
  if (c.current == refNum) c.current = it == c.files.begin() ? 0 : (*(it - 1))->refNum;
  vx::files::NoteResourceFileOpen(f->path, false);
  vx::files::ReleaseRefNum(refNum);
  // Destroys the ResFile, so the uses of f above have to come first.
  c.files.erase(it);
  SetErr(err);
}

void UseResFile(SInt16 refNum) {
  Chain& c = TheChain();
  std::lock_guard<std::mutex> g(c.lock);
  // 0 is accepted although no file has it; it deselects the current file.
  if (refNum != 0 && !FindFile(c, refNum)) return void(SetErr(resFNotFound));
  c.current = refNum;
  SetErr(noErr);
}

SInt16 CurResFile() {
  Chain& c = TheChain();
  std::lock_guard<std::mutex> g(c.lock);
  SetErr(noErr);
  return c.current;
}

OSErr ResError() { return tResErr; }

// Starts at the current file and goes back to older ones, so a resource in a newer file hides one
// with the same type and id below it.
Handle GetResource(ResType type, ResID id) {
  return Search(false, [&](const Resource& r) { return r.type == type && r.id == id; });
}

Handle Get1Resource(ResType type, ResID id) {
  return Search(true, [&](const Resource& r) { return r.type == type && r.id == id; });
}

Handle GetNamedResource(ResType type, ConstStr255Param name) {
  std::string n = vx::ToString(name);
  return Search(false, [&](const Resource& r) { return r.type == type && r.name == n; });
}

Handle Get1NamedResource(ResType type, ConstStr255Param name) {
  std::string n = vx::ToString(name);
  return Search(true, [&](const Resource& r) { return r.type == type && r.name == n; });
}

SInt16 Count1Resources(ResType type) {
  Chain& c = TheChain();
  std::lock_guard<std::mutex> g(c.lock);
  SetErr(noErr);
  ResFile* f = FindFile(c, c.current);
  // No current file counts as zero resources, not as an error.
  if (!f) return 0;
  return static_cast<SInt16>(std::count_if(f->resources.begin(), f->resources.end(),
                                           [&](auto& r) { return r->type == type; }));
}

Handle Get1IndResource(ResType type, SInt16 index) {
  SInt16 seen = 0;
  // The index starts at 1. The type is tested first, so only resources of that type advance the
  // count: for index 2 the first match makes it 1 and is passed over, the second is returned. An
  // index of 0 matches nothing.
  return Search(true, [&](const Resource& r) { return r.type == type && ++seen == index; });
}

void GetResInfo(Handle h, ResID* id, ResType* type, StringPtr name) {
  Chain& c = TheChain();
  std::lock_guard<std::mutex> g(c.lock);
  auto [file, r] = FindHandle(c, h);
  if (!r) return void(SetErr(resNotFound));
  if (id) *id = r->id;
  if (type) *type = r->type;
  if (name) vx::ToPString(r->name, name);
  SetErr(noErr);
}

// The handle becomes the caller's to dispose of. The resource stays in its file, and the next
// lookup makes a new handle from the stored bytes.
void DetachResource(Handle h) {
  Chain& c = TheChain();
  std::lock_guard<std::mutex> g(c.lock);
  auto [file, r] = FindHandle(c, h);
  if (!r) return void(SetErr(resNotFound));
  KeepChanges(r);
  c.handles.erase(h);
  r->handle = nullptr;
  SetErr(noErr);
}

void ReleaseResource(Handle h) {
  DetachResource(h);
  // The lock is free again here, but the error is per thread, so no other thread can alter it in
  // between. A handle that is not a resource is left alone.
  if (ResError() == noErr) DisposeHandle(h);
}

void AddResource(Handle h, ResType type, ResID id, ConstStr255Param name) {
  Chain& c = TheChain();
  std::lock_guard<std::mutex> g(c.lock);
  ResFile* f = FindFile(c, c.current);
  // A handle can belong to one resource only, so one already in the table is refused.
  if (!f || !f->writable || !h || c.handles.count(h)) return void(SetErr(addResFailed));
  GetHandleSize(h);
  if (MemError() != noErr) return void(SetErr(addResFailed));
  for (auto& r : f->resources) {
    if (r->type == type && r->id == id) return void(SetErr(addResFailed));
  }
  auto r = std::make_unique<Resource>(Resource{type, id, 0, vx::ToString(name), {}, 0});
  r->handle = h;
  r->changed = true;
  // Recorded while r still owns the object; after the move below r.get() would be null. The object
  // itself does not move.
  c.handles[h] = {f, r.get()};
  f->resources.push_back(std::move(r));
  f->mapChanged = true;
  SetErr(noErr);
}

void RemoveResource(Handle h) {
  Chain& c = TheChain();
  std::lock_guard<std::mutex> g(c.lock);
  auto [file, r] = FindHandle(c, h);
  if (!r || !file->writable) return void(SetErr(rmvResFailed));
  // Removed while the Resource still exists, so the table does not keep a pointer to freed memory.
  // The handle is not disposed of and passes to the caller.
  c.handles.erase(h);
  auto& list = file->resources;
  list.erase(std::find_if(list.begin(), list.end(), [res = r](auto& p) { return p.get() == res; }));
  file->mapChanged = true;
  SetErr(noErr);
}

void ChangedResource(Handle h) {
  Chain& c = TheChain();
  std::lock_guard<std::mutex> g(c.lock);
  auto [file, r] = FindHandle(c, h);
  if (!r) return void(SetErr(resNotFound));
  if (!file->writable) return void(SetErr(wrPermErr));
  r->changed = true;
  SetErr(noErr);
}

void WriteResource(Handle h) {
  Chain& c = TheChain();
  std::lock_guard<std::mutex> g(c.lock);
  auto [file, r] = FindHandle(c, h);
  if (!r) return void(SetErr(resNotFound));
  // Saves the other pending changes of the same file along with this one; with this resource
  // unchanged, nothing is written.
  SetErr(r->changed ? Persist(file) : OSErr{noErr});
}

void UpdateResFile(SInt16 refNum) {
  Chain& c = TheChain();
  std::lock_guard<std::mutex> g(c.lock);
  ResFile* f = FindFile(c, refNum);
  if (!f) return void(SetErr(resFNotFound));
  // A file opened for reading gives noErr here, where Persist alone would give wrPermErr.
  SetErr(f->writable ? Persist(f) : OSErr{noErr});
}

SInt16 HomeResFile(Handle h) {
  Chain& c = TheChain();
  std::lock_guard<std::mutex> g(c.lock);
  auto [file, r] = FindHandle(c, h);
  if (!r) return SetErr(resNotFound), -1;
  SetErr(noErr);
  return file->refNum;
}

long GetResourceSizeOnDisk(Handle h) {
  Chain& c = TheChain();
  std::lock_guard<std::mutex> g(c.lock);
  auto [file, r] = FindHandle(c, h);
  if (!r) return SetErr(resNotFound), -1;
  SetErr(noErr);
  return r->sizeOnDisk;
}

void GetIndString(Str255 theString, SInt16 strListID, SInt16 index) {
  if (!theString) return;
  // Set first, so each early return below leaves an empty string.
  theString[0] = 0;
  Handle h = GetResource(Fcc("STR#"), strListID);
  if (!h || index < 1) return;
  const UInt8* p = reinterpret_cast<const UInt8*>(*h);
  size_t size = static_cast<size_t>(GetHandleSize(h));
  if (size < 2) return;
  // A big-endian count: the bytes 1 and 2 give 258.
  size_t count = (size_t{p[0]} << 8) | p[1];
  if (static_cast<size_t>(index) > count) return;
  size_t at = 2;
  for (SInt16 i = 1; i < index; ++i) {
    if (at >= size) return;
    // Steps over one length byte and its text. In 00 02 02 'a' 'b' 01 'c', index 2 moves from 2 to
    // 5, where the length is 1; 5 + 1 + 1 is 7, the size, so "c" fits and is copied.
    at += 1 + size_t{p[at]};
  }
  if (at >= size || at + 1 + p[at] > size) return;  // a damaged list gives nothing
  std::memcpy(theString, p + at, 1 + size_t{p[at]});
}

namespace vx {

SInt16 OpenResourceFile(const std::string& path, bool writable) {
  // Links and relative parts are resolved so that one file has one path; OpenContainer recognises
  // an open file by comparing paths as text.
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return SetErr(files::ErrnoToOSErr(errno)), -1;
  std::string canonical(real);
  std::free(real);
  return OpenContainer(canonical, writable ? fsRdWrPerm : fsRdPerm, fnfErr, canonical);
}

OSErr GetResFileSpec(SInt16 refNum, FSSpec* fileSpec) {
  if (!fileSpec) return paramErr;
  std::string owner;
  {
    Chain& c = TheChain();
    std::lock_guard<std::mutex> g(c.lock);
    ResFile* f = FindFile(c, refNum);
    if (!f) return rfNumErr;
    // Copied under the lock, because another thread may close the file once it is released.
    owner = f->owner;
  }
  return FSSpecFromPath(owner, fileSpec);
}

void SetResError(OSErr err) { tResErr = err; }

}  // namespace vx
