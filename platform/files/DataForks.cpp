// Data forks: the open-file table of the process, behind a lock. Each entry
// keeps its own mark and reads and writes at it, so two reference numbers on
// one file move independently, as the system's access paths did.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/files/FilesInternal.h"
#include "platform/files/WriteFault.h"

namespace {

struct Fork {
  int fd;
  bool canRead;
  bool canWrite;
  long mark;
  dev_t dev;
  ino_t ino;
};

struct Table {
  std::mutex lock;
  std::map<SInt16, Fork> forks;
};

Table& Forks() {
  static Table* t = new Table;
  return *t;
}

// Finds an open fork; the table's lock must be held.
Fork* Find(Table& t, SInt16 refNum) {
  auto it = t.forks.find(refNum);
  return it == t.forks.end() ? nullptr : &it->second;
}

OSErr FileLength(const Fork& f, long* length) {
  struct stat st {};
  if (fstat(f.fd, &st) != 0) return vx::files::ErrnoToOSErr(errno);
  *length = static_cast<long>(st.st_size);
  return noErr;
}

}  // namespace

namespace vx::files {

bool IsDataForkOpen(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  Table& t = Forks();
  std::lock_guard<std::mutex> g(t.lock);
  for (const auto& [ref, f] : t.forks) {
    if (f.dev == st.st_dev && f.ino == st.st_ino) return true;
  }
  return false;
}

}  // namespace vx::files

OSErr FSpOpenDF(const FSSpec* fileSpec, SInt8 permission, SInt16* refNum) {
  if (!fileSpec || !refNum) return paramErr;
  *refNum = 0;
  if (permission < fsCurPerm || permission > fsRdWrPerm) return paramErr;
  if (OSErr err = vx::files::TakeInjectedFault()) return err;
  std::string path;
  if (OSErr err = vx::files::SpecToPath(*fileSpec, &path)) return err;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return vx::files::ErrnoToOSErr(errno);
  if (!S_ISREG(st.st_mode)) return fnfErr;

  Table& t = Forks();
  std::lock_guard<std::mutex> g(t.lock);
  if (permission != fsRdPerm) {
    for (const auto& [ref, f] : t.forks) {
      if (!f.canWrite || f.dev != st.st_dev || f.ino != st.st_ino) continue;
      if (permission == fsCurPerm) {
        permission = fsRdPerm;  // what is allowed now: reading
        break;
      }
      *refNum = ref;
      return opWrErr;
    }
  }

  int flags = O_CLOEXEC;
  bool canRead = permission != fsWrPerm;
  bool canWrite = permission != fsRdPerm;
  flags |= permission == fsRdPerm ? O_RDONLY : permission == fsWrPerm ? O_WRONLY : O_RDWR;
  int fd = open(path.c_str(), flags);
  if (fd < 0 && permission == fsCurPerm && (errno == EACCES || errno == EROFS)) {
    canWrite = false;
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return vx::files::ErrnoToOSErr(errno);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return fnfErr;
  }
  SInt16 ref = vx::files::AllocateRefNum();
  if (ref == 0) {
    close(fd);
    return tmfoErr;
  }
  t.forks[ref] = Fork{fd, canRead, canWrite, 0, st.st_dev, st.st_ino};
  *refNum = ref;
  return noErr;
}

OSErr FSRead(SInt16 refNum, long* count, void* buffer) {
  Table& t = Forks();
  std::lock_guard<std::mutex> g(t.lock);
  Fork* f = Find(t, refNum);
  if (!f) return rfNumErr;
  if (!count || *count < 0 || (*count > 0 && !buffer)) return paramErr;
  if (!f->canRead) {
    *count = 0;
    return permErr;
  }
  char* out = static_cast<char*>(buffer);
  long want = *count;
  long got = 0;
  while (got < want) {
    ssize_t n = pread(f->fd, out + got, static_cast<size_t>(want - got), f->mark + got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      f->mark += got;
      *count = got;
      return ioErr;
    }
    if (n == 0) break;
    got += n;
  }
  f->mark += got;
  *count = got;
  return got < want ? eofErr : noErr;
}

OSErr FSWrite(SInt16 refNum, long* count, const void* buffer) {
  Table& t = Forks();
  std::lock_guard<std::mutex> g(t.lock);
  Fork* f = Find(t, refNum);
  if (!f) return rfNumErr;
  if (!count || *count < 0 || (*count > 0 && !buffer)) return paramErr;
  if (!f->canWrite) {
    *count = 0;
    return wrPermErr;
  }
  const char* in = static_cast<const char*>(buffer);
  OSErr fault = noErr;
  long want = long(vx::files::TakeWriteAllowance(size_t(*count), &fault));
  long put = 0;
  OSErr err = noErr;
  while (put < want) {
    ssize_t n = pwrite(f->fd, in + put, static_cast<size_t>(want - put), f->mark + put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? vx::files::ErrnoToOSErr(errno) : OSErr{dskFulErr};
      break;
    }
    put += n;
  }
  f->mark += put;
  *count = put;
  return err != noErr ? err : fault;
}

OSErr FSClose(SInt16 refNum) {
  Table& t = Forks();
  std::lock_guard<std::mutex> g(t.lock);
  Fork* f = Find(t, refNum);
  if (!f) return rfNumErr;
  int rc = close(f->fd);
  int err = errno;
  t.forks.erase(refNum);
  vx::files::ReleaseRefNum(refNum);
  return rc == 0 ? OSErr{noErr} : vx::files::ErrnoToOSErr(err);
}

OSErr GetEOF(SInt16 refNum, long* logEOF) {
  Table& t = Forks();
  std::lock_guard<std::mutex> g(t.lock);
  Fork* f = Find(t, refNum);
  if (!f) return rfNumErr;
  if (!logEOF) return paramErr;
  return FileLength(*f, logEOF);
}

OSErr SetEOF(SInt16 refNum, long logEOF) {
  Table& t = Forks();
  std::lock_guard<std::mutex> g(t.lock);
  Fork* f = Find(t, refNum);
  if (!f) return rfNumErr;
  if (logEOF < 0) return paramErr;
  if (!f->canWrite) return wrPermErr;
  // Truncating to the present length changes nothing, yet a file system may
  // then write the whole file back to disk when it is closed (a spool that
  // is deleted right after).
  long eof = 0;
  if (OSErr err = FileLength(*f, &eof)) return err;
  if (eof != logEOF && ftruncate(f->fd, logEOF) != 0) return vx::files::ErrnoToOSErr(errno);
  if (f->mark > logEOF) f->mark = logEOF;
  return noErr;
}

OSErr GetFPos(SInt16 refNum, long* filePos) {
  Table& t = Forks();
  std::lock_guard<std::mutex> g(t.lock);
  Fork* f = Find(t, refNum);
  if (!f) return rfNumErr;
  if (!filePos) return paramErr;
  *filePos = f->mark;
  return noErr;
}

OSErr SetFPos(SInt16 refNum, SInt16 posMode, long posOff) {
  Table& t = Forks();
  std::lock_guard<std::mutex> g(t.lock);
  Fork* f = Find(t, refNum);
  if (!f) return rfNumErr;
  long eof = 0;
  if (OSErr err = FileLength(*f, &eof)) return err;
  long base = 0;
  switch (posMode & 3) {
    case fsAtMark:
      posOff = 0;
      base = f->mark;
      break;
    case fsFromStart:
      break;
    case fsFromLEOF:
      base = eof;
      break;
    default:
      base = f->mark;
      break;
  }
  long pos = 0;
  if (__builtin_add_overflow(base, posOff, &pos)) return posErr;
  if (pos < 0) return posErr;
  if (pos > eof) {
    f->mark = eof;
    return eofErr;
  }
  f->mark = pos;
  return noErr;
}
