// Film dust removal inside a final scan: the visible and infrared passes
// into their files, the library's call with the two image records, the
// repaired file fed to the scan, and every way it ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/base/BundleResources.h"
#include "core/base/ShowMessage.h"
#include "core/base/Values.h"
#include "core/device/CMurlOneAttachment.h"
#include "core/device/CScanFlow.h"
#include "core/device/CScanThread.h"
#include "core/device/CScanner.h"
#include "core/image/UImage.h"
#include "core/twain/CIop.h"
#include "platform/files/Files.h"

namespace fs = std::filesystem;

namespace {

// A film scanner: each line a function of where it lies on the film, so
// the two passes can be told apart and placed.
class FilmScanner : public CScanner {
 public:
  // The film area stays as GetFilmScanArea gives it, whatever the scan asks for.
  void SetFilmScanArea(TRect<UInt32>&) override {}
  void GetFilmScanArea(UInt32* resolution, TRect<UInt32>* area) override {
    *resolution = 300;
    // Left, top, right and bottom at 300 dpi. The left edge of 30 becomes 120 at 1200 dpi and is
    // added to the scan's own left in the positions the library gets.
    area->SetRect(30, 60, 330, 460);
  }

  OSErr StartScan() override {
    // Recorded before a refusal, so a pass that fails to start is counted too.
    passes.push_back(mScanInfo);
    line = 0;
    if (startError) return startError;
    return CScanner::StartScan();
  }
  OSErr ContinueScan(SInt32 lines, UInt8* buffer) override {
    for (SInt32 i = 0; i < lines; ++i, ++line) {
      // Runs before the line is made, with line still the number of rows finished in this pass. An
      // error it sets takes effect on this same row.
      if (onLine) onLine(*this);
      if (GetScanError() == -999) return 155;  // device failure armed by a test
      // line runs on from one block to the next, so the picture does not depend on how many rows
      // each call asks for.
      Row(mScanInfo, line, buffer + size_t(i) * mScanInfo.bytesPerLine);
    }
    return noErr;
  }

  // The value follows x, the channel and the absolute line, wrapped to a byte: with top 20, the
  // third channel of pixel 1 in row 0 is 3 + 140 + 120 = 263, stored as 7. Infrared rows are a
  // flat 200, so one that strayed into the visible picture would show.
  static void Row(const SScanInfo& at, UInt32 y, UInt8* row) {
    const UInt32 width = UInt32(at.width);
    const UInt32 channels = at.colorMode == 2 ? 3 : 1;
    for (UInt32 x = 0; x < width; ++x) {
      for (UInt32 c = 0; c < channels; ++c)
        row[size_t(x) * channels + c] =
            at.infrared ? UInt8(200) : UInt8(x * 3 + (y + UInt32(at.top)) * 7 + c * 60);
    }
  }

  std::vector<SScanInfo> passes;
  UInt32 line = 0;
  OSErr startError = noErr;
  std::function<void(FilmScanner&)> onLine;
};

class FilmIop : public CIop {
 public:
  // LibraryDouble finds the scanner through CIop::GetIop, so the fake scanner needs a whole driver
  // object around it, which owns it.
  FilmIop() { mScanner = new FilmScanner; }
  ~FilmIop() override { delete mScanner; }
  FilmScanner& Scanner() { return *static_cast<FilmScanner*>(mScanner); }
  SInt16 GetFolderMdata(SInt16*, SInt32*) override { return -1; }
  OSErr Initialize() override { return noErr; }
  OSErr SetupCapabilities() override { return noErr; }
  void CloseDriver() override {}
};

std::string TempPath(const char* name) {
  // Has to name the folder the attachment writes to, or the checks for leftover files would prove
  // nothing. TMPDIR must be set, as a string cannot be made from a null pointer.
  return std::string(std::getenv("TMPDIR")) + "/vellumix-" + std::to_string(geteuid()) + "/" + name;
}

// What the library double saw, and how it answers.
struct SLibraryCall {
  int calls = 0;
  tagDUST_IMAGE_INFO visible{}, ir{};
  std::uintmax_t visibleBytes = 0, irBytes = 0;
  UInt32 budget = 0;
  UInt16 level = 0, interval = 0;
  std::string product;
  // Set by a test before the scan, as are the two switches below; progressAnswer is filled in by
  // the double.
  UInt8 status = 0;
  UInt8 progressAnswer = 0;
  bool truncate = false;         // leaves a damaged visible file behind
  bool cancelInLibrary = false;  // the user cancels while the library runs
} gCall;

UInt8 LibraryDouble(const FSSpec* visibleFile, const tagDUST_IMAGE_INFO* visibleInfo,
                    const FSSpec* irFile, const tagDUST_IMAGE_INFO* irInfo, UInt32 budget,
                    const void*, UInt32, const char* product, UInt16 level, UInt16 interval,
                    DustProgressProc progress) {
  ++gCall.calls;
  gCall.visible = *visibleInfo;
  gCall.ir = *irInfo;
  const std::string vis = vx::PathFromFSSpec(*visibleFile), ir = vx::PathFromFSSpec(*irFile);
  // Measured before the repair, so these are the sizes the two passes wrote.
  gCall.visibleBytes = fs::file_size(vis);
  gCall.irBytes = fs::file_size(ir);
  gCall.budget = budget;
  gCall.level = level;
  gCall.interval = interval;
  gCall.product = product;
  // Recorded before the progress call, so that the callback sees the error and asks to stop.
  if (gCall.cancelInLibrary) CIop::GetIop()->GetScanner()->SetScanError(-128);
  gCall.progressAnswer = progress(50);
  // Status 1 is the one MapStatus turns into userCanceledErr. The visible file stays unrepaired.
  if (gCall.cancelInLibrary) return gCall.progressAnswer ? 1 : 0;
  // The "repair": every byte of the visible file changes.
  std::fstream f(vis, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), {});
  // An exclusive or with a value other than 0 alters every byte, and a test can apply it to the
  // expected rows as well.
  for (char& b : bytes) b = char(b ^ 0x5A);
  // A file stream needs a seek between reading and writing.
  f.seekp(0);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  // Closing writes out what is still buffered; done after the cut, it could lengthen the file
  // again.
  f.close();
  if (gCall.truncate) fs::resize_file(vis, gCall.visibleBytes / 3);
  return gCall.status;
}

class MurlAttachmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Files left by an interrupted run would make AnyTempFile answer true.
    for (const char* f : {"~VisFile.tmp", "~IrFile.tmp", "~VXTemp.tmp"}) fs::remove(TempPath(f));
    gCall = {};
    // The library call is a static pointer shared by the whole process, so TearDown puts the old
    // one back.
    saved_ = CMurlOneAttachment::sExecute;
    CMurlOneAttachment::sExecute = &LibraryDouble;
    CThread::SetMainThreadID();
    ASSERT_EQ(UImage::Initialize(), noErr);
    CScanFlow::Create();
    // Creates the scan thread, which has to exist before the attachment can be added to it.
    ASSERT_EQ(Scanner().Initialize(), noErr);
    attachment_ = new CMurlOneAttachment(&Scanner());
    Scanner().GetScanThread()->AddAttachment(attachment_);
  }
  // The scanner outlives this: it belongs to iop_, which is destroyed with the fixture after
  // TearDown has run.
  void TearDown() override {
    CMurlOneAttachment::sExecute = saved_;
    CScanFlow::Delete();
    UImage::Terminate();
  }

  FilmScanner& Scanner() { return iop_.Scanner(); }

  // A colour film scan of width x height pixels at dpi.
  void SetUpScan(UInt32 dpi, UInt32 width, UInt32 height, SInt32 dust, UInt8 film = 1) {
    SScanParam param;
    param.xResolution = param.yResolution = float(dpi);
    // The offsets of 40 and 20 are not zero, so a position or top line that is lost shows in the
    // results.
    param.area = TRect<double>(40, 20, 40 + width, 20 + height);
    param.deviceColorMode = param.colorMode = 2;
    param.deviceBitsPerPixel = param.bitsPerPixel = 24;
    param.film = film;
    param.removeDust = dust;
    Scanner().SetScanParam(&param, false, dpi, dpi);
    CScanFlow::GetScanFlow()->Change({kFlowFinal, film, kFlowColor8});
  }

  // Plays the transfer: starts the scan and collects rows until its thread has stopped. A scan
  // that fails returns the rows delivered up to then, and the caller reads the error from the
  // scanner.
  std::vector<UInt8> Drain() {
    const UInt32 rowBytes = Scanner().GetImageWidthBytes();
    std::vector<UInt8> out, block(size_t(rowBytes) * 16);
    EXPECT_EQ(Scanner().Scan(), noErr);
    // The bound keeps a scan that never stops from hanging the test run.
    for (int guard = 0; guard < 1000000; ++guard) {
      // Set anew each time, because GetImageData overwrites it with the number of rows it
      // delivered.
      UInt32 rows = 16;
      Scanner().GetImageData(rows, block.data());
      out.insert(out.end(), block.begin(), block.begin() + size_t(rows) * rowBytes);
      // The thread's state matters only once a read comes back empty, so rows still waiting in the
      // buffer are collected first.
      if (rows > 0) continue;
      if (Scanner().GetScanThread()->GetState() == kStoppedThreadState) break;
      // Gives the scan thread its turn to produce more rows.
      CThread::Yield();
    }
    return out;
  }

  bool AnyTempFile() const {
    for (const char* f : {"~VisFile.tmp", "~IrFile.tmp", "~VXTemp.tmp"})
      if (fs::exists(TempPath(f))) return true;
    return false;
  }

  CMurlOneAttachment::ExecuteProc saved_ = nullptr;
  CMurlOneAttachment* attachment_ = nullptr;
  StDisableErr quiet_;
  StBundleRes framework_{kFrameworkBundleID};
  StCurResAndSetVXResFile current_;
  // Declared last and so destroyed first, while the resource scopes above are still open.
  FilmIop iop_;
};

TEST_F(MurlAttachmentTest, ReflectiveScansAndDustOffPassEveryHookUntouched) {
  // Each pair breaks one condition only: dust removal on without film, then film with dust removal
  // off.
  for (auto [film, dust] : {std::pair<UInt8, SInt32>{0, kRemoveDustMiddle}, {1, kRemoveDustOff}}) {
    SetUpScan(300, 30, 20, dust, film);
    // The hooks are called directly, with no scan running, so a pass in the scanner's list could
    // only come from the attachment.
    for (MessageT m : {kScanHookStart, kScanHookBeforeSpool, kScanHookSpoolRead, kScanHookEnd}) {
      SScanHookParam hook{};
      EXPECT_TRUE(attachment_->Execute(m, &hook)) << m;
    }
    EXPECT_EQ(gCall.calls, 0);
    EXPECT_TRUE(Scanner().passes.empty());
    EXPECT_FALSE(AnyTempFile());
  }
}

TEST_F(MurlAttachmentTest, FilmScanDeliversTheRepairedVisiblePass) {
  const UInt32 dpi = 1200, width = 60, height = 50;
  SetUpScan(dpi, width, height, kRemoveDustMiddle);
  SScanInfo visible;
  // Taken before the scan, since the infrared pass runs with scan settings of its own.
  Scanner().GetScanInfo(&visible);
  const auto got = Drain();
  EXPECT_EQ(Scanner().GetScanError(), noErr);

  // Two device passes, the second the infrared one, 0.05 inch wider each side.
  ASSERT_EQ(Scanner().passes.size(), 2u);
  const SScanInfo& ir = Scanner().passes[1];
  EXPECT_EQ(ir.infrared, 1);
  EXPECT_EQ(ir.colorMode, 1);
  EXPECT_EQ(ir.xResolution, 1200u);
  EXPECT_EQ(ir.width, visible.width + ConvertRes_(120u, 1200u, dpi));
  EXPECT_EQ(ir.left, visible.left - dpi / 20);

  ASSERT_EQ(gCall.calls, 1);
  EXPECT_EQ(gCall.visible.width, width);
  EXPECT_EQ(gCall.visible.lines, height);
  EXPECT_EQ(gCall.visible.bytesPerLine, width * 3);
  EXPECT_EQ(gCall.visible.channels, 3);
  EXPECT_EQ(gCall.visible.bits, 8);
  EXPECT_EQ(gCall.visible.layout, 1);
  EXPECT_EQ(gCall.visibleBytes, std::uintmax_t(width * 3 * height));
  EXPECT_EQ(gCall.ir.width, width + ConvertRes_(120u, 1200u, dpi));
  EXPECT_EQ(gCall.ir.bytesPerLine, gCall.ir.width);
  // Both files hold 9000 bytes here, 60 x 3 x 50 and 180 x 50, so the sizes alone cannot tell them
  // apart; the rows compared at the end do.
  EXPECT_EQ(gCall.irBytes, std::uintmax_t(gCall.ir.width) * height);
  // Left edge: the area's left plus the film area's left (300 dpi) at 1200 dpi.
  EXPECT_EQ(gCall.visible.xPosition, 40u + 30u * 4);
  // 160 - 60 = 100 pixels at 1200 dpi.
  EXPECT_EQ(gCall.ir.xPosition, gCall.visible.xPosition - ConvertRes_(60u, 1200u, dpi));
  // 10 MB here; the 2400 dpi scan below gets 20 MB.
  EXPECT_EQ(gCall.budget, 10485760u);
  EXPECT_EQ(gCall.level, 1);
  EXPECT_EQ(gCall.interval, 10);
  EXPECT_EQ(gCall.product.size(), 16u);

  // The scan delivers the repaired file: the device rows with every byte changed.
  std::vector<UInt8> want(size_t(width) * 3 * height);
  // Row adds the area's top itself, so y counts from the first row of the scan.
  for (UInt32 y = 0; y < height; ++y)
    FilmScanner::Row(visible, y, want.data() + size_t(y) * width * 3);
  for (UInt8& b : want) b ^= 0x5A;
  EXPECT_TRUE(got == want);
  EXPECT_FALSE(AnyTempFile());
}

TEST_F(MurlAttachmentTest, At2400DpiTheInfraredPassIsReadAt1200AndZoomed) {
  SetUpScan(2400, 48, 24, kRemoveDustLow);  // setting 0: the library's level 2
  Drain();
  EXPECT_EQ(Scanner().GetScanError(), noErr);
  ASSERT_EQ(Scanner().passes.size(), 2u);
  EXPECT_EQ(Scanner().passes[0].xResolution, 2400u) << "the visible pass needs no zoom";
  EXPECT_EQ(Scanner().passes[1].xResolution, 1200u);
  // The margins are 0.05 inch on each side, 240 pixels together at 2400 dpi; half of 288 is the
  // 144 read at 1200 dpi.
  EXPECT_EQ(Scanner().passes[1].width, (48.0 + 240) / 2);
  EXPECT_EQ(gCall.ir.width, 48u + 240);
  EXPECT_EQ(gCall.irBytes, std::uintmax_t(48 + 240) * 24) << "zoomed back to the scan's resolution";
  EXPECT_EQ(gCall.budget, 20971520u);
  EXPECT_EQ(gCall.level, 2);
}

TEST_F(MurlAttachmentTest, LibraryStatusesMapAsTheScanTakesThem) {
  const struct {
    UInt8 status;
    OSErr want;
  } cases[] = {{0, noErr},
               {2, noErr},
               {3, noErr},
               {21, noErr},
               {80, memFullErr},
               {1, userCanceledErr},
               {97, kErrFilmDustRemoval},
               {255, kErrFilmDustRemoval}};
  for (const auto& c : cases)
    EXPECT_EQ(CMurlOneAttachment::MapStatus(c.status), c.want) << int(c.status);

  // Through a whole scan: a refused repair ends it with the driver's error,
  // and the too-small image of status 21 goes on as a success.
  for (const auto& c : {cases[3], cases[6], cases[4]}) {
    SetUpScan(600, 30, 20, kRemoveDustLow);
    gCall.status = c.status;
    const auto got = Drain();
    EXPECT_EQ(Scanner().GetScanError(), c.want) << int(c.status);
    // Rows reach the transfer only from the repaired file, so a refused repair delivers none; a
    // success gives 1800 bytes.
    EXPECT_EQ(got.size(), c.want == noErr ? size_t(30 * 3 * 20) : 0u);
    EXPECT_FALSE(AnyTempFile());
  }
}

TEST_F(MurlAttachmentTest, FailuresEndTheScanAndRemoveEveryFile) {
  struct Case {
    const char* name;
    std::function<void()> arm;
    OSErr want;
  };
  const Case cases[] = {
      {"cancel during the infrared pass",
       [this] {
         Scanner().onLine = [](FilmScanner& s) {
           // The second pass is the infrared one, stopped after five of its rows.
           if (s.passes.size() == 2 && s.line == 5) s.SetScanError(-128);
         };
       },
       -128},
      {"device failure during the visible pass",
       [this] {
         Scanner().onLine = [](FilmScanner& s) {
           // ContinueScan answers this marker with 155, and the scan must end with that device
           // error, not with the marker.
           if (s.passes.size() == 1 && s.line == 7) s.SetScanError(-999);
         };
       },
       155},
      {"infrared pass cannot start",
       [this] {
         Scanner().onLine = [](FilmScanner& s) {
           // The visible pass is already running, so the refusal meets the next start, that of the
           // infrared pass.
           if (s.passes.size() == 1) s.startError = 178;
         };
       },
       178},
      {"visible file cut short by the library", [] { gCall.truncate = true; }, eofErr},
      {"cancel while the library runs", [] { gCall.cancelInLibrary = true; }, -128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gCall = {};
    Scanner().passes.clear();
    // The previous case leaves its start error and its line hook behind, and either would spoil
    // the next scan.
    Scanner().startError = noErr;
    Scanner().onLine = nullptr;
    SetUpScan(600, 30, 24, kRemoveDustMiddle);
    // Comes after the resets, which would otherwise undo what the case has set.
    c.arm();
    const auto got = Drain();
    EXPECT_EQ(Scanner().GetScanError(), c.want);
    // Fewer rows, not none: the file cut to a third holds 720 of 2160 bytes, so eight rows may
    // pass before the end of file is met.
    EXPECT_LT(got.size(), size_t(30 * 3 * 24));
    EXPECT_FALSE(AnyTempFile());
  }
}

TEST_F(MurlAttachmentTest, ProgressMovesTowards80AndAsksToStopOnARecordedError) {
  SetUpScan(600, 30, 20, kRemoveDustMiddle);
  // A whole scan without error comes first: it gives the progress answer of 0 and leaves the
  // attachment as the current object the static callback works on.
  Drain();
  EXPECT_EQ(gCall.progressAnswer, 0);
  EXPECT_EQ(CMurlOneAttachment::GetCurrentMurlObject(), attachment_);
  Scanner().SetScanError(-128);
  EXPECT_NE(CMurlOneAttachment::MurlProgressProc(100), 0);
  // The library's 100 percent is 80 on the scan's own scale.
  EXPECT_EQ(Scanner().GetStartPercentVal(), 80u);
  // -256 is 0xFF00, so an answer made by cutting the error to one byte would be 0 and tell the
  // library to go on.
  Scanner().SetScanError(-256);
  EXPECT_NE(CMurlOneAttachment::MurlProgressProc(10), 0) << "an error whose low byte is 0";
}

}  // namespace
