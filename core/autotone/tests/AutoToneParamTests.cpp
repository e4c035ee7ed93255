// Finding and decoding the module's tuning in the parameter container.
#include <gtest/gtest.h>

#include <memory>

#include "core/autotone/tests/StadTestSupport.h"

using namespace stadtest;

namespace {

// Builds small parameter containers in memory, damages chosen bytes, and checks both how the
// search walks from head to directory, module block, product entry and sub-block, and how the
// sub-block found is decoded. SeekIn runs the search alone. Load runs search and decoding
// together, and Select then picks the criterion for a resolution from what Load filled in. Most
// expected results are status codes, so a damaged field has to be caught by the check meant for it
// and not by an earlier one.
const std::string kProduct = ProductId("QLS-7100R");

struct Seek {
  UInt8 status;
  UInt32 stamp, size, offset;
};

// The container is copied to a block of exactly its size, so a read past
// its end is caught.
Seek SeekIn(const std::vector<UInt8>& bytes, UInt16 option = kStadSourceReflective,
            UInt32 module = 0x10500, UInt32 sizeGiven = 0) {
  // Sanitizers and heap checkers track the end of this allocation, whereas a vector may own spare
  // capacity that hides a short overrun.
  auto copy = std::make_unique<UInt8[]>(bytes.size());
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  // Zeroed first, so stamp, size and offset hold defined values when the search fails before
  // writing them.
  Seek s{};
  // A sizeGiven of 0 stands for the real size. Another value lets a test claim a length that
  // differs from the bytes present.
  s.status = SeekImageProcessingSubParameterBlock(module, Id(kProduct), option,
                                                  sizeGiven ? sizeGiven : UInt32(bytes.size()),
                                                  copy.get(), &s.stamp, &s.size, &s.offset);
  return s;
}

struct Loaded {
  UInt8 status;
  tagSTAD_PARAMS params{};
  tagSTAD_CONTEXT ctx{};
};

std::unique_ptr<Loaded> Load(const Container& c, UInt32 xResolution = 300,
                             UInt16 option = kStadSourceReflective) {
  // Value-initialised, so params and ctx start from their defaults and a field the loader leaves
  // alone does not hold leftover bytes.
  auto l = std::make_unique<Loaded>();
  tagSTAD_IMAGE_INFO info{};
  info.DevTypeOption = option;
  info.XResolution = xResolution;
  UInt32 stamp = 0;
  l->status =
      LoadParameterOfSTAD(&l->ctx, Id(kProduct), &info, &l->params, &stamp, c.size(), c.data());
  return l;
}

// Selection writes the chosen criterion's factors into *p. A test that still needs the loaded
// values has to pass a copy.
UInt8 Select(tagSTAD_PARAMS* p, UInt32 xResolution, SInt16* selected) {
  tagSTAD_IMAGE_INFO info{};
  info.XResolution = xResolution;
  UInt16 count = 0;
  return SelectParameterOfSTAD(&info, p, &count, selected);
}

}  // namespace

TEST(StadSeek, FindsTheSubBlockOfTheProductAndSource) {
  // Both entries carry the same product id and differ in source and sub-block. The sizes 768 and
  // 1024 differ as well, so the size alone shows which entry was taken.
  Container c = Build({Product{kProduct, 0, kStadSourcePositiveFilm, 0},
                       Product{kProduct, 0, kStadSourceReflective, 1}},
                      {Block(768), Block(1024)});
  Seek s = SeekIn(c.bytes);
  ASSERT_EQ(s.status, kStadOK);
  EXPECT_EQ(s.size, 1024u);
  EXPECT_EQ(s.offset, c.subBlocks[1]);
  EXPECT_EQ(s.stamp, c.productEntries[1] + 16);

  // A matching id with another source is skipped; with no later match, 214.
  EXPECT_EQ(SeekIn(c.bytes, kStadSourceNegativeFilm).status, kStadErrNoProduct);
  Container other = Build({Product{ProductId("QLS-7200"), 0, kStadSourceReflective, 0}}, {Block()});
  EXPECT_EQ(SeekIn(other.bytes).status, kStadErrNoProduct);
}

TEST(StadSeek, ContainerDamageGivesItsStatus) {
  struct Case {
    const char* what;
    size_t at;  // from the container's start, or from the part named
    int part;   // 0 container, 1 directory entry, 2 module block, 3 product entry
    // Only 1, 2 and 4 lead to a write below; with another width the container would stay intact
    // and the case would test nothing.
    int width;
    UInt32 value;
    UInt8 status;
  };
  // The sub-block is 1024 bytes long and ends the container, so 1025 is one byte too many. The
  // offset 0xFFFFFF00 plus 1024 wraps to 0x300 in 32 bits, so a check that merely adds the two in
  // that width would take it for a small, valid end.
  const Case cases[] = {
      {"magic", 0, 0, 1, 'W', kStadErrContainerHead},
      {"version", 8, 0, 4, 0x10001, kStadErrContainerHead},
      {"module id", 0, 1, 4, 0x10400, kStadErrNoModule},
      {"directory reserved word", 4, 1, 2, 1, kStadErrBlockTag},
      {"block tag", 0, 2, 1, 'X', kStadErrBlockTag},
      {"block module id", 8, 2, 4, 0x10501, kStadErrBlockTag},
      {"block size", 12, 2, 4, 12, kStadErrBlockTag},
      {"product reserved word", 20, 3, 2, 1, kStadErrSubBlock},
      {"product sub-block size", 24, 3, 4, 1025, kStadErrSubBlockOutside},
      {"product sub-block offset", 28, 3, 4, 0xFFFFFF00, kStadErrSubBlockOutside},
      {"block offset beyond the container", 12, 1, 4, 0xFFFFFFF0, kStadErrBlockTag},
  };
  for (const Case& k : cases) {
    // A fresh container for each case keeps one damage from masking the next.
    Container c = OneProduct();
    const size_t base = k.part == 0   ? 0
                        : k.part == 1 ? c.directory
                        : k.part == 2 ? c.block
                                      : c.productEntries[0];
    if (k.width == 1) c.bytes[base + k.at] = UInt8(k.value);
    if (k.width == 2) Put16(c.bytes, base + k.at, UInt16(k.value));
    if (k.width == 4) Put32(c.bytes, base + k.at, k.value);
    EXPECT_EQ(SeekIn(c.bytes).status, k.status) << k.what;
  }

  // A walk that would leave the container stops with 213 before reading.
  Container directory = OneProduct();
  // The count is raised to 1000 and the one real entry renamed, so the search has to go on past
  // it. With the count left alone, the same renamed id gives kStadErrNoModule in the table above.
  Put32(directory.bytes, 16, 1000);
  Put32(directory.bytes, 32, 0x10400);
  EXPECT_EQ(SeekIn(directory.bytes).status, kStadErrBlockTag);
  Container products = OneProduct();
  // The same trap one level down: 1000 products are announced, and the 16 id bytes of the real one
  // are overwritten so that it cannot end the walk early.
  Put32(products.bytes, products.block + 16, 1000);
  std::memset(products.bytes.data() + products.productEntries[0], 'x', 16);
  EXPECT_EQ(SeekIn(products.bytes).status, kStadErrBlockTag);
}

TEST(StadSeek, SizesAndTheContainerEnd) {
  Container c = OneProduct();
  // The head still states the full size, one byte more than the caller gives. The next step makes
  // the same mismatch from the other side, by raising the size in the head.
  EXPECT_EQ(SeekIn(c.bytes, kStadSourceReflective, 0x10500, c.size() - 1).status,
            kStadErrContainerSize);
  Put32(c.bytes, 12, c.size() + 1);
  EXPECT_EQ(SeekIn(c.bytes).status, kStadErrContainerSize);

  // The sub-block is the last thing in the container: ending exactly at its
  // end is accepted, one byte further is not.
  Container end = OneProduct();
  // Guards the premise of the next two checks: if the builder put padding after the sub-block,
  // 1025 bytes would still fit.
  ASSERT_EQ(end.subBlocks[0] + 1024, end.bytes.size());
  EXPECT_EQ(SeekIn(end.bytes).status, kStadOK);
  Put32(end.bytes, end.productEntries[0] + 24, 1025);
  EXPECT_EQ(SeekIn(end.bytes).status, kStadErrSubBlockOutside);

  // Too short to hold the head, or the directory entry cut off.
  EXPECT_EQ(
      SeekIn(std::vector<UInt8>(c.bytes.begin(), c.bytes.begin() + 20), 0x1080, 0x10500, 20).status,
      kStadErrContainerHead);
  std::vector<UInt8> cut(c.bytes.begin(), c.bytes.begin() + 40);
  // The size in the head is set to the shortened length, so the size check passes and the cut
  // directory entry decides the status.
  Put32(cut, 12, 40);
  EXPECT_EQ(SeekIn(cut).status, kStadErrBlockTag);
}

TEST(StadLoad, ShortBlockHasOneCriterionForEveryResolution) {
  auto l = Load(OneProduct(Block(768)));
  ASSERT_EQ(l->status, kStadOK);
  EXPECT_EQ(l->params.ParamFormat, UInt32(kStadParamShort));
  EXPECT_EQ(l->params.NumberOfCriteria, 1);
  EXPECT_EQ(l->params.Criteria[0].resolution_min, 50u);
  EXPECT_EQ(l->params.Criteria[0].resolution_max, 9600u);
  EXPECT_EQ(l->params.Para_FracBase, 1u);
  EXPECT_FLOAT_EQ(l->params.Criteria[0].paraSTAD_Photo_ONE, 0.5f);
  // Starts at -2, a value neither outcome gives, so both the 0 and the later -1 must have been
  // written by the call. 9600 itself still belongs to the criterion.
  SInt16 selected = -2;
  EXPECT_EQ(Select(&l->params, 9600, &selected), kStadOK);
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(Select(&l->params, 9601, &selected), kStadErrNoCriterion);
  EXPECT_EQ(selected, -1);
}

TEST(StadLoad, LongBlockDecodesEveryField) {
  // Criterion values are numerators over a base of 100: 300 decodes to 3.0, 30 to 0.3 and 2 to
  // 0.02. The first of the five is the pure text factor and the last the pure photo factor.
  std::vector<UInt8> b =
      Block(1024, {{50, 299, {300, 200, 100, 50, 25}}, {300, 9600, {30, 20, 10, 5, 2}}});
  // Each byte gives a switch and a select: 0x93 becomes 0x11 with 3, 0xA2 becomes 0x22 with 2,
  // 0x81 becomes 0x33 with 1, and the plain 0x11 stays 0x11 with 0.
  b[72] = 0x93, b[73] = 0xA2, b[74] = 0x81, b[75] = 0x11;
  // Four different values, so a selector read from a neighbouring byte shows up.
  b[140] = 1, b[141] = 2, b[142] = 3, b[143] = 4;
  // Entry 27 of a table of 32-bit words that begins at byte 160, hence byte 268. The next line
  // does the same for entry 21 of the table at byte 528.
  Put32(b, 160 + 4 * 27, 77);
  Put32(b, 528 + 4 * 21, 88);
  auto l = Load(OneProduct(b));
  ASSERT_EQ(l->status, kStadOK);
  const tagSTAD_PARAMS& p = l->params;
  EXPECT_EQ(p.ParamFormat, UInt32(kStadParamLong));
  EXPECT_FLOAT_EQ(p.LogBaseClip, 3.0f);
  EXPECT_FLOAT_EQ(p.fPhotoParameterF1, 0.001f);
  EXPECT_DOUBLE_EQ(p.fPhotoParameterD1, 0.0025);
  EXPECT_EQ(p.Ver10Parameter[14], 114u);
  EXPECT_EQ(p.PhotoVer11Parameter[27], 77u);
  EXPECT_EQ(p.CMMVer11Parameter[21], 88u);
  const UInt8 switches[5] = {0x11, 0x22, 0x33, 0x11, 0x33}, selects[5] = {3, 2, 1, 0, 0};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(p.SecondBaseGammaSwitch[k], switches[k]) << k;
    EXPECT_EQ(p.SecondBaseGammaSelect[k], selects[k]) << k;
  }
  EXPECT_EQ(p.SecondBaseGammaCode[0], 0x93);
  // The colour-matching curve version is the straight-through byte.
  EXPECT_EQ(p.GammaAlgorithm[kStadKindCMM], 4);
  EXPECT_EQ(l->ctx.GammaAlgorithmCMM, 4);
  EXPECT_EQ(l->ctx.GammaAlgorithmOther, 3);
  EXPECT_EQ(p.NumberOfCriteria, 2);
  EXPECT_FLOAT_EQ(p.CriteriaLogBaseClip, 3.0f);

  // Selecting overwrites the factors, so it runs on a copy and p stays as loaded.
  tagSTAD_PARAMS sel = p;
  SInt16 selected = -1;
  EXPECT_EQ(Select(&sel, 300, &selected), kStadOK);
  EXPECT_EQ(selected, 1);
  EXPECT_FLOAT_EQ(sel.paraSTAD_PureText_ALL, 0.3f);
  EXPECT_FLOAT_EQ(sel.paraSTAD_PurePhoto_ALL, 0.02f);
  EXPECT_EQ(Select(&sel, 299, &selected), kStadOK);
  EXPECT_EQ(selected, 0);
  EXPECT_FLOAT_EQ(sel.paraSTAD_PureText_ALL, 3.0f);
}

TEST(StadLoad, ACriteriaGapGivesNoCriterion) {
  auto l =
      Load(OneProduct(Block(1024, {{50, 299, {3, 2, 1, 1, 1}}, {400, 9600, {3, 2, 1, 1, 1}}})));
  ASSERT_EQ(l->status, kStadOK);
  SInt16 selected = 0;
  // Kept to show that a failed selection leaves the factors as they were. Exact comparison is
  // right here because nothing should be recomputed.
  const float before = l->params.paraSTAD_Text_ALL;
  EXPECT_EQ(Select(&l->params, 350, &selected), kStadErrNoCriterion);
  EXPECT_EQ(selected, -1);
  EXPECT_EQ(l->params.paraSTAD_Text_ALL, before);
}

TEST(StadLoad, BadContentsGive216Or240) {
  struct Case {
    const char* what;
    size_t at;
    int width;
    UInt32 value;
    UInt8 status;
  };
  // A zero denominator or fraction base must be refused before it is divided by. The two bad gamma
  // codes come back with the call-order status, not the sub-block one.
  const Case cases[] = {
      {"format", 0, 4, 2, kStadErrSubBlock},
      {"zero denominator of the log clip base", 12, 4, 0, kStadErrSubBlock},
      {"zero denominator of the text factor", 68, 4, 0, kStadErrSubBlock},
      {"zero denominator of the version-11 factor", 148, 4, 0, kStadErrSubBlock},
      {"criteria table version", 688, 2, 2, kStadErrSubBlock},
      {"no criteria", 690, 2, 0, kStadErrSubBlock},
      {"seven criteria", 690, 2, 7, kStadErrSubBlock},
      {"fraction base 0", 704, 4, 0, kStadErrSubBlock},
      {"photo code", 72, 1, 0x94, kStadErrCallOrder},
      {"thru code", 75, 1, 0xFF, kStadErrCallOrder},
  };
  for (const Case& k : cases) {
    std::vector<UInt8> b = Block();
    if (k.width == 1) b[k.at] = UInt8(k.value);
    if (k.width == 2) Put16(b, k.at, UInt16(k.value));
    if (k.width == 4) Put32(b, k.at, k.value);
    EXPECT_EQ(Load(OneProduct(b))->status, k.status) << k.what;
  }
  std::vector<UInt8> odd = Block(768);
  // 800 bytes is neither the short length of 768 nor the long one of 1024, so the format is marked
  // bad as well.
  odd.resize(800);
  auto l = Load(OneProduct(odd));
  EXPECT_EQ(l->status, kStadErrSubBlock);
  EXPECT_EQ(l->params.ParamFormat, UInt32(kStadParamBad));
}

TEST(StadLoad, SecondBaseGammaCodes) {
  struct Case {
    UInt8 code, sw, select, status;
  };
  // A high digit of 9, A or 8 stands for switch 0x11, 0x22 or 0x33, and the low digit is the
  // select, from 0 to 3. 0x94 therefore keeps switch 0x11 but fails with select 0. A code outside
  // these forms falls back to 0x33.
  const Case cases[] = {{0x11, 0x11, 0, 0},   {0x22, 0x22, 0, 0},   {0x33, 0x33, 0, 0},
                        {0x90, 0x11, 0, 0},   {0x93, 0x11, 3, 0},   {0xA1, 0x22, 1, 0},
                        {0x82, 0x33, 2, 0},   {0x94, 0x11, 0, 240}, {0xAF, 0x22, 0, 240},
                        {0x84, 0x33, 0, 240}, {0xFF, 0x33, 0, 240}, {0x12, 0x33, 0, 240},
                        {0x00, 0x33, 0, 240}};
  for (const Case& k : cases) {
    // Select starts at 9, so an expected 0 proves that it was written, on failure too.
    UInt8 code = 0, sw = 0, select = 9;
    EXPECT_EQ(ConfigParameterForSecondBaseGamma(k.code, &code, &sw, &select), k.status)
        << int(k.code);
    EXPECT_EQ(code, k.code);
    EXPECT_EQ(sw, k.sw) << int(k.code);
    EXPECT_EQ(select, k.select) << int(k.code);
  }
}

TEST(StadLoad, LittleEndianReaders) {
  // The lowest byte comes first. The word reader uses only the first two bytes, giving 0x5678.
  const UInt8 b[4] = {0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(ConvertIntelDWORDtoDWORD(b), 0x12345678u);
  EXPECT_EQ(ConvertIntelWORDtoWORD(b), 0x5678);
}
