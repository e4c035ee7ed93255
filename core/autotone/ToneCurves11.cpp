// The version-11 tone curves: a power curve (or a line) between the midtone
// limits of the 65,536-level analysis, whose ends bend into black at the
// solid level and into full white at the catchlight.
#include "core/autotone/AutoToneInternal.h"

namespace {

// The analysis's inputs from a kind's slots. Straight-through and colour
// matching have no exponent weights and fixed midtone volumes.
tagPHOTO_VER11_PARAMETERS FromPhotoSlots(const UInt32* s) {
  // Zeroing first gives a defined value to any field that the copies below leave out. Slots 0 to
  // 27 are read, apart from slot 17, so the array behind s must hold at least 28 entries.
  tagPHOTO_VER11_PARAMETERS p{};
  // The slots are stored unsigned but the parameters are signed: 0xFFFFFFFF arrives as -1.
  auto v = [&](int k) { return SInt32(s[k]); };
  p.iPhotoParameter001 = v(15), p.iPhotoParameter002 = v(16), p.iPhotoParameter003 = 280;
  p.iPhotoParameter007 = v(14);
  p.iPhotoParameter012 = v(0), p.iPhotoParameter013 = v(1), p.iPhotoParameter014 = v(2);
  p.iPhotoParameter015 = v(3), p.iPhotoParameter016 = v(4), p.iPhotoParameter017 = v(5);
  p.iPhotoParameter021 = v(6), p.iPhotoParameter022 = v(7), p.iPhotoParameter023 = v(8);
  p.iPhotoParameter024 = v(9), p.iPhotoParameter031 = v(10), p.iPhotoParameter032 = v(11);
  p.iPhotoParameter033 = v(12), p.iPhotoParameter034 = v(13);
  p.iPhotoParameter041 = v(18), p.iPhotoParameter042 = v(19), p.iPhotoParameter043 = v(20);
  p.iPhotoParameter051 = v(21), p.iPhotoParameter052 = v(22), p.iPhotoParameter053 = v(23);
  p.iPhotoParameter063 = v(24), p.iPhotoParameter066 = v(25), p.iPhotoParameter064 = v(26);
  p.iPhotoParameter065 = v(27);
  return p;
}

// A factor of D1 as a whole number of parameter units; 0 when D1 is 0,
// where the quotient has no value.
SInt32 Per(double amount, double d1) { return d1 == 0 ? 0 : Trunc32(amount / d1); }

}  // namespace

// Fills the same structure as FromPhotoSlots from a shorter layout with other slot numbers:
// iPhotoParameter007 comes from slot 12 here and from slot 14 there, so the two layouts can't be
// exchanged. Entries up to s[21] are read, and four fields are computed from d1 instead.
tagPHOTO_VER11_PARAMETERS StadThruParameters(const UInt32* s, double d1) {
  tagPHOTO_VER11_PARAMETERS p{};
  auto v = [&](int k) { return SInt32(s[k]); };
  p.iPhotoParameter001 = 0, p.iPhotoParameter002 = 0, p.iPhotoParameter003 = 280;
  p.iPhotoParameter007 = v(12);
  p.iPhotoParameter012 = v(0), p.iPhotoParameter013 = v(1);
  // Dividing by d1 turns a fixed amount into parameter units, so that the parameter times d1 comes
  // back near the amount. With d1 = 0.00003, 0.01 gives 333 and the 0.0001 further down gives 3;
  // with d1 = 0 both pairs become 0.
  p.iPhotoParameter014 = p.iPhotoParameter015 = Per(0.01, d1);
  p.iPhotoParameter016 = v(2), p.iPhotoParameter017 = v(3);
  p.iPhotoParameter021 = v(4), p.iPhotoParameter022 = v(5), p.iPhotoParameter023 = v(6);
  p.iPhotoParameter024 = v(7), p.iPhotoParameter031 = v(8), p.iPhotoParameter032 = v(9);
  p.iPhotoParameter033 = v(10), p.iPhotoParameter034 = v(11);
  p.iPhotoParameter041 = v(14), p.iPhotoParameter042 = v(15), p.iPhotoParameter043 = v(16);
  p.iPhotoParameter051 = v(17), p.iPhotoParameter052 = v(18), p.iPhotoParameter053 = v(19);
  p.iPhotoParameter063 = v(20), p.iPhotoParameter066 = v(21);
  p.iPhotoParameter064 = p.iPhotoParameter065 = Per(0.0001, d1);
  return p;
}

namespace {

// The names ending in 4 are handed the channel's base table, those ending in 3 are not.
enum class Calculator { kPhoto3, kPhoto4, kThru3, kThru4, kCmm3 };

// Shared body of the four entry points below: it analyses the histogram once, then writes each
// channel's table from the same gamma and levels. The analysis code is returned untested, so the
// tables are written whatever it says.
UInt32 Make(tagSTAD_CONTEXT* ctx, const UInt32* h, UInt32 n, const tagPHOTO_VER11_PARAMETERS& p,
            Calculator calc, void* red, void* green, void* blue) {
  const double d1 = ctx->IPPforSTAD.fPhotoParameterD1;
  tagPHOTO_VER11_RESULT r{};
  const UInt32 code = AnalyzeGammaPhoto_ver11(h, n, d1, p, &r);
  void* tables[3] = {red, green, blue};
  const UInt16* bases[3] = {ctx->pBaseGammaR, ctx->pBaseGammaG, ctx->pBaseGammaB};
  // A count other than 3 means one table, and the green and blue pointers then go unused.
  const int count = ctx->GenerateNumberOfGammaTable == 3 ? 3 : 1;
  // The order is a contract with the calculators, from the catchlight at index 0 down to solid at
  // 7: they take l[3] and l[4] as the midtone limits. A swapped entry would still compile but
  // would shape the wrong part of the curve.
  const UInt16 levels[8] = {r.ResultCatchlight, r.ResultHighlightMax, r.ResultHighlightMin,
                            r.ResultMidtoneMax, r.ResultMidtoneMin,   r.ResultShadowMax,
                            r.ResultShadowMin,  r.ResultSolid};
  const int ints[6] = {p.iPhotoParameter041, p.iPhotoParameter042, p.iPhotoParameter043,
                       p.iPhotoParameter051, p.iPhotoParameter052, p.iPhotoParameter053};
  for (int c = 0; c < count; ++c) {
    switch (calc) {
      case Calculator::kPhoto3:
        AdaptiveGammaPhotoCalulateType3(ctx, r.ResultGamma, levels, d1, ints, tables[c]);
        break;
      case Calculator::kPhoto4:
        // Tables and bases are paired by index, so both arrays must keep the order red, green,
        // blue.
        AdaptiveGammaPhotoCalulateType4(ctx, r.ResultGamma, levels, d1, ints, bases[c], tables[c]);
        break;
      case Calculator::kThru3:
        AdaptiveGammaThruCalulateType3(ctx, r.ResultGamma, levels, d1, ints, tables[c]);
        break;
      case Calculator::kThru4:
        AdaptiveGammaThruCalulateType4(ctx, r.ResultGamma, levels, d1, ints, bases[c], tables[c]);
        break;
      case Calculator::kCmm3:
        AdaptiveGammaCMM_CalulateType3(ctx, r.ResultGamma, levels, d1, ints, tables[c]);
        break;
    }
  }
  return code;
}

// Values other than 0x11 and 0x22, such as 0x33, select a type 3 calculator.
bool FoldsBase(UInt8 sw) { return sw == 0x11 || sw == 0x22; }

// Second step of the type 3 calculators, run on a table whose midtone step has just been done.
// Gamma is needed here even when that step drew a line.
void Knees(const tagSTAD_CONTEXT* ctx, double gamma, const UInt16* l, double scale, const int* k,
           void* table) {
  CalculateHyperboraFuncTable(gamma, int(ctx->GenerateGammaUnitSize),
                              int(ctx->GenerateGammaUnitRange), int(ctx->GenerateGammaTableSize),
                              l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], scale, k[0], k[1],
                              k[2], k[3], k[4], k[5], table);
}

}  // namespace

// The midtone step comes first, with the power function between l[3] and l[4], and the ends follow
// on the same table.
void AdaptiveGammaPhotoCalulateType3(const tagSTAD_CONTEXT* ctx, double gamma, const UInt16* l,
                                     double scale, const int* k, void* table) {
  CalculatePowerFuncTable(gamma, int(ctx->GenerateGammaUnitSize), int(ctx->GenerateGammaUnitRange),
                          int(ctx->GenerateGammaTableSize), l[3], l[4], table);
  Knees(ctx, gamma, l, scale, k, table);
}

// The same two steps as type 3, through variants that also take a base table. Both must get the
// same one, or the midtones and the ends would be made against different curves.
void AdaptiveGammaPhotoCalulateType4(const tagSTAD_CONTEXT* ctx, double gamma, const UInt16* l,
                                     double scale, const int* k, const UInt16* base, void* table) {
  const int unit = int(ctx->GenerateGammaUnitSize), range = int(ctx->GenerateGammaUnitRange),
            size = int(ctx->GenerateGammaTableSize);
  CalculatePowerFuncTable2(gamma, unit, range, size, l[3], l[4], base, table);
  CalculateHyperboraFuncTable2(gamma, unit, range, size, l[0], l[1], l[2], l[3], l[4], l[5], l[6],
                               l[7], scale, k[0], k[1], k[2], k[3], k[4], k[5], base, table);
}

// A line replaces the power curve between the midtone limits; gamma goes to the ends alone.
void AdaptiveGammaThruCalulateType3(const tagSTAD_CONTEXT* ctx, double gamma, const UInt16* l,
                                    double scale, const int* k, void* table) {
  CalculateLineFuncTable(int(ctx->GenerateGammaUnitSize), int(ctx->GenerateGammaUnitRange),
                         int(ctx->GenerateGammaTableSize), l[3], l[4], table);
  Knees(ctx, gamma, l, scale, k, table);
}

// The base parameter is unnamed because it isn't used. With a switch of 0x11 or 0x22 this kind
// gets the power curve between the midtone limits, where other values give it a line.
void AdaptiveGammaThruCalulateType4(const tagSTAD_CONTEXT* ctx, double gamma, const UInt16* l,
                                    double scale, const int* k, const UInt16*, void* table) {
  AdaptiveGammaPhotoCalulateType3(ctx, gamma, l, scale, k, table);
}

void AdaptiveGammaCMM_CalulateType3(const tagSTAD_CONTEXT* ctx, double gamma, const UInt16* l,
                                    double scale, const int* k, void* table) {
  AdaptiveGammaThruCalulateType3(ctx, gamma, l, scale, k, table);
}

UInt32 AdaptiveGammaPhoto_ver11(tagSTAD_CONTEXT* ctx, const UInt32* h, UInt32 n, UInt8 sw,
                                const tagSTAD_IMAGE_INFO*, tagSTAD_GAMMA_INFO*, void* r, void* g,
                                void* b) {
  return Make(ctx, h, n, FromPhotoSlots(ctx->IPPforSTAD.PhotoVer11Parameter),
              FoldsBase(sw) ? Calculator::kPhoto4 : Calculator::kPhoto3, r, g, b);
}

// Differs from the photo entry by its slot array alone; the layout, the switch rule and the
// calculators are shared.
UInt32 AdaptiveGammaIllustration_ver11(tagSTAD_CONTEXT* ctx, const UInt32* h, UInt32 n, UInt8 sw,
                                       const tagSTAD_IMAGE_INFO*, tagSTAD_GAMMA_INFO*, void* r,
                                       void* g, void* b) {
  return Make(ctx, h, n, FromPhotoSlots(ctx->IPPforSTAD.IllustrationVer11Parameter),
              FoldsBase(sw) ? Calculator::kPhoto4 : Calculator::kPhoto3, r, g, b);
}

UInt32 AdaptiveGammaThru_ver11(tagSTAD_CONTEXT* ctx, const UInt32* h, UInt32 n, UInt8 sw,
                               const tagSTAD_IMAGE_INFO*, tagSTAD_GAMMA_INFO*, void* r, void* g,
                               void* b) {
  const tagSTAD_PARAMS& p = ctx->IPPforSTAD;
  // D1 goes along with the slots because four parameters are computed from it. Make reads the same
  // field for the analysis, so both work in the same unit.
  return Make(ctx, h, n, StadThruParameters(p.ThruVer11Parameter, p.fPhotoParameterD1),
              FoldsBase(sw) ? Calculator::kThru4 : Calculator::kThru3, r, g, b);
}

// Takes no switch, so no base table is handed on here. Its slots are its own but follow the
// straight-through layout.
UInt32 AdaptiveGammaCMM_ver11(tagSTAD_CONTEXT* ctx, const UInt32* h, UInt32 n,
                              const tagSTAD_IMAGE_INFO*, tagSTAD_GAMMA_INFO*, void* r, void* g,
                              void* b) {
  const tagSTAD_PARAMS& p = ctx->IPPforSTAD;
  return Make(ctx, h, n, StadThruParameters(p.CMMVer11Parameter, p.fPhotoParameterD1),
              Calculator::kCmm3, r, g, b);
}
