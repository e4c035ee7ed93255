// The entries' checks and the parameter block's reader.
#include <gtest/gtest.h>

#include <memory>

#include "correction/colorrestore/tests/RestoreFixture.h"

using namespace gercc_test;

namespace {

// Runs the full analysis entry. The container is serialised and the image record rebuilt on every
// call, so a test can change a Record field or image.bits between calls and the next call sees it.
// The image is passed as a writable buffer and may come back altered.
std::uint8_t Analyse(const Container& c, tagGERCC_DOCUMENT_INFO document, std::uint16_t level,
                     Image& image, WorkArea* work, const char* product = kProduct) {
  const auto bytes = c.Bytes();
  const tagGERCC_IMAGE_INFO info = image.Info();
  return GERCCInciry(bytes.data(), std::uint32_t(bytes.size()), product, &document, work, level,
                     &info, image.data.data());
}

// Stops after the parameter reader, with no image and no work area, so a status or field seen here
// comes from key matching and decoding alone.
std::uint8_t Read(const Container& c, tagGERCC_DOCUMENT_INFO document, std::uint16_t level,
                  tagGERCC_PARAM* param) {
  const auto bytes = c.Bytes();
  return GERCC_SetParam(param, bytes.data(), std::uint32_t(bytes.size()), kProduct, &document,
                        level);
}

}  // namespace

TEST(RestoreChecks, ImageLimitsAndDocumentRecords) {
  // The largest accepted size: 21000 by 30000 pixels, with 21000 * 3 = 63000 bytes per line. The
  // limits are inclusive; the loop below goes one past each in turn.
  tagGERCC_IMAGE_INFO largest{21000, 30000, 63000, 0, 3, 8};
  EXPECT_EQ(GERCC_ChkImageSize(&largest), 0);
  Container c;
  c.records.push_back({});
  auto work = std::make_unique<WorkArea>();
  // Sizes are checked before a pixel is read, so a one-pixel buffer serves.
  for (auto [w, h] : {std::pair{21001u, 30000u}, std::pair{21000u, 30001u}}) {
    std::uint8_t pixel[6] = {};
    const tagGERCC_IMAGE_INFO info{w, h, 0, 0, 3, 8};
    const tagGERCC_DOCUMENT_INFO document{0, 0, 0};
    const auto bytes = c.Bytes();
    EXPECT_EQ(GERCCInciry(bytes.data(), std::uint32_t(bytes.size()), kProduct, &document,
                          work.get(), 0, &info, pixel),
              kGerccTooLarge);
  }
  // The check may rewrite the record it is given. Kind 0 with negative 1 passes and has negative
  // cleared to 0, while kind 1 keeps its 1. A refused record keeps the value it came with, as the
  // 2 shows.
  struct Case {
    tagGERCC_DOCUMENT_INFO document;
    std::uint8_t status;
    std::uint16_t negativeAfter;
  } cases[] = {
      {{0, 1, 0}, 0, 0},
      {{1, 1, 0}, 0, 1},
      {{1, 2, 0}, kGerccBadNegative, 2},
      {{2, 0, 0}, kGerccBadKind, 0},
  };
  for (const Case& k : cases) {
    tagGERCC_DOCUMENT_INFO d = k.document;
    EXPECT_EQ(GERCC_ChkDocumentInfo(&d), k.status);
    EXPECT_EQ(d.negative, k.negativeAfter);
  }
  Image image(4, 4, 8);
  image.Fill(100, 100, 100);
  EXPECT_EQ(Analyse(c, {0, 1, 0}, 0, image, work.get()), 0) << "kind 0 taken as not negative";
  // Only the stated depth changes; the buffer keeps its 8-bit size. The refusal therefore has to
  // come before pixels are read at the claimed depth.
  image.bits = 12;
  EXPECT_EQ(Analyse(c, {0, 0, 0}, 0, image, work.get()), kGerccBadBits);
}

TEST(RestoreChecks, LineRecordsAndBuffers) {
  Container c;
  c.records.push_back({});
  Image image(8, 2, 8);
  for (std::uint32_t x = 0; x < 8; ++x) image.Set(x, 0, 0, 30 * x), image.Set(x, 1, 2, 200 - x);
  auto work = std::make_unique<WorkArea>();
  // The line entry works from what the analysis leaves in the work area, so nothing below means
  // anything unless this succeeds.
  ASSERT_EQ(Analyse(c, {0, 0, 0}, 0, image, work.get()), 0);

  // Row 0 as it stands after the analysis: 8 pixels of 3 one-byte samples, 24 bytes.
  std::vector<std::uint8_t> source(image.data.begin(), image.data.begin() + 24);
  // The status must name the specific fault. Eight pixels need 32 bytes at 4 channels and 36 at 12
  // bits, so the first two lines are also too short, yet channels and depth are reported. The
  // third is consistent, 21001 * 3 = 63003, and fails on width alone.
  struct Case {
    tagGERCC_LINE_INFO line;
    std::uint8_t status;
  } refused[] = {
      {{8, 24, 4, 8}, kGerccBadChannels},
      {{8, 24, 3, 12}, kGerccBadBits},
      {{21001, 63003, 3, 8}, kGerccTooLarge},
      {{8, 23, 3, 8}, kGerccBadArgument},  // the copied bytes do not hold the pixels
  };
  for (const Case& k : refused) {
    // A fill that differs from zeroed memory shows up any early write. The buffers hold 24 bytes,
    // so the 63003-byte line must be refused before anything is copied.
    std::vector<std::uint8_t> destination(24, 0xA5);
    EXPECT_EQ(GERCCExecute(work.get(), &k.line, source.data(), destination.data()), k.status);
    EXPECT_EQ(destination, std::vector<std::uint8_t>(24, 0xA5)) << "destination untouched";
  }

  // The same buffer as source and destination gives what two buffers give.
  const tagGERCC_LINE_INFO line{8, 24, 3, 8};
  std::vector<std::uint8_t> apart(24);
  ASSERT_EQ(GERCCExecute(work.get(), &line, source.data(), apart.data()), 0);
  // Starts from a fresh copy of the source, since this run overwrites its own input.
  std::vector<std::uint8_t> same = source;
  ASSERT_EQ(GERCCExecute(work.get(), &line, same.data(), same.data()), 0);
  EXPECT_EQ(same, apart);
}

TEST(RestoreReader, KeysAndRecordSelection) {
  // Records told apart by their neutral limit.
  Container c;
  // The mark is stored as the neutral limit and read back as dwNeutralU, so the result tells which
  // record was chosen. Marks start at 1 because 0 stands for no match in the cases.
  auto record = [](std::uint16_t kind, std::uint16_t cls, std::uint32_t negative,
                   std::uint32_t level, std::uint16_t mark) {
    Record r;
    r.kind = kind, r.documentClass = cls, r.negative = negative, r.level = level;
    r.neutralU = mark;
    return r;
  };
  // Marks 3 and 4 have identical keys, so only their order separates them. Mark 5 is the only
  // record at level 1 and has class 0, which is what makes the class fallback visible.
  c.records = {record(0, 0, 0, 0, 1), record(0, 1, 0, 0, 2), record(1, 0, 1, 2, 3),
               record(1, 0, 1, 2, 4), record(0, 0, 0, 1, 5)};
  struct Case {
    tagGERCC_DOCUMENT_INFO document;
    std::uint16_t level;
    std::uint32_t mark;  // 0: none matches
  } cases[] = {
      {{0, 1, 0x0000}, 0, 1},  // kind 0 matches negative key 0 though 1 was passed
      {{0, 0, 0x2345}, 0, 2},  // class 1
      {{0, 0, 0x1000}, 0, 2},  // class 1
      {{0, 0, 0x3345}, 0, 1},  // class 0
      {{1, 1, 0x0000}, 2, 3},  // first match in file order
      {{1, 1, 0x2345}, 2, 3},  // a class-1 key without its record takes class 0's
      {{0, 0, 0x2345}, 1, 5},  // likewise for reflective
      {{1, 0, 0x0000}, 2, 0}, {{0, 0, 0x0000}, 2, 0},
  };
  for (const Case& k : cases) {
    // Cleared for each case, so a mark left by an earlier read cannot pass for a match.
    tagGERCC_PARAM p{};
    const std::uint8_t status = Read(c, k.document, k.level, &p);
    if (k.mark == 0) {
      EXPECT_EQ(status, kGerccNoRecord);
    } else {
      ASSERT_EQ(status, 0) << k.document.documentType;
      EXPECT_EQ(p.dwNeutralU, k.mark) << std::hex << k.document.documentType;
    }
  }
}

TEST(RestoreReader, FieldsAndCopies) {
  Container c;
  Record r;
  // Fractions are stored as numerator and denominator. 49 / 100 is kept as 0.49, but 1 / 2 is read
  // as 0. The numerator can be signed: -6 / 4 gives -1.5 further down.
  r.marginX[0] = 1, r.marginX[1] = 2;
  r.marginY[0] = 49, r.marginY[1] = 100;
  r.blackLevel = 200;
  r.highShadowUpper = 200;
  r.highTarget[0] = 200;
  r.shadowTarget[0] = -3;
  r.highPercent[0][0] = 3, r.highPercent[0][1] = 2;
  r.whiteU[0] = -6, r.whiteU[1] = 4;
  r.blackPercent = 7;
  c.records = {r};
  tagGERCC_PARAM p{};
  ASSERT_EQ(Read(c, {0, 0, 0}, 0, &p), 0);
  EXPECT_EQ(p.dMarginX, 0.0) << "1 / 2 is no margin";
  EXPECT_EQ(p.dMarginY, 0.49);
  EXPECT_EQ(p.dWhiteU, -1.5);
  EXPECT_EQ(p.dHighPercentR, 1.5);
  EXPECT_EQ(p.dwShadowTargetR, -3);

  auto work = std::make_unique<WorkArea>();
  tagGERCC_PARAM p8{}, p16{};
  // Makes an 8-bit and a 16-bit copy and fills both records of the work area. Levels are
  // multiplied by 256 for 16 bits, sign included: 200 becomes 51200 and -3 becomes -768. The
  // maximum does not follow that factor, as 255 * 256 would be 65280 and not 65535.
  SetConvParam(&p, work.get(), &p8, &p16);
  EXPECT_EQ(p8.dwBlackLevel, 200u);
  EXPECT_EQ(p16.dwBlackLevel, 51200u);
  EXPECT_EQ(p16.dwHighShadowUpper, 51200u);
  EXPECT_EQ(p16.dwHighTargetR, 51200);
  EXPECT_EQ(p16.dwShadowTargetR, -768);
  EXPECT_EQ(p16.dwBlackPercent, 7u) << "percentages stay as read";
  EXPECT_EQ(p16.dHighPercentR, 1.5);
  EXPECT_EQ(work->records[0].dwMaxValue, 255u);
  EXPECT_EQ(work->records[1].dwMaxValue, 65535u);
  EXPECT_EQ(double(work->records[1].dChromaMin), -32768.0);
  EXPECT_EQ(work->records[1].dwHighTargetR, 51200u);

  // A zero denominator must be refused by the reader itself.
  c.records[0].whiteU[1] = 0;
  EXPECT_EQ(Read(c, {0, 0, 0}, 0, &p), kGerccBadParameter);
  // Made valid again first, so that the next refusal can only come from the shine entry.
  c.records[0].whiteU[1] = 1;
  c.records[0].shine[2][1] = 0;
  EXPECT_EQ(Read(c, {0, 0, 0}, 0, &p), kGerccBadParameter);
}

// Every damaged container ends in its status, before any pixel changes.
TEST(RestoreReader, DamagedContainers) {
  Container good;
  good.records.push_back({});
  const auto bytes = good.Bytes();
  // Takes the bytes by value and returns a changed copy, so the good container stays intact and
  // calls can be nested to damage two places. The value is written lowest byte first, and at()
  // throws if an offset lies outside the data.
  auto patch32 = [](std::vector<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b.at(at + k) = std::uint8_t(v >> 8 * k);
    return b;
  };
  // The block starts at 48, its product entry at 80, the sub-block at 112.
  struct Case {
    // Offsets such as 0xFFFFFFF0 sit just below the 32-bit limit: adding a size of 16 or more
    // wraps to a small number, so a plain 32-bit sum would look in range. The count cases also
    // spoil the matching entry, which makes the search run on towards the end of the data.
    const char* what;
    std::vector<std::uint8_t> data;
    std::uint8_t status;
  } cases[] = {
      {"magic", patch32(bytes, 0, 0x41414141), kGerccNoContainer},
      {"version", patch32(bytes, 8, 0x00010001), kGerccNoContainer},
      {"too short for a head", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 20),
       kGerccNoContainer},
      {"size", patch32(bytes, 12, 7), kGerccContainerSize},
      {"module id", patch32(bytes, 32, 0x00010300), kGerccNoModule},
      {"module count past the end", patch32(patch32(bytes, 16, 0x10000000), 32, 5), kGerccNoModule},
      {"block past the end", patch32(bytes, 44, 0xFFFFFFF0), kGerccModuleSize},
      {"block larger than the container", patch32(bytes, 40, 0x7FFFFFFF), kGerccModuleSize},
      {"block tag", patch32(bytes, 48, 0x41414141), kGerccModuleHead},
      {"block id", patch32(bytes, 56, 0x00010300), kGerccModuleHead},
      {"block size", patch32(bytes, 60, 100), kGerccModuleSize},
      {"product count past the block", patch32(patch32(bytes, 64, 0x08000000), 80, 0x41414141),
       kGerccNoProduct},
      {"product", patch32(bytes, 80, 0x41414141), kGerccNoProduct},
      {"sub-block past the block", patch32(bytes, 108, 0xFFFFFFF0), kGerccProductSize},
      {"sub-block size", patch32(bytes, 104, 0xFFFF), kGerccProductSize},
      {"sub-block's own size", patch32(bytes, 112, 20), kGerccProductSize},
      {"sub-block version", patch32(bytes, 116, 0x00040001), kGerccNoRecord},
  };
  for (const Case& k : cases) {
    Image image(2, 2, 8);
    image.Fill(10, 20, 30);
    const Image before = image;
    auto work = std::make_unique<WorkArea>();
    const tagGERCC_DOCUMENT_INFO document{0, 0, 0};
    const tagGERCC_IMAGE_INFO info = image.Info();
    EXPECT_EQ(GERCCInciry(k.data.data(), std::uint32_t(k.data.size()), kProduct, &document,
                          work.get(), 0, &info, image.data.data()),
              k.status)
        << k.what;
    EXPECT_EQ(image.data, before.data) << k.what;
  }
  Image image(2, 2, 8);
  auto work = std::make_unique<WorkArea>();
  EXPECT_EQ(Analyse(good, {0, 0, 0}, 0, image, work.get(), "QLS-7100R      "), kGerccBadArgument)
      << "15-character identity";
  // The same version as in the last damaged case, this time written by the container's own
  // serialiser, with the same status expected.
  Container other = good;
  other.subVersion = 0x00040001;
  EXPECT_EQ(Analyse(other, {0, 0, 0}, 0, image, work.get()), kGerccNoRecord);
}

TEST(RestoreReader, ValueRanges) {
  Record r;
  // These values give a record that passes the range check, as asserted below. Each case then
  // makes one change to it, so a refusal is due to that change.
  r.toneDivisor = 10;
  r.highPercent[0][0] = 1, r.shadowPercent[0][0] = 1;
  Container c;
  c.records = {r};
  tagGERCC_PARAM p{};
  ASSERT_EQ(Read(c, {0, 0, 0}, 0, &p), 0);
  EXPECT_EQ(GERCC_CHK_ParamDat(&p), 0);
  struct Case {
    const char* what;
    // Two cases test values against each other: shares of 60 and 40 total 100 and are refused
    // though each is a valid percentage, and a shadow target equal to the high target is refused
    // too.
    void (*change)(tagGERCC_PARAM&);
  } cases[] = {
      {"neutral limit", [](tagGERCC_PARAM& q) { q.dwNeutralV = 129; }},
      {"tone divisor", [](tagGERCC_PARAM& q) { q.dwToneDivisor = 0; }},
      {"share level", [](tagGERCC_PARAM& q) { q.dwGrayLevel2 = 101; }},
      {"level", [](tagGERCC_PARAM& q) { q.dwContrastOffset = 256; }},
      {"white chroma", [](tagGERCC_PARAM& q) { q.dWhiteV = 127.5; }},
      {"percentage", [](tagGERCC_PARAM& q) { q.dShadowPercentB = 100.5; }},
      {"points meet", [](tagGERCC_PARAM& q) { q.dHighPercentG = 60, q.dShadowPercentG = 40; }},
      {"targets", [](tagGERCC_PARAM& q) { q.dwShadowTargetB = q.dwHighTargetB; }},
  };
  for (const Case& k : cases) {
    // A fresh copy each time keeps the changes from adding up.
    tagGERCC_PARAM q = p;
    k.change(q);
    EXPECT_EQ(GERCC_CHK_ParamDat(&q), kGerccBadParameter) << k.what;
  }
}

TEST(RestoreConversions, HueOfThePrimariesAndLuma) {
  struct Case {
    // Hue is in whole degrees from 0 at red. For (255, 0, 128) it is 60 * (0 - 128) / 255, about
    // -30, which wraps to 330. A grey has no spread between its channels to divide by, and gets 0.
    std::int32_t r, g, b, hue;
  } cases[] = {
      {255, 0, 0, 0}, {0, 255, 0, 120}, {0, 0, 255, 240}, {255, 0, 128, 330}, {90, 90, 90, 0}};
  for (const Case& k : cases) {
    std::int32_t h, l, s;
    RGBtoHLS(k.r, k.g, k.b, &h, &l, &s);
    EXPECT_EQ(h, k.hue) << k.r << " " << k.g << " " << k.b;
  }
  double y, u, v;
  RGBtoYUV(100, 100, 100, &y, &u, &v);
  EXPECT_NEAR(y, 100, 1e-9);
  std::int32_t r, g, b;
  // With both chroma values 0 each channel would equal the luma, -5, so the 0 comes from the lower
  // clamp.
  YUVtoRGB(-5, 0, 0, &r, &g, &b);
  EXPECT_EQ(r, 0) << "negative values are raised to 0";
}
