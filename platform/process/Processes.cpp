// Process serial numbers over process ids, and the system version setting.
//
// Module state: the front-process and system-version settings and the list a
// process walk goes along, process-wide and behind a lock or atomic, so any
// thread may use them.

#include "platform/process/Processes.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr UInt32 kRunningProcess = 1;  // highLongOfPSN of a process's own number
constexpr SInt32 kDefaultSystemVersion = 0x1040;
// The colour-matching version that first matched 48-bit bitmaps.
constexpr SInt32 kColorMatchingVersion = 0x260;

std::mutex sFrontLock;
bool sFrontSet = false;  // false: the caller's own process is in front
ProcessSerialNumber sFront{};
std::atomic<SInt32> sSystemVersion{0};

bool IsRunning(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// The process id a serial number names, or 0 when it names no running process.
pid_t Resolve(const ProcessSerialNumber& psn) {
  if (psn.highLongOfPSN == 0 && psn.lowLongOfPSN == kCurrentProcess) return getpid();
  if (psn.highLongOfPSN != kRunningProcess || psn.lowLongOfPSN == 0) return 0;
  pid_t pid = static_cast<pid_t>(psn.lowLongOfPSN);
  return IsRunning(pid) ? pid : 0;
}

// This user's processes, by id.
std::vector<pid_t> OwnProcesses() {
  std::vector<pid_t> pids;
  DIR* dir = opendir("/proc");
  if (!dir) return pids;
  const uid_t me = getuid();
  while (dirent* e = readdir(dir)) {
    char* end = nullptr;
    long id = std::strtol(e->d_name, &end, 10);
    if (id <= 0 || id > INT_MAX || !end || *end != '\0') continue;
    struct stat st;
    if (fstatat(dirfd(dir), e->d_name, &st, 0) == 0 && st.st_uid == me) pids.push_back(pid_t(id));
  }
  closedir(dir);
  std::sort(pids.begin(), pids.end());
  return pids;
}

// A walk from the first process takes one list of processes and each next
// step goes on along it, so a walk over every process reads the list once.
// A step that does not follow the last answer lists them again.
std::mutex sWalkLock;
std::vector<pid_t> sWalk;
pid_t sWalkAt = 0;

pid_t NextOwnProcess(pid_t after) {
  std::lock_guard<std::mutex> g(sWalkLock);
  if (after == 0 || after != sWalkAt) sWalk = OwnProcesses();
  auto it = std::upper_bound(sWalk.begin(), sWalk.end(), after);
  while (it != sWalk.end() && !IsRunning(*it)) ++it;
  sWalkAt = it == sWalk.end() ? 0 : *it;
  return sWalkAt;
}

std::string Executable(pid_t pid) {
  char buffer[PATH_MAX];
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// A four-character value of a bundle manifest ("key = value" lines).
OSType ManifestCode(const std::string& bundle, const std::string& key) {
  std::ifstream in(bundle + "/Contents/Info");
  std::string line;
  for (int lines = 0; lines < 1000 && std::getline(in, line); ++lines) {
    line = Trim(line);
    size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    if (Trim(line.substr(0, eq)) != key) continue;
    std::string value = Trim(line.substr(eq + 1));
    if (value.size() != 4) return kUnknownProcessCode;
    return (OSType(UInt8(value[0])) << 24) | (OSType(UInt8(value[1])) << 16) |
           (OSType(UInt8(value[2])) << 8) | OSType(UInt8(value[3]));
  }
  return kUnknownProcessCode;
}

}  // namespace

OSErr GetNextProcess(ProcessSerialNumber* psn) {
  if (!psn) return paramErr;
  pid_t after = 0;
  if (psn->highLongOfPSN == kRunningProcess) {
    after = static_cast<pid_t>(psn->lowLongOfPSN);
  } else if (!(psn->highLongOfPSN == 0 && psn->lowLongOfPSN == kNoProcess)) {
    return paramErr;
  }
  const pid_t next = NextOwnProcess(std::max<pid_t>(after, 0));
  if (next == 0) return procNotFound;
  *psn = vx::ProcessSerialNumberOf(next);
  return noErr;
}

OSErr GetProcessInformation(const ProcessSerialNumber* psn, ProcessInfoRec* info) {
  if (!psn || !info) return paramErr;
  pid_t pid = Resolve(*psn);
  if (pid == 0) return procNotFound;
  std::string exe = Executable(pid);
  if (exe.empty()) return procNotFound;  // ended, or not ours to look at
  const std::string deleted = " (deleted)";
  if (exe.size() > deleted.size() &&
      exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
    exe.resize(exe.size() - deleted.size());

  std::string name = exe.substr(exe.rfind('/') + 1);
  OSType type = kUnknownProcessCode;
  OSType signature = kUnknownProcessCode;
  const std::string marker = ".app/Contents/MacOS/";
  size_t at = exe.rfind(marker);
  if (at != std::string::npos && exe.find('/', at + marker.size()) == std::string::npos) {
    std::string bundle = exe.substr(0, at + 4);
    size_t slash = bundle.rfind('/', at);
    name = bundle.substr(slash + 1, at - slash - 1);
    type = ManifestCode(bundle, "type");
    signature = ManifestCode(bundle, "signature");
  }
  info->processNumber = vx::ProcessSerialNumberOf(pid);
  info->processType = type;
  info->processSignature = signature;
  if (info->processName) {
    size_t n = std::min<size_t>(name.size(), 255);
    info->processName[0] = static_cast<unsigned char>(n);
    std::copy_n(name.data(), n, info->processName + 1);
  }
  return noErr;
}

OSErr GetCurrentProcess(ProcessSerialNumber* psn) {
  if (!psn) return paramErr;
  *psn = vx::ProcessSerialNumberOf(getpid());
  return noErr;
}

OSErr GetFrontProcess(ProcessSerialNumber* psn) {
  if (!psn) return paramErr;
  std::lock_guard<std::mutex> g(sFrontLock);
  *psn = sFrontSet ? sFront : vx::ProcessSerialNumberOf(getpid());
  return noErr;
}

OSErr SameProcess(const ProcessSerialNumber* a, const ProcessSerialNumber* b, Boolean* result) {
  if (!a || !b || !result) return paramErr;
  pid_t pa = Resolve(*a);
  pid_t pb = Resolve(*b);
  if (pa == 0 || pb == 0) return procNotFound;
  *result = pa == pb;
  return noErr;
}

OSErr Gestalt(OSType selector, SInt32* response) {
  if (!response) return paramErr;
  if (selector == gestaltColorMatchingVersion) {
    *response = kColorMatchingVersion;
    return noErr;
  }
  if (selector != gestaltSystemVersion) return gestaltUndefSelectorErr;
  SInt32 version = sSystemVersion.load();
  if (version == 0) {
    const char* env = std::getenv("VELLUMIX_SYSTEM_VERSION");
    char* end = nullptr;
    long v = env ? std::strtol(env, &end, 0) : 0;
    version = env && *env && end && *end == '\0' && v > 0 && v <= 0xFFFF ? SInt32(v)
                                                                         : kDefaultSystemVersion;
  }
  *response = version;
  return noErr;
}

namespace vx {

ProcessSerialNumber ProcessSerialNumberOf(pid_t pid) {
  return {kRunningProcess, static_cast<UInt32>(pid)};
}

void SetFrontProcess(const ProcessSerialNumber* psn) {
  std::lock_guard<std::mutex> g(sFrontLock);
  sFrontSet = psn != nullptr && !(psn->highLongOfPSN == 0 && psn->lowLongOfPSN == kCurrentProcess);
  if (sFrontSet) sFront = *psn;
}

void SetSystemVersion(SInt32 version) { sSystemVersion.store(version); }

}  // namespace vx
