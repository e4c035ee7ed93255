// The entries: the argument check, the work buffers, the document step and
// the curve driver, with doubles of the second base gamma and the makers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/autotone/tests/StadTestSupport.h"
#include "core/autotone/tests/SyntheticPages.h"
#include "platform/memory/Memory.h"

using namespace stadtest;

namespace {

const std::string kProduct = ProductId("QLS-7100R");

// A description that passes the argument check, so that a test can break one field and know the
// cause of the status. The area covers the whole 60 x 60 image and the lines have no spare bytes:
// 60 * 3 * 8 / 8 = 180 for 8-bit colour, 360 for 16-bit.
tagSTAD_IMAGE_INFO GoodInfo(UInt16 colors = 3, UInt16 bits = 8) {
  tagSTAD_IMAGE_INFO i{};
  i.DevTypeOption = kStadSourceReflective;
  i.Colors = colors;
  i.BitsPerSample = bits;
  i.ByteOrder = 1;
  i.ColorOrder = 1;
  i.ImageWidth = i.AreaWidth = 60;
  i.ImageLength = i.AreaLength = 60;
  i.BytesPerLine = 60 * colors * bits / 8;
  i.XResolution = i.YResolution = 300;
  i.GammaInputBits = i.GammaOutputBits = 16;
  return i;
}

// Pixels that the classifier cannot tell apart: one value.
std::vector<UInt8> Uniform(const tagSTAD_IMAGE_INFO& i, UInt8 v = 128) {
  return std::vector<UInt8>(size_t(i.BytesPerLine) * i.ImageLength, v);
}

// Noise: every histogram has many bins, so the classifier answers.
std::vector<UInt8> Noise(const tagSTAD_IMAGE_INFO& i) {
  std::vector<UInt8> p(size_t(i.BytesPerLine) * i.ImageLength);
  // Values run from 20 to 219 and depend just on the byte index and a fixed seed, so each run sees
  // the same picture.
  for (size_t k = 0; k < p.size(); ++k) p[k] = UInt8(Hash(UInt32(k), 3) % 200 + 20);
  return p;
}

// Fills the curve buffer before a call. A byte that still holds it was not written, which shows
// both that a refused call left the buffer alone and that a good one stopped at the end of its
// tables.
constexpr UInt8 kPoison = 0xA5;

// What the doubles saw.
struct Seen {
  // One counter per maker, so a test can name the maker it expects by a pointer to member.
  int photo10 = 0, illustration10 = 0, thru10 = 0, photo11 = 0, illustration11 = 0, thru11 = 0,
      cmm11 = 0, text = 0, updates = 0;
  // The switch as the maker got it and as the density update got it, kept apart because not every
  // maker receives one.
  UInt8 lastSwitch = 0, updateSwitch = 0;
  bool fine = false;  // the maker was handed the 65,536-bin histogram
  // What the makers return. The bits of 0x0F00 are set on purpose: the driver must not let them
  // through to the document type, so 0x0F48 contributes 0x48.
  UInt32 result = 0x0F48;
};
// Global because the hooks are plain function pointers and can carry no state of their own.
Seen gSeen;

// Reports success and a size without writing any base values. 0x60000 is 393,216 bytes, three
// tables of 65,536 two-byte entries.
UInt8 LoadedBase(tagSTAD_CONTEXT* ctx, const UInt8*, const tagSTAD_IMAGE_INFO*, UInt32,
                 const UInt8*) {
  ctx->BaseGammaSize = 0x60000;
  return kStadOK;
}
// Stands in for both the mono and the RGB update. It counts nothing from the image and leaves a
// sample count of 1, so later steps find a nonzero number.
void Update(tagSTAD_CONTEXT* ctx, UInt8 sw) {
  ++gSeen.updates;
  gSeen.updateSwitch = sw;
  ctx->SampleOfDensityW = 1;
}
// Writes 0x1111 (or 0x11) everywhere in the tables it is given.
void Fill(tagSTAD_CONTEXT* ctx, void* table) {
  // The length is in bytes, entries times unit size, so the same fill suits one-byte and two-byte
  // tables.
  std::memset(table, 0x11, size_t(ctx->GenerateGammaTableSize) * ctx->GenerateGammaUnitSize);
}
// The counter is a template argument, so each instance is a separate function with the hooks'
// signature and no extra parameter is needed to tell the makers apart.
template <int Seen::*counter>
UInt32 Maker(tagSTAD_CONTEXT* ctx, const UInt32* h, UInt32, UInt8 sw, const tagSTAD_IMAGE_INFO*,
             tagSTAD_GAMMA_INFO*, void* r, void* g, void* b) {
  ++(gSeen.*counter);
  gSeen.lastSwitch = sw;
  // Compares addresses, not contents: it tells which of the context's histograms the driver chose.
  gSeen.fine = h == ctx->HeapDensityW2;
  Fill(ctx, r);
  // Green and blue may be the same table as red, which is then filled once.
  if (g != r) Fill(ctx, g);
  if (b != r) Fill(ctx, b);
  return gSeen.result;
}
// This hook has no switch parameter. The 0 passed on ends up in lastSwitch and says nothing about
// the driver, so tests must not check it for this maker.
UInt32 Cmm11(tagSTAD_CONTEXT* ctx, const UInt32* h, UInt32 n, const tagSTAD_IMAGE_INFO* i,
             tagSTAD_GAMMA_INFO* g, void* r, void* gr, void* b) {
  return Maker<&Seen::cmm11>(ctx, h, n, 0, i, g, r, gr, b);
}
// Receives a single table, so green and blue can be complete only if the driver fills them itself.
UInt32 Text(tagSTAD_CONTEXT* ctx, const UInt32* h, UInt32, const tagSTAD_IMAGE_INFO*,
            tagSTAD_GAMMA_INFO*, void* table) {
  ++gSeen.text;
  gSeen.fine = h == ctx->HeapDensityW2;
  Fill(ctx, table);
  return gSeen.result;
}

// The doubles in place for one test.
struct Doubles {
  // Clears the record and replaces the shared hooks. Keep the object as a named local for the
  // whole test: the destructor puts the real functions back, even when an ASSERT leaves the test
  // early.
  Doubles() {
    gSeen = Seen{};
    tagSTAD_HOOKS& h = StadHooks();
    h.loadSecondBaseGamma = &LoadedBase;
    h.updateMono = h.updateRgb = &Update;
    h.photo10 = &Maker<&Seen::photo10>;
    h.illustration10 = &Maker<&Seen::illustration10>;
    h.thru10 = &Maker<&Seen::thru10>;
    h.photo11 = &Maker<&Seen::photo11>;
    h.illustration11 = &Maker<&Seen::illustration11>;
    h.thru11 = &Maker<&Seen::thru11>;
    h.cmm11 = &Cmm11;
    h.text = &Text;
  }
  ~Doubles() { ResetStadHooks(); }
};

struct Outcome {
  UInt8 status = 0;
  tagSTAD_GAMMA_INFO gamma{};
  std::vector<UInt8> curves;
};

// Runs the whole call with marked outputs. The document type starts as 0x5A5A and the buffer as
// poison, with 16 bytes more than the largest result of 3 * 65536 * 2 bytes, so that a write past
// the last table lands in memory the test owns and can see.
Outcome Generate(UInt8 option, const tagSTAD_IMAGE_INFO& info, const std::vector<UInt8>& pixels,
                 const Container& c = OneProduct()) {
  Outcome r;
  r.gamma.DocType = 0x5A5A;
  r.curves.assign(3 * 65536 * 2 + 16, kPoison);
  r.status = AdaptiveGammaGenerate(&option, Id(kProduct), &info, pixels.data(), &r.gamma,
                                   r.curves.data(), c.size(), c.data());
  return r;
}

// The index counts two-byte entries, not bytes: the last blue entry, 2 * 65536 + 65535, starts at
// byte 393,214. Copying avoids a misaligned read.
UInt16 U16(const std::vector<UInt8>& b, size_t entry) {
  UInt16 v;
  std::memcpy(&v, b.data() + 2 * entry, 2);
  return v;
}

}  // namespace

TEST(StadDriver, ArgumentCheckOrder) {
  struct Case {
    const char* what;
    // A lambda without captures converts to this plain pointer, so each row can carry its own
    // change.
    void (*change)(tagSTAD_IMAGE_INFO&);
    UInt8 option;
    UInt8 status;
  };
  // Each row breaks one rule, and the last two break two rules to pin the order: a bad area wins
  // over a bad option (27), but a bad option wins over bad gamma bits (30, not 28). Some rows sit
  // just past a limit: left 11 plus width 50 is 61 in a 60-pixel image, and 4 spare bytes make a
  // line of 184.
  const Case cases[] = {
      {"source", [](tagSTAD_IMAGE_INFO& i) { i.DevTypeOption = 0x1081; }, 0, 34},
      {"colours", [](tagSTAD_IMAGE_INFO& i) { i.Colors = 2; }, 0, 16},
      {"bits", [](tagSTAD_IMAGE_INFO& i) { i.BitsPerSample = 12; }, 0, 17},
      {"8-bit byte order 0", [](tagSTAD_IMAGE_INFO& i) { i.ByteOrder = 0; }, 0, 35},
      {"grey colour order 0", [](tagSTAD_IMAGE_INFO& i) { i = GoodInfo(1), i.ColorOrder = 0; }, 0,
       31},
      {"width", [](tagSTAD_IMAGE_INFO& i) { i.ImageWidth = 49; }, 0, 18},
      {"4 spare bytes", [](tagSTAD_IMAGE_INFO& i) { i.BytesPerLine += 4; }, 0, 19},
      {"short line", [](tagSTAD_IMAGE_INFO& i) { i.BytesPerLine -= 1; }, 0, 19},
      {"length", [](tagSTAD_IMAGE_INFO& i) { i.ImageLength = 16801; }, 0, 20},
      {"y resolution", [](tagSTAD_IMAGE_INFO& i) { i.YResolution = 49; }, 0, 22},
      {"area left", [](tagSTAD_IMAGE_INFO& i) { i.AreaLeft = 60; }, 0, 24},
      {"area top", [](tagSTAD_IMAGE_INFO& i) { i.AreaTop = 60; }, 0, 25},
      {"area 49 x 60", [](tagSTAD_IMAGE_INFO& i) { i.AreaWidth = 49; }, 0, 26},
      {"area 50 x 49", [](tagSTAD_IMAGE_INFO& i) { i.AreaWidth = 50, i.AreaLength = 49; }, 0, 27},
      {"area beyond", [](tagSTAD_IMAGE_INFO& i) { i.AreaLeft = 11, i.AreaWidth = 50; }, 0, 33},
      {"input bits", [](tagSTAD_IMAGE_INFO& i) { i.GammaInputBits = 10; }, 0, 28},
      {"output bits", [](tagSTAD_IMAGE_INFO& i) { i.GammaOutputBits = 0; }, 0, 29},
      // An image fault is reported before the option.
      {"bad option and bad area", [](tagSTAD_IMAGE_INFO& i) { i.AreaLength = 49; }, 5, 27},
      {"bad option and bad bits", [](tagSTAD_IMAGE_INFO& i) { i.GammaInputBits = 10; }, 5, 30},
  };
  for (const Case& k : cases) {
    tagSTAD_IMAGE_INFO info = GoodInfo();
    k.change(info);
    // The source picks the product entry before anything is checked.
    const Container c = Build({Product{kProduct, 0, info.DevTypeOption, 0}}, {Block()});
    // The pixels keep the size of the good description even when the row claims a longer image.
    // That works because the check must refuse the call before a pixel is read.
    Outcome r = Generate(k.option, info, Uniform(GoodInfo()), c);
    EXPECT_EQ(r.status, k.status) << k.what;
    // Nothing written: no document type and no curve.
    EXPECT_EQ(r.gamma.DocType, 0x5A5A) << k.what;
    EXPECT_EQ(r.curves[0], kPoison) << k.what;
    // Recognition alone must give the same status as the whole call and leave its output as it
    // was.
    UInt16 type = 0x5A5A;
    EXPECT_EQ(DocumentTypeRecognize(k.option, Id(kProduct), &info, Uniform(GoodInfo()).data(),
                                    &type, c.size(), c.data()),
              k.status)
        << k.what;
    EXPECT_EQ(type, 0x5A5A) << k.what;
  }
  // The gaps between the accepted options 0 to 4, 8 and 12, and values above them.
  for (UInt8 option : {5, 6, 7, 9, 10, 11, 13, 255}) {
    EXPECT_EQ(Generate(option, GoodInfo(), Uniform(GoodInfo())).status, kStadErrOption)
        << int(option);
  }
  // Limits that pass: 50 x 50, 3 spare bytes.
  tagSTAD_IMAGE_INFO edge = GoodInfo();
  // The area ends exactly on the image edge, 10 + 50 = 60, and the line is 183 bytes long. One
  // step further in either gives a refusal in the table above.
  edge.AreaWidth = edge.AreaLength = 50;
  edge.AreaLeft = edge.AreaTop = 10;
  edge.BytesPerLine += 3;
  UInt16 ch = 0, bits = 0, order = 0;
  const UInt8 option = 0;
  EXPECT_EQ(AdaptiveGammaParamCheck1(&option, Id(kProduct), &edge, &ch, &bits, &order), kStadOK);
  EXPECT_EQ(ch, 3);
}

// The criterion is chosen before the argument check.
TEST(StadDriver, NoCriterionComesFirst) {
  // Two faults at once: no criterion in this block covers 9601, and 7 colours would give status
  // 16. The first must win.
  tagSTAD_IMAGE_INFO info = GoodInfo();
  info.XResolution = 9601;
  info.Colors = 7;
  EXPECT_EQ(Generate(0, info, Uniform(GoodInfo()), OneProduct(Block(768))).status,
            kStadErrNoCriterion);
  // A container fault: nothing written either.
  Container bad = OneProduct();
  // Damages the first byte of the container head; the image and the pixels stay good, so the
  // status can come from the container alone.
  bad.bytes[0] = 'W';
  Outcome r = Generate(0, GoodInfo(), Uniform(GoodInfo()), bad);
  EXPECT_EQ(r.status, kStadErrContainerHead);
  EXPECT_EQ(r.gamma.DocType, 0x5A5A);
}

// A uniform area cannot be classified: 240, and straight lines in the
// buffer; recognition alone answers 240 and 0xF000.
TEST(StadDriver, UnclassifiableAreaGivesStraightLines) {
  for (UInt16 colors : {1, 3}) {
    tagSTAD_IMAGE_INFO info = GoodInfo(colors);
    Outcome r = Generate(0, info, Uniform(info));
    EXPECT_EQ(r.status, kStadErrCallOrder);
    EXPECT_EQ(r.gamma.DocType, kStadDocUnknown);
    EXPECT_EQ(r.gamma.NumberOfGammaTable, colors);
    // With 65,536 entries of 16 bits a straight line maps each index to itself. The second check
    // reads the last table, which for one colour is the first table again.
    for (size_t i : {size_t(0), size_t(1), size_t(12345), size_t(65535)}) {
      EXPECT_EQ(U16(r.curves, i), i);
      EXPECT_EQ(U16(r.curves, 65536 * (colors - 1) + i), i);
    }
    UInt16 type = 0;
    const Container c = OneProduct();
    EXPECT_EQ(DocumentTypeRecognize(0, Id(kProduct), &info, Uniform(info).data(), &type, c.size(),
                                    c.data()),
              kStadErrCallOrder);
    EXPECT_EQ(type, kStadDocUnknown);
  }
}

// A container without the second base gamma block: the loader puts
// straight lines in its place and the curves are made against them; the
// call reports the loader's status.
TEST(StadDriver, MissingSecondBaseGammaIsReportedWithCompleteCurves) {
  // No doubles here, so the real loader meets a container without the block. Option 3 fixes the
  // kind as photo.
  tagSTAD_IMAGE_INFO info = GoodInfo();
  Outcome r = Generate(3, info, Noise(info));
  EXPECT_EQ(r.status, kStadErrNoModule);
  // The mask keeps the kind and the version bits but drops the low byte, which depends on the
  // analysis of the noise.
  EXPECT_EQ(r.gamma.DocType & 0xFF00, kStadDocPhoto);
  EXPECT_EQ(U16(r.curves, 2 * 65536 + 65535), 65535);
  EXPECT_EQ(U16(r.curves, 0), 0);
  // The first byte after the third table is still poison.
  EXPECT_EQ(r.curves[3 * 65536 * 2], kPoison);
}

TEST(StadDriver, MakersByKindAndVersion) {
  Doubles doubles;
  struct Case {
    UInt8 option;
    UInt8 selector;  // every curve version byte of the block
    int Seen::*maker;
    bool fine;  // the 65,536-bin histogram
    UInt16 docType;
  };
  // The expected type joins three parts: the kind from the option (0x3000 for photo), 0x0100 for a
  // version-11 maker, and the low byte 0x48 of the doubles' result. Options 3 and 4 reach
  // different versions with the same selector 1, so for them the option decides. Colour matching
  // shares the straight-through maker in version 10 but has its own in version 11.
  const Case cases[] = {
      {3, 1, &Seen::photo10, false, 0x3048},        {4, 1, &Seen::photo11, true, 0x3148},
      {2, 1, &Seen::illustration10, false, 0x2048}, {2, 2, &Seen::illustration11, true, 0x2148},
      {8, 1, &Seen::thru10, false, 0x0048},         {8, 2, &Seen::thru11, true, 0x0148},
      {12, 1, &Seen::thru10, false, 0x0048},        {12, 3, &Seen::cmm11, true, 0x0148},
      {1, 2, &Seen::text, false, 0x1148},
  };
  for (const Case& k : cases) {
    // Doubles clears the record just once per test, so each row must start its own count.
    gSeen = Seen{};
    std::vector<UInt8> b = Block();
    b[140] = b[141] = b[142] = b[143] = k.selector;
    // The high halves differ from the low ones on purpose: the switch expected below is the low
    // half repeated, so 0x91 becomes 0x11 and 0x83 becomes 0x33.
    b[72] = 0x91, b[74] = 0xA2, b[75] = 0x83;  // photo, illustration, thru switches
    tagSTAD_IMAGE_INFO info = GoodInfo();
    Outcome r = Generate(k.option, info, Noise(info), OneProduct(b));
    SCOPED_TRACE(testing::Message()
                 << "option " << int(k.option) << " selector " << int(k.selector));
    EXPECT_EQ(r.status, kStadOK);
    EXPECT_EQ(gSeen.*k.maker, 1);
    EXPECT_EQ(gSeen.updates, 1);
    EXPECT_EQ(r.gamma.DocType, k.docType);
    // Every curve written, green and blue too.
    EXPECT_EQ(U16(r.curves, 7), 0x1111);
    // The last blue entry. It also covers the text maker, which was given one table.
    EXPECT_EQ(U16(r.curves, 2 * 65536 + 65535), 0x1111);
    EXPECT_EQ(r.curves[3 * 65536 * 2], kPoison);
    const UInt8 sw = (k.option == 3 || k.option == 4) ? 0x11 : k.option == 2 ? 0x22 : 0x33;
    EXPECT_EQ(gSeen.updateSwitch, sw);
    // These two hooks take no switch, so lastSwitch holds nothing to compare for them.
    if (k.maker != &Seen::cmm11 && k.maker != &Seen::text) {
      EXPECT_EQ(gSeen.lastSwitch, sw);
    }
    EXPECT_EQ(gSeen.fine, k.fine);
  }
}

TEST(StadDriver, ResultMerges) {
  Doubles doubles;
  struct Case {
    UInt16 docType;
    UInt8 photoVersion;
    UInt32 result;
    UInt16 merged;
  };
  // The kind stays as it was, the low byte comes from the result, and version 2 adds 0x0100:
  // 0x3001 with result 0x3048 gives 0x3048 or 0x3148. An unknown document, 0xF000, keeps its type
  // whatever the result.
  const Case cases[] = {{0x3001, 1, 0x3048, 0x3048},   // A
                        {0x3001, 2, 0x3048, 0x3148},   // B
                        {0x1001, 1, 0x1008, 0x1008},   // C
                        {0x0080, 1, 0x0F80, 0x0080},   // A clears 0x0F00
                        {0xF000, 1, 0x0F80, 0xF000}};  // straight line: unchanged
  for (const Case& k : cases) {
    // The driver step is called directly, without a parameter load, so the versions and the switch
    // it reads have to be set by hand.
    Context ctx;
    ctx->GammaAlgorithmPhoto = k.photoVersion;
    ctx->GammaAlgorithmThru = 1;
    ctx->IPPforSTAD.SecondBaseGammaSwitch[kStadKindPhoto] = 0x33;
    gSeen.result = k.result;
    tagSTAD_IMAGE_INFO info = GoodInfo();
    tagSTAD_GAMMA_INFO gamma{k.docType, 0, 0, 0};
    std::vector<UInt8> curves(3 * 65536 * 2);
    EXPECT_EQ(AdaptiveImageOptimize_Gamma(ctx.get(), k.docType, 3, Id(kProduct), &info, &gamma,
                                          curves.data()),
              kStadOK);
    EXPECT_EQ(gamma.DocType, k.merged) << std::hex << k.docType;
  }
}

TEST(StadDriver, CurveGeometry) {
  struct Case {
    UInt16 colors, in, out;
    UInt32 unit, size;
    UInt32 last;  // the straight line's last entry
  };
  // The input bits set the number of entries, 2 to the power of in, and the output bits the unit:
  // one byte for 8, two for the rest. Two-byte curves end at 65535 even for 12 bits, not at 4095.
  const Case cases[] = {{1, 8, 8, 1, 256, 255},
                        {3, 8, 8, 1, 256, 255},
                        {1, 12, 12, 2, 4096, 65535},
                        {3, 16, 8, 1, 65536, 255},
                        {1, 14, 16, 2, 16384, 65535}};
  for (const Case& k : cases) {
    tagSTAD_IMAGE_INFO info = GoodInfo(k.colors);
    info.GammaInputBits = k.in, info.GammaOutputBits = k.out;
    // A uniform image gives straight lines, whose entries can be worked out without the analysis.
    Outcome r = Generate(0, info, Uniform(info));
    SCOPED_TRACE(testing::Message() << k.colors << " " << k.in << "/" << k.out);
    ASSERT_EQ(r.status, kStadErrCallOrder);
    EXPECT_EQ(r.gamma.GammaUnitSize, k.unit);
    EXPECT_EQ(r.gamma.GammaTableSize, k.size);
    EXPECT_EQ(r.gamma.NumberOfGammaTable, k.colors);
    const size_t bytes = size_t(k.unit) * k.size;
    for (UInt16 c = 0; c < k.colors; ++c) {
      // Tables lie one after another without gaps, so table c starts at c times its size in bytes.
      const size_t at = c * bytes;
      if (k.unit == 1) {
        if (k.size == 256) {
          for (size_t i = 0; i < 256; ++i) ASSERT_EQ(r.curves[at + i], i);
        }
        EXPECT_EQ(r.curves[at + k.size - 1], k.last);
      } else {
        // U16 counts entries, so the byte offset is halved.
        EXPECT_EQ(U16(r.curves, at / 2 + k.size - 1), k.last);
        // Entry 1 is the slope rounded to the nearest whole number: 65535 / 4095 is about 16.004,
        // giving 16, and 65535 / 16383 gives 4.
        EXPECT_EQ(U16(r.curves, at / 2 + 1), UInt16(std::floor(0.5 + 65535.0 / (k.size - 1))));
      }
    }
    // Exactly the curves: nothing beyond them.
    EXPECT_EQ(r.curves[k.colors * bytes], kPoison);
  }
}

// A refused block at any point frees every block the call took.
TEST(StadDriver, RefusedAllocationFreesEverything) {
  vx::SetTempFreeMem(0);  // one allocation per block
  tagSTAD_IMAGE_INFO info = GoodInfo();
  const std::vector<UInt8> pixels = Uniform(info);
  const Container c = OneProduct();
  // Refuses a different block on each pass. All 20 passes expect the memory status, so the call
  // must take at least 20 blocks; a change that needs fewer makes the last passes fail and the
  // limit has to follow.
  for (int k = 0; k < 20; ++k) {
    const size_t before = vx::LiveAllocations();
    vx::FailAllocationsAfter(k, 1);
    Outcome r = Generate(0, info, pixels, c);
    // Clears the refusal before the checks, so that it can't reach a later allocation.
    vx::FailNextAllocations(0);
    EXPECT_EQ(r.status, kStadErrMemory) << k;
    EXPECT_EQ(r.gamma.DocType, 0x5A5A) << k;
    EXPECT_EQ(vx::LiveAllocations(), before) << k;
  }
  vx::ResetTempFreeMem();
  // The same input without a refusal runs to its normal end, the status of a uniform area, which
  // shows that the failures left nothing behind.
  EXPECT_EQ(Generate(0, info, pixels, c).status, kStadErrCallOrder);
}

// Recognition alone counts only what the classification reads; every format
// must reach the same features and type as the whole call, and a refused
// block frees what recognition took.
TEST(StadDriver, RecognitionAloneMatchesTheWholeCall) {
  const Container c = OneProduct();
  const Image page = Render(Kind::kPhoto, 50, 3, 16);
  for (UInt16 colors : {1, 3}) {
    for (UInt16 bits : {8, 16}) {
      for (UInt16 order : {1, 2}) {
        // One-byte samples have no byte order to swap.
        if (bits == 8 && order == 2) continue;
        Image im = Convert(page, colors, bits);
        if (order == 2) {
          im.info.ByteOrder = 2;
          // Swapping the bytes of each sample along with ByteOrder leaves the picture the same, so
          // the features must not change either.
          for (size_t k = 0; k + 1 < im.pixels.size(); k += 2) {
            std::swap(im.pixels[k], im.pixels[k + 1]);
          }
        }
        const Outcome whole = Generate(0, im.info, im.pixels, c);
        // A copy, not a reference: the recognition call below replaces the last context, and the
        // comparison would otherwise be of that context with itself.
        const tagSTAD_CONTEXT a = LastStadContext();
        UInt16 type = 0;
        ASSERT_EQ(DocumentTypeRecognize(0, Id(kProduct), &im.info, im.pixels.data(), &type,
                                        c.size(), c.data()),
                  kStadOK);
        const tagSTAD_CONTEXT& b = LastStadContext();
        const std::string what = std::to_string(colors) + " x " + std::to_string(bits) + " order " +
                                 std::to_string(order);
        // Just the kind is compared, since the whole call goes on to merge the version and the
        // maker's result into the lower bits.
        EXPECT_EQ(type & 0xF000, whole.gamma.DocType & 0xF000) << what;
        EXPECT_EQ(type, a.DocumentType) << what;
        const double ka[] = {a.KxM, a.KyM, a.KxR, a.KxG, a.KxB, a.KyR, a.KyG, a.KyB};
        const double kb[] = {b.KxM, b.KyM, b.KxR, b.KxG, b.KxB, b.KyR, b.KyG, b.KyB};
        // Compares the bits of the doubles, so even a difference in the last place fails: both
        // paths must do the same arithmetic in the same order.
        for (int k = 0; k < 8; ++k) EXPECT_EQ(std::memcmp(&ka[k], &kb[k], 8), 0) << what << k;
        const UInt32 sa[] = {a.SampleOfEdgeMx, a.SampleOfEdgeMy, a.SampleOfEdgeRx,
                             a.SampleOfEdgeRy, a.SampleOfEdgeGx, a.SampleOfEdgeGy,
                             a.SampleOfEdgeBx, a.SampleOfEdgeBy};
        const UInt32 sb[] = {b.SampleOfEdgeMx, b.SampleOfEdgeMy, b.SampleOfEdgeRx,
                             b.SampleOfEdgeRy, b.SampleOfEdgeGx, b.SampleOfEdgeGy,
                             b.SampleOfEdgeBx, b.SampleOfEdgeBy};
        for (int k = 0; k < 8; ++k) EXPECT_EQ(sa[k], sb[k]) << what << k;
      }
    }
  }
  vx::SetTempFreeMem(0);
  const Image im = Convert(page, 3, 16);
  // The same sweep for recognition, which must take at least 13 blocks for each pass to meet its
  // refusal. The output must keep 0x5A5A.
  for (int k = 0; k < 13; ++k) {
    const size_t before = vx::LiveAllocations();
    vx::FailAllocationsAfter(k, 1);
    UInt16 type = 0x5A5A;
    const UInt8 st = DocumentTypeRecognize(0, Id(kProduct), &im.info, im.pixels.data(), &type,
                                           c.size(), c.data());
    vx::FailNextAllocations(0);
    EXPECT_EQ(st, kStadErrMemory) << k;
    EXPECT_EQ(type, 0x5A5A) << k;
    EXPECT_EQ(vx::LiveAllocations(), before) << k;
  }
  vx::ResetTempFreeMem();
}

TEST(StadDriver, StatusTexts) {
  // Compares the characters, not the pointers; a number without a text must still give a readable
  // string.
  EXPECT_STREQ(StadStatusText(kStadErrNoCriterion), "no criterion covers the resolution");
  EXPECT_STREQ(StadStatusText(99), "unknown status");
}
