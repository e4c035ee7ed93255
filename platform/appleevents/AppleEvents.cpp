#include "platform/appleevents/AppleEvents.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/bytes/ByteOrder.h"
#include "platform/time/Ticks.h"

namespace vx {

namespace {

constexpr size_t kRequestSize = 9;
constexpr size_t kReplySize = 9;

void PutCode(UInt8* p, OSType code) {
  for (int i = 0; i < 4; ++i) p[i] = UInt8(code >> (24 - 8 * i));
}
OSType GetCode(const UInt8* p) { return vx::LoadBe32(p); }

// The user's own folder, with mode 0700; a link or someone else's folder in
// its place is refused.
bool OwnFolder(const std::string& path, bool create) {
  if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  return (st.st_mode & 077) == 0 || chmod(path.c_str(), 0700) == 0;
}

// The socket path of a process: "" when the name would leave the folder or
// the path is too long for a socket address.
bool ValidName(const std::string& process) {
  return !process.empty() && process.find('/') == std::string::npos && process[0] != '.' &&
         process.find('\0') == std::string::npos;
}

std::string SocketPath(const std::string& process, bool create) {
  if (!ValidName(process)) return "";
  std::string folder = AppleEventFolder(create);
  if (folder.empty()) return "";
  std::string path = folder + "/" + process;
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return "";
  return path;
}

bool Address(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, path.c_str(), path.size());
  return true;
}

bool SameUser(int fd) {
  ucred cred{};
  socklen_t size = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == geteuid();
}

bool WriteAll(int fd, const UInt8* data, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace

std::string AppleEventFolder(bool create) {
  std::string base;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    base = runtime;
  } else {
    base = "/tmp/vellumix-" + std::to_string(geteuid()) + "-runtime";
    if (!OwnFolder(base, create)) return "";
  }
  std::string folder = base + "/vellumix";
  return OwnFolder(folder, create) ? folder : "";
}

OSErr SendAppleEvent(const std::string& process, OSType eventClass, OSType eventID, bool waitReply,
                     UInt32 timeoutTicks, Boolean* reply) {
  if (!ValidName(process)) return paramErr;
  std::string path = SocketPath(process, false);
  if (path.empty()) return connectionInvalid;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return ioErr;
  sockaddr_un address;
  Address(path, &address);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return connectionInvalid;
  }
  if (!SameUser(fd)) {
    close(fd);
    return permErr;
  }
  UInt8 request[kRequestSize];
  PutCode(request, eventClass);
  PutCode(request + 4, eventID);
  request[8] = waitReply ? 1 : 0;
  OSErr err = WriteAll(fd, request, sizeof request) ? OSErr{noErr} : OSErr{connectionInvalid};
  if (err == noErr && waitReply) {
    // Waits on the tick clock, looking for the answer every millisecond.
    UInt8 answer[kReplySize];
    size_t got = 0;
    const UInt32 start = TickCount();
    err = errAETimeout;
    while (TickCount() - start < timeoutTicks) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 1) <= 0) continue;
      ssize_t n = recv(fd, answer + got, sizeof answer - got, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        err = errAEEventNotHandled;  // the listener hung up unanswered
        break;
      }
      got += size_t(n);
      if (got == sizeof answer) {
        const bool matches =
            GetCode(answer) == eventClass && GetCode(answer + 4) == eventID && answer[8] <= 1;
        err = matches ? OSErr{noErr} : OSErr{errAEEventNotHandled};
        if (matches && reply) *reply = answer[8];
        break;
      }
    }
  }
  close(fd);
  return err;
}

OSErr AppleEventListener::Open(const std::string& process) {
  Close();
  std::string path = SocketPath(process, true);
  if (path.empty()) return paramErr;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return ioErr;
  sockaddr_un address;
  Address(path, &address);
  unlink(path.c_str());  // a socket left by an earlier run of the process
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return ioErr;
  }
  listening_ = fd;
  path_ = path;
  return noErr;
}

void AppleEventListener::Close() {
  if (current_ >= 0) close(current_);
  current_ = -1;
  if (listening_ >= 0) {
    close(listening_);
    unlink(path_.c_str());
  }
  listening_ = -1;
}

OSErr AppleEventListener::Receive(int waitMilliseconds, Event* event) {
  if (listening_ < 0) return connectionInvalid;
  if (current_ >= 0) {
    close(current_);
    current_ = -1;
  }
  pollfd p{listening_, POLLIN, 0};
  if (poll(&p, 1, waitMilliseconds) <= 0) return errAETimeout;
  int fd = accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return errAETimeout;
  if (!SameUser(fd)) {
    close(fd);
    return permErr;
  }
  UInt8 request[kRequestSize];
  size_t got = 0;
  while (got < sizeof request) {
    pollfd q{fd, POLLIN, 0};
    if (poll(&q, 1, 1000) <= 0) break;
    ssize_t n = recv(fd, request + got, sizeof request - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  if (got != sizeof request || request[8] > 1) {
    close(fd);
    return errAEEventNotHandled;
  }
  event_ = Event{GetCode(request), GetCode(request + 4), request[8] == 1};
  current_ = fd;
  *event = event_;
  return noErr;
}

OSErr AppleEventListener::Reply(Boolean value) {
  if (current_ < 0) return connectionInvalid;
  OSErr err = noErr;
  if (event_.wantsReply) {
    UInt8 answer[kReplySize];
    PutCode(answer, event_.eventClass);
    PutCode(answer + 4, event_.eventID);
    answer[8] = value ? 1 : 0;
    err = WriteAll(current_, answer, sizeof answer) ? OSErr{noErr} : OSErr{connectionInvalid};
  }
  close(current_);
  current_ = -1;
  return err;
}

}  // namespace vx
