/*
 * Checks how the module reads, validates, selects and stores its settings, without filtering a
 * pixel. Each test builds a parameter container in memory from a Block, changes one thing in the
 * Block or in the finished bytes, and passes it to AusmInit() or AusmParamAccess() through a
 * Reader. Results are judged by the status and, after a load, by the settings record.
 * Initialisation opens the module, so each successful one must be followed by AusmEnd() before the
 * next begins.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/filters/tests/AusmFixture.h"

using namespace ausmtest;

namespace {

// Holds one valid set of arguments: a 100 x 10 image of three 8-bit channels, whose 300 bytes per
// row leave no padding. Tests spoil single fields and then call Load() or Init(). The settings
// live on the heap and stay available after a load.
struct Reader {
  std::unique_ptr<tagAUSM_SETTINGS> settings = std::make_unique<tagAUSM_SETTINGS>();
  tagAUSM_IMAGE_INFO image{100, 300, 10, 600, 600, 3, 8};
  tagAUSM_PARAM param = Reflective();

  // The container is taken by value because the module gets a writable pointer; the caller's bytes
  // cannot change. A test that wants to see a store must therefore call AusmParamAccess() itself.
  UInt8 Load(std::vector<UInt8> container, UInt8 mode = kAusmLoad) {
    return AusmParamAccess(settings.get(), &image, &param, Product(), container.data(),
                           UInt32(container.size()), mode);
  }
  // The same image serves as source and destination. A successful start is closed at once, so that
  // the next call meets a closed module; after a failure there is nothing to close.
  UInt8 Init(const std::vector<UInt8>& container) {
    const UInt8 st =
        AusmInit(container.data(), UInt32(container.size()), Product(), &param, &image, &image);
    if (st == kAusmOK) AusmEnd();
    return st;
  }
};

}  // namespace

// Each broken container answers its status both from the initialisation and
// from a load, and the module stays closed.
TEST(AusmReader, StatusOfEachBrokenContainer) {
  struct Case {
    const char* what;
    std::function<void(std::vector<UInt8>&, const Layout&)> breakIt;
    UInt8 status;
  };
  // Each change is made to a valid container, so the status belongs to that one fault. Positions
  // come from Layout or from the end of the bytes. "entry size" and "sub-block size" each alter
  // one of two sizes that must agree. "product missing" alters the last of the 16 name bytes, so a
  // shorter comparison would miss it. In "class table past the trailer", sub + 64 is the class
  // count of a default Block: 100 records take 1600 bytes in a sub-block of 256.
  const Case cases[] = {
      {"magic", [](auto& b, auto&) { b[0] = 'W'; }, kAusmContainerHead},
      {"version", [](auto& b, auto&) { Put32(b, 8, 0x20000); }, kAusmContainerHead},
      {"size", [](auto& b, auto&) { Put32(b, 12, UInt32(b.size() - 1)); }, kAusmContainerSize},
      {"empty directory", [](auto& b, auto&) { Put32(b, 16, 0); }, kAusmNoParamData},
      {"directory past the end", [](auto& b, auto&) { Put32(b, 16, 1000); }, kAusmContainerSize},
      {"module missing", [](auto& b, auto& l) { Put32(b, l.directory, 0x10a00); }, kAusmNoModule},
      {"block id", [](auto& b, auto& l) { Put32(b, l.block + 8, 0x10a00); }, kAusmNoModule},
      {"block size", [](auto& b, auto& l) { Put32(b, l.block + 12, Get32(b, l.block + 12) - 1); },
       kAusmModuleBlockSize},
      {"block past the end",
       [](auto& b, auto& l) { Put32(b, l.directory + 8, Get32(b, l.directory + 8) + 1); },
       kAusmModuleBlockSize},
      {"block tag", [](auto& b, auto& l) { b[l.block] = 'X'; }, kAusmModuleBlock},
      {"no products", [](auto& b, auto& l) { Put32(b, l.block + 16, 0); }, kAusmModuleBlock},
      {"product missing", [](auto& b, auto& l) { b[l.product + 15] = 'X'; }, kAusmNoProduct},
      {"sub-block tag", [](auto& b, auto& l) { b[l.sub + 6] = '_'; }, kAusmSubBlock},
      {"sub-block version", [](auto& b, auto& l) { Put32(b, l.sub + 8, 0x10000); }, kAusmSubBlock},
      {"entry size", [](auto& b, auto& l) { Put32(b, l.product + 24, Get32(b, l.sub + 12) + 4); },
       kAusmSubBlockSize},
      {"sub-block size", [](auto& b, auto& l) { Put32(b, l.sub + 12, Get32(b, l.sub + 12) - 4); },
       kAusmSubBlockSize},
      {"sub-block past the end",
       [](auto& b, auto& l) { Put32(b, l.product + 28, UInt32(b.size() - l.block - 8)); },
       kAusmSubBlockSize},
      {"trailer tag", [](auto& b, auto&) { b[b.size() - 16] = 'X'; }, kAusmSubBlock},
      {"trailer mark", [](auto& b, auto&) { b[b.size() - 6] = 0; }, kAusmSubBlock},
      {"trailer end", [](auto& b, auto&) { b[b.size() - 1] = 'X'; }, kAusmSubBlock},
      {"class table past the trailer", [](auto& b, auto& l) { Put32(b, l.sub + 64, 100); },
       kAusmSubBlock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layout layout;
    // Built afresh for each case, so that one case's damage does not reach the next.
    std::vector<UInt8> b = Container(Block{}, &layout);
    c.breakIt(b, layout);
    Reader r;
    EXPECT_EQ(r.Init(b), c.status);
    EXPECT_EQ(r.Load(b), c.status);
  }
  Reader r;
  const std::vector<UInt8> good = Container(Block{});
  EXPECT_EQ(r.Init(good), kAusmOK);
  // A null container and a size of 0 both count as no parameter data, while a null product name
  // counts as a product that is not found.
  EXPECT_EQ(AusmInit(nullptr, 100, Product(), &r.param, &r.image, &r.image), kAusmNoParamData);
  EXPECT_EQ(AusmInit(good.data(), 0, Product(), &r.param, &r.image, &r.image), kAusmNoParamData);
  EXPECT_EQ(AusmInit(good.data(), UInt32(good.size()), nullptr, &r.param, &r.image, &r.image),
            kAusmNoProduct);
  // Closing answers kAusmBadState when the module is not open, which shows that neither the failed
  // starts nor the closed good one left it running.
  EXPECT_EQ(AusmEnd(), kAusmBadState);  // nothing stayed open
}

// Entries whose values are out of range are refused as the block's fault.
TEST(AusmReader, ValueRanges) {
  struct Case {
    const char* what;
    std::function<void(Block&)> set;
    UInt8 status;
  };
  // Most cases sit one step outside a limit: 14 and 161 tenths for radii of 1.5 to 16.0, 101
  // percent smoothing, 401 percent sharpening. The pre-filter's radius is refused even though a
  // default Entry has that filter switched off. "curve x not rising" repeats the 100 before it, so
  // equal x values are refused too. The limit of 599 fails because Reader's image has 600.
  const Case cases[] = {
      {"radius 1.4", [](Block& k) { k.entries[0].ausmRadius = 14; }, kAusmSubBlock},
      {"radius 16.1", [](Block& k) { k.entries[0].ausmRadius = 161; }, kAusmSubBlock},
      {"pre-filter radius 1.4", [](Block& k) { k.entries[0].seepRadius = 14; }, kAusmSubBlock},
      {"curve index", [](Block& k) { k.entries[0].curve = 1; }, kAusmSubBlock},
      {"curve y", [](Block& k) { k.curves[0][2] = 1002; }, kAusmSubBlock},
      {"curve x0", [](Block& k) { k.curves[0][5] = 1; }, kAusmSubBlock},
      {"curve x not rising", [](Block& k) { k.curves[0][7] = 100; }, kAusmSubBlock},
      {"curve x4", [](Block& k) { k.curves[0][9] = 999; }, kAusmSubBlock},
      {"smoothing", [](Block& k) { k.entries[0].channel[2].smoothing = 101; }, kAusmSubBlock},
      {"reserved", [](Block& k) { k.entries[0].channel[0].reserved = 1; }, kAusmSubBlock},
      {"sharpening", [](Block& k) { k.entries[0].channel[1].sharpening = 401; }, kAusmSubBlock},
      {"threshold 3", [](Block& k) { k.entries[0].channel[1].t3 = 2551; }, kAusmSubBlock},
      {"threshold order", [](Block& k) { k.entries[0].channel[0].t2 = 10; }, kAusmSubBlock},
      {"no entry for the resolution", [](Block& k) { k.entries[0].maxResolution = 599; },
       kAusmSubBlock},
      {"no entry for the selector", [](Block& k) { k.entries[0].selector = 2; }, kAusmSubBlock},
      {"edges",
       [](Block& k) {
         // These values lie exactly on the limits: the largest and smallest radius, the highest
         // smoothing, sharpening and third threshold, and two equal thresholds.
         k.entries[0].ausmRadius = 160;
         k.entries[0].seepRadius = 15;
         k.entries[0].channel[0] = {100, 0, 400, 0, 0, 2550};
       },
       kAusmOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Block k;
    c.set(k);
    Reader r;
    EXPECT_EQ(r.Init(Container(k)), c.status);
  }
}

// The container is good throughout, so each status comes from the arguments alone. The case with
// both a bad film and a bad document type fixes the order of the checks: film is reported first.
TEST(AusmReader, ArgumentChecks) {
  struct Case {
    std::function<void(Reader&)> set;
    UInt8 status;
  };
  // A row of 299 bytes is one short of the 300 that 100 pixels of three 8-bit channels need. A y
  // resolution of 300 is valid in itself and fails only because x has 600.
  const Case cases[] = {
      {[](Reader& r) { r.param.film = 2; }, kAusmBadFilm},
      {[](Reader& r) { r.param.filmMode = 3; }, kAusmBadFilmMode},
      {[](Reader& r) { r.param.negative = 2; }, kAusmBadNegative},
      {[](Reader& r) { r.param.variant = 2; }, kAusmBadVariant},
      {[](Reader& r) { r.param.documentType = 0x4000; }, kAusmBadDocumentClass},
      {[](Reader& r) { r.param.film = 3, r.param.documentType = 0x4000; }, kAusmBadFilm},
      {[](Reader& r) { r.image.width = 0; }, kAusmBadWidth},
      {[](Reader& r) { r.image.rowBytes = 299; }, kAusmBadRowBytes},
      {[](Reader& r) { r.image.height = 0; }, kAusmBadHeight},
      {[](Reader& r) { r.image.xResolution = 0; }, kAusmBadXResolution},
      {[](Reader& r) { r.image.yResolution = 0; }, kAusmBadYResolution},
      {[](Reader& r) { r.image.yResolution = 300; }, kAusmResolutionsDiffer},
      {[](Reader& r) { r.image.channels = 2; }, kAusmBadChannels},
      {[](Reader& r) { r.image.bits = 12; }, kAusmBadBits},
  };
  const std::vector<UInt8> good = Container(Block{});
  for (const Case& c : cases) {
    Reader r;
    c.set(r);
    EXPECT_EQ(r.Init(good), c.status) << AusmStatusText(c.status);
  }
  // The destination must describe the same image.
  struct DestinationCase {
    std::function<void(tagAUSM_IMAGE_INFO&)> set;
    UInt8 status;
  };
  // Where one change would trip another check first, a second field moves with it: both
  // resolutions become 601 so that they still agree, and 16 bits come with 600 bytes per row. The
  // last case shows that the destination may have its own row padding.
  const DestinationCase destinations[] = {
      {[](auto& d) { d.width = 99; }, kAusmBadWidth},
      {[](auto& d) { d.height = 0; }, kAusmBadHeight},
      {[](auto& d) { d.height = 11; }, kAusmBadHeight},
      {[](auto& d) { d.xResolution = d.yResolution = 601; }, kAusmBadXResolution},
      {[](auto& d) { d.channels = 1; }, kAusmBadChannels},
      {[](auto& d) { d.bits = 16, d.rowBytes = 600; }, kAusmBadBits},
      {[](auto& d) { d.rowBytes = 1000; }, kAusmOK},
  };
  for (const auto& c : destinations) {
    Reader r;
    tagAUSM_IMAGE_INFO d = r.image;
    c.set(d);
    const UInt8 st = AusmInit(good.data(), UInt32(good.size()), Product(), &r.param, &r.image, &d);
    EXPECT_EQ(st, c.status) << AusmStatusText(c.status);
    if (st == kAusmOK) AusmEnd();
  }
}

// The first entry that matches, in file order, wins; entries that differ
// only in their resolution limit must therefore rise.
TEST(AusmReader, FirstMatchingEntryWins) {
  Block k;
  // Maps document type 0x1000 to class 2 and 0x3000 to class 1. Types without a record here get
  // class 0.
  k.classes = {{0x1000, 2}, {0x3000, 1}};
  // The sharpening of channel 1 serves as a label: each entry has a different value, so the loaded
  // record tells which entry was chosen.
  auto entry = [](UInt8 cls, UInt32 limit, UInt16 sharpening) {
    Entry e;
    e.documentClass = cls;
    e.maxResolution = limit;
    e.channel[1].sharpening = sharpening;
    return e;
  };
  k.entries = {entry(1, 300, 11), entry(1, 1200, 12),       entry(1, 0xFFFFFFFF, 13),
               entry(1, 600, 14), entry(2, 0xFFFFFFFF, 21), entry(0, 0xFFFFFFFF, 31)};
  Entry film = entry(0, 0xFFFFFFFF, 41);
  // For film, all three fields must equal the caller's. The last two cases each change one of them
  // and find no entry.
  film.film = 1, film.negative = 1, film.filmMode = 2;
  k.entries.push_back(film);
  const std::vector<UInt8> container = Container(k);
  struct Case {
    UInt16 documentType;
    UInt32 resolution;
    UInt8 film, negative, filmMode;
    // -1 means that no entry matches and the load must fail.
    SInt32 sharpening;
  };
  // At 600 the class 1 entries are tried in file order: the limit of 300 is too low, 1200 fits and
  // gives 12, and the entry made for 600 is not reached. At 9600 only the unlimited third entry
  // fits, giving 13.
  const Case cases[] = {
      {0x3001, 300, 0, 0, 0, 11},   // photo: class 1, lowest limit first
      {0x3000, 301, 0, 0, 0, 12},   // above the first limit
      {0x3000, 600, 0, 0, 0, 12},   // the 600 entry comes after the 1200 one: hidden
      {0x3000, 9600, 0, 0, 0, 13},  //
      {0x1001, 9600, 0, 0, 0, 21},  // text: class 2
      {0x2000, 9600, 0, 0, 0, 31},  // illustration: not in the table, class 0
      {0xF000, 9600, 0, 0, 0, 31},  //
      {0x0000, 9600, 1, 1, 2, 41},  // film: negative and film mode compared
      {0x0000, 9600, 1, 0, 2, -1},  //
      {0x0000, 9600, 1, 1, 1, -1},  //
  };
  for (const Case& c : cases) {
    Reader r;
    r.param.documentType = c.documentType;
    r.param.film = c.film;
    r.param.negative = c.negative;
    r.param.filmMode = c.filmMode;
    r.image.xResolution = r.image.yResolution = c.resolution;
    const UInt8 st = r.Load(container);
    if (c.sharpening < 0) {
      EXPECT_EQ(st, kAusmSubBlock) << c.documentType;
      continue;
    }
    ASSERT_EQ(st, kAusmOK) << c.documentType << " " << c.resolution;
    EXPECT_EQ(r.settings->ausm.channel[1].sharpening, c.sharpening)
        << std::hex << c.documentType << std::dec << " " << c.resolution;
    EXPECT_EQ(r.settings->productWord, 0x5EED0001u);
  }
  // Reflective scans do not compare the film fields.
  Block reflective;
  // The entry now says negative 1 and film mode 2 while the caller has 0 and 1; the load must
  // succeed all the same because film is 0.
  reflective.entries[0].negative = 1;
  reflective.entries[0].filmMode = 2;
  Reader r;
  r.param.filmMode = 1;
  EXPECT_EQ(r.Load(Container(reflective)), kAusmOK);
}

TEST(AusmReader, LoadedSettingsAndTables) {
  Block k;
  // A second curve that differs from the default, so that reading index 0 by mistake would show.
  k.curves.push_back({1000, 500, 500, 0, 0, 0, 200, 400, 600, 1000});
  Entry e = Settings(23, 2, true);
  e.curve = 1;
  // Settings() gives both filters one radius; a separate value here reveals a mix-up of the two.
  e.seepRadius = 42;
  e.channel[0] = {40, 0, 120, 15, 50, 180};
  k.entries = {e};
  Reader r;
  ASSERT_EQ(r.Load(Container(k)), kAusmOK);
  const tagAUSM_SETTINGS& s = *r.settings;
  EXPECT_EQ(s.seep.enabled, 1u);
  EXPECT_DOUBLE_EQ(s.seep.radius, 4.2);
  EXPECT_EQ(s.seep.curveIndex, 1u);
  // The file keeps the five y values before the five x values, in thousandths; the record keeps x,
  // y pairs as fractions.
  const double points[10] = {0, 1, 0.2, 0.5, 0.4, 0.5, 0.6, 0, 1, 0};
  for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(s.seep.curvePoints[i], points[i]) << i;
  // Weight: the curve, linear between its points, in percent.
  EXPECT_EQ(s.seep.weightTable[0], 100);
  // The table's index runs from 0 to 765 and stands for t = index / 765, so 153 is exactly the
  // curve's second point.
  EXPECT_EQ(s.seep.weightTable[153], 50);  // t = 0.2
  EXPECT_EQ(s.seep.weightTable[200], 50);  // flat between 0.2 and 0.4
  EXPECT_EQ(s.seep.weightTable[76], 75);   // t = 0.0993: 100 - 50 x 0.497 = 75.2
  EXPECT_EQ(s.seep.weightTable[765], 0);
  EXPECT_EQ(s.ausm.enabled, 1u);
  EXPECT_DOUBLE_EQ(s.ausm.radius, 2.3);
  EXPECT_EQ(s.ausm.shape, 2u);
  const tagAUSM_CHANNEL_DATA& c = s.ausm.channel[0];
  EXPECT_EQ(c.smoothing, 40);
  EXPECT_EQ(c.sharpening, 120);
  EXPECT_DOUBLE_EQ(c.threshold1, 1.5);
  EXPECT_DOUBLE_EQ(c.threshold2, 5.0);
  EXPECT_DOUBLE_EQ(c.threshold3, 18.0);
  // Dosage of shape 2, contrast index / 24: smoothing below 1.5, fading to
  // 0 at 5.0, sharpening rising to 120 at 18.0.
  struct Dose {
    // Percentages are cut towards zero. Index 72 is a contrast of 3.0: -40 x (5.0 - 3.0) / 3.5 =
    // -22.9, stored as -22. Index 240 is 10.0: 120 x (10.0 - 5.0) / 13.0 = 46.2, stored as 46. The
    // last index, 6120, is 255 x 24.
    int index, percent;
  } doses[] = {{0, -40}, {35, -40}, {36, -40},  {72, -22},  {119, 0},
               {120, 0}, {240, 46}, {431, 119}, {432, 120}, {6120, 120}};
  for (const Dose& d : doses) EXPECT_EQ(c.dosage[d.index], d.percent) << d.index;
}

// The same contrast lies at half the index it has for shape 2: 1.5 is index 18 here and 36 there.
// The thresholds 1.0, 2.0 and 3.0 put the bends of the dosage at 12, 24 and 36.
TEST(AusmReader, ShapeOneMeasuresContrastInTwelfths) {
  Block k;
  k.entries[0].channel[1] = {10, 0, 100, 10, 20, 30};
  Reader r;
  ASSERT_EQ(r.Load(Container(k)), kAusmOK);
  const SInt32* dose = r.settings->ausm.channel[1].dosage;
  EXPECT_EQ(dose[11], -10);  // 0.92 below 1.0
  EXPECT_EQ(dose[12], -10);  // 1.0: the fade starts at -a
  EXPECT_EQ(dose[18], -5);   // 1.5
  EXPECT_EQ(dose[24], 0);    // 2.0
  EXPECT_EQ(dose[30], 50);   // 2.5
  EXPECT_EQ(dose[36], 100);  // 3.0
}

// Storing writes the record into the caller's copy: the entry, its curve
// and the product word; loading it back gives the same record. Invalid
// records and unknown modes store nothing.
TEST(AusmReader, StoreAndLoadCurve) {
  Block k;
  k.curves.push_back(DefaultCurve());
  const std::vector<UInt8> original = Container(k);
  // Load() works on its own copy, so these bytes stay equal to the original until the store below.
  std::vector<UInt8> copy = original;
  Reader r;
  ASSERT_EQ(r.Load(copy), kAusmOK);
  tagAUSM_SETTINGS& s = *r.settings;
  s.seep.enabled = 1;
  s.seep.radius = 3.7;
  s.seep.curveIndex = 1;
  // Pairs of x and y that fit whole thousandths, as the radii and the threshold fit whole tenths;
  // otherwise the file's units would round them and the values read back would differ.
  const double points[10] = {0, 0.9, 0.25, 0.7, 0.5, 0.3, 0.75, 0.1, 1, 0};
  std::memcpy(s.seep.curvePoints, points, sizeof points);
  s.ausm.radius = 12.5;
  s.ausm.shape = 0;
  s.ausm.channel[2].sharpening = 333;
  s.ausm.channel[2].threshold3 = 99.9;
  s.productWord = 0x12345678;

  // Takes the container by reference, unlike Reader::Load(), so that what the module writes
  // reaches the caller.
  auto store = [&](std::vector<UInt8>& b, UInt8 mode) {
    return AusmParamAccess(&s, &r.image, &r.param, Product(), b.data(), UInt32(b.size()), mode);
  };
  auto invalid = s;
  // One above the largest sharpening. The same value read from a container gives kAusmSubBlock,
  // but in a caller's record it gives kAusmBadState.
  invalid.ausm.channel[0].sharpening = 401;
  std::vector<UInt8> untouched = original;
  EXPECT_EQ(AusmParamAccess(&invalid, &r.image, &r.param, Product(), untouched.data(),
                            UInt32(untouched.size()), kAusmStore),
            kAusmBadState);
  EXPECT_EQ(untouched, original);
  EXPECT_EQ(store(untouched, 3), kAusmBadState);
  EXPECT_EQ(untouched, original);

  ASSERT_EQ(store(copy, kAusmStore), kAusmOK);
  // A fresh Reader, so the values checked below can only come from the container.
  Reader back;
  ASSERT_EQ(back.Load(copy), kAusmOK);
  const tagAUSM_SETTINGS& t = *back.settings;
  EXPECT_EQ(t.seep.enabled, 1u);
  EXPECT_DOUBLE_EQ(t.seep.radius, 3.7);
  EXPECT_EQ(t.seep.curveIndex, 1u);
  for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(t.seep.curvePoints[i], points[i]);
  EXPECT_DOUBLE_EQ(t.ausm.radius, 12.5);
  EXPECT_EQ(t.ausm.shape, 0u);
  EXPECT_EQ(t.ausm.channel[2].sharpening, 333);
  EXPECT_DOUBLE_EQ(t.ausm.channel[2].threshold3, 99.9);
  EXPECT_EQ(t.productWord, 0x12345678u);

  // Mode 2 loads only the curve of the record's index.
  Reader curve;
  ASSERT_EQ(curve.Load(original), kAusmOK);
  // The full load chose index 0; the curve-only load goes by the index in the record, so it must
  // be set first. The sharpening of 7 is a marker that a full load would overwrite.
  curve.settings->seep.curveIndex = 1;
  curve.settings->ausm.channel[0].sharpening = 7;
  ASSERT_EQ(curve.Load(copy, kAusmLoadCurve), kAusmOK);
  for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(curve.settings->seep.curvePoints[i], points[i]);
  EXPECT_EQ(curve.settings->ausm.channel[0].sharpening, 7);
  // The container has two curves, so index 2 is the first one past the end.
  curve.settings->seep.curveIndex = 2;
  EXPECT_EQ(curve.Load(copy, kAusmLoadCurve), kAusmSubBlock);
}
