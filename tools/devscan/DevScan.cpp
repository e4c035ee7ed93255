// devscan: loads DeviceLibrary by its plug-in UUIDs, points it at a transport
// (the emulated scanner, or UsbDriver with --usb) and scans one image through
// the operation table in the framework's order: find, initialise, light
// source (repeated while the lamp warms up), parameters, calibration when the
// library asks for it, data status, start, read until done, stop, terminate.
//
// Every operation goes through the framework's device wrappers, which read
// the status byte after a failed call and repeat a call answered 150 (busy)
// every 30 ticks.

#include "tools/devscan/DevScan.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/device/DeviceLibraryBinding.h"
#include "devicelibrary/DeviceLibraryLoader.h"
#include "devicelibrary/DeviceStatus.h"
#include "platform/files/Files.h"
#include "platform/time/Ticks.h"
#include "tools/devscan/PngWriter.h"

namespace {

constexpr const char* kEmulatorTransport = "Library/Vellumix/Emulator.bundle";
constexpr const char* kUsbTransport =
    "Library/Image Capture/TWAIN Data Sources/Quillect 7100R.ds/Contents/Plugins/"
    "UsbDriver.bundle";
constexpr UInt32 kRetryTicks = 30;
constexpr UInt32 kLampWaitTicks = 36000;
constexpr uint32_t kReadBytes = 65536;
constexpr size_t kMaxSettingsFile = 65536;

const char kUsage[] =
    "usage: devscan [options] --out FILE.png\n"
    "  --res DPI          resolution across and along: 75, 150, 300, 600, 1200 or 2400 (300)\n"
    "  --mode MODE        rgb24, rgb48, grey8 or grey16 (rgb24)\n"
    "  --area L,T,W,H     the area on the glass in 1/2400 inch (the whole glass:\n"
    "                     0,0,20416,28064)\n"
    "  --source SOURCE    flatbed (the glass under the flatbed lamp), film (the film\n"
    "                     adapter under its lamp) or infrared (the adapter's infrared\n"
    "                     light) (flatbed)\n"
    "  --speed high|full  the link the emulated scanner reports (as VELLUMIX_EMULATOR has it)\n"
    "  --usb              scan with the scanner on USB (UsbDriver) instead of the emulated one\n";

struct Options {
  uint16_t resolution = 300;
  uint8_t colorMode = 4;  // 2 grey, 4 colour
  uint8_t bitsPerPixel = 24;
  uint16_t area[4] = {0, 0, 20416, 28064};
  std::string speed;
  bool film = false, infrared = false;  // the film adapter's lamp or its infrared light
  bool usb = false;
  std::string out;
};

bool Number(const std::string& text, unsigned long max, unsigned long* value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const unsigned long v = std::strtoul(text.c_str(), nullptr, 10);
  if (errno != 0 || v > max) return false;
  *value = v;
  return true;
}

// False with a message for the first option that is not understood.
bool ParseOptions(int argc, char** argv, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&](std::string* out) {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      *error = "--help";
      return false;
    } else if (arg == "--usb") {
      o->usb = true;
    } else if (arg == "--res") {
      if (!value(&v)) return false;
      unsigned long dpi = 0;
      const bool known = Number(v, 2400, &dpi) && (dpi == 75 || dpi == 150 || dpi == 300 ||
                                                   dpi == 600 || dpi == 1200 || dpi == 2400);
      if (!known) {
        *error = "--res " + v + ": not 75, 150, 300, 600, 1200 or 2400";
        return false;
      }
      o->resolution = uint16_t(dpi);
    } else if (arg == "--mode") {
      if (!value(&v)) return false;
      if (v == "rgb24" || v == "rgb48") {
        o->colorMode = 4;
        o->bitsPerPixel = v == "rgb24" ? 24 : 48;
      } else if (v == "grey8" || v == "grey16") {
        o->colorMode = 2;
        o->bitsPerPixel = v == "grey8" ? 8 : 16;
      } else {
        *error = "--mode " + v + ": not rgb24, rgb48, grey8 or grey16";
        return false;
      }
    } else if (arg == "--area") {
      if (!value(&v)) return false;
      std::stringstream parts(v);
      std::string part;
      int n = 0;
      unsigned long number = 0;
      while (std::getline(parts, part, ',')) {
        if (n == 4 || !Number(part, 65535, &number)) {
          n = 5;
          break;
        }
        o->area[n++] = uint16_t(number);
      }
      if (n != 4) {
        *error = "--area " + v + ": not four numbers LEFT,TOP,WIDTH,LENGTH";
        return false;
      }
    } else if (arg == "--source") {
      if (!value(&v)) return false;
      if (v != "flatbed" && v != "film" && v != "infrared") {
        *error = "--source " + v + ": not flatbed, film or infrared";
        return false;
      }
      o->film = v != "flatbed";
      o->infrared = v == "infrared";
    } else if (arg == "--speed") {
      if (!value(&v)) return false;
      if (v != "high" && v != "full") {
        *error = "--speed " + v + ": not high or full";
        return false;
      }
      o->speed = v;
    } else if (arg == "--out") {
      if (!value(&v)) return false;
      // Only PNG is written: another extension would name bytes it is not.
      const std::string ext = FileExtension(v);
      if (!ext.empty() && ext != ".png") {
        *error = "--out " + v + ": devscan writes PNG (.png), not " + ext;
        return false;
      }
      o->out = v;
    } else {
      *error = "unknown option " + arg;
      return false;
    }
  }
  if (o->out.empty()) {
    *error = "--out FILE.png is missing";
    return false;
  }
  if (o->usb && !o->speed.empty()) {
    *error = "--speed is the emulated scanner's; the USB scanner's link is what it is";
    return false;
  }
  return true;
}

// The emulator's settings with the link speed added after them, so it wins.
bool SetEmulatorSpeed(const std::string& speed, std::string* error) {
  std::string text;
  const char* env = std::getenv("VELLUMIX_EMULATOR");
  if (env && *env) {
    if (std::strchr(env, '=')) {
      text = env;
    } else {
      // Only a regular file of at most 64 KB, as the emulator reads it.
      std::vector<UInt8> bytes;
      const OSErr err = vx::files::ReadWholeFile(env, &bytes, kMaxSettingsFile);
      if (err != noErr) {
        *error = std::string("VELLUMIX_EMULATOR names ") + env +
                 (err == memFullErr ? ", which is larger than 64 KB"
                                    : ", which is not a regular file that can be read");
        return false;
      }
      text.assign(bytes.begin(), bytes.end());
    }
  }
  text += "\nspeed=" + speed + "\n";
  setenv("VELLUMIX_EMULATOR", text.c_str(), 1);
  return true;
}

class Scanner {
 public:
  explicit Scanner(std::FILE* log) : log_(log) {}

  // True for status 0; else says which step failed and why.
  bool Ok(const char* step, uint8_t status) {
    if (status == kDevStatusOK) return true;
    std::fprintf(log_, "devscan: %s failed: status %u, %s\n", step, unsigned(status),
                 DeviceStatusText(status));
    return false;
  }

  int Run(const Options& o, const std::string& transport);

 private:
  int Scan(const Options& o);

  std::FILE* log_;
  bool imageWritten_ = false;
};

int Scanner::Run(const Options& o, const std::string& transport) {
  std::string path = transport;  // the library takes a modifiable path
  if (!Ok("FindScannerEx", exec_FindScannerEx(path.data()))) return 1;
  const int result = Scan(o);
  const bool closed = Ok("TerminateDriver", exec_TerminateDriver());
  // Once the image is written the status says so; a failure after it is a
  // warning beside it.
  if (!closed && imageWritten_)
    std::fprintf(log_, "devscan: the image is whole; the scanner failed after it\n");
  return result != 0 ? result : closed || imageWritten_ ? 0 : 1;
}

int Scanner::Scan(const Options& o) {
  if (!Ok("InitializeScanner", exec_InitializeScanner())) return 1;

  // The lamp warms up over repeated calls, 30 ticks apart, for at most ten
  // minutes.
  std::fprintf(log_, "devscan: warming up the %s\n",
               o.infrared ? "infrared light" : o.film ? "film lamp" : "flatbed lamp");
  tagTPUParameter tpu{};
  tpu.lightSource = o.film ? 1 : 0;
  tpu.infrared = o.infrared ? 1 : 0;
  const UInt32 first = TickCount();
  uint8_t status = exec_SetTPUMode(&tpu);
  while (status == kDevStatusLampNotReady && TickCount() - first < kLampWaitTicks) {
    Delay(kRetryTicks, nullptr);
    status = exec_SetTPUMode(&tpu);
  }
  if (!Ok("SetTPUMode", status)) return 1;

  SCANPARAMETER p{};
  p.xResolution = p.yResolution = o.resolution;
  p.left = o.area[0];
  p.top = o.area[1];
  p.width = o.area[2];
  p.length = o.area[3];
  p.colorMode = o.colorMode;
  p.documentKind = o.film ? 2 : 0;
  p.bitsPerPixel = o.bitsPerPixel;
  if (!Ok("SetScanParameter", exec_SetScanParameter(&p))) return 1;

  // From here a scan is set up: it is stopped on every way out.
  const auto stop = [&](int result) {
    const bool stopped = Ok("StopScan", exec_StopScan());
    return result != 0 ? result : stopped ? 0 : 1;
  };
  uint8_t calibration = 0;
  if (!Ok("GetCalibrationStatus", exec_GetCalibrationStatus(&calibration)))
    return stop(1);
  if (calibration != 0) {
    std::fprintf(log_, "devscan: calibrating\n");
    // The light to calibrate: 0 the flatbed lamp, 1 the film lamp, 2 infrared.
    const uint8_t kind = o.infrared ? 2 : o.film ? 1 : 0;
    if (!Ok("DoCalibration", exec_DoCalibration(kind, 0, 0))) return stop(1);
  }
  tagDataStatus data{};
  if (!Ok("GetDataStatus", exec_GetDataStatus(&data))) return stop(1);

  const int channels = o.colorMode == 4 ? 3 : 1;
  const int bits = o.bitsPerPixel == 48 || o.bitsPerPixel == 16 ? 16 : 8;
  const uint32_t pixelBytes = uint32_t(channels * bits / 8);
  if (data.bytesPerLine == 0 || data.lines == 0 || data.bytesPerLine % pixelBytes != 0) {
    std::fprintf(log_, "devscan: GetDataStatus gave %u bytes a line and %u lines\n",
                 unsigned(data.bytesPerLine), unsigned(data.lines));
    return stop(1);
  }
  const uint32_t width = data.bytesPerLine / pixelBytes;
  PngWriter png;
  if (!png.Open(o.out, width, data.lines, channels, bits, o.resolution)) {
    std::fprintf(log_, "devscan: %s\n", png.error().c_str());
    return stop(1);
  }
  std::fprintf(log_, "devscan: scanning %u x %u pixels, %d channel%s of %d bits\n", unsigned(width),
               unsigned(data.lines), channels, channels > 1 ? "s" : "", bits);
  if (!Ok("StartScan", exec_StartScan())) return stop(1);

  const uint32_t band = std::max<uint32_t>(1, kReadBytes / data.bytesPerLine);
  std::vector<uint8_t> buffer(size_t(band) * data.bytesPerLine);
  uint8_t scratch = 0;
  int shown = -1;
  for (uint32_t row = 0; row < data.lines;) {
    const uint32_t n = std::min(band, data.lines - row);
    if (!Ok("ReadScan",
            exec_ReadScan(&scratch, buffer.data(), n * data.bytesPerLine)))
      return stop(1);
    for (uint32_t k = 0; k < n; ++k) {
      if (!png.WriteRow(buffer.data() + size_t(k) * data.bytesPerLine)) {
        std::fprintf(log_, "\ndevscan: %s: %s\n", o.out.c_str(), png.error().c_str());
        return stop(1);
      }
    }
    row += n;
    const int percent = int(uint64_t(row) * 100 / data.lines);
    if (percent / 5 != shown / 5) {
      std::fprintf(log_, "\rdevscan: read %3d %%", percent);
      std::fflush(log_);
      shown = percent;
    }
  }
  std::fprintf(log_, "\n");
  // Every row is in: the image is whole whatever the stop says, and it is
  // kept; a failed stop is reported as what it is.
  const bool stopped = Ok("StopScan", exec_StopScan());
  if (!png.Close()) {
    std::fprintf(log_, "devscan: %s\n", png.error().c_str());
    return 1;
  }
  std::fprintf(log_, "devscan: wrote %s\n", o.out.c_str());
  if (!stopped) std::fprintf(log_, "devscan: the image is whole; the scanner failed after it\n");
  imageWritten_ = true;
  return 0;
}

}  // namespace

int DevScanMain(int argc, char** argv, std::FILE* log) {
  Options o;
  std::string error;
  if (!ParseOptions(argc, argv, &o, &error)) {
    if (error == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::fprintf(log, "devscan: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (!o.speed.empty() && !SetEmulatorSpeed(o.speed, &error)) {
    std::fprintf(log, "devscan: %s\n", error.c_str());
    return 2;
  }
  if (const char* forced = std::getenv("VELLUMIX_TRANSPORT"); forced && *forced)
    std::fprintf(log, "devscan: VELLUMIX_TRANSPORT names %s, which the library uses instead\n",
                 forced);

  const std::string library = vx::DeviceLibraryPlugInPath();
  if (load_library(nullptr) != noErr) {
    std::fprintf(log,
                 "devscan: cannot load the device library %s (VELLUMIX_LOCAL_DOMAIN names the "
                 "folder holding Library/, the build's local/ folder to run uninstalled)\n",
                 library.c_str());
    return 2;
  }
  const int result = Scanner(log).Run(o, o.usb ? kUsbTransport : kEmulatorTransport);
  unload_library();
  return result;
}
