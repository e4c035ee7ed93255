// The whole road as an application travels it: this process is the host and
// its source manager, loads the built data source, opens it through DS_Entry,
// negotiates, enables it without its window and takes the emulated
// scanner's image by memory transfer. The emulator is the one the device
// library loads, so its reference image of the glass, through the curves the
// driver downloaded, is what the scan must show.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/twain/Twain.h"
#include "datasource/tests/PrivateBundle.h"
#include "emulator/tests/EmulatorAccess.h"

namespace {

namespace fs = std::filesystem;

constexpr TW_UINT32 kHostId = 1;
constexpr TW_UINT32 kSourceId = 2;
constexpr uint16_t kShadedWhite = 64000;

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
  // Enables, takes one image by memory transfer and ends the cycle as a
  // polling host does; the last block's return code is kept.
  TW_UINT16 Scan(Image& img) {
    if (Enable() != TWRC_SUCCESS) return TWRC_FAILURE;
    EXPECT_TRUE(WaitFor(MSG_XFERREADY));
    TW_IMAGEINFO info{};
    EXPECT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    img.width = uint32_t(info.ImageWidth);
    img.length = uint32_t(info.ImageLength);
    img.bitsPerPixel = uint32_t(info.BitsPerPixel);
    img.data.assign(size_t(img.RowBytes()) * img.length, 0);
    TW_SETUPMEMXFER setup{};
    EXPECT_EQ(Call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
    std::vector<uint8_t> buffer(setup.Preferred);
    TW_UINT16 rc = TWRC_SUCCESS;
    while (rc == TWRC_SUCCESS) {
      TW_IMAGEMEMXFER x{};
      x.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, TW_UINT32(buffer.size()), buffer.data()};
      rc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
      if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) break;
      EXPECT_LE(x.YOffset + x.Rows, img.length);
      for (uint32_t r = 0; r < x.Rows && x.YOffset + r < img.length; ++r) {
        std::memcpy(&img.data[size_t(x.YOffset + r) * img.RowBytes()],
                    &buffer[size_t(r) * x.BytesPerRow], img.RowBytes());
      }
      Turn();
    }
    TW_PENDINGXFERS pending{};
    Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    EXPECT_TRUE(WaitFor(MSG_CLOSEDSREQ));
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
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
  double ReferenceMean(int dpi, int x0, int y0, int x1, int y1, int channel, int channels,
                       int bytes) {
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
      sum += bytes == 1 ? ref[i] >> 8 : ref[i];
    }
    return sum / double(q.pixels * q.lines);
  }

  EmulatorAccess emu;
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
          const double want = ReferenceMean(kDpi, x0, y0, x1, y1, c, m.channels, m.bytes);
          EXPECT_NEAR(got, want, m.tolerance)
              << "row " << row << " patch " << k << " channel " << c;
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

// 16-bit grey has no processing order without the window: the transfer
// fails with the source's own message and nothing is delivered as a scan.
TEST_F(Road, SixteenBitGreyIsRefusedWithTheSourcesMessage) {
  ASSERT_EQ(Open(), TWRC_SUCCESS);
  Negotiate(150, TWPT_GRAY, 16, 240, 2640, 2400, 960);
  Image img;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Scan(img), TWRC_FAILURE);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("no processing order"), std::string::npos) << said;
  EXPECT_EQ(Close(), TWRC_SUCCESS);
}
