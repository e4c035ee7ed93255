// Pixel, gamma, bit-depth, orientation and tone-curve operations shared by
// the preview image, the final-scan band, the transfers and automatic tone,
// and the class-wide de-gamma and soft-gamma curves.
//
// Every operation works on a pixel buffer described by an SImageParam that
// belongs to the caller; none changes it except DoConvertToBW, which sets the
// destination's row bytes. Operations that make a new buffer return it (a
// kNewPtr block with room for height + 4 rows) and leave it to the caller to
// update the descriptor and to free the old block. An unsupported depth does
// nothing, or returns null where a buffer is returned. Destinations given by
// the caller are not checked: they must hold the packed result.
//
// Module state: the three class-wide curves, built by Initialize before any
// worker thread exists and read-only afterwards. The tone-curve functions
// (MakeToneCurve and the functions built on it) share static work areas and
// are not reentrant: one computation at a time, on the main thread or on the
// cooperative scan thread, which does not yield inside one.
#pragma once

#include "platform/MacTypes.h"
#include "platform/quickdraw/ColorTables.h"
#include "platform/quickdraw/Offscreen.h"

// A pixel buffer. Layouts by bits per pixel: 1 = one bit a pixel, most
// significant first, a set bit black; 8 = a grey byte; 16 = a 16-bit grey
// sample in host order; 24 = R, G, B bytes; 32 = X, R, G, B bytes (X no
// colour); 48 = R, G, B 16-bit samples in host order.
struct SImageParam {
  UInt32 bitsPerPixel;
  UInt32 width;     // pixels per row
  UInt32 height;    // rows
  UInt32 rowBytes;  // bytes from one row to the next
  Ptr data;         // the first byte of the first row
};

// How grey becomes black and white: the threshold is used as it is (1),
// remapped for the scanner's device threshold (2), or gamma-corrected with
// 1.8 (3); 0 converts nothing.
enum ESFConvertBW : UInt32 {
  kSFConvertBWNone = 0,
  kSFConvertBWThreshold = 1,
  kSFConvertBWRemapped = 2,
  kSFConvertBWGamma = 3,
};

// Channels in every group of four tone settings.
enum : int { kToneMaster = 0, kToneRed = 1, kToneGreen = 2, kToneBlue = 3 };

// The settings of one tone-curve computation; points are on the 0 to 255
// scale whatever the number of levels. The level tables carry the user's
// free-form curves, one entry per level: bytes for at most 256 levels,
// 16-bit values otherwise; every caller sets all four.
struct SToneParam {
  UInt32 brightness[4];  // 128 neutral
  UInt32 contrast[4];    // 128 neutral
  double gamma[4];       // master 1.8, channels 1.0 by default
  UInt32 black[4];
  UInt32 middle[4];
  UInt32 white[4];
  UInt32 grayBalance[4];  // the master value is not used
  void* levelTable[4];
};

class LGWorld;
struct KunekuneData;
struct SMasking;
struct SPDBHeader;

class UImage {
 public:
  UImage() = delete;

  // The class-wide curves. Initialize builds them (again, after freeing the
  // old ones); it answers the error of a failed allocation (-108), else the
  // status of the colour-matching version query. Before Initialize and after
  // Terminate the accessors answer null.
  static OSErr Initialize();
  static void Terminate();
  static Boolean IsColorSync48bit();            // 48-bit bitmaps can be matched
  static const UInt8* GetDefDegammaCurve8();    // 256 entries: 255 * (i/255)^1.8
  static const UInt16* GetDefDegammaCurve16();  // 256 entries: 65535 * (i/255)^1.8
  static const UInt16* GetSoftGamma18Curve();   // 65,536 entries: 65535 * (i/65535)^(1/1.8)

  // Tone tables and bit depth; tables are red, green, blue.
  // 8, 24, 32 -> 16 or 48 bits through 256-entry tables (8 uses green).
  static Ptr DoApplyGammaAnd8bitTo16bit(const SImageParam* image, const UInt16* red,
                                        const UInt16* green, const UInt16* blue, Ptr destination);
  // 48 bits in place through 65,536-entry tables.
  static void DoApplyGammaRGB48(const SImageParam* image, const UInt16* red, const UInt16* green,
                                const UInt16* blue);
  // 16, 48 -> 8, 24: sample >> 8, into a new block or in place (packed rows).
  static Ptr Do16bitTo8bit(const SImageParam* image, UInt8 newBuffer);
  // 8, 24, 32 -> 16, 48, 48: sample * 257.
  static Ptr Do8bitTo16bit(const SImageParam* image, Ptr destination);
  // 8, 24, 32 through 256-entry byte tables, into the destination's packed
  // rows or in place; byte 0 of a 32-bit pixel is left alone.
  static void DoApply8bitUserGamma(const SImageParam* image, const UInt8* red, const UInt8* green,
                                   const UInt8* blue, Ptr destination = nullptr);
  // 16, 48 in place; the six-table form applies the second set first.
  static void DoApply16bitUserGamma(const SImageParam* image, const UInt16* red,
                                    const UInt16* green, const UInt16* blue);
  static void DoApply16bitUserGamma(const SImageParam* image, const UInt16* red,
                                    const UInt16* green, const UInt16* blue, const UInt16* red2,
                                    const UInt16* green2, const UInt16* blue2);

  // Grey from 24- or 48-bit colour: (3R + 6G + B) / 10, or green alone;
  // written in the destination's depth (8, 16, 24 or 48) over its width and
  // height.
  static void DoColorToGray(const SImageParam* source, const SImageParam* destination,
                            UInt8 greenOnly);
  // threshold = 255 * (threshold / 255)^(1 / gamma).
  static void ChangeGammaOfThreshold(UInt32& threshold, double gamma);
  // Grey or colour (8, 16, 24, 48) to 1-bit or 8-bit black and white; sets
  // the destination's row bytes. May run in place.
  static void DoConvertToBW(const SImageParam* source, SImageParam* destination, UInt32 threshold,
                            ESFConvertBW method, UInt8 unused);
  // Complements every sample in place (every byte of the rows at 1 bit).
  static void DoNegaPosi(const SImageParam* image);
  // Mirrors every row left to right in place.
  static void DoInversion(const SImageParam* image);
  // A rotated copy into the caller's destination: 1 a quarter turn
  // clockwise (width rows of height pixels, packed), 2 a half turn (rows of
  // the source's row bytes), 3 a quarter turn counter-clockwise. 1-bit
  // images go to DoRotateBW.
  static void DoRotate(const SImageParam* source, UInt8 direction, Ptr destination);
  static void DoRotateBW(const SImageParam* source, UInt8 direction, Ptr destination);

  // Between X, R, G, B pixels and packed R, G, B data.
  static void XRGBToRawData(UInt32 width, UInt32 height, UInt32 rowBytes, const void* xrgb,
                            void* raw);
  static void XRGBToRawData(PixMapHandle pixels, void* raw);
  static void RawDataToXRGB(UInt32 width, UInt32 height, UInt32 rowBytes, const void* raw,
                            void* xrgb);
  static void RawDataToXRGB(const void* raw, PixMapHandle pixels);

  // A colour table for depth 1 or 8: kind 1 makes pixel value 0 white,
  // any other kind black. Null for another depth or when memory is short.
  static CTabHandle CreateCTabHandle(SInt16 depth, SInt16 kind);

  // Offscreens. CreateOffscreen asks for temporary memory first and falls
  // back once to the heap; a second failure throws LException. UpdateOffscreen
  // keeps a current offscreen whose bounds equal the rectangle, else deletes
  // it and makes a 32-bit one of the bounds with the background colour.
  static LGWorld* CreateOffscreen(const Rect& bounds, SInt16 pixelDepth, CTabHandle colorTable,
                                  const RGBColor* background);
  static LGWorld* UpdateOffscreen(LGWorld* current, const Rect& bounds,
                                  const RGBColor* background);

  // Tone curves. GetDefaultParam writes the neutral settings.
  static void GetDefaultParam(SToneParam* param);
  // Three curves of `levels` entries (256 or 65,536; tables may be null).
  // Throws the memory error when the work arrays cannot be allocated, and
  // then writes nothing.
  static void MakeToneCurve(SToneParam& param, UInt16* red, UInt16* green, UInt16* blue,
                            long levels, const void* winding);
  static void MakeToneCurve(SToneParam& param, UInt8* red, UInt8* green, UInt8* blue,
                            const void* winding);
  // The default 65,536-level curves over the caller's identity ramps.
  static void GetDefaultToneCurve(UInt16* red, UInt16* green, UInt16* blue, const void* winding);
  static void CurveFromBCG(UInt8* table, long brightness, long contrast, double gamma,
                           const void* winding);
  static void CurveFromBlackMiddleWhite(UInt8* red, UInt8* green, UInt8* blue, UInt32 black,
                                        UInt32 middle, UInt32 white, const UInt32* grayBalance,
                                        const void* winding);
  static void CurveFromBlackMiddleWhite(UInt8* table, UInt32 black, UInt32 middle, UInt32 white,
                                        const UInt32* grayBalance, const void* winding);
  // The shadow-segment points of a winding record (null: two points at 0).
  static KunekuneData* TranslateWDParam(const void* winding);

  // Colour masking (ColorMasking.h). The download table: 27 coefficients the
  // caller owns; the identity, or the parameter database's record for the
  // key (left unchanged when there is none). The software table: owned here
  // and cached for the last key until another key or Terminate; null when
  // the database has no usable record (none, or a scale of 0) or memory is
  // short. DoMaskingImage works in place on 24-, 32- and 48-bit buffers.
  static UInt16* MakeLinearMasking(UInt16* table);
  static UInt16* GetDownloadMaskingData(SInt16 id, UInt8 mode, UInt32 value, UInt8 flag,
                                        UInt16* table);
  static SMasking* GetSoftMaskingData(SInt16 id, UInt8 mode, UInt32 value, UInt8 flag);
  static void DoMaskingImage(const SImageParam* image, const SMasking* masking);

 private:
  static void ReleaseSoftMasking();
  static SMasking* sMasking;
  static SPDBHeader* sMaskHeader;
};
