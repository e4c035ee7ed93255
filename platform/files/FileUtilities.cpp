// Helpers shared by the file, folder and resource layers: error codes,
// name checks, reference numbers and whole-file reads and atomic writes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/files/FilesInternal.h"
#include "platform/files/WriteFault.h"

namespace vx::files {

// Several errno values share one code, and one that is not listed, such as EIO or ELOOP, becomes
// ioErr. Pass errno before another system call can change it.
OSErr ErrnoToOSErr(int err) {
  switch (err) {
    case 0:
      return noErr;
    case ENOENT:
      return fnfErr;
    case ENOTDIR:
      return dirNFErr;
    case EEXIST:
      return dupFNErr;
    case EACCES:
    case EPERM:
      return permErr;
    case EROFS:
      return wPrErr;
    case ENOSPC:
    case EDQUOT:
      return dskFulErr;
    case ENAMETOOLONG:
    case EINVAL:
      return bdNamErr;
    case EMFILE:
    case ENFILE:
      return tmfoErr;
    case EBUSY:
    case ETXTBSY:
    case ENOTEMPTY:
      return fBsyErr;
    case ENOMEM:
      return memFullErr;
    default:
      return ioErr;
  }
}

// The limit counts bytes, not characters: 62 ASCII letters and one two-byte UTF-8 letter make 64
// and fail the default limit of 63. A name that merely starts with dots, such as "...", passes.
bool IsValidLeaf(const std::string& name, size_t maxBytes) {
  if (name.empty() || name.size() > maxBytes || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string SidecarPath(const std::string& dataPath) { return dataPath + ".rsrc"; }

namespace {

struct RefNums {
  std::mutex lock;
  std::set<SInt16> used;
  // The number the next allocation tries first; it may still be in use. It stays within 1 to
  // 0x7FFF, which leaves 0 free to mean failure.
  SInt16 next = 1;
  std::set<std::string> openResourceFiles;
};

// Allocated once and never deleted, so code that runs while the process exits can still use the
// lock and the sets.
RefNums& Refs() {
  static RefNums* r = new RefNums;
  return *r;
}

}  // namespace

SInt16 AllocateRefNum() {
  RefNums& r = Refs();
  std::lock_guard<std::mutex> g(r.lock);
  // Round robin, so a number just closed is not handed out again at once and
  // a stale copy of it fails instead of reaching another file.
  for (int tries = 0; tries < 0x7FFF; ++tries) {
    SInt16 n = r.next;
    // After 0x7FFF the count wraps to 1. With 1 and 2 in use and next at 1, the loop passes over
    // both and returns 3.
    r.next = n == 0x7FFF ? 1 : static_cast<SInt16>(n + 1);
    if (r.used.insert(n).second) return n;
  }
  return 0;
}

void ReleaseRefNum(SInt16 refNum) {
  RefNums& r = Refs();
  std::lock_guard<std::mutex> g(r.lock);
  r.used.erase(refNum);
}

void NoteResourceFileOpen(const std::string& path, bool open) {
  RefNums& r = Refs();
  std::lock_guard<std::mutex> g(r.lock);
  if (open) {
    // The set keeps no count: a single close clears the path however often it was noted as open,
    // and the path must be spelled the same both times.
    r.openResourceFiles.insert(path);
  } else {
    r.openResourceFiles.erase(path);
  }
}

bool IsResourceFileOpen(const std::string& path) {
  RefNums& r = Refs();
  std::lock_guard<std::mutex> g(r.lock);
  return r.openResourceFiles.count(path) != 0;
}

OSErr WriteFileAtomically(const std::string& path, const void* bytes, size_t size) {
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  // Created with 0666 so the umask applies to a new file, as to any other.
  std::string tmp;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    static std::atomic<unsigned> counter{0};
    char suffix[32];
    // Process 812 at count 3 writes "/a/prefs" through "/a/.prefs.812.3". Staying in the same
    // folder lets the final rename replace the target in one step.
    std::snprintf(suffix, sizeof suffix, ".%d.%u", static_cast<int>(getpid()), counter++);
    tmp = folder + "/." + leaf + suffix;
    // O_EXCL refuses a name that already exists, such as a leftover of an earlier process with the
    // same number; EEXIST then moves on to the next count.
    fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return ErrnoToOSErr(errno);
  }
  if (fd < 0) return ioErr;

  int err = 0;
  struct stat old {};
  // The rename puts a new file in place of the old one, so the old mode has to be copied by hand.
  // When stat fails, the mode from open stands.
  if (stat(path.c_str(), &old) == 0 && fchmod(fd, old.st_mode & 07777) != 0) err = errno;
  const char* p = static_cast<const char*>(bytes);
  OSErr fault = noErr;
  size_t left = TakeWriteAllowance(size, &fault);
  while (left > 0 && !err) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      // An interrupted write is tried again from the same position; another error ends the loop
      // through its condition.
      if (errno != EINTR) err = errno;
      continue;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The bytes must be on disk before the rename, or a crash could leave the new name on incomplete
  // contents.
  if (!err && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  // With an injected fault the temporary file holds only the allowed bytes, so it is removed below
  // and the target keeps its old contents.
  if (!err && fault == noErr && rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err || fault != noErr) {
    unlink(tmp.c_str());
    return err ? ErrnoToOSErr(err) : fault;
  }
  return noErr;
}

OSErr ReadWholeFile(const std::string& path, std::vector<UInt8>* out, size_t maxBytes) {
  out->clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrnoToOSErr(errno);
  struct stat st {};
  // Asking the open descriptor rather than the path describes the very file that is read, even if
  // the path is replaced meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return fnfErr;
  }
  if (static_cast<UInt64>(st.st_size) > maxBytes) {
    close(fd);
    return memFullErr;
  }
  out->resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < out->size()) {
    ssize_t n = read(fd, out->data() + got, out->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the file shrank under us: what was read is what it holds
    got += static_cast<size_t>(n);
  }
  close(fd);
  out->resize(got);
  return noErr;
}

}  // namespace vx::files

namespace vx {

std::string ToString(ConstStr255Param p) {
  if (!p) return {};
  return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// capacity includes the length byte: a 64-byte buffer takes at most 63 bytes of text. No
// terminating zero is written.
void ToPString(const std::string& s, StringPtr out, size_t capacity) {
  if (!out || capacity == 0) return;
  size_t n = std::min({s.size(), capacity - 1, size_t{255}});
  out[0] = static_cast<unsigned char>(n);
  std::memcpy(out + 1, s.data(), n);
}

}  // namespace vx

namespace vx::files {
namespace {
std::atomic<OSErr> sInjectedFault{noErr};
}  // namespace

void FailNextCreateOrOpen(OSErr err) { sInjectedFault = err; }

// Reading and clearing are one atomic step, so two threads cannot both receive the same fault.
OSErr TakeInjectedFault() { return sInjectedFault.exchange(noErr); }

}  // namespace vx::files

namespace vx::files {
namespace {
std::mutex sWriteFaultLock;
bool sWriteFaultArmed = false;
size_t sWriteFaultLeft = 0;
OSErr sWriteFaultErr = noErr;
}  // namespace

void FailWritesAfter(size_t bytes, OSErr err) {
  std::lock_guard<std::mutex> g(sWriteFaultLock);
  sWriteFaultArmed = err != noErr;
  sWriteFaultLeft = bytes;
  sWriteFaultErr = err;
}

size_t TakeWriteAllowance(size_t want, OSErr* err) {
  *err = noErr;
  std::lock_guard<std::mutex> g(sWriteFaultLock);
  if (!sWriteFaultArmed) return want;
  // A write that exactly uses up the allowance still succeeds. After FailWritesAfter(10, err), a
  // write of 4 leaves 6; a following write of 8 is then cut to 6, receives err and disarms the
  // fault.
  if (want <= sWriteFaultLeft) {
    sWriteFaultLeft -= want;
    return want;
  }
  const size_t allowed = sWriteFaultLeft;
  sWriteFaultArmed = false;
  *err = sWriteFaultErr;
  return allowed;
}

}  // namespace vx::files
