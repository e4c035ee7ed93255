// The four shared 16-bit gamma tables: one table of each kind in memory,
// owned by one image at a time. For every image, its curves of a kind are
// either in its spool section or, while it owns the table with its dirty
// flag set, in the table; a table is written back only when its owner
// changes (or before a set operation replaces it). Nothing is written when
// an owner is destroyed: an image's curves live as long as the image.

#include <cstring>

#include "core/image/CImage.h"

UInt16* CImage::s1stGamma = nullptr;
UInt16* CImage::s2ndGamma = nullptr;
UInt16* CImage::sSTADGamma = nullptr;
UInt16* CImage::sHistGamma = nullptr;
CImage* CImage::s1stGammaOwner = nullptr;
CImage* CImage::s2ndGammaOwner = nullptr;
CImage* CImage::sStadGammaOwner = nullptr;
CImage* CImage::sHistGammaOwner = nullptr;

void CImage::UseTable(UInt16* table, CImage*& owner, Boolean CImage::*dirty,
                      EImageDataType section, Boolean load) {
  if (owner == this) return;
  if (owner && owner->*dirty) {
    if (table) SetImageData(owner->mSpool, section, table, kGammaTableBytes);
    owner->*dirty = false;
  }
  owner = this;
  if (load && table) {
    long size = kGammaTableBytes;
    GetImageData(mSpool, section, table, size);
  }
}

void CImage::SetTable(UInt16* table, CImage*& owner, Boolean CImage::*dirty,
                      EImageDataType section, const UInt16* curves) {
  if (owner && owner->*dirty) {
    if (table) SetImageData(owner->mSpool, section, table, kGammaTableBytes);
    owner->*dirty = false;
  }
  owner = this;
  this->*dirty = true;
  if (curves && table) std::memcpy(table, curves, kGammaTableBytes);
}

void CImage::Use1stGamma(Boolean load) {
  UseTable(s1stGamma, s1stGammaOwner, &CImage::m1stDirty, kFirstGamma, load);
}
void CImage::Use2ndGamma(Boolean load) {
  UseTable(s2ndGamma, s2ndGammaOwner, &CImage::m2ndDirty, kSecondGamma, load);
}
void CImage::UseSTADGamma(Boolean load) {
  UseTable(sSTADGamma, sStadGammaOwner, &CImage::mStadDirty, kSTADGamma, load);
}
void CImage::UseHistGamma(Boolean load) {
  UseTable(sHistGamma, sHistGammaOwner, &CImage::mHistDirty, kHistGamma, load);
}

void CImage::SetFirstGamma(const UInt16* curves) {
  SetTable(s1stGamma, s1stGammaOwner, &CImage::m1stDirty, kFirstGamma, curves);
  mStadOutOfDate = true;
}

void CImage::SetSTADGamma(const UInt16* curves) {
  SetTable(sSTADGamma, sStadGammaOwner, &CImage::mStadDirty, kSTADGamma, curves);
}

namespace {

void CopyCurves(UInt16* table, const UInt16* red, const UInt16* green, const UInt16* blue) {
  if (!table) return;
  const UInt16* curves[3] = {red, green, blue};
  for (int c = 0; c < 3; ++c) {
    if (curves[c]) std::memcpy(table + c * kGammaCurveEntries, curves[c], kGammaCurveBytes);
  }
}

void GiveCurves(UInt16* table, UInt16** red, UInt16** green, UInt16** blue) {
  if (red) *red = table;
  if (green) *green = table ? table + kGammaCurveEntries : nullptr;
  if (blue) *blue = table ? table + 2 * kGammaCurveEntries : nullptr;
}

}  // namespace

void CImage::SetToneCurve(const UInt16* red, const UInt16* green, const UInt16* blue,
                          Boolean refresh) {
  Use2ndGamma(false);
  m2ndDirty = true;
  CopyCurves(s2ndGamma, red, green, blue);
  if (refresh) ImageProcessing(0, GetHeight(), true, true);
}

void CImage::SetHistCurve(const UInt16* red, const UInt16* green, const UInt16* blue) {
  UseHistGamma(false);
  mHistDirty = true;
  CopyCurves(sHistGamma, red, green, blue);
}

void CImage::GetFirstGamma(UInt16** red, UInt16** green, UInt16** blue) {
  Use1stGamma(true);
  GiveCurves(s1stGamma, red, green, blue);
}

void CImage::GetToneCurve(UInt16** red, UInt16** green, UInt16** blue) {
  Use2ndGamma(true);
  GiveCurves(s2ndGamma, red, green, blue);
}

void CImage::GetSTADGamma(UInt16** red, UInt16** green, UInt16** blue) {
  if (mStadMode) {
    if (mPending & 2) {
      TRect<double> area(mPendingStadRect);
      AdaptiveGammaGenerate(&area, false, false);
    }
    UseSTADGamma(true);
    GiveCurves(sSTADGamma, red, green, blue);
  } else if (red && green && blue) {
    Get2ndBaseGamma(red, green, blue);
  }
}

void CImage::CopyStadGamma(CImage* other) {
  if (!other) return;
  GetSTADGamma(nullptr, nullptr, nullptr);
  other->SetSTADGamma(nullptr);
}
