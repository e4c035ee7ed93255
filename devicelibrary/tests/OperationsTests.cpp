// The operations of the device interface against the emulated scanner: the
// status byte, the scan's parameters and set-up, the light source, the
// calibration, the scan read through ReadScan, the service tests, the
// auto-gain record and the close.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "devicelibrary/OperationSupport.h"
#include "devicelibrary/Operations.h"
#include "devicelibrary/Records.h"
#include "devicelibrary/Set_reg/Delays.h"
#include "devicelibrary/Set_reg/Lamps.h"
#include "devicelibrary/Set_reg/MemoryTables.h"
#include "devicelibrary/Set_reg/Registers.h"
#include "devicelibrary/Set_reg/ScanRecords.h"
#include "devicelibrary/Set_reg/Shading.h"
#include "devicelibrary/tests/OnScanner.h"
#include "platform/memory/Memory.h"

namespace {

std::string DriverFile(const char* name) {
  return std::string(std::getenv("XDG_CONFIG_HOME")) + "/Quillect 7100R/" + name;
}

class Operations : public OnScanner {
 protected:
  // One whole scan read through ReadScan in pieces of at most piece bytes.
  std::vector<uint8_t> Scan(const SCANPARAMETER& asked, uint32_t piece) {
    SCANPARAMETER p = asked;
    EXPECT_EQ(SetScanParameter(&p), 1u) << int(Status());
    EXPECT_EQ(DoCalibration(0, 0, 0), 1u) << int(Status());
    tagDataStatus data{};
    EXPECT_EQ(GetDataStatus(&data), 1u);
    EXPECT_EQ(StartScan(), 1u) << int(Status());
    std::vector<uint8_t> image(data.totalBytes);
    UInt8 scratch;
    for (uint32_t at = 0; at < data.totalBytes; at += piece) {
      const uint32_t n = std::min(piece, data.totalBytes - at);
      if (!ReadScan(&scratch, image.data() + at, n)) {
        ADD_FAILURE() << "ReadScan at " << at << ": " << int(Status());
        break;
      }
    }
    return image;
  }

  size_t BulkReads() const { return emu.Events(kVxEmuBulkIn).size(); }
};

TEST_F(Operations, TheStatusByteIsReadAndClearedOnce) {
  tagsAgParameter gain{};
  EXPECT_EQ(SetAGData(&gain), 0u);  // zeros are refused
  si_gErrorCode = kDevStatusUsbFailure;
  EXPECT_EQ(Status(), kDevStatusInvalid);
  EXPECT_EQ(si_gErrorCode, 0u);
  EXPECT_EQ(Status(), 0);
  EXPECT_EQ(InitializeScanner(), 1u);
  EXPECT_EQ(Status(), 0);
}

namespace {
UInt32 RunsOutOfMemory(uint8_t) { throw std::bad_alloc(); }
UInt32 ThrowsAnythingElse(uint8_t) { throw std::runtime_error("a fault of the operation"); }
UInt32 Succeeds(uint8_t kind) { return kind; }
}  // namespace

// What an operation throws stops at its table slot: the operation fails and
// the status byte says why.
TEST(OperationSlots, AnExceptionEndsInAFailureWithItsStatus) {
  uint8_t status = 0;
  EXPECT_EQ(Slot<RunsOutOfMemory>::Call(1), 0u);
  GetScannerStatus(&status);
  EXPECT_EQ(status, kDevStatusNoMemory);
  EXPECT_EQ(Slot<ThrowsAnythingElse>::Call(1), 0u);
  GetScannerStatus(&status);
  EXPECT_EQ(status, kDevStatusInvalid);
  EXPECT_EQ(Slot<Succeeds>::Call(7), 7u);
  GetScannerStatus(&status);
  EXPECT_EQ(status, 0);
}

TEST_F(Operations, TheFirstLampSwitchAfterAnInitialisationAnswers164) {
  ASSERT_TRUE(Ready());
  EXPECT_EQ(Interface().gInitCount, 1u);
  EXPECT_EQ(Calibration().gBlackMarkDetectFlag, 1u);
  tagTPUParameter tpu{};
  EXPECT_EQ(SetTPUMode(&tpu), 1u);  // warm and chosen: at once
  ASSERT_EQ(InitializeScanner(), 1u);
  EXPECT_EQ(SetTPUMode(&tpu), 0u);
  EXPECT_EQ(Status(), kDevStatusLampNotReady);
  EXPECT_EQ(SetTPUMode(&tpu), 1u);
  EXPECT_EQ(Light().wait_ChgMode_flag, 1u);
  tpu.lightSource = 2;
  EXPECT_EQ(SetTPUMode(&tpu), 0u);
  EXPECT_EQ(Status(), kDevStatusInvalid);
}

TEST_F(Operations, TheFilmAdapterAskedForButAbsentGives107WithoutTheErrorIndication) {
  emu->Configure("adapter=off");
  ASSERT_TRUE(Ready());
  set_ERR_blink_p03(0);
  tagTPUParameter tpu{};
  tpu.lightSource = 1;
  EXPECT_EQ(LightSource(&tpu), kDevStatusNoFilmAdapter);
  EXPECT_FALSE(ErrorIndicated());
  tagTPUParameter read{};
  EXPECT_EQ(GetTPUMode(&read), 1u);
  EXPECT_EQ(read.attached, 0);
  EXPECT_EQ(read.lightSource, 1);  // as last given

  emu->Configure("");
  EXPECT_EQ(LightSource(&tpu), kDevStatusOK);
  EXPECT_EQ(Light().gFAUFlag, 1u);
  EXPECT_EQ(Light().gFAUModeFlag, 2);  // film selector 0
  EXPECT_EQ(GetTPUMode(&read), 1u);
  EXPECT_EQ(read.attached, 1);
}

// The film lamp's warm-up flags live in the scanner: a lamp that dies after
// its warm-up is still switched on and flagged warm, and scans would show
// nothing.
TEST_F(Operations, AFilmLampThatDiesAfterItsWarmUpIsALampError) {
  ASSERT_TRUE(Ready());
  tagTPUParameter tpu{};
  tpu.lightSource = 1;
  ASSERT_EQ(LightSource(&tpu), kDevStatusOK);
  ASSERT_EQ(LightSource(&tpu), kDevStatusOK);  // warm: at once

  emu->Configure("filmlamp=dead");
  EXPECT_EQ(LightSource(&tpu), kDevStatusLampError);
  EXPECT_TRUE(ErrorIndicated());
  EXPECT_TRUE(get_at_home_p03());

  // A lamp giving light again warms up afresh.
  emu->Configure("");
  EXPECT_EQ(LightSource(&tpu), kDevStatusOK);
}

// A film lamp that fails its warm-up under the adapter: the carriage still
// comes home, so that the next initialisation finds it there.
TEST_F(Operations, AfterAFilmLampErrorTheScannerInitialisesAgain) {
  emu->Configure("filmlamp=dead");
  ASSERT_TRUE(Ready());
  tagTPUParameter tpu{};
  tpu.lightSource = 1;
  ASSERT_EQ(LightSource(&tpu), kDevStatusLampError);
  EXPECT_EQ(InitializeScanner(), 1u) << int(Status());
  emu->Configure("");
  EXPECT_EQ(LightSource(&tpu), kDevStatusOK);
}

TEST_F(Operations, ScanParametersAreCheckedAndMeasured) {
  const struct {
    const char* what;
    SCANPARAMETER p;
    bool accepted;
    uint32_t bytesPerLine, lines;
  } cases[] = {
      {"colour 48, 1000 pixels", Parameters(300, 4, 48, 0, 0, 8000, 800), true, 6000, 100},
      {"grey 16", Parameters(600, 2, 16, 100, 100, 400, 400), true, 200, 100},
      {"grey 8 at the glass's right edge", Parameters(75, 2, 8, 20000, 0, 416, 32), true, 13, 1},
      {"past the right edge", Parameters(75, 2, 8, 20001, 0, 416, 32), false, 0, 0},
      {"4800 along",
       [] {
         SCANPARAMETER p = Parameters(2400, 4, 24, 0, 0, 100, 100);
         p.yResolution = 4800;
         return p;
       }(),
       true, 300, 200},
      {"4800 across",
       [] {
         SCANPARAMETER p = Parameters(2400, 4, 24, 0, 0, 100, 100);
         p.xResolution = 4800;
         return p;
       }(),
       false, 0, 0},
      {"2400 across, 1200 along",
       [] {
         SCANPARAMETER p = Parameters(2400, 4, 24, 0, 0, 100, 100);
         p.yResolution = 1200;
         return p;
       }(),
       false, 0, 0},
      {"line art", Parameters(300, 0, 1, 0, 0, 2401, 100), false, 0, 0},
      {"grey of 24 bits", Parameters(300, 2, 24, 0, 0, 2400, 100), false, 0, 0},
      {"colour of 16 bits", Parameters(300, 4, 16, 0, 0, 2400, 100), false, 0, 0},
      {"length 0", Parameters(300, 4, 24, 0, 0, 2400, 0), false, 0, 0},
      {"below the glass", Parameters(300, 4, 24, 0, 28000, 2400, 65), false, 0, 0},
      {"invert 2",
       [] {
         SCANPARAMETER p = Parameters(300, 4, 24, 0, 0, 2400, 100);
         p.invert = 2;
         return p;
       }(),
       false, 0, 0},
      {"less than a pixel wide", Parameters(75, 4, 24, 0, 0, 31, 100), false, 0, 0},
      // The data status counts bytes in 32 bits: 3.44 GB still fits.
      {"colour 48 at 2400, the whole glass", Parameters(2400, 4, 48, 0, 0, 20416, 28064), true,
       122496, 28064},
      {"colour 48 at 2400 x 4800, the whole glass (6.88 GB)",
       [] {
         SCANPARAMETER p = Parameters(2400, 4, 48, 0, 0, 20416, 28064);
         p.yResolution = 4800;
         return p;
       }(),
       false, 0, 0},
      {"colour 48 at 2400 x 4800, one line less than 4 GiB",
       [] {
         SCANPARAMETER p = Parameters(2400, 4, 48, 0, 0, 20416, 17531);
         p.yResolution = 4800;
         return p;
       }(),
       true, 122496, 35062},
      {"colour 48 at 2400 x 4800, one line more than 4 GiB",
       [] {
         SCANPARAMETER p = Parameters(2400, 4, 48, 0, 0, 20416, 17532);
         p.yResolution = 4800;
         return p;
       }(),
       false, 0, 0},
  };
  for (const auto& c : cases) {
    SCANPARAMETER p = c.p;
    const SCANPARAMETER before = p;
    EXPECT_EQ(SetScanParameter(&p), c.accepted ? 1u : 0u) << c.what;
    EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0) << c.what;  // the caller's record kept
    if (!c.accepted) {
      EXPECT_EQ(Status(), kDevStatusInvalid) << c.what;
      EXPECT_EQ(Interface().gScanFlag, 0u) << c.what;
      EXPECT_EQ(Interface().gGetScanThread, 0u) << c.what;
      continue;
    }
    tagDataStatus data{};
    EXPECT_EQ(GetDataStatus(&data), 1u);
    EXPECT_EQ(data.bytesPerLine, c.bytesPerLine) << c.what;
    EXPECT_EQ(data.lines, c.lines) << c.what;
    EXPECT_EQ(data.totalBytes, c.bytesPerLine * c.lines) << c.what;
    EXPECT_EQ(StopScan(), 1u);
  }
}

TEST_F(Operations, ASecondSetScanParameterWithoutStopScanIsBusyAndKeepsTheFirst) {
  SCANPARAMETER first = Parameters(300, 4, 24, 2400, 2400, 2400, 2400);
  ASSERT_EQ(SetScanParameter(&first), 1u);
  SCANPARAMETER second = Parameters(600, 2, 8, 0, 0, 1200, 1200);
  EXPECT_EQ(SetScanParameter(&second), 0u);
  EXPECT_EQ(Status(), kDevStatusBusy);
  SCANPARAMETER stored{};
  ASSERT_EQ(GetScanParameter(&stored), 1u);
  EXPECT_EQ(stored.xResolution, 300);
  EXPECT_EQ(stored.pixels, 300);
  EXPECT_EQ(stored.lines, 300);
  tagDataStatus data{};
  ASSERT_EQ(GetDataStatus(&data), 1u);
  EXPECT_EQ(data.bytesPerLine, 900u);
  EXPECT_EQ(Interface().gScanFlag, 1u);

  ASSERT_EQ(StopScan(), 1u);
  EXPECT_EQ(SetScanParameter(&second), 1u);
}

TEST_F(Operations, DoCalibrationChoosesItsResolutionFromTheSetUpScan) {
  ASSERT_TRUE(Ready());
  // A freshly loaded library has no scan set up: 600 dpi, no file.
  ASSERT_EQ(DoCalibration(0, 0, 0), 1u) << int(Status());
  EXPECT_EQ(Session().analog_reduce, 1u);
  EXPECT_EQ(Calibration().DPI_2400_Shading, 0u);
  EXPECT_FALSE(std::filesystem::exists(DriverFile("TKQ5316.shd")));
  EXPECT_EQ(Calibration().gBookShadingDataExist, 0u);
  EXPECT_EQ(Calibration().WaitForDoCaliFlag, 1u);
  UInt8 calibration = 0;
  ASSERT_EQ(GetCalibrationStatus(&calibration), 1u);
  EXPECT_EQ(calibration, 2);  // still to be done for the next scan

  SCANPARAMETER p = Parameters(1200, 4, 24, 0, 0, 2400, 2400);
  ASSERT_EQ(SetScanParameter(&p), 1u);
  ASSERT_EQ(DoCalibration(0, 0, 0), 1u);
  EXPECT_EQ(Session().analog_reduce, 0u);
  EXPECT_EQ(Calibration().DPI_2400_Shading, 0u);
  ASSERT_EQ(StopScan(), 1u);

  p = Parameters(2400, 2, 8, 0, 0, 240, 240);
  ASSERT_EQ(SetScanParameter(&p), 1u);
  ASSERT_EQ(DoCalibration(0, 0, 0), 1u);
  EXPECT_EQ(Calibration().DPI_2400_Shading, 1u);
  EXPECT_EQ(std::filesystem::file_size(DriverFile("TKQ5316.shd")), 254400u);
  EXPECT_EQ(Calibration().gBookShadingDataExist, 1u);
  ASSERT_EQ(GetCalibrationStatus(&calibration), 1u);
  EXPECT_EQ(calibration, 0);

  // An unknown kind: refused, and the scan's set-up counter dropped.
  EXPECT_EQ(DoCalibration(3, 0, 0), 0u);
  EXPECT_EQ(Status(), kDevStatusInvalid);
  EXPECT_EQ(Interface().gScanFlag, 0u);
  EXPECT_EQ(Calibration().WaitForDoCaliFlag, 0u);
}

TEST_F(Operations, GetCalibrationStatusFollowsTheLampOfTheSharedFile) {
  std::vector<unsigned short> white(3 * kShadingValues, 40000), black(3 * kShadingValues, 2000);
  const auto file = [&](bool film) {
    Light().XPA_scan = film ? 1 : 0;
    ASSERT_EQ(write_shading_file("TKQ5316.shd", white.data(), black.data()), 1);
    Light().XPA_scan = 0;
  };
  Calibration().gBookShadingDataExist = Calibration().gFAUShadingDataExist =
      Calibration().gIRShadingDataExist = 1;
  const auto status = [&](UInt8 light, UInt8 infrared) {
    Light().gTPUParam.lightSource = light;
    Light().gTPUParam.infrared = infrared;
    UInt8 s = 0x77;
    EXPECT_EQ(GetCalibrationStatus(&s), 1u);
    return int(s);
  };
  EXPECT_EQ(status(1, 1), 2);  // the flag alone: no file for the scan to read
  ASSERT_EQ(write_shading_file("TKQ5316I.shd", white.data(), black.data()), 1);
  file(false);
  EXPECT_EQ(status(0, 0), 0);
  EXPECT_EQ(status(1, 0), 2);  // the film lamp's was overwritten
  EXPECT_EQ(status(1, 1), 0);  // the infrared light has its own file
  std::filesystem::resize_file(DriverFile("TKQ5316I.shd"), 1000);
  EXPECT_EQ(status(1, 1), 2);  // not whole
  file(true);
  EXPECT_EQ(status(0, 0), 2);
  EXPECT_EQ(status(1, 0), 0);
  Calibration().gFAUShadingDataExist = 0;
  EXPECT_EQ(status(1, 0), 2);
  EXPECT_EQ(status(7, 0), 0x77);  // another light source: unchanged
}

TEST_F(Operations, ReadScanInOneBytePiecesGivesTheSameStream) {
  ASSERT_TRUE(Ready());
  // Colour (each piece passes through the pack buffer) over the rings.
  const SCANPARAMETER p = Parameters(300, 4, 24, 11000, 9500, 400, 200);
  const std::vector<uint8_t> lines = Scan(p, 150);
  ASSERT_EQ(StopScan(), 1u);
  EXPECT_EQ(Interface().gAfterScanFlag, 1u);
  const std::vector<uint8_t> bytes = Scan(p, 1);
  ASSERT_EQ(lines.size(), 50u * 25 * 3);
  EXPECT_EQ(bytes, lines);
  std::set<uint8_t> values(lines.begin(), lines.end());
  EXPECT_GT(values.size(), 8u);  // not one flat colour
}

TEST_F(Operations, ReadScanNeverReadsPastTheScan) {
  ASSERT_TRUE(Ready());
  SCANPARAMETER p = Parameters(150, 2, 16, 2400, 2400, 1600, 1600);
  ASSERT_EQ(SetScanParameter(&p), 1u);
  ASSERT_EQ(DoCalibration(0, 0, 0), 1u);
  ASSERT_EQ(StartScan(), 1u);
  const uint32_t total = 100u * 100 * 2;
  std::vector<uint8_t> image(total + 1);
  UInt8 scratch;
  // More than the scan holds: refused, nothing taken.
  EXPECT_EQ(ReadScan(&scratch, image.data(), total + 1), 0u);
  EXPECT_EQ(Status(), kDevStatusInvalid);
  ASSERT_EQ(ReadScan(&scratch, image.data(), total), 1u) << int(Status());
  const size_t reads = BulkReads();
  EXPECT_EQ(ReadScan(&scratch, image.data(), 1), 0u);
  EXPECT_EQ(Status(), kDevStatusInvalid);
  EXPECT_EQ(BulkReads(), reads);
  EXPECT_EQ(ReadScan(&scratch, image.data(), 0), 1u);
  EXPECT_TRUE(AllScanDataRead());
  ASSERT_EQ(StopScan(), 1u);
  // A stopped scan has nothing left.
  EXPECT_EQ(ReadScan(&scratch, image.data(), 1), 0u);
  EXPECT_EQ(Status(), kDevStatusInvalid);
}

TEST_F(Operations, ReadScanAfterAFailureKeepsTheStatus) {
  ASSERT_TRUE(Ready());
  SCANPARAMETER p = Parameters(150, 2, 8, 2400, 2400, 1600, 1600);
  ASSERT_EQ(SetScanParameter(&p), 1u);
  ASSERT_EQ(StartScan(), 1u);
  emu->DisconnectAt(1);
  std::vector<uint8_t> image(100);
  UInt8 scratch;
  EXPECT_EQ(ReadScan(&scratch, image.data(), 100), 0u);
  EXPECT_EQ(Interface().gErrorCode, kDevStatusUsbFailure);
  EXPECT_EQ(ReadScan(&scratch, image.data(), 1), 0u);  // refused at once
  EXPECT_EQ(Status(), kDevStatusUsbFailure);
  emu->Configure("");
}

TEST_F(Operations, StartScanNeedsAcceptedParameters) {
  gScanGeometry = ScanGeometry{};
  EXPECT_EQ(StartScan(), 0u);
  EXPECT_EQ(Status(), kDevStatusInvalid);
  EXPECT_EQ(ScanBufferBytes(), 0u);
}

TEST_F(Operations, TheScanBufferHoldsAnEighthOfTheLinesAtMost) {
  vx::SetTempFreeMem(30 * 1048576);  // a third is more than 2 MB
  const struct {
    const char* what;
    SCANPARAMETER p;
    uint32_t bytes;
  } cases[] = {
      // 16 lines: the whole scan.
      {"16 colour lines", Parameters(300, 4, 24, 0, 0, 8000, 128), 16 * 3000},
      // 800 grey lines of 1000 pixels: 100 lines.
      {"800 grey lines", Parameters(300, 2, 8, 0, 0, 8000, 6400), 100 * 1000},
      // A large scan: the budget, 2 MB, in whole lines of 3 x R.
      {"a large colour scan", Parameters(600, 4, 48, 0, 0, 20000, 28000), 2097152 / 30000 * 30000},
  };
  for (const auto& c : cases) {
    SCANPARAMETER p = c.p;
    ASSERT_EQ(SetScanParameter(&p), 1u) << c.what;
    SetRefFreeMemory();
    ASSERT_EQ(AllocateScanBuffer(), kDevStatusOK) << c.what;
    EXPECT_EQ(ScanBufferBytes(), c.bytes) << c.what;
    ReleaseScanBuffer();
    ASSERT_EQ(StopScan(), 1u);
  }
  EXPECT_EQ(ScanMemoryBudget(), 2097152u);
  vx::ResetTempFreeMem();
}

TEST_F(Operations, TestScannerSetsTheLampOffTime) {
  ASSERT_EQ(InitializeScanner(), 1u);
  const auto fields = [&] {
    return std::pair<int, int>(emu->WrittenRegister(0x29) & 0x0F,
                               emu->WrittenRegister(0x2A) & 0x0F);
  };
  const auto stored = [] {
    std::ifstream in(DriverFile("TKQ5316C.shd"), std::ios::binary);
    return in.get();
  };
  EXPECT_EQ(TestScanner(32, 0, 1, 6), 0u);
  EXPECT_EQ(Status(), kDevStatusInvalid);
  EXPECT_EQ(TestScanner(32, 0, 1, 8), 1u);
  EXPECT_EQ(fields(), std::make_pair(2, 2));
  EXPECT_EQ(stored(), 8);
  EXPECT_EQ(TestScanner(32, 0, 1, 255), 1u);
  EXPECT_EQ(fields(), std::make_pair(0, 0));
  EXPECT_EQ(stored(), 8);  // the file keeps the time
  EXPECT_EQ(TestScanner(32, 0, 0, 255), 1u);
  EXPECT_EQ(fields(), std::make_pair(3, 3));
  EXPECT_EQ(stored(), 12);

  EXPECT_EQ(TestScanner(1, 2, 0, 0), 1u);
  EXPECT_EQ(emu->WrittenRegister(0x2A) & 0x10, 0x10);
  EXPECT_EQ(TestScanner(1, 0, 0, 0), 1u);
  EXPECT_EQ(emu->WrittenRegister(0x2A) & 0x10, 0);
  EXPECT_EQ(TestScanner(1, 3, 0, 0), 0u);
  EXPECT_EQ(Status(), kDevStatusInvalid);
  EXPECT_EQ(TestScanner(9, 0, 0, 0), 0u);
  EXPECT_EQ(Status(), kDevStatusInvalid);
}

TEST_F(Operations, TheSelfTestRunsAndFindsALockedCarriage) {
  ASSERT_EQ(InitializeScanner(), 1u);
  EXPECT_EQ(TestScanner(4, 0, 0, 0), 1u) << int(Status());
  emu->Configure("carriage=locked");
  EXPECT_EQ(TestScanner(4, 0, 0, 0), 0u);
  EXPECT_EQ(Status(), kDevStatusCarriageLocked);
  EXPECT_TRUE(ErrorIndicated());
  emu->Configure("");
}

TEST_F(Operations, GetAGDataReplacesValuesOutOfRangeByTheLightsFallback) {
  const struct {
    UInt32 film;
    UInt8 type;
    UInt16 factors;
  } cases[] = {{0, 0, 0x1000}, {1, 0, 0x5000}, {1, 2, 0x1000}, {1, 3, 0x6000}};
  for (const auto& c : cases) {
    // Every value outside its group's range of [0x0800, 0x0900].
    for (int w = 0; w <= 20; ++w) Session().ScanCond.Word(w + 2) = 0x3000;
    for (int min : {0, 3, 6, 11, 16}) {
      Session().ScanCond.Word(min + 2) = 0x0800;
      Session().ScanCond.Word(min + 3) = 0x0900;
    }
    Session().ScanCond.Word(9 + 2) = 0x0880;  // one value in range stays
    Light().gFAUFlag = c.film;
    Light().gFAUModeFlag = c.type;
    tagsAgParameter gain{};
    gain.words[21] = 0xABCD;
    Interface().gAGParam.words[21] = 0x1234;
    ASSERT_EQ(GetAGData(&gain), 1u);
    for (int w : {2, 18, 19, 20}) EXPECT_EQ(gain.words[w], c.factors) << int(c.type) << " " << w;
    for (int w : {5, 8, 10, 13, 14, 15}) EXPECT_EQ(gain.words[w], 0x1000) << w;
    EXPECT_EQ(gain.words[9], 0x0880);
    EXPECT_EQ(gain.words[0], 0x0800);
    EXPECT_EQ(gain.words[21], 0x1234);  // kept, neither checked nor set
  }
}

TEST_F(Operations, TablesWaitOnceAfterALightChangeAndTheMaskingTableGoesSixBitsDown) {
  UInt8 table[18] = {0x80, 0x00, 0x20, 0x00};
  Light().wait_ChgMode_flag = 1;
  const UInt32 before = TickCount();
  ASSERT_EQ(SetMaskingTable(table), 1u);
  EXPECT_GE(MillisecondsSince(before), 300u);
  EXPECT_EQ(Light().wait_ChgMode_flag, 0u);
  EXPECT_EQ(Calibration().MaskTable[0], 0x02);
  EXPECT_EQ(Calibration().MaskTable[1], 0x00);
  EXPECT_EQ(Calibration().MaskTable[2], 0x00);
  EXPECT_EQ(Calibration().MaskTable[3], 0x80);
  EXPECT_EQ(Calibration().Download_masking, 1u);
  EXPECT_EQ(Interface().gMaskButton, 0u);
  EXPECT_EQ(Interface().gSysUsed, 0u);

  std::vector<uint16_t> gamma(65536);
  for (size_t i = 0; i < gamma.size(); ++i) gamma[i] = uint16_t(65535 - i);
  ASSERT_EQ(SetFirstGamma(reinterpret_cast<uint8_t*>(gamma.data()), 1, 131072), 1u);
  EXPECT_EQ(Memory16(kFirstGammaAddress1 + 2), 65534);
  EXPECT_EQ(SetSecondGamma(reinterpret_cast<uint8_t*>(gamma.data()), 9, 131072), 0u);
  EXPECT_EQ(Status(), kDevStatusTableTransfer);
}

TEST_F(Operations, TerminateDriverWaitsForTheLockAfterAScan) {
  Shadow().scanner_model = 0;  // the sensor is consulted only before the first initialisation
  Interface().gAfterScanFlag = 1;
  emu->HoldLock(600);
  const UInt32 before = TickCount();
  EXPECT_EQ(TerminateDriver(), 1u);
  EXPECT_GE(MillisecondsSince(before), 600u);
  EXPECT_EQ(Interface().gAfterScanFlag, 0u);
  EXPECT_EQ(emu->OpenHandles(), 0);

  ASSERT_EQ(FindScannerEx(EmulatorAccess::Bundle().c_str()), 1u);
  Interface().gAfterScanFlag = 1;
  emu->HoldLock(0xFFFFFFFFu);
  EXPECT_EQ(TerminateDriver(), 0u);
  EXPECT_EQ(Status(), kDevStatusCarriageTimeout);
  EXPECT_EQ(emu->OpenHandles(), 0);  // closed all the same
  emu->HoldLock(0);
}

TEST_F(Operations, AfterAScanTheFilmAdapterQueryWaitsForTheCarriage) {
  ASSERT_TRUE(Ready());
  SCANPARAMETER p = Parameters(75, 2, 8, 2400, 2400, 240, 240);
  ASSERT_EQ(SetScanParameter(&p), 1u);
  ASSERT_EQ(StartScan(), 1u);
  ASSERT_EQ(StopScan(), 1u);
  EXPECT_EQ(Interface().gAfterScanFlag, 1u);
  EXPECT_EQ(Interface().gScanFlag, 0u);
  EXPECT_EQ(Interface().gGetScanThread, 0u);
  tagTPUParameter tpu{};
  ASSERT_EQ(GetTPUMode(&tpu), 1u);
  EXPECT_EQ(Interface().gAfterScanFlag, 0u);
  EXPECT_EQ(tpu.attached, 1);
  EXPECT_TRUE(get_at_home_p03());
}

TEST_F(Operations, ACarriageThatNeverComesHomeIsWaitedForThirtySecondsAcrossTheCountersWrap) {
  emu->Configure("carriage=stuck");
  Interface().gAfterScanFlag = 1;
  ClockBeforeWrap(600);  // ten seconds into the wait
  const UInt32 before = TickCount();
  tagTPUParameter tpu{};
  EXPECT_EQ(GetTPUMode(&tpu), 0u);
  EXPECT_EQ(Status(), kDevStatusCarriageTimeout);
  EXPECT_GE(MillisecondsSince(before), 30000u);
  emu->Configure("");
}

TEST_F(Operations, AFaultedScanStartLeavesNoScanSetUp) {
  ASSERT_TRUE(Ready());
  SCANPARAMETER p = Parameters(75, 2, 8, 2400, 2400, 240, 240);
  // Taking the parameters asks nothing of the scanner: no request to fault.
  emu->Trace(1);
  emu->FailRequest(1);
  ASSERT_EQ(Checked<SetScanParameter>::Call(&p), 1u);
  EXPECT_TRUE(emu.Events().empty());
  emu->Configure("");

  emu->Trace(1);
  ASSERT_EQ(Checked<StartScan>::Call(), 1u);
  UInt32 requests = 0;
  for (const VxEmuEvent& e : emu.Events()) {
    if (e.kind >= kVxEmuControlOut && e.kind <= kVxEmuBulkIn) ++requests;
  }
  ASSERT_EQ(Checked<StopScan>::Call(), 1u);
  ASSERT_GT(requests, 16u);

  // A request failed anywhere in the start: the start fails and the scan is
  // dropped with it, so the next parameters are taken, not refused as busy.
  int failed = 0;
  for (UInt32 n = 1; n <= requests; n += requests / 16) {
    ASSERT_EQ(Checked<SetScanParameter>::Call(&p), 1u) << "after a fault at request " << n;
    emu->FailRequest(n);
    if (Checked<StartScan>::Call() == 0) {
      ++failed;
      EXPECT_NE(Status(), kDevStatusOK) << n;
      EXPECT_EQ(Interface().gScanFlag, 0u) << n;
      EXPECT_EQ(Interface().gGetScanThread, 0u) << n;
    }
    emu->Configure("");
    EXPECT_EQ(Checked<StopScan>::Call(), 1u) << n;
    EXPECT_EQ(Interface().gScanFlag, 0u) << n;
  }
  EXPECT_GT(failed, 0);
  ASSERT_EQ(Checked<SetScanParameter>::Call(&p), 1u);
  EXPECT_EQ(Checked<StartScan>::Call(), 1u);
}

}  // namespace
