// twscan: runs TWAIN triplets against a data source, as a host and its source
// manager would, and prints each answer by name.
//
//   twscan --ds PATH [STEP ...] [--ui [--ui-script FILE] | --no-ui]
//          [--xfer memory|native|file] [--out FILE] [--keep-pict]
//
// Steps run in the order given:
//   --identity --open --status --close
//   --cap NAME=VALUE   sets a capability (one value; NAME as ICAP_XRESOLUTION
//                      or a number such as 0x8001)
//   --get NAME         prints a capability's current container
//   --res DPI  --pixeltype bw|gray|rgb  --bitdepth N  --area L,T,W,H
//                      shorthands for --cap; the area is in 1/2400 inch
// The source is opened before the first setting when no --open came first.
// --out FILE scans after the steps (the source is opened first when no step
// did). With --no-ui it enables the source without its window, waits for the
// transfer-ready message, transfers the image (--xfer, memory by default),
// ends the transfer, waits for the close request, disables and closes. With
// --ui (the default) the source shows its window and twscan waits, for as
// long as it takes, for a person or a script at the window: each
// transfer-ready message brings one image, written to FILE, then FILE with
// "-2", "-3" before its extension; the close request disables and closes
// the source. --ui-script FILE has the interface kit in the source play the
// script at the window (VELLUMIX_KIT_SCRIPT, its outcome in the file
// VELLUMIX_KIT_SCRIPT_OUTCOME names); without a display (DISPLAY or
// WAYLAND_DISPLAY, and VELLUMIX_DISPLAY not "off") --ui needs one. The run
// fails when the script fails or does not end, when no image came, or when
// a triplet failed. The
// image is written as PNG, or TIFF when FILE ends in .tif or .tiff. A native
// or file transfer is negotiated (ICAP_XFERMECH, and ICAP_IMAGEFILEFORMAT)
// before the first setting, as the depth the source offers follows it. A
// file transfer asks for a TIFF file, which holds every depth, and reads it
// back; with --keep-pict it asks for a PICT file and keeps it as it is.
//
// Like a host without a callback, twscan sends the source an event turn
// (MSG_PROCESSEVENT) between triplets and while it waits; the manager it
// stands in for keeps one waiting message, each notification replacing the
// last. Progress goes to stderr.
//
// PATH is a data source bundle ("NAME.ds" folder) or a data source's shared
// object. A failed triplet is followed by a status query, so its condition
// code is printed too, and ends the run with exit status 1; a source left
// open is closed before the source is unloaded. Exit status 2 is a usage or
// loading error: arguments are checked whole before the source is loaded (a
// value its capability's item type cannot hold, an output name of a format
// twscan does not write, an output folder it cannot write into). --help
// prints the usage.

#include <dlfcn.h>
#include <malloc.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/twain/Twain.h"
#include "core/twain/TwainNames.h"
#include "tools/devscan/PngWriter.h"
#include "tools/twscan/PictReader.h"
#include "tools/twscan/TiffReader.h"
#include "tools/twscan/WindowRun.h"

namespace {

using twscan::NumberedOutput;
using twscan::ParseScriptOutcome;
using twscan::ScriptOutcome;

// The identity of this host, and the Id a manager would give the source.
constexpr TW_UINT32 kHostId = 1;
constexpr TW_UINT32 kSourceId = 2;

// The driver's private triplet that installs the host's progress procedure,
// which hears the scan's phases: the lamp's warm-up, the calibration and the
// scan itself, each with its own progress.
constexpr TW_UINT16 kDatHostProc = 0x8001;
constexpr TW_UINT16 kMsgSetPhaseProgress = 0x8004;

// The largest image twscan assembles in memory.
constexpr uint64_t kMaxImageBytes = uint64_t{4} << 30;
// Event turns twscan waits for a message before it gives up.
constexpr int kMaxWaitTurns = 200000;

TW_IDENTITY MakeHostIdentity() {
  TW_IDENTITY id{};
  id.Id = kHostId;
  id.Version.MajorNum = 1;
  id.Version.Language = TWLG_ENGLISH;
  id.Version.Country = TWCY_USA;
  std::strcpy(id.Version.Info, "1.0");
  id.ProtocolMajor = 2;
  id.ProtocolMinor = 4;
  id.SupportedGroups = DG_CONTROL | DG_IMAGE;
  std::strcpy(id.Manufacturer, "Vellumix");
  std::strcpy(id.ProductFamily, "Tools");
  std::strcpy(id.ProductName, "twscan");
  return id;
}

TW_IDENTITY gHost = MakeHostIdentity();
// The manager's one waiting message for this host. The source may notify
// from a thread of its own (its pump, while the window is up).
std::atomic<TW_UINT16> gWaiting{MSG_NULL};
// How long a window's session may stay quiet once its script has ended.
constexpr auto kAfterScript = std::chrono::seconds(5);
// Between two idle turns while the window is up: a person's pace.
constexpr auto kIdleTurn = std::chrono::milliseconds(2);

std::string Field(const char (&text)[34]) { return std::string(text, strnlen(text, sizeof text)); }

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsTiffName(const std::string& path) {
  std::string ext = FileExtension(path);
  return ext == ".tif" || ext == ".tiff";
}

// The shared object of a bundle folder, named by the "executable" line of its
// manifest; any other path is taken as the shared object itself.
std::string SharedObjectOf(const std::string& path) {
  if (!IsFolder(path)) return path;
  std::ifstream info(path + "/Contents/Info");
  for (std::string line; std::getline(info, line);) {
    size_t eq = line.find('=');
    if (eq == std::string::npos || line[0] == '#') continue;
    auto trim = [](std::string s) {
      size_t a = s.find_first_not_of(" \t\r");
      size_t b = s.find_last_not_of(" \t\r");
      return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    if (trim(line.substr(0, eq)) == "executable") {
      std::string name = trim(line.substr(eq + 1));
      if (!name.empty() && name.find('/') == std::string::npos)
        return path + "/Contents/MacOS/" + name;
    }
  }
  return {};
}

void PrintIdentity(const TW_IDENTITY& id) {
  std::printf("Id: %u\n", unsigned(id.Id));
  std::printf("Version: %u.%u (language %u, country %u) \"%s\"\n", unsigned(id.Version.MajorNum),
              unsigned(id.Version.MinorNum), unsigned(id.Version.Language),
              unsigned(id.Version.Country), Field(id.Version.Info).c_str());
  std::printf("Protocol: %u.%u\n", unsigned(id.ProtocolMajor), unsigned(id.ProtocolMinor));
  std::printf("Supported groups: 0x%08x\n", unsigned(id.SupportedGroups));
  std::printf("Manufacturer: %s\n", Field(id.Manufacturer).c_str());
  std::printf("Product family: %s\n", Field(id.ProductFamily).c_str());
  std::printf("Product name: %s\n", Field(id.ProductName).c_str());
}

// Capabilities by name, with the item type a set sends.
struct CapName {
  const char* name;
  TW_UINT16 id;
  TW_UINT16 type;
};
constexpr CapName kCaps[] = {
    {"CAP_XFERCOUNT", CAP_XFERCOUNT, TWTY_INT16},
    {"CAP_SUPPORTEDCAPS", CAP_SUPPORTEDCAPS, TWTY_UINT16},
    {"CAP_INDICATORS", CAP_INDICATORS, TWTY_BOOL},
    {"CAP_UICONTROLLABLE", CAP_UICONTROLLABLE, TWTY_BOOL},
    {"CAP_DEVICEONLINE", CAP_DEVICEONLINE, TWTY_BOOL},
    {"ICAP_COMPRESSION", ICAP_COMPRESSION, TWTY_UINT16},
    {"ICAP_PIXELTYPE", ICAP_PIXELTYPE, TWTY_UINT16},
    {"ICAP_UNITS", ICAP_UNITS, TWTY_UINT16},
    {"ICAP_XFERMECH", ICAP_XFERMECH, TWTY_UINT16},
    {"ICAP_BRIGHTNESS", ICAP_BRIGHTNESS, TWTY_FIX32},
    {"ICAP_CONTRAST", ICAP_CONTRAST, TWTY_FIX32},
    {"ICAP_ORIENTATION", ICAP_ORIENTATION, TWTY_UINT16},
    {"ICAP_PHYSICALWIDTH", ICAP_PHYSICALWIDTH, TWTY_FIX32},
    {"ICAP_PHYSICALHEIGHT", ICAP_PHYSICALHEIGHT, TWTY_FIX32},
    {"ICAP_XRESOLUTION", ICAP_XRESOLUTION, TWTY_FIX32},
    {"ICAP_YRESOLUTION", ICAP_YRESOLUTION, TWTY_FIX32},
    {"ICAP_LIGHTPATH", ICAP_LIGHTPATH, TWTY_UINT16},
    {"ICAP_PIXELFLAVOR", ICAP_PIXELFLAVOR, TWTY_UINT16},
    {"ICAP_PLANARCHUNKY", ICAP_PLANARCHUNKY, TWTY_UINT16},
    {"ICAP_SUPPORTEDSIZES", ICAP_SUPPORTEDSIZES, TWTY_UINT16},
    {"ICAP_THRESHOLD", ICAP_THRESHOLD, TWTY_FIX32},
    {"ICAP_XSCALING", ICAP_XSCALING, TWTY_FIX32},
    {"ICAP_YSCALING", ICAP_YSCALING, TWTY_FIX32},
    {"ICAP_BITDEPTH", ICAP_BITDEPTH, TWTY_UINT16},
    {"ICAP_IMAGEFILEFORMAT", ICAP_IMAGEFILEFORMAT, TWTY_UINT16},
};

bool FindCap(const std::string& name, CapName& out) {
  for (const CapName& c : kCaps) {
    if (name == c.name) {
      out = c;
      return true;
    }
  }
  char* end = nullptr;
  unsigned long id = std::strtoul(name.c_str(), &end, 0);
  if (name.empty() || *end != '\0' || id > 0xFFFF) return false;
  out = CapName{"", TW_UINT16(id), TWTY_UINT16};
  return true;
}

std::string ItemText(TW_UINT16 type, const uint8_t* p) {
  char text[64];
  switch (type) {
    case TWTY_INT8:
      return std::to_string(int8_t(p[0]));
    case TWTY_UINT8:
      return std::to_string(p[0]);
    case TWTY_INT16: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return std::to_string(v);
    }
    case TWTY_UINT16:
    case TWTY_BOOL: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return std::to_string(v);
    }
    case TWTY_INT32: {
      int32_t v;
      std::memcpy(&v, p, 4);
      return std::to_string(v);
    }
    case TWTY_UINT32: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return std::to_string(v);
    }
    case TWTY_FIX32: {
      TW_FIX32 v;
      std::memcpy(&v, p, 4);
      std::snprintf(text, sizeof text, "%g", v.Whole + v.Frac / 65536.0);
      return text;
    }
    default:
      return "?";
  }
}

TW_FIX32 ToFix32(double v) {
  auto scaled = static_cast<int32_t>(std::llround(v * 65536.0));
  return TW_FIX32{TW_INT16(scaled >> 16), TW_UINT16(scaled & 0xFFFF)};
}

// A FIX32 holds -32768 .. 32767.99998 (a whole part of 16 bits and 1/65536
// steps); a value beyond would wrap into another one.
bool FitsFix32(double v) {
  if (!std::isfinite(v)) return false;
  const double scaled = std::nearbyint(v * 65536.0);
  return scaled >= double(INT32_MIN) && scaled <= double(INT32_MAX);
}

// The item a capability's one value carries, or an error naming the range of
// its type: nothing is sent that the type cannot hold.
bool ParseItem(TW_UINT16 type, const std::string& text, TW_UINT32& item, std::string& error) {
  char* end = nullptr;
  errno = 0;
  if (type == TWTY_FIX32) {
    double v = text.empty() ? 0 : std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0') {
      error = text + " is not a number";
      return false;
    }
    if (!FitsFix32(v)) {
      error = text + " is outside a FIX32's range, -32768 .. 32767.99998";
      return false;
    }
    TW_FIX32 fix = ToFix32(v);
    std::memcpy(&item, &fix, sizeof fix);
    return true;
  }
  long long v = text.empty() ? 0 : std::strtoll(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0') {
    error = text + " is not a whole number";
    return false;
  }
  long long low = 0, high = 0;
  switch (type) {
    case TWTY_INT16:
      low = -32768, high = 32767;
      break;
    case TWTY_BOOL:
      low = 0, high = 1;
      break;
    default:  // TWTY_UINT16
      low = 0, high = 65535;
      break;
  }
  if (errno == ERANGE || v < low || v > high) {
    error = text + " is outside " + std::to_string(low) + " .. " + std::to_string(high);
    return false;
  }
  item = static_cast<TW_UINT32>(v);
  return true;
}

// The host's progress procedure: one line on stderr for each phase,
// rewritten when its percentage changes and ended when the phase is done or
// the next one begins.
void ShowProgress(uint32_t phase, uint32_t done, uint32_t total) {
  static const char* const kPhases[] = {"working", "warming up", "calibrating", "scanning"};
  static uint32_t shownPhase = 0;
  static unsigned shown = ~0u;
  static bool lineOpen = false;
  if (total == 0) return;
  auto percent = unsigned(std::min<uint64_t>(uint64_t(done) * 100 / total, 100));
  if (phase != shownPhase) {
    if (lineOpen) std::fputc('\n', stderr);
    lineOpen = false;
    shownPhase = phase;
    shown = ~0u;
  }
  if (percent == shown) return;
  shown = percent;
  std::fprintf(stderr, "\r%s: %3u%%", kPhases[phase < 4 ? phase : 0], percent);
  lineOpen = done < total;
  if (!lineOpen) std::fputc('\n', stderr);
  std::fflush(stderr);
}

// The delivered image, rows packed as the source describes them.
struct Image {
  uint32_t width = 0, length = 0, samples = 0, bitsPerSample = 0, dpi = 0;
  uint16_t pixelType = 0, pixelFlavor = 0;
  std::vector<uint8_t> data;
  uint64_t RowBytes() const { return (uint64_t(width) * samples * bitsPerSample + 7) / 8; }
};

bool WritePng(const Image& img, const std::string& path, std::string& error) {
  PngWriter png;
  if (!png.Open(path, img.width, img.length, int(img.samples), int(img.bitsPerSample), img.dpi)) {
    error = png.error();
    return false;
  }
  std::vector<uint8_t> row(img.RowBytes());
  for (uint32_t y = 0; y < img.length; ++y) {
    std::memcpy(row.data(), &img.data[y * img.RowBytes()], row.size());
    // PNG's black and white and grey are 0 black; a source of the other
    // flavour delivers 0 white.
    if (img.pixelFlavor == 1 && img.pixelType != 2) {
      for (uint8_t& b : row) b = uint8_t(~b);
    }
    if (!png.WriteRow(row.data())) {
      error = png.error();
      return false;
    }
  }
  if (!png.Close()) {
    error = png.error();
    return false;
  }
  return true;
}

bool WriteTiff(const Image& img, const std::string& path, std::string& error) {
  // Written under a name of its own beside the target and renamed whole, so
  // a failed write leaves neither a damaged target nor a stray file.
  size_t slash = path.rfind('/');
  std::string temporary = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + "." +
                          path.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
  int fd = mkstemp(temporary.data());
  TIFF* tif = fd < 0 ? nullptr : TIFFFdOpen(fd, temporary.c_str(), "w");
  if (!tif) {
    if (fd >= 0) {
      close(fd);
      std::remove(temporary.c_str());
    }
    error = path + ": cannot be written";
    return false;
  }
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  bool bilevel = img.bitsPerSample == 1;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, img.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, img.length);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, img.samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, img.bitsPerSample);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
               img.samples == 3
                   ? PHOTOMETRIC_RGB
                   : (img.pixelFlavor == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK));
  TIFFSetField(tif, TIFFTAG_COMPRESSION, bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(img.dpi));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(img.dpi));
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  bool ok = true;
  std::vector<uint8_t> row(img.RowBytes());
  for (uint32_t y = 0; ok && y < img.length; ++y) {
    std::memcpy(row.data(), &img.data[y * img.RowBytes()], row.size());
    ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
  }
  TIFFClose(tif);
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    error = path + ": the image could not be written";
    return false;
  }
  return true;
}

class Session {
 public:
  explicit Session(DSENTRYPROC entry) : entry_(entry) { source_.Id = kSourceId; }

  bool open() const { return open_; }

  bool Identity() {
    TW_IDENTITY id{};
    id.Id = kSourceId;
    TW_UINT16 rc = Call("MSG_GET identity", DG_CONTROL, DAT_IDENTITY, MSG_GET, &id);
    if (rc == TWRC_SUCCESS) PrintIdentity(id);
    return rc == TWRC_SUCCESS;
  }
  bool Open() {
    TW_UINT16 rc = Call("MSG_OPENDS", DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_);
    open_ = rc == TWRC_SUCCESS;
    return open_;
  }
  bool Status() {
    TW_STATUS status{};
    TW_UINT16 rc = entry_(&gHost, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    std::printf("DAT_STATUS: %s, condition %s\n", TwainReturnCodeName(rc).c_str(),
                TwainConditionCodeName(status.ConditionCode).c_str());
    return rc == TWRC_SUCCESS;
  }
  bool Close() {
    TW_UINT16 rc = Call("MSG_CLOSEDS", DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_);
    if (rc == TWRC_SUCCESS) open_ = false;
    return rc == TWRC_SUCCESS;
  }

  bool SetCap(const CapName& cap, TW_UINT32 item) {
    TW_ONEVALUE one{cap.type, item};
    TW_HANDLE h = std::malloc(sizeof one);
    if (!h) return false;
    std::memcpy(h, &one, sizeof one);
    TW_CAPABILITY capability{cap.id, TWON_ONEVALUE, h};
    std::string what = "MSG_SET " + (*cap.name ? std::string(cap.name) : std::to_string(cap.id));
    TW_UINT16 rc = Call(what.c_str(), DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability);
    std::free(h);
    // The source took the nearest value it can: a setting, not a failure.
    return rc == TWRC_SUCCESS || rc == TWRC_CHECKSTATUS;
  }

  bool GetCap(const CapName& cap) {
    TW_CAPABILITY capability{cap.id, TWON_DONTCARE16, nullptr};
    std::string what = "MSG_GET " + (*cap.name ? std::string(cap.name) : std::to_string(cap.id));
    TW_UINT16 rc = Call(what.c_str(), DG_CONTROL, DAT_CAPABILITY, MSG_GET, &capability);
    if (rc != TWRC_SUCCESS) return false;
    PrintContainer(capability);
    std::free(capability.hContainer);
    return true;
  }

  bool SetArea(long l, long t, long w, long h) {
    // 1/2400 inch, as the source's own units are inches.
    TW_IMAGELAYOUT layout{};
    layout.Frame = TW_FRAME{ToFix32(l / 2400.0), ToFix32(t / 2400.0), ToFix32((l + w) / 2400.0),
                            ToFix32((t + h) / 2400.0)};
    layout.DocumentNumber = 1;
    layout.PageNumber = 1;
    layout.FrameNumber = 1;
    // A frame beyond the glass comes back clipped to it.
    const TW_UINT16 rc = Call("MSG_SET image layout", DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
    return rc == TWRC_SUCCESS || rc == TWRC_CHECKSTATUS;
  }

  // Enables, transfers one image and ends the cycle as a host does.
  bool Scan(bool showUI, const std::string& xfer, const std::string& out, bool keepPict) {
    if (!open_ && !Open()) return false;
    const auto flavor = static_cast<uint16_t>(CapValue(ICAP_PIXELFLAVOR));
    if (!showUI) {
      // The source's progress comes to this host.
      entry_(&gHost, DG_CONTROL, kDatHostProc, kMsgSetPhaseProgress,
             reinterpret_cast<TW_MEMREF>(&ShowProgress));
      CapName indicators{"CAP_INDICATORS", CAP_INDICATORS, TWTY_BOOL};
      SetCap(indicators, 0);
    }
    gWaiting = MSG_NULL;
    TW_USERINTERFACE ui{TW_BOOL(showUI), 0, nullptr};
    if (Call("MSG_ENABLEDS", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS) {
      return false;
    }
    enabled_ = true;
    if (!WaitFor(MSG_XFERREADY)) return false;
    bool transferred = TransferImage(flavor, xfer, out, keepPict);
    // A source without its window asks to be closed once the host is done
    // with an image it described.
    if (!showUI && !noImageInfo_) WaitFor(MSG_CLOSEDSREQ);
    Disable();
    return transferred;
  }

  // Enables with the window and takes every image the person or the script
  // asks for, until the source asks to be closed.
  bool ScanThroughWindow(const std::string& xfer, const std::string& out, bool keepPict,
                         const std::string& outcome) {
    if (!open_ && !Open()) return false;
    const auto flavor = static_cast<uint16_t>(CapValue(ICAP_PIXELFLAVOR));
    gWaiting = MSG_NULL;
    TW_USERINTERFACE ui{1, 0, nullptr};
    if (Call("MSG_ENABLEDS", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS) {
      return false;
    }
    enabled_ = true;
    int images = 0;
    bool written = true;
    TW_UINT16 message;
    while ((message = WaitForWindow(outcome)) == MSG_XFERREADY) {
      written = TransferImage(flavor, xfer, NumberedOutput(out, ++images), keepPict) && written;
    }
    Disable();
    bool ok = message == MSG_CLOSEDSREQ && written;
    if (!outcome.empty()) {
      const ScriptOutcome o = ReadOutcome(outcome);
      if (o.state != ScriptOutcome::Done) {
        std::fprintf(
            stderr, "twscan: the window's script %s\n",
            o.state == ScriptOutcome::Failed ? ("failed: " + o.reason).c_str() : "did not end");
        ok = false;
      }
    }
    if (images == 0) {
      std::fprintf(stderr, "twscan: no image came from the window\n");
      ok = false;
    }
    return ok;
  }

  // After MSG_XFERREADY: the image's information, its transfer, the end of
  // the transfer and the file.
  bool TransferImage(uint16_t flavor, const std::string& xfer, const std::string& out,
                     bool keepPict) {
    Image img;
    img.pixelFlavor = flavor;
    TW_IMAGEINFO info{};
    noImageInfo_ =
        Call("MSG_GET image info", DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) != TWRC_SUCCESS;
    if (noImageInfo_) {
      TW_PENDINGXFERS pending{};
      Call("MSG_ENDXFER", DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
      return false;
    }
    img.width = uint32_t(std::max<TW_INT32>(info.ImageWidth, 0));
    img.length = uint32_t(std::max<TW_INT32>(info.ImageLength, 0));
    img.samples = uint32_t(std::max<TW_INT16>(info.SamplesPerPixel, 1));
    img.bitsPerSample = uint32_t(std::max<TW_INT16>(info.BitsPerSample[0], 1));
    img.pixelType = uint16_t(info.PixelType);
    img.dpi = uint32_t(std::max<int>(info.XResolution.Whole, 1));
    std::printf("image: %u x %u, %u bits per pixel, %u dpi\n", img.width, img.length,
                unsigned(info.BitsPerPixel), img.dpi);

    bool transferred = false;
    std::string error;
    if (xfer == "memory") {
      transferred = MemoryTransfer(img);
    } else if (xfer == "native") {
      transferred = NativeTransfer(img, error);
    } else {
      transferred = FileTransfer(img, out, keepPict, error);
    }
    TW_PENDINGXFERS pending{};
    Call("MSG_ENDXFER", DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    if (transferred && !(xfer == "file" && keepPict)) {
      std::string written;
      bool ok = IsTiffName(out) ? WriteTiff(img, out, written) : WritePng(img, out, written);
      if (!ok) {
        error = written;
        transferred = false;
      }
    }
    if (!error.empty()) std::fprintf(stderr, "twscan: %s\n", error.c_str());
    if (transferred) std::printf("written: %s\n", out.c_str());
    return transferred;
  }

  // A source left open is closed before it is unloaded, as a host does.
  void Finish() {
    Disable();
    if (open_) Close();
  }

 private:
  void Disable() {
    if (!enabled_) return;
    TW_USERINTERFACE ui{0, 0, nullptr};
    Call("MSG_DISABLEDS", DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    enabled_ = false;
  }

  // The host's event turn: the source's idle work runs, and a message it
  // hands back becomes the waiting one.
  void EventTurn() {
    alignas(8) unsigned char event[32] = {};
    TW_EVENT twEvent{event, MSG_NULL};
    entry_(&gHost, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &twEvent);
    if (twEvent.TWMessage != MSG_NULL) gWaiting = twEvent.TWMessage;
  }

  bool WaitFor(TW_UINT16 message) {
    for (int turn = 0; turn < kMaxWaitTurns; ++turn) {
      if (gWaiting == message) {
        gWaiting = MSG_NULL;
        std::printf("message: %s\n", TwainMessageName(message).c_str());
        return true;
      }
      if (gWaiting == MSG_CLOSEDSREQ) {
        std::printf("message: MSG_CLOSEDSREQ\n");
        return false;
      }
      EventTurn();
    }
    std::fprintf(stderr, "twscan: no %s from the source\n", TwainMessageName(message).c_str());
    return false;
  }

  static ScriptOutcome ReadOutcome(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return ParseScriptOutcome(text.str());
  }

  // The next transfer-ready or close request, however long the person
  // takes; MSG_NULL when the script failed, or ended and the source stayed
  // quiet.
  TW_UINT16 WaitForWindow(const std::string& outcome) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point never = Clock::time_point::max();
    Clock::time_point ended = never, checked = Clock::now();
    for (;;) {
      const TW_UINT16 message = gWaiting.exchange(MSG_NULL);
      if (message == MSG_XFERREADY || message == MSG_CLOSEDSREQ) {
        std::printf("message: %s\n", TwainMessageName(message).c_str());
        std::fflush(stdout);
        return message;
      }
      EventTurn();
      if (gWaiting != MSG_NULL) continue;
      std::this_thread::sleep_for(kIdleTurn);
      const Clock::time_point now = Clock::now();
      if (outcome.empty() || now - checked < std::chrono::milliseconds(50)) continue;
      checked = now;
      const ScriptOutcome o = ReadOutcome(outcome);
      if (o.state == ScriptOutcome::Failed) return MSG_NULL;
      if (o.state == ScriptOutcome::Done && ended == never) ended = now;
      if (ended != never && now - ended > kAfterScript) {
        std::fprintf(stderr,
                     "twscan: the window's script ended; the source did not ask to be "
                     "closed\n");
        return MSG_NULL;
      }
    }
  }

  uint32_t CapValue(TW_UINT16 id) {
    TW_CAPABILITY capability{id, TWON_DONTCARE16, nullptr};
    if (entry_(&gHost, DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &capability) != TWRC_SUCCESS ||
        !capability.hContainer) {
      return 0;
    }
    TW_ONEVALUE one{};
    if (capability.ConType == TWON_ONEVALUE) std::memcpy(&one, capability.hContainer, sizeof one);
    std::free(capability.hContainer);
    return one.ItemType == TWTY_UINT16 || one.ItemType == TWTY_BOOL ? (one.Item & 0xFFFF)
                                                                    : one.Item;
  }

  void PrintContainer(const TW_CAPABILITY& capability) {
    const auto* p = static_cast<const uint8_t*>(capability.hContainer);
    if (!p) return;
    std::size_t capacity = malloc_usable_size(capability.hContainer);
    auto u16 = [&](std::size_t at) {
      uint16_t v = 0;
      if (at + 2 <= capacity) std::memcpy(&v, p + at, 2);
      return v;
    };
    auto u32 = [&](std::size_t at) {
      uint32_t v = 0;
      if (at + 4 <= capacity) std::memcpy(&v, p + at, 4);
      return v;
    };
    TW_UINT16 type = u16(0);
    std::size_t size = TwainItemSize(type);
    auto items = [&](std::size_t at, uint32_t count) {
      std::string text;
      for (uint32_t i = 0; i < count && size && at + (i + 1) * size <= capacity; ++i) {
        text += (i ? " " : "") + ItemText(type, p + at + i * size);
      }
      return text;
    };
    switch (capability.ConType) {
      case TWON_ONEVALUE:
        std::printf("one value: %s\n", items(2, 1).c_str());
        break;
      case TWON_ARRAY:
        std::printf("array of %u: %s\n", u32(2), items(6, u32(2)).c_str());
        break;
      case TWON_ENUMERATION:
        std::printf("enumeration of %u (current %u, default %u): %s\n", u32(2), u32(6), u32(10),
                    items(14, u32(2)).c_str());
        break;
      case TWON_RANGE:
        std::printf("range: min %s max %s step %s default %s current %s\n",
                    ItemText(type, p + 2).c_str(), ItemText(type, p + 6).c_str(),
                    ItemText(type, p + 10).c_str(), ItemText(type, p + 14).c_str(),
                    ItemText(type, p + 18).c_str());
        break;
      default:
        std::printf("container %u\n", unsigned(capability.ConType));
    }
  }

  bool Allocate(Image& img) {
    uint64_t bytes = img.RowBytes() * img.length;
    if (bytes == 0) {
      std::fprintf(stderr, "twscan: the source's scan area is empty (set one with --area)\n");
      return false;
    }
    if (bytes > kMaxImageBytes) {
      std::fprintf(stderr, "twscan: an image of %llu bytes is not taken\n",
                   static_cast<unsigned long long>(bytes));
      return false;
    }
    img.data.assign(bytes, 0);
    return true;
  }

  bool MemoryTransfer(Image& img) {
    TW_SETUPMEMXFER setup{};
    if (Call("MSG_GET setup memory", DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup) !=
            TWRC_SUCCESS ||
        !Allocate(img)) {
      return false;
    }
    std::vector<uint8_t> buffer(std::max<TW_UINT32>(setup.Preferred, setup.MinBufSize));
    const uint32_t bitsPerPixel = img.samples * img.bitsPerSample;
    for (;;) {
      TW_IMAGEMEMXFER xfer{};
      xfer.Compression = TWON_DONTCARE16;
      xfer.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, TW_UINT32(buffer.size()), buffer.data()};
      TW_UINT16 rc = entry_(&gHost, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
      if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) {
        Report("MSG_GET image memory transfer", rc);
        return false;
      }
      // The block's rows go where its offsets say; a block outside the image
      // ends the transfer as failed.
      uint64_t startBit = uint64_t(xfer.XOffset) * bitsPerPixel;
      uint64_t blockBits = uint64_t(xfer.Columns) * bitsPerPixel;
      if (xfer.Rows != 0 &&
          (startBit % 8 != 0 || xfer.XOffset + uint64_t(xfer.Columns) > img.width ||
           xfer.YOffset + uint64_t(xfer.Rows) > img.length ||
           uint64_t(xfer.BytesPerRow) * xfer.Rows > buffer.size() ||
           (blockBits + 7) / 8 > xfer.BytesPerRow)) {
        std::fprintf(stderr, "twscan: the source sent a block outside its image\n");
        return false;
      }
      for (uint32_t r = 0; r < xfer.Rows; ++r) {
        uint8_t* dst = &img.data[(xfer.YOffset + r) * img.RowBytes() + startBit / 8];
        const uint8_t* src = &buffer[uint64_t(r) * xfer.BytesPerRow];
        uint64_t whole = blockBits / 8;
        std::memcpy(dst, src, whole);
        if (blockBits % 8) {
          auto keep = uint8_t(0xFF >> (blockBits % 8));
          dst[whole] = uint8_t((dst[whole] & keep) | (src[whole] & ~keep));
        }
      }
      if (rc == TWRC_XFERDONE) {
        std::printf("MSG_GET image memory transfer: TWRC_XFERDONE\n");
        return true;
      }
      EventTurn();
    }
  }

  bool FromPicture(Image& img, const uint8_t* data, std::size_t size, bool header,
                   std::string& error) {
    twscan::PictImage picture;
    error = twscan::DecodePict(data, size, header, picture);
    if (!error.empty()) {
      error = "the picture cannot be read: " + error;
      return false;
    }
    if (picture.width != img.width || picture.height != img.length) {
      error = "the picture's frame is not the image's size";
      return false;
    }
    img.data.clear();
    if (picture.depth == 32) {
      img.samples = 3;
      img.bitsPerSample = 8;
      img.data = std::move(picture.pixels);
    } else if (picture.depth == 8) {
      img.samples = 1;
      img.bitsPerSample = 8;
      img.data = std::move(picture.pixels);
    } else {
      img.samples = 1;
      img.bitsPerSample = 1;
      img.data.assign(img.RowBytes() * img.length, 0);
      for (uint32_t y = 0; y < img.length; ++y) {
        for (uint32_t x = 0; x < img.width; ++x) {
          if (picture.pixels[uint64_t(y) * img.width + x]) {
            img.data[y * img.RowBytes() + x / 8] |= uint8_t(0x80 >> (x % 8));
          }
        }
      }
    }
    return true;
  }

  bool NativeTransfer(Image& img, std::string& error) {
    TW_HANDLE handle = nullptr;
    if (Call("MSG_GET image native transfer", DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle) !=
            TWRC_XFERDONE ||
        !handle) {
      return false;
    }
    bool ok = FromPicture(img, static_cast<const uint8_t*>(handle), malloc_usable_size(handle),
                          false, error);
    std::free(handle);
    return ok;
  }

  bool FileTransfer(Image& img, const std::string& out, bool keepPict, std::string& error) {
    std::string file = keepPict ? out : out + ".part.tif";
    TW_SETUPFILEXFER setup{};
    if (file.size() >= sizeof setup.FileName) {
      error = "the file name is too long for a file transfer";
      return false;
    }
    std::snprintf(setup.FileName, sizeof setup.FileName, "%s", file.c_str());
    setup.Format = keepPict ? TW_UINT16(TWFF_PICT) : TW_UINT16(TWFF_TIFF);
    if (Call("MSG_GET image file transfer", DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, &setup) !=
        TWRC_XFERDONE) {
      return false;
    }
    if (keepPict) return true;
    bool ok = FromTiff(img, file, error);
    std::remove(file.c_str());
    return ok;
  }

  // The file transfer's TIFF file: the image information's size and depth,
  // samples as the memory transfer gives them.
  static bool FromTiff(Image& img, const std::string& path, std::string& error) {
    twscan::TiffImage tiff;
    error = twscan::ReadTiff(path, tiff);
    if (!error.empty()) return false;
    if (tiff.width != img.width || tiff.length != img.length || tiff.samples != img.samples ||
        tiff.bitsPerSample != img.bitsPerSample) {
      error = "the TIFF file is not the image the source described";
      return false;
    }
    img.data = std::move(tiff.data);
    return true;
  }

  void Report(const char* what, TW_UINT16 rc) {
    TW_STATUS status{};
    entry_(&gHost, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    std::printf("%s: %s (%s)\n", what, TwainReturnCodeName(rc).c_str(),
                TwainConditionCodeName(status.ConditionCode).c_str());
  }

  TW_UINT16 Call(const char* what, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    TW_UINT16 rc = entry_(&gHost, dg, dat, msg, data);
    if (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE || rc == TWRC_CHECKSTATUS) {
      std::printf("%s: %s\n", what, TwainReturnCodeName(rc).c_str());
    } else {
      Report(what, rc);
    }
    std::fflush(stdout);
    if (open_ && dat != DAT_EVENT) EventTurn();
    return rc;
  }

  DSENTRYPROC entry_;
  TW_IDENTITY source_{};
  bool open_ = false;
  bool enabled_ = false;
  bool noImageInfo_ = false;  // the last image came without its description
};

const char kUsage[] =
    "usage: twscan --ds PATH [--identity] [--open] [--status] [--close]\n"
    "              [--cap NAME=VALUE] [--get NAME] [--res DPI]\n"
    "              [--pixeltype bw|gray|rgb] [--bitdepth N] [--area L,T,W,H]\n"
    "              [--ui [--ui-script FILE] | --no-ui] [--xfer memory|native|file]\n"
    "              [--out FILE] [--keep-pict]\n"
    "  steps run in the order given; --out scans after them into FILE, a PNG file\n"
    "  (.png or no extension) or a TIFF file (.tif, .tiff); the area is in 1/2400 inch;\n"
    "  --ui (the default) scans through the source's window, each image to FILE, then\n"
    "  FILE with -2, -3 before its extension; --ui-script plays FILE at the window\n";

// A fault in the arguments: what is wrong, then the usage.
int Usage(const std::string& error) {
  std::fprintf(stderr, "twscan: %s\n%s", error.c_str(), kUsage);
  return 2;
}

struct Step {
  explicit Step(std::string k) : kind(std::move(k)) {}
  std::string kind;
  CapName cap{};
  TW_UINT32 item = 0;
  long area[4] = {0, 0, 0, 0};
};

// Whether the scan can end in FILE, checked before the source is loaded: a
// format twscan writes, and a place it can write to. A file is written under
// a temporary name in its folder and renamed, so the folder must take new
// files; a pipe or a device is written as it stands.
bool CheckOutput(const std::string& out, bool pict, std::string& error) {
  std::string ext = FileExtension(out);
  if (!pict && !ext.empty() && ext != ".png" && !IsTiffName(out)) {
    error = out + ": twscan writes PNG (.png) or TIFF (.tif, .tiff), not " + ext;
    return false;
  }
  struct stat st {};
  if (stat(out.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = out + " is a folder";
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      if (access(out.c_str(), W_OK) == 0) return true;
      error = out + ": " + std::strerror(errno);
      return false;
    }
  }
  size_t slash = out.rfind('/');
  std::string folder = slash == std::string::npos ? "." : out.substr(0, slash + 1);
  if (!IsFolder(folder)) {
    error = out + ": no such folder " + folder;
    return false;
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    error = out + ": the folder cannot be written to (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

// The rule of the display front end: a display named, and not turned off.
bool HasDisplay() {
  auto named = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  const char* off = std::getenv("VELLUMIX_DISPLAY");
  return (named("DISPLAY") || named("WAYLAND_DISPLAY")) && !(off && std::strcmp(off, "off") == 0);
}

// Has the interface kit in the source play the script, and report its
// outcome to a file of this run's own (empty until the script ends).
bool PrepareScript(const std::string& script, std::string& outcome, std::string& error) {
  char* absolute = realpath(script.c_str(), nullptr);
  const char* tmp = std::getenv("TMPDIR");
  std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/twscan-script-XXXXXX";
  const int fd = absolute ? mkstemp(name.data()) : -1;
  if (fd < 0) {
    error = (absolute ? name + ": " : script + ": ") + std::strerror(errno);
    std::free(absolute);
    return false;
  }
  close(fd);
  outcome = name;
  setenv("VELLUMIX_KIT_SCRIPT", absolute, 1);
  setenv("VELLUMIX_KIT_SCRIPT_OUTCOME", outcome.c_str(), 1);
  std::free(absolute);
  return true;
}

}  // namespace

// The source manager's entry as the source sees it: the source announces a
// transfer ready or asks to be closed; the message waits for the host,
// replacing the one before.
extern "C" TW_UINT16 DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat,
                               TW_UINT16 msg, TW_MEMREF) {
  if (dg == DG_CONTROL && dat == DAT_NULL && dest && dest->Id == kHostId && origin &&
      origin->Id == kSourceId) {
    std::printf("notification: %s\n", TwainMessageName(msg).c_str());
    std::fflush(stdout);
    gWaiting = msg;
    return TWRC_SUCCESS;
  }
  return TWRC_FAILURE;
}

int main(int argc, char** argv) {
  std::string ds, xfer = "memory", out, uiScript;
  bool showUI = true, keepPict = false, uiNamed = false;
  std::vector<Step> steps;
  std::string error;
  auto capStep = [&](const char* name, const std::string& value) {
    Step s("cap");
    FindCap(name, s.cap);
    if (!ParseItem(s.cap.type, value, s.item, error)) return false;
    steps.push_back(s);
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    static const char* const kWithValue[] = {"--ds",        "--cap",      "--get",  "--res",
                                             "--pixeltype", "--bitdepth", "--area", "--xfer",
                                             "--out",       "--ui-script"};
    bool wantsValue = std::find_if(std::begin(kWithValue), std::end(kWithValue),
                                   [&](const char* w) { return arg == w; }) != std::end(kWithValue);
    if (wantsValue && i + 1 >= argc) return Usage(arg + " needs a value");
    if (arg == "--ds") {
      ds = argv[++i];
    } else if (arg == "--identity" || arg == "--open" || arg == "--status" || arg == "--close") {
      steps.push_back(Step(arg));
    } else if (arg == "--cap" || arg == "--get") {
      std::string setting = argv[++i];
      size_t eq = setting.find('=');
      Step s(arg == "--cap" ? "cap" : "get");
      if ((arg == "--cap") != (eq != std::string::npos) || !FindCap(setting.substr(0, eq), s.cap)) {
        return Usage(setting + " is not a capability" +
                     (arg == "--cap" ? " setting (NAME=VALUE)" : ""));
      }
      if (eq != std::string::npos && !ParseItem(s.cap.type, setting.substr(eq + 1), s.item, error))
        return Usage(setting + ": " + error);
      steps.push_back(s);
    } else if (arg == "--res") {
      std::string dpi = argv[++i];
      if (!capStep("ICAP_XRESOLUTION", dpi) || !capStep("ICAP_YRESOLUTION", dpi))
        return Usage("--res " + error);
    } else if (arg == "--pixeltype") {
      std::string type = argv[++i];
      const char* value = type == "bw" ? "0" : type == "gray" ? "1" : type == "rgb" ? "2" : nullptr;
      if (!value) return Usage("--pixeltype " + type + ": not bw, gray or rgb");
      capStep("ICAP_PIXELTYPE", value);
    } else if (arg == "--bitdepth") {
      if (!capStep("ICAP_BITDEPTH", argv[++i])) return Usage("--bitdepth " + error);
    } else if (arg == "--area") {
      Step s("area");
      std::string text = argv[++i];
      int used = 0;
      // The frame's right and bottom edges, in inches, must fit a FIX32 too.
      if (std::sscanf(text.c_str(), "%ld,%ld,%ld,%ld%n", &s.area[0], &s.area[1], &s.area[2],
                      &s.area[3], &used) != 4 ||
          size_t(used) != text.size() || s.area[2] <= 0 || s.area[3] <= 0 ||
          !FitsFix32(s.area[0] / 2400.0) || !FitsFix32(s.area[1] / 2400.0) ||
          !FitsFix32((double(s.area[0]) + s.area[2]) / 2400.0) ||
          !FitsFix32((double(s.area[1]) + s.area[3]) / 2400.0)) {
        return Usage("--area " + text +
                     ": not LEFT,TOP,WIDTH,LENGTH in 1/2400 inch (width and length above 0, "
                     "edges within 78643199)");
      }
      steps.push_back(s);
    } else if (arg == "--no-ui") {
      showUI = false;
    } else if (arg == "--ui") {
      uiNamed = true;
    } else if (arg == "--ui-script") {
      uiScript = argv[++i];
      if (uiScript.empty()) return Usage("--ui-script needs a file name");
    } else if (arg == "--xfer") {
      xfer = argv[++i];
      if (xfer != "memory" && xfer != "native" && xfer != "file")
        return Usage("--xfer " + xfer + ": not memory, native or file");
    } else if (arg == "--out") {
      out = argv[++i];
      if (out.empty()) return Usage("--out needs a file name");
    } else if (arg == "--keep-pict") {
      keepPict = true;
    } else {
      return Usage(arg + " is not an option");
    }
  }
  if (ds.empty()) return Usage("no data source (--ds PATH)");
  if (steps.empty() && out.empty()) return Usage("nothing to do: no step and no --out");
  if (keepPict && xfer != "file") return Usage("--keep-pict keeps a file transfer's picture");
  if (!out.empty() && !CheckOutput(out, keepPict, error)) return Usage(error);
  if (!showUI && (uiNamed || !uiScript.empty()))
    return Usage(std::string(uiNamed ? "--ui" : "--ui-script") + " and --no-ui");
  if (!uiScript.empty() && !std::ifstream(uiScript).good())
    return Usage("--ui-script " + uiScript + ": cannot be read");
  // Nobody could answer the window: it needs a person on a display or a
  // script.
  if (!out.empty() && showUI && uiScript.empty() && !HasDisplay())
    return Usage(
        "the window needs a display (DISPLAY or WAYLAND_DISPLAY) or --ui-script FILE; "
        "--no-ui scans without it");
  std::string outcome;
  if (!uiScript.empty() && !PrepareScript(uiScript, outcome, error)) {
    std::fprintf(stderr, "twscan: %s\n", error.c_str());
    return 2;
  }
  // The outcome file goes however the run ends.
  struct RemoveOutcome {
    const std::string& path;
    ~RemoveOutcome() {
      if (!path.empty()) std::remove(path.c_str());
    }
  } removeOutcome{outcome};
  if (!out.empty() && xfer != "memory") {
    // The transfer comes first: the depths the source offers follow it.
    std::vector<Step> transfer;
    auto add = [&](const char* name, TW_UINT16 value) {
      Step s("cap");
      FindCap(name, s.cap);
      s.item = value;
      transfer.push_back(s);
    };
    if (xfer == "file") add("ICAP_IMAGEFILEFORMAT", keepPict ? TWFF_PICT : TWFF_TIFF);
    add("ICAP_XFERMECH", xfer == "file" ? TWSX_FILE : TWSX_NATIVE);
    auto first = std::find_if(steps.begin(), steps.end(), [](const Step& s) {
      return s.kind == "cap" || s.kind == "get" || s.kind == "area";
    });
    steps.insert(first, transfer.begin(), transfer.end());
  }

  std::string object = SharedObjectOf(ds);
  void* handle = object.empty() ? nullptr : dlopen(object.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "twscan: cannot load the data source %s: %s\n", ds.c_str(),
                 object.empty() ? "no executable in its manifest" : dlerror());
    return 2;
  }
  auto entry = reinterpret_cast<DSENTRYPROC>(dlsym(handle, "DS_Entry"));
  if (!entry) {
    std::fprintf(stderr, "twscan: %s exports no DS_Entry\n", object.c_str());
    dlclose(handle);
    return 2;
  }

  Session session(entry);
  bool ok = true;
  for (const Step& step : steps) {
    // Settings need an open source: it is opened for the first of them.
    bool needsOpen = step.kind == "cap" || step.kind == "get" || step.kind == "area";
    if (needsOpen && !session.open() && !session.Open()) {
      ok = false;
      break;
    }
    if (step.kind == "--identity") {
      ok = session.Identity();
    } else if (step.kind == "--open") {
      ok = session.Open();
    } else if (step.kind == "--status") {
      ok = session.Status();
    } else if (step.kind == "--close") {
      ok = session.Close();
    } else if (step.kind == "cap") {
      ok = session.SetCap(step.cap, step.item);
    } else if (step.kind == "get") {
      ok = session.GetCap(step.cap);
    } else if (step.kind == "area") {
      ok = session.SetArea(step.area[0], step.area[1], step.area[2], step.area[3]);
    }
    if (!ok) break;
  }
  if (ok && !out.empty()) {
    ok = showUI ? session.ScanThroughWindow(xfer, out, keepPict, outcome)
                : session.Scan(false, xfer, out, keepPict);
  }
  session.Finish();
  std::fflush(stdout);
  dlclose(handle);
  return ok ? 0 : 1;
}
