// The grain filter's entry points: the line protocol, the statuses of its
// set-up and of its block reader, and the value checks of an entry.
#include <gtest/gtest.h>

#include <functional>

#include "core/filters/GrainInternal.h"
#include "core/filters/tests/GrainFixture.h"

using namespace graintest;

namespace {

// Wraps the calls that take one image through the filter: Init opens it, GercGLine then takes a
// row and gives one back per call, and GercGEnd closes it. The open image and its parameters are
// held by the filter and not by the fixture, so TearDown closes it even when an ASSERT leaves a
// test early; otherwise the next Init would answer kGercGRingInUse. The tests fill the row that
// line.InputLine points to, supply their own OutputLine and read LineReady to learn whether a row
// came out. The reader tests further down skip all this and call GercGAccess directly.
struct Protocol : testing::Test {
  void TearDown() override { GercGEnd(); }
  UInt8 Init(const std::vector<UInt8>& c, const tagGERCG_IMAGE_INFO& info,
             tagGERCG_LINE_INFO* line, tagGERCG_DOCUMENT_INFO doc = {0, 0, 0x3000},
             UInt16 mode = 0) {
    return GercGInit(c.data(), UInt32(c.size()), Product(), &doc, &info, mode, line);
  }
};

// Seep radius 1.5 and histogram radius 3.0: top and bottom extents 3.
Entry ExtentsThree() {
  // Radii are stored in tenths, so 15 is 1.5 and 30 is 3.0. The larger circle decides how many
  // rows the output lags behind the input.
  Entry e;
  e.seep = 15;
  e.histogram = 30;
  return e;
}

// A row can be filtered once the three rows below it are in. Row 0 therefore comes out at the
// fourth call, ten inputs give seven rows, and three more calls without input bring the rest.
TEST_F(Protocol, RowsComeOutBehindTheBottomExtentAndDrainAtTheEnd) {
  const auto c = Container(BlockOf(ExtentsThree()));
  const Image im = Noise(8, 10, 1, 8, 1);
  tagGERCG_LINE_INFO line{};
  ASSERT_EQ(Init(c, InfoOf(im), &line), 0);
  std::vector<UInt8> row(8);
  std::vector<int> ready;
  for (UInt32 y = 0; y < 10; ++y) {
    ASSERT_NE(line.InputLine, nullptr);
    // The row is written straight into the filter's own ring, at the address the last call left in
    // InputLine, so this must happen before GercGLine.
    im.PackRow(y, line.InputLine);
    line.OutputLine = row.data();
    ASSERT_EQ(GercGLine(&line), 0);
    ready.push_back(line.LineReady);
  }
  EXPECT_EQ(ready, (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 1, 1, 1}));
  // A null InputLine tells the caller that the last row is in. The drain calls below hand that
  // null back unchanged.
  EXPECT_EQ(line.InputLine, nullptr);
  for (int i = 0; i < 3; ++i) {
    line.OutputLine = row.data();
    ASSERT_EQ(GercGLine(&line), 0);
    EXPECT_EQ(line.LineReady, 1);
  }
  // The output pointer is still supplied here, so that the answer comes from the finished image
  // and not from the check for a missing output line.
  line.OutputLine = row.data();
  EXPECT_EQ(GercGLine(&line), kGercGImageComplete);
}

// With two rows and a bottom extent of 3, waiting for three rows below would never end. The lag
// shrinks to height - 1 = 1: row 0 comes out when row 1 goes in, and row 1 follows at a third call
// without input.
TEST_F(Protocol, ShortImageGivesItsFirstRowAtTheSecondCall) {
  const auto c = Container(BlockOf(ExtentsThree()));
  const Image im = Noise(5, 2, 3, 16, 2);
  tagGERCG_LINE_INFO line{};
  ASSERT_EQ(Init(c, InfoOf(im), &line), 0);
  std::vector<UInt8> row(im.RowBytes());
  std::vector<int> ready;
  for (int call = 0; call < 3; ++call) {
    if (line.InputLine) im.PackRow(UInt32(call), line.InputLine);
    line.OutputLine = row.data();
    ASSERT_EQ(GercGLine(&line), 0);
    ready.push_back(line.LineReady);
  }
  EXPECT_EQ(ready, (std::vector<int>{0, 1, 1}));
}

TEST_F(Protocol, ForeignInputLineAndMissingOutputAreRefused) {
  const auto c = Container(BlockOf(ExtentsThree()));
  const Image im = Noise(8, 10, 1, 8, 3);
  tagGERCG_LINE_INFO line{};
  ASSERT_EQ(Init(c, InfoOf(im), &line), 0);
  std::vector<UInt8> row(8), other(8);
  // The bad pointers go into copies, so line keeps the address that Init gave and the last check
  // below fails on its output alone.
  tagGERCG_LINE_INFO foreign = line;
  foreign.InputLine = other.data();
  foreign.OutputLine = row.data();
  EXPECT_EQ(GercGLine(&foreign), kGercGForeignInputLine);
  tagGERCG_LINE_INFO early = line;  // no input before the image is in
  early.InputLine = nullptr;
  early.OutputLine = row.data();
  EXPECT_EQ(GercGLine(&early), kGercGForeignInputLine);
  line.OutputLine = nullptr;
  EXPECT_EQ(GercGLine(&line), kGercGNoOutputLine);
}

// With the filter off no row waits for its neighbours, so the ring never advances: the same input
// address returns for each row, and nothing is left to drain after the fourth.
TEST_F(Protocol, FilterOffReturnsEveryRowAtOnceFromTheFirstRingRow) {
  Entry off = ExtentsThree();
  off.filterOn = 0;
  const auto c = Container(BlockOf(off));
  const Image im = Noise(6, 4, 3, 8, 4);
  tagGERCG_LINE_INFO line{};
  ASSERT_EQ(Init(c, InfoOf(im), &line), 0);
  void* first = line.InputLine;
  std::vector<UInt8> row(im.RowBytes()), want(im.RowBytes());
  for (UInt32 y = 0; y < 4; ++y) {
    EXPECT_EQ(line.InputLine, first);
    im.PackRow(y, line.InputLine);
    line.OutputLine = row.data();
    ASSERT_EQ(GercGLine(&line), 0);
    EXPECT_EQ(line.LineReady, 1);
    im.PackRow(y, want.data());
    EXPECT_EQ(row, want);
  }
  EXPECT_EQ(line.InputLine, nullptr);
  line.OutputLine = row.data();
  EXPECT_EQ(GercGLine(&line), kGercGImageComplete);
}

// Runs the same image twice, once undisturbed through RunImage and once with a refused set-up in
// the middle. Equal output shows that the refusal touched neither the ring nor the parameters.
TEST_F(Protocol, CallOrderAndEmptyContainer) {
  const auto c = Container(BlockOf(Entry{}));
  const Image im = Noise(16, 12, 1, 8, 5);
  const Image whole = RunImage(c, im);
  tagGERCG_LINE_INFO line{};
  ASSERT_EQ(Init(c, InfoOf(im), &line), 0);
  // A second set-up is refused and leaves the open image running as it was.
  tagGERCG_LINE_INFO again{};
  // Chosen to differ in radii, ratio, size, channels and depth, so that any part of it leaking
  // into the open image would be likely to show in the output.
  const auto other = Container(BlockOf(WithRatio(1, 1, 80, 160)));
  EXPECT_EQ(Init(other, InfoOf(Noise(40, 40, 3, 16, 1)), &again), kGercGRingInUse);
  Image out = im;
  std::vector<UInt8> row(im.RowBytes());
  // y counts rows in and emitted counts rows out. They drift apart by the lag, so the loop ends on
  // emitted, and y stops rising once InputLine is null.
  for (UInt32 y = 0, emitted = 0; emitted < im.height;) {
    if (line.InputLine) im.PackRow(y++, line.InputLine);
    line.OutputLine = row.data();
    ASSERT_EQ(GercGLine(&line), 0);
    if (line.LineReady) out.UnpackRow(emitted++, row.data());
  }
  EXPECT_EQ(out.v, whole.v);
  GercGEnd();
  EXPECT_EQ(Init(c, InfoOf(im), &again), 0);
  GercGEnd();
  EXPECT_EQ(GercGLine(&again), kGercGBadState);  // no open image

  const tagGERCG_DOCUMENT_INFO doc{0, 0, 0};
  const tagGERCG_IMAGE_INFO info = InfoOf(im);
  tagGERCG_PARAM param{};
  // An empty container gets a different answer from each entry point: GercGInit reports a bad
  // state, GercGAccess missing parameter data. A last argument of 1 is refused by GercGAccess even
  // with a good container.
  EXPECT_EQ(GercGInit(c.data(), 0, Product(), &doc, &info, 0, &line), kGercGBadState);
  EXPECT_EQ(GercGAccess(c.data(), 0, Product(), &doc, &info, 0, &param, 0), kGercGNoParamData);
  EXPECT_EQ(GercGAccess(c.data(), UInt32(c.size()), Product(), &doc, &info, 0, &param, 1),
            kGercGBadState);
}

// Each row breaks one more argument of a valid call; the earlier checks
// answer first.
TEST_F(Protocol, SetUpChecksAnswerInOrder) {
  const auto c = Container(BlockOf(Entry{}));
  struct Call {
    const void* data;
    const UInt8* product;
    tagGERCG_DOCUMENT_INFO doc;
    tagGERCG_IMAGE_INFO image;
    UInt16 mode;
    bool line;
  };
  // Nearly everything here is invalid from the start: film kind 2, zero sizes and resolutions, 2
  // samples, 9 bits, mode 3 and no line.
  Call call{c.data(), Product(), {1, 2, 0x3000}, {0, 0, 0, 0, 2, 9}, 3, false};
  tagGERCG_LINE_INFO line{};
  auto run = [&] {
    return GercGInit(call.data, UInt32(c.size()), call.product, &call.doc, &call.image, call.mode,
                     call.line ? &line : nullptr);
  };
  // Each step mends the fault reported last, so the next check in line answers. The steps build on
  // one another and must stay in this order; a new check needs its step at the place where the
  // filter tests it. The null line is reported only after all the values are good.
  const std::vector<std::pair<std::function<void()>, UInt8>> steps = {
      {[&] { call.doc.Film = 2; }, kGercGBadFilm},
      {[&] { call.doc.Film = 1; }, kGercGBadFilmKind},
      {[&] { call.doc.FilmKind = 1; call.doc.DocumentType = 0x4000; }, kGercGBadDocumentType},
      {[&] { call.doc.DocumentType = 0xF001; }, kGercGBadWidth},
      {[&] { call.image.ImageWidth = 9; }, kGercGBadLength},
      {[&] { call.image.ImageLength = 7; }, kGercGBadXResolution},
      {[&] { call.image.XResolution = 600; }, kGercGBadYResolution},
      {[&] { call.image.YResolution = 300; }, kGercGResolutionsDiffer},
      {[&] { call.image.YResolution = 600; }, kGercGBadSamples},
      {[&] { call.image.SamplesPerPixel = 3; }, kGercGBadBits},
      {[&] { call.image.BitsPerSample = 16; }, kGercGBadMode},
      {[&] { call.mode = 2; }, kGercGNullPointer},
      {[&] { call.line = true; }, kGercGOK},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    steps[i].first();
    EXPECT_EQ(run(), steps[i].second) << "step " << i;
  }
  // The last step succeeded and opened an image. It is closed so that the two null-pointer calls
  // start without one, with all other arguments valid.
  GercGEnd();
  call.data = nullptr;
  EXPECT_EQ(run(), kGercGNullPointer);
  call.data = c.data();
  call.product = nullptr;
  EXPECT_EQ(run(), kGercGNullPointer);
}

// Reads the parameters for a 10 x 10 grey image of 8 bits, with one resolution used for both axes
// because differing ones are refused at set-up.
UInt8 Read(const std::vector<UInt8>& c, tagGERCG_PARAM* p, tagGERCG_DOCUMENT_INFO doc = {0, 0, 0},
           UInt32 resolution = 1200, UInt16 mode = 0) {
  const tagGERCG_IMAGE_INFO info{10, 10, resolution, resolution, 1, 8};
  return GercGAccess(c.data(), UInt32(c.size()), Product(), &doc, &info, mode, p, 0);
}

TEST(GrainReader, ContainerFaultsAnswerTheirStatus) {
  using graintest::Put16;
  using graintest::Put32;
  const auto good = Container(BlockOf(Entry{}));
  const size_t trailer = good.size() - 16;
  struct Case {
    const char* what;
    std::function<void(std::vector<UInt8>&)> damage;
    UInt8 status;
  };
  // The directory and product count cases also spoil the first key, because a search that matched
  // at once would not run on past the real entries. Values such as 0xFFFFFFF0 lie so near the
  // 32-bit limit that adding 16 wraps to 0, which a careless bounds check would accept. In the
  // case with both sizes beyond, the two fields agree, so comparing them with each other cannot
  // catch it.
  const std::vector<Case> cases = {
      {"magic", [](auto& c) { c[0] = 'X'; }, 209},
      {"version", [](auto& c) { Put32(c, 8, 0x20000); }, 209},
      {"size field", [](auto& c) { Put32(c, 12, 7); }, 210},
      {"module id", [](auto& c) { Put32(c, kDirectory, 0x10100); }, 211},
      {"module option", [](auto& c) { Put16(c, kDirectory + 4, 1); }, 211},
      {"directory count beyond", [](auto& c) { Put32(c, 16, 0x10000000); Put32(c, kDirectory, 1); },
       211},
      {"block beyond", [](auto& c) { Put32(c, kDirectory + 12, 0xFFFFFFF0); }, 212},
      {"block tag", [](auto& c) { c[kModuleBlock] = 'X'; }, 213},
      {"block id", [](auto& c) { Put32(c, kModuleBlock + 8, 0x10100); }, 211},
      {"block size", [](auto& c) { Put32(c, kModuleBlock + 12, 40); }, 212},
      {"product", [](auto& c) { c[kProductEntry] = 'X'; }, 214},
      {"product word +20", [](auto& c) { Put16(c, kProductEntry + 20, 1); }, 214},
      {"device option", [](auto& c) { Put16(c, kProductEntry + 22, 1); }, 214},
      {"products beyond", [](auto& c) { Put32(c, kModuleBlock + 16, 0x7FFFFFFF); c[kProductEntry] = 'X'; },
       214},
      {"sub-block beyond", [](auto& c) { Put32(c, kProductEntry + 28, 0x7FFFFFF0); }, 215},
      {"sub-block tag", [](auto& c) { c[kSub] = 'X'; }, 216},
      {"sub-block version", [](auto& c) { Put32(c, kSub + 8, 0x10000); }, 216},
      {"sub-block size", [](auto& c) { Put32(c, kSub + 12, 100); }, 215},
      {"both sizes beyond",
       [](auto& c) { Put32(c, kSub + 12, 0x7FFFFFFF); Put32(c, kProductEntry + 24, 0x7FFFFFFF); }, 215},
      {"trailer", [=](auto& c) { c[trailer + 12] = 'X'; }, 216},
      {"table beyond", [](auto& c) { Put32(c, kSub + 32, 1000); }, 216},
  };
  for (const Case& k : cases) {
    // A fresh copy for each case keeps one damaged field from hiding the next.
    auto c = good;
    k.damage(c);
    tagGERCG_PARAM p{};
    EXPECT_EQ(Read(c, &p), k.status) << k.what;
  }
}

TEST(GrainReader, EntryValuesOutOfRangeAre216) {
  struct Case {
    const char* what;
    std::function<void(Block&)> change;
    UInt8 status;
  };
  // Applies the change to every entry of the block, so the result does not depend on which entry
  // the reader picks.
  auto each = [](Block& b, auto f) { for (Entry& e : b.entries) f(e); };
  // Radii are in tenths and curve values in thousandths, with y at indices 0 to 4 and x at 5 to 9.
  // The cases that expect 0 pin the limits as inclusive: 1.5 to 8.0 for seep, 1.5 to 16.0 for
  // histogram, and a ratio of exactly 1.
  const std::vector<Case> cases = {
      {"filter on 2", [&](Block& b) { each(b, [](Entry& e) { e.filterOn = 2; }); }, 216},
      {"seep 1.4", [&](Block& b) { each(b, [](Entry& e) { e.seep = 14; }); }, 216},
      {"seep 8.1", [&](Block& b) { each(b, [](Entry& e) { e.seep = 81; }); }, 216},
      {"histogram 1.4", [&](Block& b) { each(b, [](Entry& e) { e.histogram = 14; }); }, 216},
      {"histogram 16.1", [&](Block& b) { each(b, [](Entry& e) { e.histogram = 161; }); }, 216},
      {"curve index = count", [&](Block& b) { each(b, [](Entry& e) { e.curve = 1; }); }, 216},
      {"y 1001", [](Block& b) { b.curves[0][2] = 1001; }, 216},
      {"x not rising", [](Block& b) { b.curves[0][7] = b.curves[0][6]; }, 216},
      {"x0 not 0", [](Block& b) { b.curves[0][5] = 1; }, 216},
      {"x4 not 1000", [](Block& b) { b.curves[0][9] = 999; }, 216},
      {"denominator 0", [&](Block& b) { each(b, [](Entry& e) { e.denominator = 0; }); }, 216},
      {"ratio 3/2", [&](Block& b) { each(b, [](Entry& e) { e.numerator = 3; e.denominator = 2; }); }, 216},
      {"seep 1.5", [&](Block& b) { each(b, [](Entry& e) { e.seep = 15; }); }, 0},
      {"seep 8.0", [&](Block& b) { each(b, [](Entry& e) { e.seep = 80; }); }, 0},
      {"histogram 1.5", [&](Block& b) { each(b, [](Entry& e) { e.histogram = 15; }); }, 0},
      {"histogram 16.0", [&](Block& b) { each(b, [](Entry& e) { e.histogram = 160; }); }, 0},
      {"ratio 1/1", [&](Block& b) { each(b, [](Entry& e) { e.numerator = 1; e.denominator = 1; }); }, 0},
  };
  for (const Case& k : cases) {
    Block b = BlockOf(Entry{});
    k.change(b);
    tagGERCG_PARAM p{};
    EXPECT_EQ(Read(Container(b), &p), k.status) << k.what;
  }
}

// Each entry has its own seep radius, which serves as a label for the entry that was chosen.
TEST(GrainReader, EntryIsChosenByResolutionDocumentFilmKindAndMode) {
  Block b;
  b.resolutions = {{50, 800}, {801, 65535}};
  b.documents = {{0x1000, 7}, {0x3000, 2}};
  Entry text;
  text.paramClass = 7;
  text.seep = 20;
  Entry photoLow;
  photoLow.paramClass = 2;
  photoLow.maxResolution = 600;
  photoLow.seep = 30;
  Entry photo = photoLow;
  photo.maxResolution = 0xFFFFFFFF;
  photo.seep = 40;
  Entry negative = photo;
  negative.film = 1;
  negative.filmKind = 1;
  negative.mode = 2;
  negative.seep = 50;
  // photoLow stands before photo, and at 600 dpi both limits admit the scan; photoLow must win. At
  // 601 only photo is left.
  b.entries = {text, photoLow, photo, negative};
  const auto c = Container(b);
  struct Case {
    tagGERCG_DOCUMENT_INFO doc;
    UInt32 resolution;
    UInt16 mode;
    double seep;  // 0: no entry, rows pass through
  };
  // Type 0x1001 finds the entry listed for 0x1000, so the lowest bit does not count. The misses
  // each fail on one key: film kind 0, unlisted type 0x2000, 30 dpi below the first range, and
  // mode 1.
  const std::vector<Case> cases = {
      {{0, 0, 0x1001}, 300, 0, 2.0}, {{0, 0, 0x3000}, 600, 0, 3.0}, {{0, 0, 0x3000}, 601, 0, 4.0},
      {{1, 1, 0x3000}, 1200, 2, 5.0}, {{1, 0, 0x3000}, 1200, 2, 0.0}, {{0, 0, 0x2000}, 300, 0, 0.0},
      {{0, 0, 0x3000}, 30, 0, 0.0},   {{0, 0, 0x3000}, 300, 1, 0.0},
  };
  for (const Case& k : cases) {
    tagGERCG_PARAM p{};
    // Stale values are planted first, so a miss passes only if the reader clears them itself.
    p.FilterOn = 1;
    p.SeepRadius = 9;
    // Finding no entry is no error: the status stays 0 and FilterOn = 0 carries the result.
    ASSERT_EQ(Read(c, &p, k.doc, k.resolution, k.mode), 0);
    EXPECT_EQ(p.SeepRadius, k.seep) << k.doc.DocumentType << " at " << k.resolution;
    EXPECT_EQ(p.FilterOn, k.seep ? 1u : 0u);
  }
}

// A scan whose document type has no entry, after one that had, must not run
// with the earlier scan's parameters.
TEST_F(Protocol, NoEntryAfterAMatchPassesRowsThrough) {
  const Image im = Noise(12, 9, 1, 8, 6);
  // Ratio 1/1 replaces every pixel by its weighted mean, so on noise a filtered run is sure to
  // differ from its input.
  Entry strong;
  strong.numerator = 1;
  strong.denominator = 1;
  Block all = BlockOf(strong);
  // Only 0x3000 is listed, which makes the later scan of type 0x1000 a miss in the very same
  // container.
  all.documents = {{0x3000, 0}};
  const auto filtering = Container(all);
  EXPECT_NE(RunImage(filtering, im, {0, 0, 0x3000}).v, im.v);
  EXPECT_EQ(gercg::S().param.FilterOn, 1u);
  EXPECT_EQ(RunImage(filtering, im, {0, 0, 0x1000}).v, im.v);
  EXPECT_EQ(gercg::S().param.FilterOn, 0u);
}

}  // namespace
