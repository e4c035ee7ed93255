// Numbers as text with the system's decimal separator.
#pragma once

#include <string>

#include "platform/MacTypes.h"

// The number-parts resource the conversions use: 172 bytes, big-endian; a
// 16-bit version, then 31 16-bit characters by token (the decimal point is
// token 14, at offset 28), then the exponent strings, the alternative
// digits and reserved bytes, which the driver does not read.
constexpr ResType kNumberPartsType = Fcc("NoPt");
constexpr SInt16 kNumberPartsID = 200;
constexpr long kNumberPartsBytes = 172;

// The decimal separator of the user's locale (LC_NUMERIC), or '.' when it
// has none of one byte; read on the first call and kept.
char GetLocalizedDecPointChar();

// The number a length-prefixed text holds: a text of one character that is
// not a digit is 0; with localised, the first localised separator is read
// as the decimal point. Text after the number is ignored; no number is 0.
// Throws LException when the number-parts resource cannot be loaded (the
// resource error, or -192).
double StrToDouble(ConstStr255Param text, Boolean localised);
// The same for a text of any length.
double StrToDouble(const std::string& text, Boolean localised);

// value with digits decimals, cut rather than rounded (2.999 with 2 digits
// is 2.99), the localised separator in place of the point; at most 255
// characters.
void DoubleToStr(double value, Str255 text, short digits);

// Removes trailing zeros after the decimal separator, and the separator when
// nothing follows it: 12.50 becomes 12.5 and 7.00 becomes 7. A text without
// a separator is left alone.
void CutZero(Str255 text);

namespace vx {
// Stands in for the user's locale's separator (tests); 0 reads the locale's
// again.
void SetLocalizedDecPointChar(char separator);
}  // namespace vx
