/*
 * Turns numbers into text and back with two separators that must not be confused. The user's
 * locale gives the one that is shown and typed; the number-parts resource gives the one Convert
 * accepts. Reading text replaces the localised separator with a point, then Convert replaces the
 * resource's separator too and parses in the C locale. Writing text lets CImageValue cut the value
 * first, then swaps the point for the localised separator. Both separators are looked up on first
 * use and kept.
 */
#include "core/base/DecimalText.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/BundleResources.h"
#include "core/base/CImageValue.h"
#include "core/base/MessageFormat.h"
#include "platform/classlib/LException.h"
#include "platform/memory/Memory.h"
#include "platform/resources/Resources.h"

namespace {

// The separator and the number parts are kept once found, for the life of
// the loaded framework; they never change under it.
char sLocalizedPoint = 0;
// While not zero, this wins over the locale's separator.
char sTestPoint = 0;
bool sHaveNumberParts = false;
std::array<UInt8, kNumberPartsBytes> sNumberParts{};

// The 2-byte version is followed by 2-byte characters counted from 1, so token 14 starts at 2 + 2
// * 13 = 28.
constexpr size_t kDecimalPointAt = 2 + 2 * (14 - 1);

char LocaleDecimalPoint() {
  // The empty name selects the user's own settings, without changing the locale the host runs in.
  locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (!locale) return '.';
  const char* radix = nl_langinfo_l(RADIXCHAR, locale);
  // A separator of several bytes does not fit a char, so it falls back to a point. The character
  // is copied before freelocale, which ends the life of the radix text.
  char point = radix && radix[0] != '\0' && radix[1] == '\0' ? radix[0] : '.';
  freelocale(locale);
  return point;
}

// The decimal point of the number parts, loaded on first use.
char NumberPartsPoint() {
  if (!sHaveNumberParts) {
    StCurResAndSetVXResFile frameworkResources;
    Handle h = GetResource(kNumberPartsType, kNumberPartsID);
    if (!h) {
      // A missing resource can leave ResError at noErr, so resNotFound stands in for it.
      OSErr err = ResError();
      throw LException(err != noErr ? err : OSErr{resNotFound});
    }
    bool whole = GetHandleSize(h) >= kNumberPartsBytes;
    if (whole) std::memcpy(sNumberParts.data(), *h, sNumberParts.size());
    ReleaseResource(h);
    if (!whole) throw LException(resNotFound);
    // Set only after a complete copy, so a failed load is tried again on the next call.
    sHaveNumberParts = true;
  }
  // The bytes are stored high byte first, whatever the processor's order.
  UInt16 point =
      static_cast<UInt16>((sNumberParts[kDecimalPointAt] << 8) | sNumberParts[kDecimalPointAt + 1]);
  // Only a plain ASCII character can be searched for as one byte in the text.
  return point > 0 && point < 0x80 ? static_cast<char>(point) : '.';
}

// The conversion with the number parts: their decimal point is the one read.
double Convert(std::string text) {
  char point = NumberPartsPoint();
  if (point != '.') {
    size_t at = text.find(point);
    if (at != std::string::npos) text[at] = '.';
  }
  // Made once and kept. With it, the host's locale cannot change which character strtod_l takes as
  // the decimal point.
  static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return cLocale ? strtod_l(text.c_str(), nullptr, cLocale) : std::strtod(text.c_str(), nullptr);
}

// As long as the value needs; a length's text fits the first try.
std::string Fixed(double value, int digits) {
  char shortText[64];
  int n = std::snprintf(shortText, sizeof shortText, "%.*f", digits, value);
  if (n <= 0) return {};
  if (static_cast<size_t>(n) < sizeof shortText) return std::string(shortText, size_t(n));
  std::string s(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(s.data(), s.size(), "%.*f", digits, value);
  s.resize(static_cast<size_t>(n));
  return s;
}

}  // namespace

char GetLocalizedDecPointChar() {
  if (sTestPoint) return sTestPoint;
  if (!sLocalizedPoint) sLocalizedPoint = LocaleDecimalPoint();
  return sLocalizedPoint;
}

double StrToDouble(ConstStr255Param text, Boolean localised) {
  return StrToDouble(vx::TextOfPString(text), localised);
}

double StrToDouble(const std::string& text, Boolean localised) {
  std::string s = text;
  // A lone sign or separator, as when the user starts typing, gives 0 without loading the number
  // parts.
  if (s.size() == 1 && !std::isdigit(static_cast<unsigned char>(s[0]))) return 0;
  if (localised) {
    // With a comma as separator, 12,5 becomes 12.5; only the first comma is replaced.
    size_t at = s.find(GetLocalizedDecPointChar());
    if (at != std::string::npos) s[at] = '.';
  }
  return Convert(s);
}

void DoubleToStr(double value, Str255 text, short digits) {
  if (!text) return;
  short kept = digits < 0 ? short(0) : digits;
  // The value is cut before printing, because printing alone would round 2.999 with 2 digits up to
  // 3.00.
  CImageValue::OmitValue(value, kept);
  std::string out = Fixed(value, kept);
  size_t at = out.find('.');
  if (at != std::string::npos) out[at] = GetLocalizedDecPointChar();
  vx::SetPString(out, text);
}

void CutZero(Str255 text) {
  if (!text) return;
  std::string s = vx::TextOfPString(text);
  char localised = GetLocalizedDecPointChar();
  // Accepts a plain point as well as the localised separator, and takes the last one found.
  size_t point = s.find_last_of(std::string(".") + localised);
  if (point == std::string::npos) return;
  while (s.size() > point + 1 && s.back() == '0') s.pop_back();
  // All decimals were zeros or there were none, so the separator goes too.
  if (s.size() == point + 1) s.pop_back();
  vx::SetPString(s, text);
}

namespace vx {
void SetLocalizedDecPointChar(char separator) { sTestPoint = separator; }
}  // namespace vx
