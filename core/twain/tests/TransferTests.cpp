// Transfers through the protocol layer with the fake scanner: image
// information, block sizes, memory transfers straight, turned in strips and
// through the band store, inverted pixels, cancel and device errors, the
// pending transfers that end the cycle, the native and file transfers, and
// the picture writer's refused writes.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/base/DriverFiles.h"
#include "core/twain/PictExporter.h"
#include "core/twain/TiffExporter.h"
#include "core/twain/TwHelper.h"
#include "core/twain/TwainMemory.h"
#include "core/twain/tests/ControllerTestSupport.h"
#include "platform/classlib/LException.h"
#include "platform/classlib/LWindow.h"
#include "platform/events/CarbonEvents.h"
#include "platform/events/Events.h"
#include "platform/events/Input.h"
#include "platform/files/Files.h"
#include "platform/movies/Movies.h"
#include "platform/testsupport/WaveFile.h"
#include "tools/twscan/PictReader.h"
#include "tools/twscan/TiffReader.h"

namespace fs = std::filesystem;

namespace {

struct Block {
  TW_UINT16 result;
  TW_IMAGEMEMXFER xfer;
  std::vector<UInt8> bytes;
};

// The delivered image, bits packed as the host receives them.
struct Image {
  UInt32 width = 0, length = 0, bpp = 0;
  std::vector<UInt8> data;
  UInt32 RowBytes() const { return UInt32((UInt64(width) * bpp + 7) / 8); }
  UInt64 Pixel(UInt32 x, UInt32 y) const {
    const UInt8* row = &data[UInt64(y) * RowBytes()];
    if (bpp == 1) return (row[x / 8] >> (7 - x % 8)) & 1;
    UInt64 bytes = bpp / 8, v = 0;
    for (UInt32 i = 0; i < bytes; ++i) v = v << 8 | row[x * bytes + i];
    return v;
  }
};

// The scanned image (before turning) of the plan.
Image Scanned(const FakeScanner::Plan& p) {
  Image img{p.width, p.rows, p.bitsPerPixel, {}};
  for (UInt32 y = 0; y < p.rows; ++y) {
    std::vector<UInt8> row = TestRow(y, p.width, p.bitsPerPixel);
    img.data.insert(img.data.end(), row.begin(), row.end());
  }
  return img;
}

// The scanned image turned as ICAP_ORIENTATION says (1 a quarter turn
// clockwise).
Image Turned(const Image& in, UInt32 orientation) {
  bool swap = orientation == 1 || orientation == 3;
  Image out{swap ? in.length : in.width, swap ? in.width : in.length, in.bpp, {}};
  out.data.assign(UInt64(out.RowBytes()) * out.length, 0);
  UInt32 bytes = in.bpp / 8;
  for (UInt32 oy = 0; oy < out.length; ++oy) {
    for (UInt32 ox = 0; ox < out.width; ++ox) {
      UInt32 x = ox, y = oy;
      if (orientation == 1) x = oy, y = in.length - 1 - ox;
      if (orientation == 2) x = in.width - 1 - ox, y = in.length - 1 - oy;
      if (orientation == 3) x = in.width - 1 - oy, y = ox;
      UInt64 v = in.Pixel(x, y);
      UInt8* row = &out.data[UInt64(oy) * out.RowBytes()];
      if (in.bpp == 1) {
        if (v) row[ox / 8] |= UInt8(0x80 >> (ox % 8));
      } else {
        for (UInt32 i = 0; i < bytes; ++i) row[ox * bytes + i] = UInt8(v >> (8 * (bytes - 1 - i)));
      }
    }
  }
  return out;
}

}  // namespace

class TransferTest : public ControllerTest {
 protected:
  // Opens, sets the image and enables without the window.
  void Start(TW_UINT16 pixelType, TW_UINT16 bitDepth, UInt32 width, UInt32 rows,
             UInt32 orientation = 0, UInt16 pixelFlavor = 0) {
    FakeScanner::Plan& p = TestController::sPlan;
    p.width = width;
    p.rows = rows;
    p.bitsPerPixel = bitDepth * (pixelType == 2 ? 3 : 1);
    bool turned = orientation == 1 || orientation == 3;
    // A source disabled after the last image is enabled again as it is.
    if (tpm::GetState() == kTwainStateLoaded) {
      ASSERT_EQ(Open(), TWRC_SUCCESS);
    }
    gController->Fake()->GetPlan() = p;
    SetCap(ICAP_PIXELTYPE, pixelType);
    SetCap(ICAP_BITDEPTH, bitDepth);
    SetCap(kCapColorMode, pixelType == 0 ? 0 : pixelType == 1 ? (bitDepth == 8 ? 1 : 2) : 3);
    SetCap(ICAP_ORIENTATION, SInt32(orientation));
    SetCap(ICAP_PIXELFLAVOR, pixelFlavor);
    SetCap(ICAP_XRESOLUTION, SInt32(300u << 16));
    SetCap(ICAP_YRESOLUTION, SInt32(300u << 16));
    SetCap(CAP_INDICATORS, 0);
    // The frame is the delivered image turned back: the scanned area.
    SetFrame(turned ? rows : width, turned ? width : rows);
    ASSERT_EQ(Enable(0), TWRC_SUCCESS);
    gNotified.clear();
  }
  // The frame in pixels, as the delivered image's width and length.
  void SetFrame(UInt32 width, UInt32 length) {
    bool turned = Cap(ICAP_ORIENTATION) == 1 || Cap(ICAP_ORIENTATION) == 3;
    double edges[4] = {0, 0, double(turned ? width : length), double(turned ? length : width)};
    const TW_UINT32 ids[4] = {kCapFrameTop, kCapFrameLeft, kCapFrameBottom, kCapFrameRight};
    for (int i = 0; i < 4; ++i)
      CCapMgr::SetCapValue(ids[i], reinterpret_cast<CapValue>(&edges[i]), -1);
  }
  Block Next(UInt32 bufferBytes) {
    Block b{};
    b.bytes.assign(bufferBytes, 0xEE);
    b.xfer.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, bufferBytes, b.bytes.data()};
    b.result = Call(DAT_IMAGEMEMXFER, MSG_GET, &b.xfer, DG_IMAGE);
    return b;
  }
  // Memory blocks until the transfer ends; the image assembled from them.
  std::vector<Block> TransferAll(UInt32 bufferBytes, Image& out) {
    TW_IMAGEINFO info{};
    if (tpm::GetState() == kTwainStateTransferring) {
      gController->GetImageInfo(&info);
    } else {
      EXPECT_EQ(Call(DAT_IMAGEINFO, MSG_GET, &info, DG_IMAGE), TWRC_SUCCESS);
    }
    out = Image{UInt32(info.ImageWidth), UInt32(info.ImageLength), UInt32(info.BitsPerPixel), {}};
    out.data.assign(UInt64(out.RowBytes()) * out.length, 0);
    std::vector<Block> blocks;
    for (int guard = 0; guard < 100000; ++guard) {
      Block b = Next(bufferBytes);
      blocks.push_back(b);
      const TW_IMAGEMEMXFER& x = b.xfer;
      if (b.result != TWRC_SUCCESS && b.result != TWRC_XFERDONE) break;
      // Place the block: whole bytes of rows at XOffset (1-bit offsets are
      // whole bytes).
      UInt32 byteOffset = UInt32(UInt64(x.XOffset) * out.bpp / 8);
      for (UInt32 r = 0; r < x.Rows; ++r) {
        EXPECT_LE(x.YOffset + r, out.length);
        if (x.YOffset + r >= out.length) break;
        std::copy_n(&b.bytes[UInt64(r) * x.BytesPerRow], (UInt64(x.Columns) * out.bpp + 7) / 8,
                    &out.data[UInt64(x.YOffset + r) * out.RowBytes() + byteOffset]);
      }
      if (out.bpp == 1 && x.Columns != 0) {
        EXPECT_EQ(x.XOffset % 8, 0u) << "1-bit blocks start on a byte";
      }
      if (b.result == TWRC_XFERDONE) break;
    }
    return blocks;
  }
  // A host's one-value MSG_SET; the condition code of a refusal.
  TW_UINT16 HostSet(TW_UINT16 id, TW_UINT16 value, TW_UINT16* condition = nullptr) {
    TW_HANDLE h = TWNewHandle(sizeof(TW_ONEVALUE));
    const TW_ONEVALUE one{TWTY_UINT16, value};
    std::memcpy(TWLockHandle(h), &one, sizeof one);
    TW_CAPABILITY cap{id, TWON_ONEVALUE, h};
    TW_UINT16 rc = Call(DAT_CAPABILITY, MSG_SET, &cap);
    TWDisposeHandle(h);
    TW_STATUS status{};
    Call(DAT_STATUS, MSG_GET, &status);
    if (condition) *condition = status.ConditionCode;
    return rc;
  }
  // The items of an enumeration of 16-bit items, as a host's MSG_GET has them.
  std::vector<UInt32> Offered(TW_UINT16 id) {
    TW_CAPABILITY cap{id, TWON_DONTCARE16, nullptr};
    std::vector<UInt32> items;
    EXPECT_EQ(Call(DAT_CAPABILITY, MSG_GET, &cap), TWRC_SUCCESS);
    if (!cap.hContainer) return items;
    const auto* e = static_cast<const TW_ENUMERATION*>(TWLockHandle(cap.hContainer));
    for (TW_UINT32 i = 0; i < e->NumItems; ++i) {
      TW_UINT16 v;
      std::memcpy(&v, e->ItemList + 2 * i, 2);
      items.push_back(v);
    }
    TWDisposeHandle(cap.hContainer);
    return items;
  }
  TW_UINT16 EndXfer(TW_UINT16* count = nullptr) {
    TW_PENDINGXFERS pending{};
    TW_UINT16 rc = Call(DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    if (count) *count = pending.Count;
    return rc;
  }
};

TEST_F(TransferTest, ImageInformationAndBlockSizes) {
  Start(2, 8, 40, 30);
  TW_IMAGEINFO info{};
  ASSERT_EQ(Call(DAT_IMAGEINFO, MSG_GET, &info, DG_IMAGE), TWRC_SUCCESS);
  EXPECT_EQ(info.ImageWidth, 40);
  EXPECT_EQ(info.ImageLength, 30);
  EXPECT_EQ(info.SamplesPerPixel, 3);
  EXPECT_EQ(info.BitsPerPixel, 24);
  EXPECT_EQ(info.BitsPerSample[2], 8);
  EXPECT_EQ(info.PixelType, 2);
  EXPECT_EQ(UTwHelper::Fix32ToUInt32(info.XResolution), 300u << 16);
  TW_SETUPMEMXFER setup{};
  ASSERT_EQ(Call(DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
  EXPECT_EQ(setup.MinBufSize, 120u) << "one row";
  EXPECT_EQ(setup.Preferred, 120u * 16);
  EXPECT_EQ(setup.MaxBufSize, 120u * 16);
}

struct ModeCase {
  TW_UINT16 type, depth;
  UInt16 flavor;
};
class MemoryTransferTest : public TransferTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(MemoryTransferTest, DeliversTheScannedRows) {
  const ModeCase c = GetParam();
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle == 0 ? "first image" : "enabled again");
    HostNotifications().clear();
    Start(c.type, c.depth, 37, 45, 0, c.flavor);
    Image got;
    std::vector<Block> blocks = TransferAll(600, got);
    ASSERT_EQ(blocks.back().result, TWRC_XFERDONE);
    EXPECT_EQ(got.data, Scanned(TestController::sPlan).data);
    for (const Block& b : blocks) EXPECT_LE(b.xfer.BytesWritten, 600u);
    TW_UINT16 count = 9;
    ASSERT_EQ(EndXfer(&count), TWRC_SUCCESS);
    EXPECT_EQ(count, 0);
    // The polling host saw the transfer-ready message first, and the close
    // request only now.
    EXPECT_EQ(HostMessages(), (std::vector<TW_UINT16>{MSG_XFERREADY, MSG_CLOSEDSREQ}));
    EXPECT_EQ(WaitingMessage(), MSG_CLOSEDSREQ);
    ASSERT_EQ(Disable(), TWRC_SUCCESS);
  }
}
INSTANTIATE_TEST_SUITE_P(EveryMode, MemoryTransferTest,
                         testing::Values(ModeCase{0, 1, 1}, ModeCase{1, 8, 0}, ModeCase{1, 16, 0},
                                         ModeCase{2, 8, 0}, ModeCase{2, 16, 0}));

TEST_F(TransferTest, PixelsOfTheOtherFlavourArriveInverted) {
  Start(1, 8, 16, 8, 0, 1);
  Image got;
  ASSERT_EQ(TransferAll(4096, got).back().result, TWRC_XFERDONE);
  Image scanned = Scanned(TestController::sPlan);
  for (std::size_t i = 0; i < got.data.size(); ++i) ASSERT_EQ(got.data[i], UInt8(~scanned.data[i]));
}

TEST_F(TransferTest, OneBitQuarterTurnInStripsOfTwoThenEight) {
  host = Identity(5, "Adobe", "Photoshop", "Photoshop");  // turns in strips
  TestController::sPlan.rowsPerTurn = 10;
  Start(0, 1, 24, 10, 1, 1);
  Image got;
  std::vector<Block> blocks = TransferAll(64, got);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].xfer.Columns, 2u);
  EXPECT_EQ(blocks[0].xfer.XOffset, 8u);
  EXPECT_EQ(blocks[1].xfer.Columns, 8u);
  EXPECT_EQ(blocks[1].xfer.XOffset, 0u);
  EXPECT_EQ(blocks[1].result, TWRC_XFERDONE);
  EXPECT_EQ(got.data, Turned(Scanned(TestController::sPlan), 1).data);
}

// However few rows a turn brings, a 1-bit strip waits for the whole bytes
// the host's block holds.
TEST_F(TransferTest, OneBitStripsWaitForWholeBytes) {
  host = Identity(5, "Adobe", "Photoshop", "Photoshop");
  TestController::sPlan.rowsPerTurn = 5;
  Start(0, 1, 24, 20, 3, 1);
  Image got;
  std::vector<Block> blocks = TransferAll(64, got);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].xfer.Columns, 16u) << "the block holds 16 rows";
  EXPECT_EQ(blocks[1].xfer.Columns, 4u);
  EXPECT_EQ(blocks[1].xfer.XOffset, 16u);
  EXPECT_EQ(blocks[1].result, TWRC_XFERDONE);
  EXPECT_EQ(got.data, Turned(Scanned(TestController::sPlan), 3).data);
}

namespace {

enum class Way { kStraight, kStrips, kBandStore, kNoEmptyBlocks };

// A host that takes each way: strips for the one Adobe host, no empty block
// for a host that takes one for the end.
TW_IDENTITY HostFor(Way way) {
  if (way == Way::kStrips) return Identity(5, "Adobe", "Photoshop", "Photoshop");
  if (way == Way::kNoEmptyBlocks) {
    return Identity(5, "Working Group", "Direct-Connect", "Sample Application");
  }
  return Identity(1, "Someone", "Scanning", "Scanning App");
}

UInt32 OrientationFor(Way way) { return way == Way::kStrips ? 2 : way == Way::kBandStore ? 1 : 0; }

}  // namespace

struct FillCase {
  Way way;
  UInt32 rowsPerTurn, bufferRows;
};
class FilledBlockTest : public TransferTest, public testing::WithParamInterface<FillCase> {};

// 8-bit grey rows of 40 bytes and a host block of 439 bytes: every block
// carries the 10 whole rows it holds, whatever the scan thread hands on a
// turn; only a strip, turned in the row buffer, is held to the rows the
// buffer takes. The last block carries the rest; the band store is filled a
// full strip a block.
TEST_P(FilledBlockTest, BlocksFillTheHostsBuffer) {
  const FillCase c = GetParam();
  host = HostFor(c.way);
  TestController::sPlan.rowsPerTurn = c.rowsPerTurn;
  TestController::sPlan.bufferRows = c.bufferRows;
  const UInt32 orientation = OrientationFor(c.way);
  Start(1, 8, 40, 45, orientation);
  Image got;
  std::vector<Block> blocks = TransferAll(439, got);
  ASSERT_EQ(blocks.back().result, TWRC_XFERDONE);
  EXPECT_EQ(got.data, Turned(Scanned(TestController::sPlan), orientation).data);
  std::vector<UInt32> rows;
  for (const Block& b : blocks) rows.push_back(b.xfer.Rows);
  const UInt32 full = c.way == Way::kStrips ? std::min(10u, c.bufferRows) : 10;
  std::vector<UInt32> expected;
  if (c.way == Way::kBandStore) {
    // Five strips of 10 scanned rows (the last of 5) fill the store; then
    // rows of 45 pixels, 9 a block.
    expected = {0, 0, 0, 0, 0, 9, 9, 9, 9, 4};
  } else {
    for (UInt32 left = 45; left > 0; left -= std::min(full, left))
      expected.push_back(std::min(full, left));
  }
  EXPECT_EQ(rows, expected);
}
INSTANTIATE_TEST_SUITE_P(
    EveryWay, FilledBlockTest,
    testing::Values(FillCase{Way::kStraight, 1, 64}, FillCase{Way::kStraight, 7, 64},
                    FillCase{Way::kStraight, 3, 8}, FillCase{Way::kStrips, 1, 64},
                    FillCase{Way::kStrips, 3, 8}, FillCase{Way::kBandStore, 3, 64}));

class EarlyEndTest : public TransferTest, public testing::WithParamInterface<Way> {};

// A scan that stops without an error after 20 of 45 rows gives no more: the
// transfer fails with a condition at once, never answers empty blocks for
// ever (nor loops inside one call for a host that takes no empty block),
// and the driver closes itself.
TEST_P(EarlyEndTest, AScanThatEndsBeforeItsLastRowFails) {
  host = HostFor(GetParam());
  TestController::sPlan.stopAfterRows = 20;
  const UInt32 orientation = OrientationFor(GetParam());
  Start(1, 8, 40, 45, orientation);
  Image got;
  std::vector<Block> blocks = TransferAll(439, got);
  EXPECT_EQ(blocks.back().result, TWRC_FAILURE);
  EXPECT_LE(blocks.size(), 4u);
  EXPECT_EQ(tpm::GetState(), kTwainStateFailed);
  TW_STATUS status{};
  Call(DAT_STATUS, MSG_GET, &status);
  EXPECT_EQ(status.ConditionCode, TWCC_OPERATIONERROR);
  EXPECT_TRUE(CIop::GetExitDriverFlag());
  EndXfer();
  EXPECT_EQ(HostMessages().back(), MSG_CLOSEDSREQ);
}
INSTANTIATE_TEST_SUITE_P(EveryWay, EarlyEndTest,
                         testing::Values(Way::kStraight, Way::kStrips, Way::kBandStore,
                                         Way::kNoEmptyBlocks));

struct TurnCase {
  TW_UINT16 type, depth;
  UInt32 orientation;
};
class TurnedTransferTest : public TransferTest, public testing::WithParamInterface<TurnCase> {};

TEST_P(TurnedTransferTest, InStrips) {
  const TurnCase c = GetParam();
  host = Identity(5, "Adobe", "Photoshop", "Photoshop");  // turns in strips
  Start(c.type, c.depth, 37, 29, c.orientation, c.type == 0 ? 1 : 0);
  Image got;
  ASSERT_EQ(TransferAll(2000, got).back().result, TWRC_XFERDONE);
  EXPECT_EQ(got.data, Turned(Scanned(TestController::sPlan), c.orientation).data);
}

// Zero-length blocks until the whole image is in the band store, then at
// most 50 rows a block.
TEST_P(TurnedTransferTest, ThroughTheBandStore) {
  const TurnCase c = GetParam();
  Start(c.type, c.depth, 130, 45, c.orientation, c.type == 0 ? 1 : 0);
  Image got;
  std::vector<Block> blocks = TransferAll(130 * 3 * 60, got);
  ASSERT_EQ(blocks.back().result, TWRC_XFERDONE);
  bool delivering = false;
  for (const Block& b : blocks) {
    if (b.xfer.Rows != 0) delivering = true;
    if (!delivering) {
      EXPECT_EQ(b.xfer.BytesWritten, 0u);
    } else if (b.result == TWRC_SUCCESS) {
      EXPECT_EQ(b.xfer.Rows, 50u);
    }
    EXPECT_LE(b.xfer.Rows, 50u);
  }
  EXPECT_EQ(got.data, Turned(Scanned(TestController::sPlan), c.orientation).data);
}
INSTANTIATE_TEST_SUITE_P(EveryDepthAndDirection, TurnedTransferTest,
                         testing::Values(TurnCase{0, 1, 1}, TurnCase{0, 1, 3}, TurnCase{1, 8, 1},
                                         TurnCase{1, 8, 3}, TurnCase{2, 8, 1}, TurnCase{2, 16, 3},
                                         TurnCase{1, 8, 2}));

TEST_F(TransferTest, HalfTurnInStripsFillsFromTheBottom) {
  host = Identity(5, "Adobe", "Photoshop", "Photoshop");
  Start(1, 8, 30, 40, 2);
  Image got;
  std::vector<Block> blocks = TransferAll(30 * 6, got);
  ASSERT_EQ(blocks.back().result, TWRC_XFERDONE);
  UInt32 last = 40;
  for (const Block& b : blocks) {
    if (b.xfer.Rows == 0) continue;
    EXPECT_EQ(b.xfer.YOffset + b.xfer.Rows, last);
    last = b.xfer.YOffset;
  }
  EXPECT_EQ(last, 0u);
  EXPECT_EQ(got.data, Turned(Scanned(TestController::sPlan), 2).data);
}

// The finished sound plays after the last block; the block returns once it
// has ended, and the driver's windows handled their events meanwhile.
TEST_F(TransferTest, TheLastBlockReturnsOnceTheFinishedSoundHasPlayed) {
  const std::string path = testing::TempDir() + "finished.wav";
  vx::testsupport::WriteWave(path, 1);
  FSSpec sound{};
  ASSERT_EQ(vx::FSSpecFromPath(path, &sound), noErr);
  Start(1, 8, 40, 30);
  SetCap(kCapTellToFinishSound, 1);
  CCapMgr::SetCapValue(kCapSoundFileSpec, CapValue(&sound), -1);
  // Without the progress window nothing else of a transfer takes events:
  // only the wait for the sound handles this key.
  kit::Input::Key('a', 0);
  Image got;
  std::vector<Block> blocks = TransferAll(4096, got);
  ASSERT_FALSE(blocks.empty());
  ASSERT_EQ(blocks.back().result, TWRC_XFERDONE);
  EventRecord pending{};
  EXPECT_FALSE(EventAvail(keyDownMask, &pending));
  ASSERT_EQ(kit::PlayedMovies().size(), 1u);
  const kit::MovieRecord& played = kit::PlayedMovies()[0];
  EXPECT_EQ(played.path, path);
  EXPECT_TRUE(played.finished) << "the transfer waited for its end";
  EXPECT_GE(played.endTick - played.startTick, 60u);
  std::remove(path.c_str());
}

TEST_F(TransferTest, CancelAndDeviceErrorEndTheTransfer) {
  Start(1, 8, 40, 60);
  Next(400);
  gController->ProcessCommand(kCmdCancelScan, nullptr);
  Block cancelled = Next(400);
  EXPECT_EQ(cancelled.result, TWRC_CANCEL);
  EXPECT_EQ(tpm::GetState(), kTwainStateCancelled);
  EXPECT_FALSE(CIop::GetExitDriverFlag()) << "a cancel keeps the driver open";
  ASSERT_EQ(Call(DAT_PENDINGXFERS, MSG_RESET, nullptr), TWRC_SUCCESS);
  ASSERT_EQ(Disable(), TWRC_SUCCESS);

  HostNotifications().clear();
  TestController::sPlan.failAfterRows = 20;
  Start(1, 8, 40, 60);
  // An earlier failure whose condition the host never asked for.
  ASSERT_EQ(Call(0x7FFF, MSG_GET, nullptr), TWRC_FAILURE);
  Image got;
  std::vector<Block> blocks = TransferAll(400, got);
  EXPECT_EQ(blocks.back().result, TWRC_FAILURE);
  EXPECT_EQ(tpm::GetState(), kTwainStateFailed);
  TW_STATUS status{};
  Call(DAT_STATUS, MSG_GET, &status);
  EXPECT_EQ(status.ConditionCode, TWCC_OPERATIONERROR) << "a failure names its condition";
  EXPECT_TRUE(CIop::GetExitDriverFlag());
  EndXfer();
  EXPECT_EQ(HostMessages().back(), MSG_CLOSEDSREQ) << "the driver closes itself";
}

// The host ends (MSG_ENDXFER) or resets (MSG_RESET) a memory transfer after
// its first, a middle or its last block, straight or through the band store:
// the scan is finished, its files are gone, nothing is pending, the source is
// back in state 5, and the next image arrives whole.
TEST_F(TransferTest, EndingOrResettingATransferStopsItsScan) {
  struct Case {
    TW_UINT16 msg;
    UInt32 rowsBefore;  // rows delivered before the host stops (60 in all)
    UInt32 orientation;
  };
  const Case cases[] = {
      {MSG_ENDXFER, 1, 0}, {MSG_ENDXFER, 30, 0}, {MSG_ENDXFER, 50, 0}, {MSG_ENDXFER, 0, 1},
      {MSG_RESET, 1, 0},   {MSG_RESET, 30, 0},   {MSG_RESET, 50, 0},   {MSG_RESET, 0, 1},
  };
  const fs::path temporary =
      fs::path(std::getenv("TMPDIR")) / ("vellumix-" + std::to_string(getuid()));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.msg == MSG_RESET ? "reset" : "end") << " after "
                                    << c.rowsBefore << " rows, orientation " << c.orientation);
    HostNotifications().clear();
    Start(1, 8, 40, 60, c.orientation);
    UInt32 rows = 0;
    int blocks = 0;
    do {
      Block b = Next(400);
      ASSERT_EQ(b.result, TWRC_SUCCESS) << "the transfer is not over yet";
      rows += b.xfer.Rows;
      ++blocks;
    } while (rows < c.rowsBefore || blocks < 2);
    ASSERT_EQ(tpm::GetState(), kTwainStateTransferring);
    FakeScanner* scanner = gController->Fake();
    const int finished = scanner->finished;

    TW_PENDINGXFERS pending{9, 0};
    EXPECT_EQ(Call(DAT_PENDINGXFERS, c.msg, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    EXPECT_EQ(tpm::GetState(), kTwainStateEnabled);
    EXPECT_GT(scanner->finished, finished) << "the scan is finished";
    std::error_code ec;
    EXPECT_TRUE(!fs::exists(temporary, ec) || fs::is_empty(temporary, ec))
        << "the band store's file is gone";
    pending.Count = 9;
    EXPECT_EQ(Call(DAT_PENDINGXFERS, MSG_GET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0) << "nothing pending";
    const int scans = scanner->scans;
    Block after = Next(400);
    EXPECT_EQ(after.result, TWRC_FAILURE) << "no rows after the host stopped";
    EXPECT_EQ(+after.xfer.Rows, 0u);
    TW_STATUS status{};
    Call(DAT_STATUS, MSG_GET, &status);
    EXPECT_EQ(status.ConditionCode, TWCC_SEQERROR);
    EXPECT_EQ(scanner->scans, scans) << "nor a new scan";
    EXPECT_EQ(WaitingMessage(), MSG_CLOSEDSREQ);
    ASSERT_EQ(Disable(), TWRC_SUCCESS);

    Start(1, 8, 40, 60, c.orientation);
    Image got;
    ASSERT_EQ(TransferAll(400, got).back().result, TWRC_XFERDONE);
    EXPECT_EQ(got.data, Turned(Scanned(TestController::sPlan), c.orientation).data);
    ASSERT_EQ(EndXfer(), TWRC_SUCCESS);
    ASSERT_EQ(Disable(), TWRC_SUCCESS);
  }
}

// Closes the scan's progress window, as an event the progress pump
// dispatches may.
OSStatus CloseProgress(EventHandlerCallRef, EventRef, void*) {
  if (LWindow* w = LWindow::FindWindowByID(kScanProgressWindowID)) w->DoClose();
  return noErr;
}

TEST_F(TransferTest, AProgressWindowAnEventClosesIsNotUpdatedAfterwards) {
  Start(1, 8, 40, 60);
  SetCap(CAP_INDICATORS, 1);
  constexpr UInt32 kClass = Fcc("test");
  EventTypeSpec type{kClass, 1};
  EventHandlerRef handler = nullptr;
  ASSERT_EQ(
      InstallEventHandler(GetApplicationEventTarget(), CloseProgress, 1, &type, nullptr, &handler),
      noErr);
  EventRef close = nullptr;
  ASSERT_EQ(CreateEvent(nullptr, kClass, 1, 0, kEventAttributeNone, &close), noErr);
  PostEventToQueue(GetMainEventQueue(), close, kEventPriorityStandard);
  ReleaseEvent(close);
  Image got;
  std::vector<Block> blocks = TransferAll(400, got);
  RemoveEventHandler(handler);
  ASSERT_GT(blocks.size(), 2u) << "blocks came after the close";
  ASSERT_EQ(blocks.back().result, TWRC_XFERDONE);
  EXPECT_EQ(got.data, Scanned(TestController::sPlan).data);
  EXPECT_EQ(LWindow::FindWindowByID(kScanProgressWindowID), nullptr);
}

struct PictureCase {
  TW_UINT16 type, depth;
  UInt32 width;
};
class PictureTransferTest : public TransferTest, public testing::WithParamInterface<PictureCase> {};

TEST_P(PictureTransferTest, NativeAndFileGiveTheMemoryTransfersPixels) {
  const PictureCase c = GetParam();
  {
    Start(c.type, c.depth, c.width, 33, 0, c.type == 0 ? 1 : 0);
    Image memory;
    ASSERT_EQ(TransferAll(1 << 16, memory).back().result, TWRC_XFERDONE);
    ASSERT_EQ(EndXfer(), TWRC_SUCCESS);
    ASSERT_EQ(Disable(), TWRC_SUCCESS);

    // The file transfer.
    fs::path file = fs::path(std::getenv("VELLUMIX_TEST_ROOT")) / "image.pict";
    Start(c.type, c.depth, c.width, 33, 0, c.type == 0 ? 1 : 0);
    TW_SETUPFILEXFER setup{};
    std::snprintf(setup.FileName, sizeof setup.FileName, "%s", file.c_str());
    setup.Format = 1;
    ASSERT_EQ(Call(DAT_IMAGEFILEXFER, MSG_GET, &setup, DG_IMAGE), TWRC_XFERDONE);
    std::ifstream in(file, std::ios::binary);
    std::vector<UInt8> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 522u);
    EXPECT_EQ(bytes[512] << 8 | bytes[513], int(bytes.size() % 65536));
    const UInt8 frame[8] = {0, 0, 0, 0, 0, 33, UInt8(c.width >> 8), UInt8(c.width)};
    EXPECT_TRUE(std::equal(frame, frame + 8, &bytes[514]));
    twscan::PictImage picture;
    ASSERT_EQ(twscan::DecodePict(bytes.data(), bytes.size(), true, picture), "");
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.xDpi, 300u);
    for (UInt32 y = 0; y < 33; ++y) {
      for (UInt32 x = 0; x < c.width; ++x) {
        if (c.type == 2) {
          UInt64 v = memory.Pixel(x, y);
          const UInt8* p = &picture.pixels[(UInt64(y) * c.width + x) * 3];
          ASSERT_EQ(UInt64(p[0] << 16 | p[1] << 8 | p[2]), v) << x << "," << y;
        } else {
          ASSERT_EQ(UInt64(picture.pixels[UInt64(y) * c.width + x]), memory.Pixel(x, y))
              << x << "," << y;
        }
      }
    }
    ASSERT_EQ(EndXfer(), TWRC_SUCCESS);
    ASSERT_EQ(Disable(), TWRC_SUCCESS);

    // The native transfer: the file from byte 512 on, then 512 zero bytes.
    Start(c.type, c.depth, c.width, 33, 0, c.type == 0 ? 1 : 0);
    TW_HANDLE handle = nullptr;
    ASSERT_EQ(Call(DAT_IMAGENATIVEXFER, MSG_GET, &handle, DG_IMAGE), TWRC_XFERDONE);
    ASSERT_NE(handle, nullptr);
    const auto* h = static_cast<const UInt8*>(TWLockHandle(handle));
    ASSERT_GE(TWHandleCapacity(handle), bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin() + 512, bytes.end(), h));
    for (std::size_t i = bytes.size() - 512; i < bytes.size(); ++i) ASSERT_EQ(h[i], 0) << i;
    TWDisposeHandle(handle);
    SInt16 vRefNum = 0;
    SInt32 dirID = 0;
    ASSERT_EQ(kFindTempFolder(&vRefNum, &dirID), noErr);
    EXPECT_FALSE(fs::exists(fs::path(vx::PathForDirID(dirID)) / "~VXImage.tmp"));
    ASSERT_EQ(EndXfer(), TWRC_SUCCESS);
    ASSERT_EQ(Disable(), TWRC_SUCCESS);
    HostNotifications().clear();
  }
}

// What a host negotiates is what it receives: for every pixel type, bit
// depth and way of transfer, the depth is offered and taken exactly when the
// image then arrives by that transfer at that depth; otherwise the set is
// refused, before anything is scanned. The fake scanner stands in for the
// glass, which has no 16-bit grey.
TEST_F(TransferTest, EveryOfferedDepthArrivesByEveryOfferedTransfer) {
  enum Way { kMemory, kNative, kPict, kTiff };
  struct Case {
    TW_UINT16 pixelType, depth;
    Way way;
    bool delivered;
  } cases[] = {
      {TWPT_BW, 1, kMemory, true},     {TWPT_BW, 8, kMemory, false},  {TWPT_GRAY, 8, kMemory, true},
      {TWPT_GRAY, 16, kMemory, false}, {TWPT_RGB, 8, kMemory, true},  {TWPT_RGB, 16, kMemory, true},
      {TWPT_BW, 1, kNative, true},     {TWPT_GRAY, 8, kNative, true}, {TWPT_RGB, 8, kNative, true},
      {TWPT_RGB, 16, kNative, false},  {TWPT_BW, 1, kPict, true},     {TWPT_GRAY, 8, kPict, true},
      {TWPT_RGB, 8, kPict, true},      {TWPT_RGB, 16, kPict, false},  {TWPT_BW, 1, kTiff, true},
      {TWPT_GRAY, 8, kTiff, true},     {TWPT_GRAY, 16, kTiff, false}, {TWPT_RGB, 8, kTiff, true},
      {TWPT_RGB, 16, kTiff, true},
  };
  const char* const names[] = {"memory", "native", "PICT file", "TIFF file"};
  const fs::path file = fs::path(std::getenv("VELLUMIX_TEST_ROOT")) / "negotiated";
  constexpr UInt32 kWidth = 21, kRows = 9;
  for (const Case& c : cases) {
    const std::string what = std::string(names[c.way]) + ", pixel type " +
                             std::to_string(c.pixelType) + ", " + std::to_string(c.depth) + " bits";
    SCOPED_TRACE(what);
    if (tpm::GetState() == kTwainStateLoaded) ASSERT_EQ(Open(), TWRC_SUCCESS);
    const TW_UINT16 mech = c.way == kMemory   ? TWSX_MEMORY
                           : c.way == kNative ? TWSX_NATIVE
                                              : TWSX_FILE;
    const TW_UINT16 format = c.way == kTiff ? TWFF_TIFF : TWFF_PICT;
    ASSERT_EQ(HostSet(ICAP_IMAGEFILEFORMAT, format), TWRC_SUCCESS);
    ASSERT_EQ(HostSet(ICAP_XFERMECH, mech), TWRC_SUCCESS);
    ASSERT_EQ(HostSet(ICAP_PIXELTYPE, c.pixelType), TWRC_SUCCESS);
    const std::vector<UInt32> depths = Offered(ICAP_BITDEPTH);
    EXPECT_EQ(std::count(depths.begin(), depths.end(), c.depth) != 0, c.delivered);
    TW_UINT16 condition = 0;
    if (!c.delivered) {
      EXPECT_EQ(HostSet(ICAP_BITDEPTH, c.depth, &condition), TWRC_FAILURE);
      EXPECT_EQ(condition, TWCC_BADVALUE);
      continue;
    }
    ASSERT_EQ(HostSet(ICAP_BITDEPTH, c.depth), TWRC_SUCCESS);
    FakeScanner::Plan& p = TestController::sPlan;
    p.width = kWidth;
    p.rows = kRows;
    p.bitsPerPixel = c.depth * (c.pixelType == TWPT_RGB ? 3 : 1);
    gController->Fake()->GetPlan() = p;
    SetCap(ICAP_PIXELFLAVOR, c.pixelType == TWPT_BW ? 1 : 0);
    SetCap(ICAP_XRESOLUTION, SInt32(300u << 16));
    SetCap(ICAP_YRESOLUTION, SInt32(300u << 16));
    SetCap(CAP_INDICATORS, 0);
    SetFrame(kWidth, kRows);
    ASSERT_EQ(Enable(0), TWRC_SUCCESS);
    TW_IMAGEINFO info{};
    ASSERT_EQ(Call(DAT_IMAGEINFO, MSG_GET, &info, DG_IMAGE), TWRC_SUCCESS);
    EXPECT_EQ(info.BitsPerSample[0], c.depth);
    const Image scanned = Scanned(TestController::sPlan);
    if (c.way == kMemory) {
      Image got;
      ASSERT_EQ(TransferAll(1 << 16, got).back().result, TWRC_XFERDONE);
      EXPECT_EQ(got.bpp, scanned.bpp);
      EXPECT_EQ(got.data, scanned.data);
    } else if (c.way == kNative) {
      TW_HANDLE handle = nullptr;
      ASSERT_EQ(Call(DAT_IMAGENATIVEXFER, MSG_GET, &handle, DG_IMAGE), TWRC_XFERDONE);
      twscan::PictImage picture;
      EXPECT_EQ(twscan::DecodePict(static_cast<const UInt8*>(TWLockHandle(handle)),
                                   TWHandleCapacity(handle), false, picture),
                "");
      EXPECT_EQ(picture.depth, c.pixelType == TWPT_RGB ? 32u : c.depth);
      TWDisposeHandle(handle);
    } else {
      TW_SETUPFILEXFER setup{};
      std::snprintf(setup.FileName, sizeof setup.FileName, "%s", file.c_str());
      setup.Format = format;
      ASSERT_EQ(Call(DAT_IMAGEFILEXFER, MSG_GET, &setup, DG_IMAGE), TWRC_XFERDONE);
      if (c.way == kPict) {
        std::ifstream in(file, std::ios::binary);
        std::vector<UInt8> bytes((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
        twscan::PictImage picture;
        EXPECT_EQ(twscan::DecodePict(bytes.data(), bytes.size(), true, picture), "");
        EXPECT_EQ(picture.depth, c.pixelType == TWPT_RGB ? 32u : c.depth);
      } else {
        twscan::TiffImage tiff;
        ASSERT_EQ(twscan::ReadTiff(file.string(), tiff), "");
        EXPECT_EQ(tiff.width, kWidth);
        EXPECT_EQ(tiff.length, kRows);
        EXPECT_EQ(tiff.bitsPerSample, c.depth);
        EXPECT_EQ(tiff.samples, c.pixelType == TWPT_RGB ? 3u : 1u);
        EXPECT_EQ(tiff.photometric, c.pixelType == TWPT_RGB ? 2 : c.pixelType == TWPT_BW ? 0 : 1);
        EXPECT_EQ(tiff.data, scanned.data);
      }
      fs::remove(file);
    }
    ASSERT_EQ(EndXfer(), TWRC_SUCCESS);
    ASSERT_EQ(Disable(), TWRC_SUCCESS);
    HostNotifications().clear();
  }
}

// 600 colour pixels take two strips of a picture.
INSTANTIATE_TEST_SUITE_P(EveryDepth, PictureTransferTest,
                         testing::Values(PictureCase{0, 1, 75}, PictureCase{1, 8, 50},
                                         PictureCase{2, 8, 600}));

// A direct pixel map whose rows are too short for its pixels and are not
// packed by component is refused, not read past its rows.
TEST(PictReader, ShortDirectRowsAreRefused) {
  auto u16 = [](std::vector<UInt8>& b, unsigned v) {
    b.push_back(UInt8(v >> 8)), b.push_back(UInt8(v));
  };
  std::vector<UInt8> b;
  for (unsigned v : {0u, 0u, 0u, 1u, 2u, 0x0011u, 0x02FFu, 0x009Au, 0u, 0u, 0x8004u}) u16(b, v);
  for (unsigned v : {0u, 0u, 1u, 2u, 0u, 4u, 0u, 0u, 0u, 0u, 0u, 0u, 16u, 32u, 3u, 8u}) u16(b, v);
  b.resize(b.size() + 12, 0);
  for (unsigned v : {0u, 0u, 1u, 2u, 0u, 0u, 1u, 2u, 0u}) u16(b, v);
  b.resize(b.size() + 4 + 8, 0);
  twscan::PictImage picture;
  EXPECT_EQ(twscan::DecodePict(b.data(), b.size(), false, picture),
            "rows are shorter than the pixel map");
}

// The reader refuses a frame its bytes cannot cover before it allocates the
// frame's pixels (a few bytes must not cost most of a gigabyte).
TEST(PictReader, AFrameTheFileCannotCoverIsRefusedUnallocated) {
  auto u16 = [](std::vector<UInt8>& b, unsigned v) {
    b.push_back(UInt8(v >> 8)), b.push_back(UInt8(v));
  };
  std::vector<UInt8> b;
  for (unsigned v : {0u, 0u, 0u, 16000u, 16000u, 0x0011u, 0x02FFu, 0x009Au, 0u, 0u, 0xBFFFu})
    u16(b, v);
  for (unsigned v : {0u, 0u, 16000u, 16000u, 0u, 4u, 0u, 0u, 0u, 0u, 0u, 0u, 16u, 32u, 3u, 8u})
    u16(b, v);
  b.resize(b.size() + 12 + 18 + 64, 0);
  twscan::PictImage picture;
  EXPECT_EQ(twscan::DecodePict(b.data(), b.size(), false, picture), "the picture is cut short");
  EXPECT_TRUE(picture.pixels.empty());
}

TEST_F(TransferTest, PictureTransfersRefuseWhatAPictureCannotHold) {
  fs::path file = fs::path(std::getenv("VELLUMIX_TEST_ROOT")) / "refused.pict";
  TW_SETUPFILEXFER setup{};
  std::snprintf(setup.FileName, sizeof setup.FileName, "%s", file.c_str());
  setup.Format = 1;
  // Wider than a frame holds, 16 bits per sample, another format.
  Start(0, 1, 40000, 4, 0, 1);
  EXPECT_EQ(Call(DAT_IMAGEFILEXFER, MSG_GET, &setup, DG_IMAGE), TWRC_FAILURE);
  EXPECT_EQ(gController->Fake()->scans, 0) << "refused before scanning";
  EXPECT_FALSE(fs::exists(file));
  ASSERT_EQ(Call(DAT_PENDINGXFERS, MSG_RESET, nullptr), TWRC_SUCCESS);
  ASSERT_EQ(Disable(), TWRC_SUCCESS);

  Start(1, 16, 40, 4);
  EXPECT_EQ(Call(DAT_IMAGEFILEXFER, MSG_GET, &setup, DG_IMAGE), TWRC_FAILURE);
  ASSERT_EQ(Call(DAT_PENDINGXFERS, MSG_RESET, nullptr), TWRC_SUCCESS);
  ASSERT_EQ(Disable(), TWRC_SUCCESS);

  Start(1, 8, 40, 4);
  setup.Format = 2;
  EXPECT_EQ(Call(DAT_IMAGEFILEXFER, MSG_GET, &setup, DG_IMAGE), TWRC_FAILURE);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(TransferTest, AFailedFileTransferLeavesNoFileAndKeepsAnOldOne) {
  fs::path file = fs::path(std::getenv("VELLUMIX_TEST_ROOT")) / "kept.pict";
  std::ofstream(file) << "old";
  TestController::sPlan.failAfterRows = 10;
  Start(1, 8, 40, 30);
  TW_SETUPFILEXFER setup{};
  std::snprintf(setup.FileName, sizeof setup.FileName, "%s", file.c_str());
  setup.Format = 1;
  EXPECT_EQ(Call(DAT_IMAGEFILEXFER, MSG_GET, &setup, DG_IMAGE), TWRC_FAILURE);
  EXPECT_EQ(fs::file_size(file), 3u);
  EXPECT_FALSE(fs::exists(file.string() + ".part"));
}

// A process killed in a scan leaves its spools and picture files in the
// temporary folder; the next scan clears them, whichever way it transfers.
TEST_F(TransferTest, EveryKindOfTransferFirstClearsWhatAKilledScanLeft) {
  const char* const left[] = {"~VXImage.tmp.part", "~VXImage.tmp", "~VXTemp.tmp",
                              "~VisFile.tmp",      "~IrFile.tmp",  "~VXRot.tmp"};
  const fs::path host = fs::path(std::getenv("VELLUMIX_TEST_ROOT")) / "host.pict";
  for (const char* kind : {"memory", "file", "native"}) {
    SCOPED_TRACE(kind);
    Start(1, 8, 40, 30);
    SInt16 vRefNum = 0;
    SInt32 dirID = 0;
    ASSERT_EQ(kFindTempFolder(&vRefNum, &dirID), noErr);
    const fs::path temp = vx::PathForDirID(dirID);
    for (const char* name : left) std::ofstream(temp / name) << "left by a killed scan";
    TW_UINT16 rc = TWRC_FAILURE;
    if (kind == std::string("memory")) {
      Image image;
      rc = TransferAll(1 << 16, image).back().result;
    } else if (kind == std::string("file")) {
      TW_SETUPFILEXFER setup{};
      std::snprintf(setup.FileName, sizeof setup.FileName, "%s", host.c_str());
      setup.Format = 1;
      rc = Call(DAT_IMAGEFILEXFER, MSG_GET, &setup, DG_IMAGE);
    } else {
      TW_HANDLE handle = nullptr;
      rc = Call(DAT_IMAGENATIVEXFER, MSG_GET, &handle, DG_IMAGE);
      TWDisposeHandle(handle);
    }
    EXPECT_EQ(rc, TWRC_XFERDONE);
    for (const char* name : left) EXPECT_FALSE(fs::exists(temp / name)) << name;
    ASSERT_EQ(EndXfer(), TWRC_SUCCESS);
    ASSERT_EQ(Disable(), TWRC_SUCCESS);
  }
}

// A write the file system refuses (here past the process's file size limit)
// fails the picture or TIFF file wherever it comes out of the stream, during
// the rows or only when Terminate ends it, and leaves neither the file nor
// its temporary file.
TEST(ImageExporters, ARefusedWriteFailsTheFileWhereverItComes) {
  struct Case {
    const char* name;
    bool tiff;
    TW_INT16 bits;
  } cases[] = {{"limited.pict", false, 8}, {"limited.tif", true, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = fs::path(std::getenv("VELLUMIX_TEST_ROOT")) / c.name;
    FSSpec where{};
    vx::FSSpecFromPath(file.string(), &where);
    TW_IMAGEINFO info{};
    info.XResolution = TW_FIX32{300, 0};
    info.YResolution = TW_FIX32{300, 0};
    info.ImageWidth = 600;
    info.ImageLength = 200;
    info.SamplesPerPixel = 3;
    for (int i = 0; i < 3; ++i) info.BitsPerSample[i] = c.bits;
    info.BitsPerPixel = TW_INT16(3 * c.bits);
    info.PixelType = 2;
    std::vector<unsigned char> rows(600 * 3 * (c.bits / 8) * 200);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<unsigned char>(i * 13 / 7);
    const auto write = [&] {
      std::unique_ptr<CImageExporter> exporter;
      if (c.tiff) {
        exporter = std::make_unique<CTiffExporter>();
      } else {
        exporter = std::make_unique<CPictExporter>();
      }
      exporter->Create(where, info, 0);
      exporter->PutData(rows.data(), 200);
      exporter->Terminate();
    };
    write();
    const auto size = static_cast<rlim_t>(fs::file_size(file));
    ASSERT_GT(size, CPictExporter::kStreamBufferBytes) << "some rows go out before Terminate";
    fs::remove(file);

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    for (rlim_t limit : {rlim_t(65536), size - 100}) {
      rlimit lower = old;
      lower.rlim_cur = limit;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lower), 0);
      OSErr err = noErr;
      try {
        write();
      } catch (const LException& e) {
        err = static_cast<OSErr>(e.GetErrorCode());
      }
      setrlimit(RLIMIT_FSIZE, &old);
      EXPECT_EQ(err, ioErr) << "limit " << limit;
      EXPECT_FALSE(fs::exists(file)) << "limit " << limit;
      EXPECT_FALSE(fs::exists(file.string() + ".part")) << "limit " << limit;
    }
    std::signal(SIGXFSZ, oldSignal);
  }
}
