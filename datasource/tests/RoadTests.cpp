// The whole road as an application travels it: this process is the host and
// its source manager, loads the built data source, opens it through DS_Entry,
// negotiates, enables it without its window and takes the emulated
// scanner's image by memory transfer. The emulator is the one the device
// library loads, so its reference image of the glass, through the curves the
// driver downloaded, is what the scan must show.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/twain/Twain.h"
#include "datasource/tests/PrivateBundle.h"
#include "emulator/tests/EmulatorAccess.h"
#include "platform/testsupport/MappedFiles.h"
#include "tools/twscan/TiffReader.h"

namespace {

namespace fs = std::filesystem;

constexpr TW_UINT32 kHostId = 1;
constexpr TW_UINT32 kSourceId = 2;
constexpr uint16_t kShadedWhite = 64000;

// The tone curve of the default settings (neutral brightness and contrast,
// master gamma 1.8) on a 16-bit sample, truncated as the source's table is.
double DefaultTone(uint16_t v) { return std::floor(65535 * std::pow(v / 65535.0, 1 / 1.8)); }

// The manager's one waiting message, and every notification in order.
TW_UINT16 gWaiting = MSG_NULL;
std::vector<TW_UINT16> gNotified;

// The source's private triplet that installs the host's progress procedure
// by phases (1 warm-up, 2 calibration, 3 scanning), and what it heard.
constexpr TW_UINT16 kDatHostProc = 0x8001;
constexpr TW_UINT16 kMsgSetPhaseProgress = 0x8004;
struct PhaseReport {
  uint32_t phase, done, total;
};
std::vector<PhaseReport> gPhases;
void RecordPhase(uint32_t phase, uint32_t done, uint32_t total) {
  gPhases.push_back({phase, done, total});
}

TW_FIX32 Fix(double v) {
  auto scaled = static_cast<int32_t>(std::lround(v * 65536.0));
  return TW_FIX32{TW_INT16(scaled >> 16), TW_UINT16(scaled & 0xFFFF)};
}

struct Image {
  uint32_t width = 0, length = 0, bitsPerPixel = 0;
  std::vector<uint8_t> data;
  uint32_t RowBytes() const { return (width * bitsPerPixel + 7) / 8; }
  // A sample of 8 or 16 bits (16-bit ones are in host order).
  int Sample(uint32_t x, uint32_t y, int channel, int channels, int bytes) const {
    const uint8_t* p = &data[size_t(y) * RowBytes() + (size_t(x) * channels + channel) * bytes];
    if (bytes == 1) return *p;
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
};

class Road : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emu.Loaded());
    setenv("VELLUMIX_TRANSPORT", EmulatorAccess::Bundle().c_str(), 1);
    setenv("VELLUMIX_EMULATOR", "clock=virtual", 1);
    // A copy of the built bundle: its guard is this test's alone.
    const fs::path executable(VX_DATASOURCE_EXECUTABLE);
    const fs::path built = executable.parent_path().parent_path().parent_path();
    const fs::path scratch(std::getenv("VELLUMIX_TEST_ROOT"));
    const fs::path copy = scratch / built.filename();
    ASSERT_TRUE(dstest::CopyPrivateBundle(built, copy, scratch));
    source_ =
        dlopen((copy / "Contents/MacOS" / executable.filename()).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(source_, nullptr) << dlerror();
    entry_ = reinterpret_cast<DSENTRYPROC>(dlsym(source_, "DS_Entry"));
    ASSERT_NE(entry_, nullptr);
    host_.Id = kHostId;
    std::strcpy(host_.ProductName, "road");
    ds_.Id = kSourceId;
    gWaiting = MSG_NULL;
    gNotified.clear();
  }
  void TearDown() override {
    if (source_) dlclose(source_);
  }

  TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    return entry_(&host_, dg, dat, msg, data);
  }
  TW_UINT16 Condition() {
    TW_STATUS status{};
    Call(DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    return status.ConditionCode;
  }
  TW_UINT16 Open() { return Call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &ds_); }
  TW_UINT16 Close() { return Call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &ds_); }
  TW_UINT16 Enable() {
    TW_USERINTERFACE ui{0, 0, nullptr};
    return Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
  }
  TW_UINT16 Disable() {
    TW_USERINTERFACE ui{0, 0, nullptr};
    return Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
  }
  TW_UINT16 SetOne(TW_UINT16 cap, TW_UINT16 type, TW_UINT32 item) {
    // A container is a handle of the host's memory.
    TW_ONEVALUE one{type, item};
    void* handle = std::malloc(sizeof one);
    std::memcpy(handle, &one, sizeof one);
    TW_CAPABILITY c{cap, TWON_ONEVALUE, handle};
    TW_UINT16 rc = Call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c);
    std::free(handle);
    return rc;
  }
  // The items of an enumeration of 16-bit items.
  std::vector<uint32_t> Offered(TW_UINT16 cap) {
    TW_CAPABILITY c{cap, TWON_DONTCARE16, nullptr};
    std::vector<uint32_t> items;
    if (Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &c) != TWRC_SUCCESS) return items;
    TW_UINT32 count = 0;
    std::memcpy(&count, static_cast<uint8_t*>(c.hContainer) + 2, sizeof count);
    for (TW_UINT32 i = 0; i < count; ++i) {
      uint16_t v = 0;
      std::memcpy(&v, static_cast<uint8_t*>(c.hContainer) + 14 + 2 * i, sizeof v);
      items.push_back(v);
    }
    std::free(c.hContainer);
    return items;
  }
  TW_UINT16 SetFix(TW_UINT16 cap, double v) {
    TW_FIX32 f = Fix(v);
    TW_UINT32 item = 0;
    std::memcpy(&item, &f, sizeof f);
    return SetOne(cap, TWTY_FIX32, item);
  }
  // Settings of a scan: resolution both ways, pixel type and bits, and the
  // area in 1/2400 inch.
  void Negotiate(int dpi, TW_UINT16 pixelType, TW_UINT16 bits, int left, int top, int width,
                 int length) {
    ASSERT_EQ(SetFix(ICAP_XRESOLUTION, dpi), TWRC_SUCCESS);
    ASSERT_EQ(SetFix(ICAP_YRESOLUTION, dpi), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, pixelType), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_BITDEPTH, TWTY_UINT16, bits), TWRC_SUCCESS);
    TW_IMAGELAYOUT layout{};
    layout.Frame = TW_FRAME{Fix(left / 2400.0), Fix(top / 2400.0), Fix((left + width) / 2400.0),
                            Fix((top + length) / 2400.0)};
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);
  }
  // The host's event turn; a message handed back waits like a notification.
  void Turn() {
    alignas(8) unsigned char event[32] = {};
    TW_EVENT e{event, MSG_NULL};
    Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &e);
    if (e.TWMessage != MSG_NULL) gWaiting = e.TWMessage;
  }
  bool WaitFor(TW_UINT16 message) {
    for (int i = 0; i < 10000; ++i) {
      if (gWaiting == message) {
        gWaiting = MSG_NULL;
        return true;
      }
      Turn();
    }
    return false;
  }
  // Enables, takes one image by memory transfer (or, given a path, by file
  // transfer into a TIFF file read back) and ends the cycle as a polling
  // host does; the last block's (the transfer's) return code is kept.
  TW_UINT16 Scan(Image& img, const std::string& tiff = "") {
    if (Enable() != TWRC_SUCCESS) return TWRC_FAILURE;
    EXPECT_TRUE(WaitFor(MSG_XFERREADY));
    TW_IMAGEINFO info{};
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    img.width = uint32_t(info.ImageWidth);
    img.length = uint32_t(info.ImageLength);
    img.bitsPerPixel = uint32_t(info.BitsPerPixel);
    img.data.assign(size_t(img.RowBytes()) * img.length, 0);
    TW_UINT16 rc = tiff.empty() ? MemoryTransfer(img) : TiffTransfer(img, tiff);
    TW_PENDINGXFERS pending{};
    Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    EXPECT_TRUE(WaitFor(MSG_CLOSEDSREQ));
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
    return rc;
  }
  TW_UINT16 TiffTransfer(Image& img, const std::string& path) {
    TW_SETUPFILEXFER setup{};
    std::snprintf(setup.FileName, sizeof setup.FileName, "%s", path.c_str());
    setup.Format = TWFF_TIFF;
    TW_UINT16 rc = Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, &setup);
    if (rc != TWRC_XFERDONE) return rc;
    twscan::TiffImage tiff;
    const std::string error = twscan::ReadTiff(path, tiff);
    EXPECT_EQ(error, "");
    EXPECT_EQ(tiff.width, img.width);
    EXPECT_EQ(tiff.length, img.length);
    EXPECT_EQ(tiff.samples * tiff.bitsPerSample, img.bitsPerPixel);
    if (!error.empty() || tiff.data.size() != img.data.size()) return TWRC_FAILURE;
    img.data = std::move(tiff.data);
    return rc;
  }
  TW_UINT16 MemoryTransfer(Image& img) {
    TW_SETUPMEMXFER setup{};
    EXPECT_EQ(Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
    std::vector<uint8_t> buffer(blockBytes_ ? blockBytes_ : setup.Preferred);
    if (watch_) emu->SetRequestHook(&RequestWatch::Meet, watch_);
    TW_UINT16 rc = TWRC_SUCCESS;
    for (int calls = 0; rc == TWRC_SUCCESS; ++calls) {
      if (calls == 100000) {
        ADD_FAILURE() << "the transfer does not end";
        break;
      }
      TW_IMAGEMEMXFER x{};
      x.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, TW_UINT32(buffer.size()), buffer.data()};
      rc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
      if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) {
        failedCondition_ = Condition();
        break;
      }
      EXPECT_LE(x.YOffset + x.Rows, img.length);
      for (uint32_t r = 0; r < x.Rows && x.YOffset + r < img.length; ++r) {
        std::memcpy(&img.data[size_t(x.YOffset + r) * img.RowBytes()],
                    &buffer[size_t(r) * x.BytesPerRow], img.RowBytes());
      }
      Turn();
    }
    if (watch_) emu->SetRequestHook(nullptr, nullptr);
    return rc;
  }

  // The mean of a patch's inner samples, and the reference's over the same
  // glass area through the curves the last pass used.
  double ScanMean(const Image& img, int dpi, int left, int top, int x0, int y0, int x1, int y1,
                  int channel, int channels, int bytes) {
    const int px0 = (x0 - left) * dpi / 2400, px1 = (x1 - left) * dpi / 2400;
    const int py0 = (y0 - top) * dpi / 2400, py1 = (y1 - top) * dpi / 2400;
    double sum = 0;
    int n = 0;
    for (int y = py0; y < py1; ++y) {
      for (int x = px0; x < px1; ++x) {
        sum += img.Sample(uint32_t(x), uint32_t(y), channel, channels, bytes);
        ++n;
      }
    }
    return sum / n;
  }
  // softTone: the scanner's tables are linear and the source lays the
  // default tone curve on the samples itself, as it does for 16-bit colour;
  // 8-bit samples get that curve from the scanner's tables, which the
  // reference already passes through.
  double ReferenceMean(int dpi, int x0, int y0, int x1, int y1, int channel, int channels,
                       int bytes, bool softTone = false) {
    VxEmuReference q{uint16_t(dpi),
                     uint16_t(dpi),
                     x0,
                     y0,
                     uint32_t((x1 - x0) * dpi / 2400),
                     uint32_t((y1 - y0) * dpi / 2400),
                     channels == 3 ? -1 : 1,
                     kShadedWhite};
    std::vector<uint16_t> ref(size_t(q.pixels) * q.lines * channels);
    EXPECT_EQ(emu->Reference(&q, ref.data(), uint32_t(ref.size())), ref.size());
    double sum = 0;
    for (size_t i = size_t(channels == 3 ? channel : 0); i < ref.size(); i += channels) {
      sum += bytes == 1 ? ref[i] >> 8 : softTone ? DefaultTone(ref[i]) : ref[i];
    }
    return sum / double(q.pixels * q.lines);
  }

  // A small colour scan of the opened source, which is closed after it: the
  // last block's return code, and what the source said on the standard
  // error stream meanwhile.
  TW_UINT16 SmallScan(Image& img, std::string* said) {
    Negotiate(75, TWPT_RGB, 8, 240, 2640, 480, 480);
    testing::internal::CaptureStderr();
    TW_UINT16 rc = Scan(img);
    *said = testing::internal::GetCapturedStderr();
    Close();
    return rc;
  }

  // A local domain of the test's own: the built one but for the file at
  // `relative`, which is a copy to spoil; every other entry on the way there
  // is a link into the built domain. Returns the copy.
  fs::path OwnCopyInDomain(const fs::path& relative) {
    const fs::path built(std::getenv("VELLUMIX_LOCAL_DOMAIN"));
    const fs::path own = fs::path(std::getenv("VELLUMIX_TEST_ROOT")) / "own-domain";
    fs::path from = built, to = own;
    fs::create_directories(to);
    for (const fs::path& part : relative) {
      for (const auto& entry : fs::directory_iterator(from)) {
        if (entry.path().filename() != part) {
          fs::create_symlink(entry.path(), to / entry.path().filename());
        }
      }
      from /= part;
      to /= part;
      if (fs::is_directory(from)) fs::create_directory(to);
    }
    fs::copy_file(from, to);
    setenv("VELLUMIX_LOCAL_DOMAIN", own.c_str(), 1);
    return to;
  }

  // Counts the device's requests during a memory transfer, and answers
  // `fault` at request `at`.
  struct RequestWatch {
    uint32_t count = 0;
    uint32_t at = 0;
    int fault = kVxEmuHookNone;
    static int Meet(uint32_t, void* data) {
      auto* w = static_cast<RequestWatch*>(data);
      return ++w->count == w->at ? w->fault : int(kVxEmuHookNone);
    }
  };

  EmulatorAccess emu;
  TW_UINT16 failedCondition_ = TWCC_SUCCESS;  // of the last transfer that failed
  uint32_t blockBytes_ = 0;                   // the host's block; 0 the preferred size
  RequestWatch* watch_ = nullptr;             // watches the memory transfers' requests
  void* source_ = nullptr;
  DSENTRYPROC entry_ = nullptr;
  TW_IDENTITY host_{};
  TW_IDENTITY ds_{};
};

}  // namespace

// The source manager's entry as the source finds it in the host process.
extern "C" __attribute__((visibility("default"))) TW_UINT16 DSM_Entry(TW_IDENTITY* origin,
                                                                      TW_IDENTITY* dest,
                                                                      TW_UINT32 dg, TW_UINT16 dat,
                                                                      TW_UINT16 msg, TW_MEMREF) {
  if (dg == DG_CONTROL && dat == DAT_NULL && dest && dest->Id == kHostId && origin &&
      origin->Id == kSourceId) {
    gWaiting = msg;
    gNotified.push_back(msg);
    return TWRC_SUCCESS;
  }
  return TWRC_FAILURE;
}

// The chart's grey steps and colour patches at 300 dpi, in 8-bit colour,
// 8-bit grey and 16-bit colour: the image has the area's exact size, every
// patch lands where the glass has it and within a few levels of the
// emulator's reference through the driver's own curves, the host hears the
// transfer-ready message, transfers, and only then hears the close request,
// and the scan's temporary files are gone.
TEST_F(Road, TheChartArrivesThroughTheSourceAsItsCurvesPredict) {
  // One inch from the top, the glass's width, an inch long: whole
  // fractions of an inch, exact in the host's fixed-point frame.
  constexpr int kDpi = 300, kLeft = 0, kTop = 2400, kWidth = 20400, kLength = 2400;
  // The stored shading of an uncalibrated scan reads light tones about 3 %
  // low and black about one linear level high, which the 1.8 curve lifts to
  // some 13 levels of 255: the tolerance is 14 levels of 255.
  const struct {
    const char* what;
    TW_UINT16 pixelType, bits;
    int channels, bytes;
    double tolerance;
  } modes[] = {
      {"colour 8", TWPT_RGB, 8, 3, 1, 14},
      {"grey 8", TWPT_GRAY, 8, 1, 1, 14},
      {"colour 16", TWPT_RGB, 16, 3, 2, 14 * 257},
  };
  const std::filesystem::path temporary =
      std::filesystem::path(std::getenv("TMPDIR")) / ("vellumix-" + std::to_string(getuid()));
  // The 8-bit colour patches: 16-bit colour gets its tone curve in software
  // where 8-bit colour gets it from the scanner, once either way, so the two
  // agree within 2 levels of 255 (they differ by less than one); a curve laid
  // on twice or not at all moves light tones by ten levels or more.
  std::vector<double> colour8;
  for (const auto& m : modes) {
    SCOPED_TRACE(m.what);
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    Negotiate(kDpi, m.pixelType, m.bits, kLeft, kTop, kWidth, kLength);
    gNotified.clear();
    Image img;
    ASSERT_EQ(Scan(img), TWRC_XFERDONE);
    EXPECT_EQ(gNotified, (std::vector<TW_UINT16>{MSG_XFERREADY, MSG_CLOSEDSREQ}));
    ASSERT_EQ(Close(), TWRC_SUCCESS);
    EXPECT_EQ(img.width, uint32_t(kWidth * kDpi / 2400));
    EXPECT_EQ(img.length, uint32_t(kLength * kDpi / 2400));
    EXPECT_EQ(img.bitsPerPixel, uint32_t(m.channels * m.bits));

    // Twelve grey steps, then twelve colour patches, 1661 units wide; the
    // inner half of each, away from the edges the lens and the unsharp mask
    // touch.
    for (int row = 0; row < 2; ++row) {
      for (int k = 0; k < 12; ++k) {
        const int x0 = 240 + k * 1661 + 415, x1 = x0 + 830;
        const int y0 = (row ? 3840 : 2640) + 240, y1 = y0 + 480;
        for (int c = 0; c < m.channels; ++c) {
          const double got =
              ScanMean(img, kDpi, kLeft, kTop, x0, y0, x1, y1, c, m.channels, m.bytes);
          const double want =
              ReferenceMean(kDpi, x0, y0, x1, y1, c, m.channels, m.bytes, m.bytes == 2);
          EXPECT_NEAR(got, want, m.tolerance)
              << "row " << row << " patch " << k << " channel " << c;
          const size_t patch = size_t((row * 12 + k) * 3 + c);
          if (m.channels == 3 && m.bytes == 1) colour8.push_back(got);
          if (m.bytes == 2 && patch < colour8.size()) {
            EXPECT_NEAR(got / 257, colour8[patch], 2)
                << "row " << row << " patch " << k << " channel " << c;
          }
        }
      }
    }
    std::error_code ec;
    EXPECT_TRUE(!std::filesystem::exists(temporary, ec) || std::filesystem::is_empty(temporary, ec))
        << "temporary files left in " << temporary;
  }
}

// Progress without the source's window comes in phases, in the order they
// run: the lamp warming up, the calibration, the scan; each counts from its
// start to its own end, with steps between, rather than the scan's
// percentage standing at 0 through the warm-up.
TEST_F(Road, ProgressComesInPhasesEachWithItsOwnProgress) {
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  ASSERT_EQ(SetOne(CAP_INDICATORS, TWTY_BOOL, 0), TWRC_SUCCESS);
  ASSERT_EQ(
      Call(DG_CONTROL, kDatHostProc, kMsgSetPhaseProgress, reinterpret_cast<void*>(&RecordPhase)),
      TWRC_SUCCESS);
  Negotiate(300, TWPT_GRAY, 8, 2400, 2400, 4800, 4800);
  gPhases.clear();
  Image img;
  ASSERT_EQ(Scan(img), TWRC_XFERDONE);
  ASSERT_EQ(Close(), TWRC_SUCCESS);

  std::vector<uint32_t> order;
  for (const PhaseReport& r : gPhases)
    if (order.empty() || order.back() != r.phase) order.push_back(r.phase);
  ASSERT_EQ(order, (std::vector<uint32_t>{1, 2, 3}));
  for (uint32_t phase : order) {
    SCOPED_TRACE(phase);
    std::vector<PhaseReport> own;
    for (const PhaseReport& r : gPhases)
      if (r.phase == phase) own.push_back(r);
    bool between = false;
    for (size_t i = 0; i < own.size(); ++i) {
      EXPECT_GT(own[i].total, 0u);
      EXPECT_EQ(own[i].total, own.front().total);
      EXPECT_LE(own[i].done, own[i].total);
      if (i > 0) EXPECT_GE(own[i].done, own[i - 1].done) << "progress never goes back";
      between = between || (own[i].done > 0 && own[i].done < own[i].total);
    }
    EXPECT_EQ(own.back().done, own.back().total) << "each phase ends at its end";
    // The calibration is one step of the device library's.
    if (phase != 2) EXPECT_TRUE(between) << "steps between its start and its end";
  }
}

// A host negotiates: the supported capabilities, a pixel type the colour
// mode follows, the resolution; it enables the source without its window,
// disables it twice, closes it and opens it again.
TEST_F(Road, TheHostNegotiatesEnablesAndOpensTheSourceAgain) {
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  TW_CAPABILITY supported{CAP_SUPPORTEDCAPS, TWON_DONTCARE16, nullptr};
  ASSERT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &supported), TWRC_SUCCESS);
  ASSERT_EQ(supported.ConType, TWON_ARRAY);
  TW_UINT32 count = 0;
  std::memcpy(&count, static_cast<uint8_t*>(supported.hContainer) + 2, sizeof count);
  EXPECT_EQ(count, 67u);
  std::free(supported.hContainer);

  auto current = [&](TW_UINT16 cap) {
    TW_CAPABILITY c{cap, TWON_DONTCARE16, nullptr};
    TW_UINT32 item = 0xFFFFFFFF;
    if (Call(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &c) == TWRC_SUCCESS) {
      TW_ONEVALUE one{};
      std::memcpy(&one, c.hContainer, sizeof one);
      item =
          one.ItemType == TWTY_UINT16 || one.ItemType == TWTY_BOOL ? one.Item & 0xFFFF : one.Item;
    }
    std::free(c.hContainer);
    return item;
  };
  constexpr TW_UINT16 kColorMode = 0x8001;
  ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), TWRC_SUCCESS);
  EXPECT_EQ(current(ICAP_BITDEPTH), 8u);
  EXPECT_EQ(current(kColorMode), 1u) << "grey 8 bits";
  ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_SUCCESS);
  EXPECT_EQ(current(kColorMode), 3u) << "colour 8 bits";
  ASSERT_EQ(SetFix(ICAP_XRESOLUTION, 600), TWRC_SUCCESS);
  TW_CAPABILITY x{ICAP_XRESOLUTION, TWON_DONTCARE16, nullptr};
  ASSERT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &x), TWRC_SUCCESS);
  TW_ONEVALUE one{};
  std::memcpy(&one, x.hContainer, sizeof one);
  std::free(x.hContainer);
  TW_FIX32 dpi{};
  std::memcpy(&dpi, &one.Item, sizeof dpi);
  EXPECT_EQ(dpi.Whole, 600);
  // An inch of the glass: the whole of it at 600 dpi is over 100 MB, a size
  // the source asks the user about before it scans.
  TW_IMAGELAYOUT layout{};
  layout.Frame = TW_FRAME{Fix(0), Fix(0), Fix(1), Fix(1)};
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);

  ASSERT_EQ(Enable(), TWRC_SUCCESS);
  EXPECT_TRUE(WaitFor(MSG_XFERREADY));
  EXPECT_EQ(Disable(), TWRC_SUCCESS);
  EXPECT_EQ(Disable(), TWRC_FAILURE);
  EXPECT_EQ(Condition(), TWCC_SEQERROR) << "a second disable is only out of sequence";
  ASSERT_EQ(Close(), TWRC_SUCCESS);
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  EXPECT_EQ(current(kColorMode), 3u) << "the settings were kept";
  ASSERT_EQ(Close(), TWRC_SUCCESS);
}

// 16-bit grey has no processing order on the glass: the host learns it when
// it negotiates, where the grey depths offered are 8 bits alone. Film, which
// has one, cannot be chosen until the film controller is part of the source.
TEST_F(Road, SixteenBitGreyIsRefusedWhenNegotiated) {
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), TWRC_SUCCESS);
  EXPECT_EQ(Offered(ICAP_BITDEPTH), (std::vector<uint32_t>{8}));
  EXPECT_EQ(SetOne(ICAP_BITDEPTH, TWTY_UINT16, 16), TWRC_FAILURE);
  EXPECT_EQ(Condition(), TWCC_BADVALUE);
  EXPECT_EQ(SetOne(ICAP_LIGHTPATH, TWTY_UINT16, TWLP_TRANSMISSIVE), TWRC_FAILURE);
  EXPECT_EQ(Condition(), TWCC_BADVALUE);
  EXPECT_EQ(Offered(ICAP_BITDEPTH), (std::vector<uint32_t>{8}));
  EXPECT_EQ(Close(), TWRC_SUCCESS);
}

// The host stops a memory transfer after its first, a middle or its last
// block, by ending it (MSG_ENDXFER) or resetting the pending transfers
// (MSG_RESET): nothing is pending, the scan stops with the carriage home and
// its temporary files gone, and the next scan delivers the same image as a
// scan nobody stopped.
TEST_F(Road, AStoppedTransferEndsItsScanAndTheNextScanIsRight) {
  constexpr int kDpi = 150, kLeft = 240, kTop = 2640, kWidth = 2400, kLength = 2400;
  const std::filesystem::path temporary =
      std::filesystem::path(std::getenv("TMPDIR")) / ("vellumix-" + std::to_string(getuid()));
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  Negotiate(kDpi, TWPT_GRAY, 8, kLeft, kTop, kWidth, kLength);
  Image reference;
  ASSERT_EQ(Scan(reference), TWRC_XFERDONE);

  const uint32_t length = reference.length;
  const struct {
    TW_UINT16 msg;
    uint32_t rowsBefore;
  } cases[] = {
      {MSG_ENDXFER, 1}, {MSG_ENDXFER, length / 2}, {MSG_ENDXFER, length - 10},
      {MSG_RESET, 1},   {MSG_RESET, length / 2},   {MSG_RESET, length - 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.msg == MSG_RESET ? "reset" : "end") << " after "
                                    << c.rowsBefore << " of " << length << " rows");
    ASSERT_EQ(Enable(), TWRC_SUCCESS);
    ASSERT_TRUE(WaitFor(MSG_XFERREADY));
    TW_IMAGEINFO info{};
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    // Ten rows a block.
    std::vector<uint8_t> buffer(size_t(reference.RowBytes()) * 10);
    uint32_t rows = 0;
    while (rows < c.rowsBefore) {
      TW_IMAGEMEMXFER x{};
      x.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, TW_UINT32(buffer.size()), buffer.data()};
      ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x), TWRC_SUCCESS)
          << "the transfer is not over yet";
      rows += x.Rows;
      Turn();
    }
    TW_PENDINGXFERS pending{9, 0};
    EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, c.msg, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    pending.Count = 9;
    EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0) << "nothing is pending any more";
    TW_IMAGEMEMXFER after{};
    after.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, TW_UINT32(buffer.size()), buffer.data()};
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &after), TWRC_FAILURE)
        << "no rows after the host stopped";
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    EXPECT_EQ(+after.Rows, 0u);
    EXPECT_EQ(emu->CarriagePosition(), 0u) << "the carriage is home";
    std::error_code ec;
    EXPECT_TRUE(!std::filesystem::exists(temporary, ec) || std::filesystem::is_empty(temporary, ec))
        << "temporary files left in " << temporary;
    EXPECT_TRUE(WaitFor(MSG_CLOSEDSREQ));
    ASSERT_EQ(Disable(), TWRC_SUCCESS);

    Image img;
    ASSERT_EQ(Scan(img), TWRC_XFERDONE);
    ASSERT_EQ(img.length, length);
    EXPECT_TRUE(img.data == reference.data) << "the next scan is the image nobody stopped";
  }
  EXPECT_EQ(Close(), TWRC_SUCCESS);
}

// Enabled with its window, the source opens it without a word on stderr (no
// missing operation, no alert) and announces nothing until the person
// scans; disabled, it scans without the window. Showing the window alone
// while none is open is refused, and the source stays open.
TEST_F(Road, TheWindowOpensForAHostAndARefusedShowLeavesTheSourceOpen) {
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  TW_USERINTERFACE ui{1, 0, nullptr};
  EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, &ui), TWRC_FAILURE);
  EXPECT_EQ(Condition(), TWCC_OPERATIONERROR);
  testing::internal::CaptureStderr();
  ASSERT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
  for (int i = 0; i < 50; ++i) Turn();
  EXPECT_EQ(gWaiting, MSG_NULL) << "announced " << gWaiting;
  EXPECT_EQ(Disable(), TWRC_SUCCESS);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "");
  EXPECT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), TWRC_SUCCESS);
  ASSERT_EQ(Enable(), TWRC_SUCCESS);
  EXPECT_TRUE(WaitFor(MSG_XFERREADY));
  EXPECT_EQ(Disable(), TWRC_SUCCESS);
  EXPECT_EQ(Close(), TWRC_SUCCESS);
}

// A second opening by the same host is out of sequence and leaves the open
// source as it was; so is a close while the source is enabled.
TEST_F(Road, ASecondOpeningOrAnEarlyCloseLeavesTheSourceOpen) {
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  EXPECT_EQ(Open(), TWRC_FAILURE);
  EXPECT_EQ(Condition(), TWCC_SEQERROR);
  EXPECT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), TWRC_SUCCESS) << "still open";
  ASSERT_EQ(Enable(), TWRC_SUCCESS);
  EXPECT_TRUE(WaitFor(MSG_XFERREADY));
  EXPECT_EQ(Close(), TWRC_FAILURE) << "enabled";
  EXPECT_NE(Condition(), TWCC_SUCCESS);
  EXPECT_EQ(Disable(), TWRC_SUCCESS) << "still enabled";
  EXPECT_EQ(Close(), TWRC_SUCCESS);
}

// 48-bit colour by file transfer arrives as a 16-bit TIFF file with the
// chart's patches, as the memory transfer's do; a native transfer, whose
// picture holds 8 bits a sample, refuses 16 bits when they are negotiated.
TEST_F(Road, FortyEightBitColourArrivesAsASixteenBitTiffFile) {
  constexpr int kDpi = 150, kLeft = 0, kTop = 2400, kWidth = 20400, kLength = 2400;
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  ASSERT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_NATIVE), TWRC_SUCCESS);
  ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_SUCCESS);
  EXPECT_EQ(Offered(ICAP_BITDEPTH), (std::vector<uint32_t>{8}));
  EXPECT_EQ(SetOne(ICAP_BITDEPTH, TWTY_UINT16, 16), TWRC_FAILURE);
  EXPECT_EQ(Condition(), TWCC_BADVALUE);

  ASSERT_EQ(SetOne(ICAP_IMAGEFILEFORMAT, TWTY_UINT16, TWFF_TIFF), TWRC_SUCCESS);
  ASSERT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_FILE), TWRC_SUCCESS);
  Negotiate(kDpi, TWPT_RGB, 16, kLeft, kTop, kWidth, kLength);
  const std::string file = std::string(std::getenv("VELLUMIX_TEST_ROOT")) + "/chart.tif";
  Image img;
  ASSERT_EQ(Scan(img, file), TWRC_XFERDONE);
  ASSERT_EQ(Close(), TWRC_SUCCESS);
  EXPECT_EQ(img.bitsPerPixel, 48u);
  for (int row = 0; row < 2; ++row) {
    for (int k = 0; k < 12; ++k) {
      const int x0 = 240 + k * 1661 + 415, x1 = x0 + 830;
      const int y0 = (row ? 3840 : 2640) + 240, y1 = y0 + 480;
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(ScanMean(img, kDpi, kLeft, kTop, x0, y0, x1, y1, c, 3, 2),
                    ReferenceMean(kDpi, x0, y0, x1, y1, c, 3, 2, true), 14 * 257)
            << "row " << row << " patch " << k << " channel " << c;
      }
    }
  }
}

// A driver file that cannot be used, or a temporary folder that cannot take
// the scan's files, ends the opening or the transfer with a condition the
// host can act on and a message that names the file or folder and says what
// to do: never a scanner status or a lack of memory it is not.
TEST_F(Road, ABrokenFileOrFolderIsNamedInTheMessage) {
  auto replace = [](const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  };
  auto cutShort = [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); };
  const std::string profile = "Library/ColorSync/Profiles/Quillect 7100R Reflective.icc";
  const std::string container = "Library/Preferences/Quillect 7100R/Quillect 7100R Processing.dat";
  const std::string damaged = " that the scanner software needs is damaged. Please install";
  const fs::path notAFolder = fs::path(std::getenv("VELLUMIX_TEST_ROOT")) / "not-a-folder";
  struct Case {
    const char* what;
    std::function<void()> spoil;
    bool opens;  // the failure comes with the transfer, not the opening
    std::string told;
  };
  const Case cases[] = {
      {"empty reflective profile", [&] { replace(OwnCopyInDomain(profile), ""); }, false,
       "\"Quillect 7100R Reflective.icc\"" + damaged},
      {"reflective profile of other bytes",
       [&] { replace(OwnCopyInDomain(profile), std::string(300, 'x')); }, false,
       "\"Quillect 7100R Reflective.icc\"" + damaged},
      {"parameter container of other bytes",
       [&] { replace(OwnCopyInDomain(container), std::string(300, 'x')); }, true,
       "\"Quillect 7100R Processing.dat\"" + damaged},
      {"parameter container cut short", [&] { cutShort(OwnCopyInDomain(container)); }, true,
       "\"Quillect 7100R Processing.dat\"" + damaged},
      {"temporary folder below a file",
       [&] {
         replace(notAFolder, "");
         setenv("TMPDIR", notAFolder.c_str(), 1);
       },
       true, "The folder for temporary files \"" + (notAFolder / "vellumix-").string()},
  };
  const std::string builtDomain = std::getenv("VELLUMIX_LOCAL_DOMAIN");
  const std::string tmp = std::getenv("TMPDIR");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(fs::path(std::getenv("VELLUMIX_TEST_ROOT")) / "own-domain");
    c.spoil();
    testing::internal::CaptureStderr();
    TW_UINT16 opened = Open();
    std::string said = testing::internal::GetCapturedStderr();
    TW_UINT16 condition = opened == TWRC_SUCCESS ? TWCC_SUCCESS : Condition();
    Image img;
    TW_UINT16 scanned = TWRC_FAILURE;
    if (opened == TWRC_SUCCESS) {
      std::string more;
      scanned = SmallScan(img, &more);
      said += more;
      condition = failedCondition_;
    }
    setenv("VELLUMIX_LOCAL_DOMAIN", builtDomain.c_str(), 1);
    setenv("TMPDIR", tmp.c_str(), 1);
    EXPECT_EQ(opened == TWRC_SUCCESS, c.opens);
    EXPECT_EQ(scanned, TWRC_FAILURE);
    EXPECT_EQ(condition, TWCC_OPERATIONERROR);
    EXPECT_NE(said.find("alert (stop): "), std::string::npos) << said;
    EXPECT_NE(said.find(c.told), std::string::npos) << said;
    EXPECT_EQ(said.find("not enough memory"), std::string::npos) << said;
    EXPECT_EQ(said.find("(status "), std::string::npos) << said;
  }
}

// A request lost on the way (the emulator's 503rd after the opening, the
// lamp-off time as the source is enabled) is sent again: the user sees no
// alert and the image is the one a scan without the fault gives.
TEST_F(Road, ALostRequestIsSentAgainWithoutAnAlert) {
  std::string said;
  setenv("VELLUMIX_EMULATOR", "clock=virtual fail=503", 1);
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  Image faulted;
  EXPECT_EQ(SmallScan(faulted, &said), TWRC_XFERDONE);
  EXPECT_EQ(said.find("alert"), std::string::npos) << said;

  setenv("VELLUMIX_EMULATOR", "clock=virtual", 1);
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  Image clean;
  EXPECT_EQ(SmallScan(clean, &said), TWRC_XFERDONE);
  ASSERT_EQ(faulted.data.size(), clean.data.size());
  int worst = 0;
  for (size_t i = 0; i < clean.data.size(); ++i)
    worst = std::max(worst, std::abs(int(faulted.data[i]) - int(clean.data[i])));
  EXPECT_LE(worst, 3);
}

// Each kind of device fault, at requests spread over a final scan, ends a
// memory transfer into a block that holds the whole image either in a clear
// error or with the image a clean scan gives: never a wrong image reported
// as success, nor a transfer without end.
TEST_F(Road, EveryDeviceFaultEndsAWholeImageBlockInAnErrorOrTheRightImage) {
  constexpr int kDpi = 150, kLeft = 240, kTop = 2640, kSide = 2400;
  blockBytes_ = 2 << 20;
  RequestWatch watch;
  watch_ = &watch;
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  Negotiate(kDpi, TWPT_GRAY, 8, kLeft, kTop, kSide, kSide);
  Image clean;
  ASSERT_EQ(Scan(clean), TWRC_XFERDONE);
  ASSERT_EQ(Close(), TWRC_SUCCESS);
  const uint32_t requests = watch.count;
  ASSERT_GT(requests, 20u);
  int failed = 0;
  for (int fault : {kVxEmuHookFail, kVxEmuHookShortRead, kVxEmuHookDrop, kVxEmuHookDisconnect}) {
    for (uint32_t at = requests / 8; at < requests; at += requests / 4) {
      SCOPED_TRACE(testing::Message()
                   << "fault " << fault << " at request " << at << " of " << requests);
      emu->Configure("clock=virtual");
      ASSERT_EQ(Open(), TWRC_SUCCESS);
      Negotiate(kDpi, TWPT_GRAY, 8, kLeft, kTop, kSide, kSide);
      watch = RequestWatch{0, at, fault};
      Image img;
      testing::internal::CaptureStderr();
      const TW_UINT16 rc = Scan(img);
      testing::internal::GetCapturedStderr();
      if (rc == TWRC_XFERDONE) {
        ASSERT_EQ(img.data.size(), clean.data.size());
        int worst = 0;
        for (size_t i = 0; i < clean.data.size(); ++i)
          worst = std::max(worst, std::abs(int(img.data[i]) - int(clean.data[i])));
        EXPECT_LE(worst, 3) << "success with a wrong image";
      } else {
        EXPECT_EQ(rc, TWRC_FAILURE);
        EXPECT_EQ(failedCondition_, TWCC_OPERATIONERROR);
        ++failed;
      }
      Close();
    }
  }
  EXPECT_GT(failed, 0);
}

// A scan with the display turned off, though one is named, maps no library
// of the display, its input or its sound: the front end's module stays
// unloaded, and nothing the driver loads links them.
TEST_F(Road, AHeadlessScanMapsNoDisplayLibrary) {
  setenv("DISPLAY", ":0", 1);
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  Image img;
  std::string said;
  ASSERT_EQ(SmallScan(img, &said), TWRC_XFERDONE) << said;
  std::string display;
  for (const std::string& file : vx::MappedFilesNaming(
           {"SDL", "libX11", "libXext", "libXi", "xcb", "wayland", "asound", "pulse", "vxdisplay"}))
    display += file + "\n";
  EXPECT_EQ(display, "");
}

// A scanner that stays unreachable from the same request on is reported, and
// the scan fails: the alert stands for a scan that did not happen.
TEST_F(Road, AScannerGoneForGoodEndsInAClearError) {
  setenv("VELLUMIX_EMULATOR", "clock=virtual disconnect=503", 1);
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  Image img;
  std::string said;
  EXPECT_EQ(SmallScan(img, &said), TWRC_FAILURE);
  EXPECT_EQ(failedCondition_, TWCC_OPERATIONERROR);
  EXPECT_NE(said.find("alert (stop): The scanner cannot be reached"), std::string::npos) << said;
}

// A new user's settings and no frame from the host: the whole glass arrives
// at the host's resolution, the chart's grey steps where the glass has them.
TEST_F(Road, WithoutAFrameTheWholeGlassArrives) {
  constexpr int kDpi = 100;
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  ASSERT_EQ(SetFix(ICAP_XRESOLUTION, kDpi), TWRC_SUCCESS);
  ASSERT_EQ(SetFix(ICAP_YRESOLUTION, kDpi), TWRC_SUCCESS);
  ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_SUCCESS);
  TW_IMAGELAYOUT layout{};
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
  EXPECT_EQ(layout.Frame.Left.Whole, 0);
  EXPECT_EQ(layout.Frame.Right.Whole, 8) << "the glass is 20416 / 2400 inches wide";
  EXPECT_EQ(layout.Frame.Bottom.Whole, 11);
  Image img;
  ASSERT_EQ(Scan(img), TWRC_XFERDONE);
  ASSERT_EQ(Close(), TWRC_SUCCESS);
  EXPECT_EQ(img.width, 20416u * kDpi / 2400);
  EXPECT_EQ(img.length, 28064u * kDpi / 2400);
  for (int k = 0; k < 12; ++k) {
    const int x0 = 240 + k * 1661 + 415, x1 = x0 + 830, y0 = 2880, y1 = 3360;
    EXPECT_NEAR(ScanMean(img, kDpi, 0, 0, x0, y0, x1, y1, 1, 3, 1),
                ReferenceMean(kDpi, x0, y0, x1, y1, 1, 3, 1), 14)
        << "grey step " << k;
  }
}

// A frame reaching beyond the glass is cut to it, and the host hears so: the
// image is the part on the glass, at its place, not the whole frame stretched.
TEST_F(Road, AFrameBeyondTheGlassIsClippedNotStretched) {
  constexpr int kDpi = 100, kLeft = 16800, kTop = 2400;  // 7 and 1 inches
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  Negotiate(kDpi, TWPT_RGB, 8, 0, 0, 2400, 2400);
  TW_IMAGELAYOUT layout{};
  layout.Frame = TW_FRAME{Fix(7), Fix(1), Fix(12), Fix(2)};
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_CHECKSTATUS);
  Image img;
  ASSERT_EQ(Scan(img), TWRC_XFERDONE);
  ASSERT_EQ(Close(), TWRC_SUCCESS);
  EXPECT_EQ(img.width, 20416u * kDpi / 2400 - 7 * kDpi);
  EXPECT_EQ(img.length, uint32_t(kDpi));
  // The last grey step lies on the clipped part of the glass.
  const int x0 = 240 + 11 * 1661 + 415, x1 = x0 + 830, y0 = 2880, y1 = 3360;
  EXPECT_NEAR(ScanMean(img, kDpi, kLeft, kTop, x0, y0, x1, y1, 1, 3, 1),
              ReferenceMean(kDpi, x0, y0, x1, y1, 1, 3, 1), 14);
}

// What the source cannot scan is refused as the host sets it, and the value
// in force stays; the two resolutions move together.
TEST_F(Road, ValuesTheSourceCannotScanAreRefusedWhenSet) {
  auto fix = [](double v) {
    TW_FIX32 f = Fix(v);
    TW_UINT32 item = 0;
    std::memcpy(&item, &f, sizeof f);
    return item;
  };
  auto current = [&](TW_UINT16 cap) {
    TW_CAPABILITY c{cap, TWON_DONTCARE16, nullptr};
    TW_ONEVALUE one{};
    EXPECT_EQ(Call(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &c), TWRC_SUCCESS);
    std::memcpy(&one, c.hContainer, sizeof one);
    std::free(c.hContainer);
    return one.ItemType == TWTY_FIX32 ? one.Item : one.Item & 0xFFFF;
  };
  const struct {
    const char* what;
    TW_UINT16 cap, type;
    TW_UINT32 item;
    TW_UINT16 rc, condition;
    TW_UINT16 readCap;
    TW_UINT32 kept;
  } rows[] = {
      {"resolution 0", ICAP_XRESOLUTION, TWTY_FIX32, fix(0), TWRC_FAILURE, TWCC_BADVALUE,
       ICAP_XRESOLUTION, fix(75)},
      {"resolution 10000", ICAP_YRESOLUTION, TWTY_FIX32, fix(10000), TWRC_FAILURE, TWCC_BADVALUE,
       ICAP_YRESOLUTION, fix(75)},
      {"resolution as an integer", ICAP_XRESOLUTION, TWTY_UINT16, 300, TWRC_FAILURE, TWCC_BADVALUE,
       ICAP_XRESOLUTION, fix(75)},
      {"y resolution apart from x", ICAP_YRESOLUTION, TWTY_FIX32, fix(150), TWRC_SUCCESS,
       TWCC_SUCCESS, ICAP_XRESOLUTION, fix(150)},
      {"film", ICAP_LIGHTPATH, TWTY_UINT16, TWLP_TRANSMISSIVE, TWRC_FAILURE, TWCC_BADVALUE,
       ICAP_LIGHTPATH, TWLP_REFLECTIVE},
      {"brightness 1000", ICAP_BRIGHTNESS, TWTY_FIX32, fix(1000), TWRC_FAILURE, TWCC_BADVALUE,
       ICAP_BRIGHTNESS, fix(128)},
      {"scaling 0", ICAP_XSCALING, TWTY_FIX32, fix(0), TWRC_FAILURE, TWCC_BADVALUE, ICAP_XSCALING,
       fix(1)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    EXPECT_EQ(SetOne(r.cap, r.type, r.item), r.rc);
    EXPECT_EQ(Condition(), r.condition);
    EXPECT_EQ(current(r.readCap), r.kept);
    ASSERT_EQ(Close(), TWRC_SUCCESS);
  }

  // A frame off the glass is refused; the host's earlier one stays.
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  TW_IMAGELAYOUT layout{};
  layout.Frame = TW_FRAME{Fix(9), Fix(1), Fix(12), Fix(2)};
  EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_FAILURE);
  EXPECT_EQ(Condition(), TWCC_BADVALUE);
  ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
  EXPECT_EQ(layout.Frame.Left.Whole, 0);
  EXPECT_EQ(layout.Frame.Right.Whole, 8);
  ASSERT_EQ(Close(), TWRC_SUCCESS);
}
