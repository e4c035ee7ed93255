// The custom output-size dialog's rules: the resolution and units a length
// is shown and stored in, the output and ratio limits a size must keep, how
// a name is cleaned, which names are refused, the name proposed for a new
// size and the id it gets.

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "core/advanced/AdvItems.h"
#include "core/base/DecimalText.h"
#include "core/base/ShowMessage.h"
#include "core/base/Values.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/CCustomItemWindow.h"
#include "core/mainwindow/CSimItem.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CSimpleList.h"
#include "core/uikit/CVXEditText.h"
#include "core/uikit/UUI.h"
#include "platform/files/FullPath.h"
#include "platform/resources/Resources.h"

namespace {

constexpr SInt16 kLanguageList = 17000;
constexpr SInt16 kCustomCommandList = 17083;
constexpr SInt16 kDefaultNameList = 17084;
// A custom id is this base with one more bit set: bits 0 to 9 for print, bits 10 to 19 for the
// screen. The first print id is 0x47000001 and the first screen id 0x47000400, so the two
// destinations cannot share an id.
constexpr UInt32 kCustomIDBase = 0x47000000;
constexpr int kIDsPerDestination = 10;
constexpr int kDefaultNameCandidates = 20;

bool LanguageIs(const char* inLanguage) {
  Str255 language = {};
  GetIndString(language, kLanguageList, 1);
  return std::string(reinterpret_cast<const char*>(language + 1), language[0]) == inLanguage;
}

short DecimalsOf(unsigned long inUnits) { return inUnits == kUnitPixels ? 0 : 2; }

// A length in pixels at a resolution as a value.
CImageValue Pixels(double inPixels, double inResolution) {
  CImageValue value;
  CImageValue::MakeValue(inPixels, inResolution, kUnitPixels, value);
  return value;
}

// EqualString is asked to tell case and accents apart, so "Photo" and "photo" are two names here.
// The first match ends the search, and outID keeps the caller's value when nothing matches.
bool NameIn(TArray<COutputSizeItem*>& inItems, ConstStr255Param inName, UInt32* outID = nullptr) {
  for (ArrayIndexT i = 1; i <= inItems.GetCount(); ++i) {
    Str255 name;
    inItems[i]->GetItemName(name);
    if (EqualString(name, inName, true, true)) {
      if (outID) *outID = inItems[i]->GetItemID();
      return true;
    }
  }
  return false;
}

}  // namespace

// A given size decides by its own units and inUnits is then ignored. Without a size, inUnits
// decides, and -1 leaves the choice to the purpose. Pixel sizes use the scanner's custom-size
// source resolution, lengths the resolution held in mResolution.
UInt32 CCustomItemWindow::GetItemSrcResolution(COutputSizeItem* inSize, long inUnits) {
  const UInt32 pixelSource = UInt32(CScanner::GetDPI(kResCustomSizeSource, 0));
  if (inSize) return inSize->GetUnits() == kUnitPixels ? pixelSource : mResolution;
  if (inUnits == long(kUnitPixels)) return pixelSource;
  if (inUnits == -1 && mPurpose && mPurpose->IsScreenItem()) return pixelSource;
  return mResolution;
}

// Only pixels are taken from the stored capability; between inches and centimetres the language
// string decides.
UInt32 CCustomItemWindow::GetDefaultUnits() {
  if (UInt32(CCapMgr::GetCapValue(kCapCustomUnits, -1)) == kUnitPixels) return kUnitPixels;
  return LanguageIs("English") ? kUnitInches : kUnitCentimeters;
}

// outUnits is an input in spite of its name: the caller sets it, and it picks both the decimals
// and the conversion. A null value gives 0.0.
void CCustomItemWindow::CCustomValue(CImageValue* inValue, double& outNumber,
                                     unsigned long& outDecimals, unsigned long& outUnits) {
  outDecimals = DecimalsOf(outUnits);
  outNumber = inValue ? inValue->GetValue(outUnits, short(outDecimals), true) : 0.0;
}

void CCustomItemWindow::SetValueToEditText(CVXEditText* inField, const CImageValue* inValue,
                                           unsigned long inUnits) {
  if (!inField || !inValue) return;
  CImageValue value = *inValue;
  double number = 0;
  unsigned long decimals = 0;
  CCustomValue(&value, number, decimals, inUnits);
  Str255 text = {};
  DoubleToStr(number, text, short(decimals));
  inField->SetDescriptor(text);
}

// A template takes precedence over the selected row. With neither, the result is false and no
// output is written. The name and text buffers are required, while outWidth and outHeight may be
// null.
bool CCustomItemWindow::GetSelectedCellData(unsigned char* outName, unsigned char* outWidthText,
                                            unsigned char* outHeightText, unsigned long& outUnits,
                                            CImageValue* outWidth, CImageValue* outHeight,
                                            COutputSizeItem* inTemplate) {
  COutputSizeItem* size = inTemplate ? inTemplate : SelectedSize();
  if (!size) return false;
  const double res = GetItemSrcResolution(size, -1);
  size->GetItemName(outName);
  unsigned long units = size->GetUnits();
  outUnits = units;
  const bool lengths = units == kUnitInches || units == kUnitCentimeters;
  // Lengths are stored in 1/1200 inch and pixel sizes as they are. A stored 2400 at 300 dpi
  // becomes 2400 * 300 / 1200 = 600 pixels, which is 2 inches.
  const double widthPixels = lengths ? size->GetWidth() * res / 1200 : size->GetWidth();
  const double heightPixels = lengths ? size->GetHeight() * res / 1200 : size->GetHeight();
  CImageValue width = Pixels(widthPixels, res);
  CImageValue height = Pixels(heightPixels, res);
  for (auto [value, text] : {std::pair{&width, outWidthText}, std::pair{&height, outHeightText}}) {
    double number = 0;
    unsigned long decimals = 0;
    CCustomValue(value, number, decimals, units);
    DoubleToStr(number, text, short(decimals));
  }
  if (outWidth) *outWidth = width;
  if (outHeight) *outHeight = height;
  return true;
}

void CCustomItemWindow::OnConfirmDescriptor(SConfParam* ioParam) {
  if (!ioParam || !ioParam->editText) return;
  CVXEditText* field = ioParam->editText;
  // A length field shows two decimals at most, so reading back a field nobody edited could replace
  // the kept value with a coarser one.
  if (!field->IsDirty()) return;
  if (field == mNameField) {
    UUI::SelectAllText(this, field->GetPaneID());
    return;
  }
  if (field != mWidthField && field != mHeightField) return;
  const bool isWidth = field == mWidthField;
  const UInt32 units = SetUnitsValue();
  const double res = GetItemSrcResolution(nullptr, long(units));
  // A reference to the member, so both the typed value and any correction by
  // CheckOutputLimitsValue land in the window's own width or height.
  CImageValue& target = isWidth ? mWidthValue : mHeightValue;

  Str255 text = {};
  field->GetDescriptor(text);
  // A lone point is no number. The member has not been changed yet, so the field can be filled
  // again from the last accepted value.
  if (text[0] == 1 && text[1] == '.') {
    ShowMessage(-20011);
    SetValueToEditText(field, &target, units);
    ioParam->refused = 1;
    return;
  }
  double number = StrToDouble(text, true);
  CImageValue::OmitValue(number, DecimalsOf(units));
  CImageValue::MakeValue(number, res, units, target);

  SCropErrorParam error{};
  // This call also corrects: after a failure target already holds the nearest limit, and the field
  // below is rewritten with that limit rather than with the typed number.
  const bool passed = CheckOutputLimitsValue(target, units, isWidth, &error);
  if (!passed) {
    ShowMessage(-20062, &error);
    Str255 name = {};
    UUI::GetDescriptor(this, Fcc("Taru"), name);
    AdjustTitleString(name);
    UUI::Enable(this, Fcc("Tuka"), name[0] != 0);
    SetValueToEditText(field, &target, units);
    UUI::SelectAllText(this, field->GetPaneID());
    UUI::UpdatePort(this);
  } else {
    SetValueToEditText(field, &target, units);
  }
  ioParam->refused = passed ? 0 : 1;
}

// Tests a side in pixels and moves it to the nearer limit when it lies outside; a value equal to a
// limit passes. The bounds come from the widths of the smallest and largest output size and serve
// either side.
bool CCustomItemWindow::CheckOutputLimitsValue(CImageValue& ioValue, unsigned long inUnits,
                                               Boolean /*inIsWidth*/, SCropErrorParam* outError) {
  const double res = GetItemSrcResolution(nullptr, long(inUnits));
  const SCropSize smallest = CScanner::GetCropSize(kOutputSmallest);
  const SCropSize largest = CScanner::GetCropSize(kOutputLargest);
  const double minimum = ConvertRes_(double(smallest.width), double(smallest.resolution), res);
  const double maximum = ConvertRes_(double(largest.width), double(largest.resolution), res);
  const double pixels = ioValue.GetPx(-1, false);
  const bool tooSmall = pixels < minimum;
  const bool tooLarge = pixels > maximum;

  // Cleared even when the value passes; the limits are filled in only for a value out of range, in
  // the units the user is working in.
  if (outError) *outError = SCropErrorParam{};
  if (!tooSmall && !tooLarge) return true;

  const short decimals = DecimalsOf(inUnits);
  const CImageValue low = Pixels(minimum, res);
  const CImageValue high = Pixels(maximum, res);
  if (outError) {
    outError->minimum = low.GetValue(inUnits, decimals, false);
    outError->maximum = high.GetValue(inUnits, decimals, false);
    outError->units = UInt32(inUnits);
  }
  // 0.10 cm is what the field shows of the smallest side (0.1016 cm).
  const bool shownMinimum =
      tooSmall && inUnits == kUnitCentimeters && ioValue.GetCm(2, false) == low.GetCm(2, false);
  // The comparison above needs the typed value, so it has to come before this assignment. A
  // minimum typed as shown is also replaced, by the exact limit, and then counts as passed.
  ioValue = tooSmall ? low : high;
  return shownMinimum;
}

// Holds the longer side over the shorter to the largest long side over the smallest short side.
// With limits of 10000 and 100 pixels, 5000 by 50 is exactly 100 and passes, while 5000 by 40 is
// 125 and fails. Equal sides count as wide.
bool CCustomItemWindow::CheckRatioLimitsValue(CImageValue& ioWidth, CImageValue& ioHeight,
                                              unsigned long inUnits) {
  const double res = GetItemSrcResolution(nullptr, long(inUnits));
  const SCropSize smallest = CScanner::GetCropSize(kCropSmallest);
  const SCropSize largest = CScanner::GetCropSize(kCropLargest);
  const double at = smallest.resolution;
  const CImageValue smallW = Pixels(ConvertRes_(double(smallest.width), at, res), res);
  const CImageValue smallH = Pixels(ConvertRes_(double(smallest.height), at, res), res);
  const CImageValue largeW = Pixels(ConvertRes_(double(largest.width), at, res), res);
  const CImageValue largeH = Pixels(ConvertRes_(double(largest.height), at, res), res);

  const double width = ioWidth.GetPx(-1, false);
  const double height = ioHeight.GetPx(-1, false);
  const bool wide = width >= height;
  const bool passed = wide ? !(width / height > largeW.GetPx(-1, false) / smallH.GetPx(-1, false))
                           : !(height / width > largeH.GetPx(-1, false) / smallW.GetPx(-1, false));
  if (passed) return true;
  // Pixels are shown without decimals, so the allowance for truncated lengths below does not apply
  // to them.
  if (inUnits != kUnitInches && inUnits != kUnitCentimeters) return false;

  // A size typed as the limiting pair is shown truncated: it is that pair.
  const CImageValue& limitW = wide ? largeW : smallW;
  const CImageValue& limitH = wide ? smallH : largeH;
  if (ioWidth.GetValue(inUnits, 2, false) != limitW.GetValue(inUnits, 2, false) ||
      ioHeight.GetValue(inUnits, 2, false) != limitH.GetValue(inUnits, 2, false))
    return false;
  // The exact pair replaces the typed one, so the kept size itself lies on the limit and not
  // slightly beyond it.
  ioWidth = limitW;
  ioHeight = limitH;
  return true;
}

// The two-byte space is looked for in Japanese only; in single-byte text the same two bytes are
// separate characters.
void CCustomItemWindow::AdjustTitleString(unsigned char* ioName) {
  RemoveFrontAndBackSpace(ioName, LanguageIs("Japanese"));
}

void CCustomItemWindow::RemoveFrontAndBackSpace(unsigned char* ioName, Boolean inDoubleByte) {
  if (!ioName) return;
  // As a C string: the name ends at its first zero byte.
  std::string name(reinterpret_cast<const char*>(ioName + 1), ioName[0]);
  name = name.substr(0, name.find('\0'));
  static const std::string kWideSpace("\x81\x40");
  // A pass takes at most one space of each kind from each end, so mixed runs of wide and plain
  // spaces need repeated passes. The loop stops when the length stays the same; a name of spaces
  // alone ends up empty.
  for (bool changed = true; changed;) {
    const size_t before = name.size();
    if (inDoubleByte && name.size() >= 2 && name.compare(0, 2, kWideSpace) == 0) name.erase(0, 2);
    if (inDoubleByte && name.size() >= 2 && name.compare(name.size() - 2, 2, kWideSpace) == 0)
      name.erase(name.size() - 2);
    if (!name.empty() && name.front() == ' ') name.erase(0, 1);
    if (!name.empty() && name.back() == ' ') name.pop_back();
    changed = name.size() != before;
  }
  ioName[0] = UInt8(name.size());
  std::memcpy(ioName + 1, name.data(), name.size());
}

// Proposes the base name, then base-2 up to base-20, taking the first that neither list uses. The
// plain base is written first, so it also stands as the answer when all twenty are taken.
void CCustomItemWindow::GetDefaultName(unsigned char* outName) {
  Str255 base = {};
  GetIndString(base, kDefaultNameList, 1);
  std::memcpy(outName, base, size_t(base[0]) + 1);
  if (mPrintItems.GetCount() == 0 && mScreenItems.GetCount() == 0) return;
  for (int n = 1; n <= kDefaultNameCandidates; ++n) {
    Str255 candidate;
    std::memcpy(candidate, base, size_t(base[0]) + 1);
    if (n > 1) {
      const std::string suffix = "-" + std::to_string(n);
      // A Pascal string holds 255 bytes. A base of 254 bytes leaves room for one byte of "-2", so
      // only the dash is copied.
      const size_t length = std::min<size_t>(255, base[0] + suffix.size());
      std::memcpy(candidate + 1 + base[0], suffix.data(), length - base[0]);
      candidate[0] = UInt8(length);
    }
    if (!NameIn(mPrintItems, candidate) && !NameIn(mScreenItems, candidate)) {
      std::memcpy(outName, candidate, size_t(candidate[0]) + 1);
      return;
    }
  }
}

// The checks run from built-in names to the command name, then the dialog's own sizes, and the
// first refusal ends them, so the user gets a single message. On success outItemID is the id to
// store the size under.
bool CCustomItemWindow::IsAddedTargetItem(unsigned char* inName, unsigned long& outItemID,
                                          Boolean& outReplace) {
  outItemID = 0;
  outReplace = false;
  Str255 name;
  std::memcpy(name, inName, size_t(inName[0]) + 1);
  if (!VerifyToDefaultItem(name) || !VerifyToCustomSettingItem(name)) return false;
  if (!VerifyToExistingItem(name, outItemID, outReplace)) return false;
  // A replaced size keeps its id, so replacing still works when all ten ids of the destination are
  // in use.
  return outReplace || VerifyToExistingItemNumber(outItemID);
}

// Custom sizes of the purpose are passed over because VerifyToExistingItem checks the dialog's own
// copies, which may have changed since they were made. Without a purpose or sub-items there is
// nothing to clash with.
bool CCustomItemWindow::VerifyToDefaultItem(Str255& inName) {
  CSimItem::SubItemList* items = mPurpose ? mPurpose->GetSubItems() : nullptr;
  if (!items) return true;
  for (ArrayIndexT i = 1; i <= items->GetCount(); ++i) {
    auto* size = dynamic_cast<COutputSizeItem*>((*items)[i]);
    // Id 0 marks a menu separator, not a size.
    if (!size || size->IsCustomItem() || size->GetItemID() == 0) continue;
    Str255 name;
    size->GetItemName(name);
    if (EqualString(name, inName, true, true)) {
      ShowMessage(-20056, inName);
      return false;
    }
  }
  return true;
}

// CPageSimple appends this same string to the output-size menu as its custom command, so a size of
// that name would look just like the command.
bool CCustomItemWindow::VerifyToCustomSettingItem(Str255& inName) {
  Str255 command = {};
  GetIndString(command, kCustomCommandList, 1);
  if (!EqualString(command, inName, true, true)) return true;
  ShowMessage(-20056, command);
  return false;
}

// A name used in the other destination is refused outright. In the current destination the user is
// asked, and an answer of 0 refuses; otherwise the existing id is handed back with outReplace set.
bool CCustomItemWindow::VerifyToExistingItem(Str255& inName, unsigned long& outItemID,
                                             Boolean& outReplace) {
  if (NameIn(OtherItems(), inName)) {
    ShowMessage(-20056, inName);
    return false;
  }
  UInt32 id = 0;
  if (!NameIn(DestinationItems(), inName, &id)) return true;
  if (ShowMessage(-20055, inName) == 0) return false;
  outReplace = true;
  outItemID = id;
  return true;
}

// Takes the lowest free bit, so ids of deleted sizes are used again. With print ids 0x47000001 and
// 0x47000004 taken, the new one is 0x47000002.
bool CCustomItemWindow::VerifyToExistingItemNumber(unsigned long& outItemID) {
  const int first = mDestination == ScreenDestination ? kIDsPerDestination : 0;
  TArray<COutputSizeItem*>& sizes = DestinationItems();
  for (int bit = first; bit < first + kIDsPerDestination; ++bit) {
    const UInt32 id = kCustomIDBase | (UInt32(1) << bit);
    bool used = false;
    for (ArrayIndexT i = 1; i <= sizes.GetCount() && !used; ++i) used = sizes[i]->GetItemID() == id;
    if (!used) {
      outItemID = id;
      return true;
    }
  }
  // All ten ids are taken: after the message the tenth row is selected and scrolled into view.
  ShowMessage(-20054);
  if (mList) {
    const STableCell last(kIDsPerDestination, 1);
    mList->SelectCell(last);
    mList->ScrollCellIntoFrame(last);
  }
  return false;
}
