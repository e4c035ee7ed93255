/*
 * Builds the items behind the advanced panel and keeps the ids chosen among them. The constructor
 * publishes the page and main window, then turns descriptor tables into output sizes, purposes and
 * image sources, in that order, because the later kinds look up the earlier ones through
 * CSimItem::FindItem. The chosen purpose and output-size ids live both in the controller and in
 * the images, and in film thumbnail mode the thumbnail list is involved as well. The static TItem
 * tables turn menu positions, counted from 1, into settings values. The free-size copies belong to
 * the controller and are deleted with it.
 */
#include "core/advanced/CAdvMain.h"

#include <iterator>
#include <string>

#include "core/advanced/AdvItems.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/InterfaceLanguage.h"
#include "core/base/MessageFormat.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/multicrop/CThumbnailListView.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/Twain.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/resources/Resources.h"

CPageAdvanced* CAdvMain::sPageAdvanced = nullptr;
CVellumixUI* CAdvMain::sMainUI = nullptr;

namespace {

const unsigned char kNoItemName[] = {0};

// clang-format off
const EColorMode sStdColorModeTable[] = {kColorModeBlackWhite, kColorModeGray8, kColorModeColor8};
// The order of a table is the order of its menu rows, so a value moved here must move in the menu
// too. The 16-bit mode comes last, which keeps positions 1 to 3 the same as in the standard table.
const EColorMode sColorModeTable[] = {kColorModeBlackWhite, kColorModeGray8, kColorModeColor8,
                                      kColorModeColor16};
const EColorMode sColoFilmColorModeTable[] = {kColorModeGray8, kColorModeGray16, kColorModeColor8,
                                              kColorModeColor16};
const EColorMode sMultiColoFilmColorModeTable[] = {kColorModeGray8, kColorModeColor8};
const EColorMode sMonoFilmColorModeTable[] = {kColorModeGray8, kColorModeGray16};
const EColorMode sMultiMonoFilmColorModeTable[] = {kColorModeGray8};
const unsigned long sResolutionTablePlat[] = {75, 100, 150, 200, 300, 400, 600, 1200};
const unsigned long sResolutionTable[] = {75, 150, 300, 600, 1200, 2400};
// Positions 2 to 5 all give 1, so the value alone cannot tell which of those rows was chosen.
const unsigned long sImageSource[] = {0, 1, 1, 1, 1};
const unsigned long sFilmTypeTable[] = {0, 1, 2, 3};
const unsigned long sUnitsTable[] = {kUnitInches, kUnitCentimeters, kUnitPixels};
// On comes first: position 1 gives 1 and position 2 gives 0.
const unsigned long sOnOffTable[] = {1, 0};
const unsigned long sSupportedFilmSizeTable[] = {0, 1, 2, 3, 4, 5, 6, 7};
const ERemoveDust sRemoveDustTable[] = {kRemoveDustLow, kRemoveDustMiddle, kRemoveDustHigh,
                                        kRemoveDustOff};
const EGercC sGercCTable[] = {EGercC(3), EGercC(2), EGercC(1), EGercC(0)};
const EGercG sGercGTable[] = {kGercGHigh, kGercGMiddle, kGercGLow, kGercGOff};
// clang-format on

// Purpose rows of the Japanese edition; image-source rows of film.
constexpr UInt32 kEditionJapanese = 0x01000000;
constexpr UInt32 kSourceFilm = 0x02000000;
// Output sizes by low id: the free size, then print sizes up to the first
// screen size's bit, screen sizes up to the last bit.
constexpr UInt32 kFreeSizeBit = 0x1;
// The last print size is therefore 0x1000. AddOutputSizes relies on this split to tell a size's
// kind from its bit alone.
constexpr UInt32 kFirstScreenSizeBit = 0x2000;
constexpr UInt32 kLastSizeBit = 0x200000;

// Film rows need the film adapter in the model and usable on the scanner.
bool IsFilmAdapterUsable() {
  // The model is asked first, so without the adapter field the scanner object is not needed. A
  // missing CIop or scanner counts as unusable.
  if (CScanner::GetDeviceType(kDeviceField2) == 0) return false;
  CIop* iop = CIop::GetIop();
  CScanner* scanner = iop ? iop->GetScanner() : nullptr;
  return scanner && scanner->IsEnableFAU();
}

// Both conditions are needed: the film light path and a thumbnail setting other than 0.
bool IsFilmThumbnailMode() {
  return CCapMgr::GetCapValue(ICAP_LIGHTPATH, -1) == 1 &&
         CCapMgr::GetCapValue(kCapThumbnail, -1) != 0;
}

}  // namespace

TItem<EColorMode> CAdvMain::sStdColorModeItems(sStdColorModeTable, std::size(sStdColorModeTable));
TItem<EColorMode> CAdvMain::sColorModeItems(sColorModeTable, std::size(sColorModeTable));
TItem<EColorMode> CAdvMain::sColoFilmColorModeItems(sColoFilmColorModeTable,
                                                    std::size(sColoFilmColorModeTable));
TItem<EColorMode> CAdvMain::sMultiColoFilmColorModeItems(sMultiColoFilmColorModeTable,
                                                         std::size(sMultiColoFilmColorModeTable));
TItem<EColorMode> CAdvMain::sMonoFilmColorModeItems(sMonoFilmColorModeTable,
                                                    std::size(sMonoFilmColorModeTable));
TItem<EColorMode> CAdvMain::sMultiMonoFilmColorModeItems(sMultiMonoFilmColorModeTable,
                                                         std::size(sMultiMonoFilmColorModeTable));
TItem<unsigned long> CAdvMain::sResolutionItemsPlat(sResolutionTablePlat,
                                                    std::size(sResolutionTablePlat));
TItem<unsigned long> CAdvMain::sResolutionItems(sResolutionTable, std::size(sResolutionTable));
TItem<unsigned long> CAdvMain::sImageSourceItems(sImageSource, std::size(sImageSource));
TItem<unsigned long> CAdvMain::sFilmTypeItems(sFilmTypeTable, std::size(sFilmTypeTable));
TItem<unsigned long> CAdvMain::sUnitsItems(sUnitsTable, std::size(sUnitsTable));
TItem<unsigned long> CAdvMain::sOnOffItems(sOnOffTable, std::size(sOnOffTable));
TItem<unsigned long> CAdvMain::sSupportedFilmSizeItems(sSupportedFilmSizeTable,
                                                       std::size(sSupportedFilmSizeTable));
TItem<ERemoveDust> CAdvMain::sRemoveDustItems(sRemoveDustTable, std::size(sRemoveDustTable));
TItem<EGercC> CAdvMain::sGercCTableItems(sGercCTable, std::size(sGercCTable));
TItem<EGercG> CAdvMain::sGercGTableItems(sGercGTable, std::size(sGercGTable));
TItem<UInt32> CAdvMain::sSupportedSizeItems(sSupportedSizeTable, sSupportedSizeTableCount);
TItem<UInt32> CAdvMain::sSupportedSizeItemsJap(sSupportedSizeTableJap, sSupportedSizeTableJapCount);
TItem<SPaperSize> CAdvMain::sPaperSizeItems(sPaperSizeTable, sPaperSizeTableCount);
TItem<SPaperSize> CAdvMain::sPaperSizeJapItems(sPaperSizeTableJap, sPaperSizeTableJapCount);

// The advanced panel's purpose: a template and one row per interface
// edition, each offering every size of its edition.
const SSimItemDesc sAdvPurposeItemDesc[sAdvPurposeItemCount] = {
    SSimItemDesc(0xA0000008, 0, kNoItemName, 0U, 0U, 0U, 0),
    SSimItemDesc(0xA1000008, 0, kNoItemName, 0U, 0U, 0U, 0x4B3FFBEF),
    SSimItemDesc(0xA2000008, 0, kNoItemName, 0U, 0U, 0U, 0x4B3FFFD3),
};

// ---- Construction ----

CAdvMain::CAdvMain(CPageAdvanced* inPage) {
  // Both statics must be set before the items are made, since CreateSimItems reads sMainUI to
  // append the custom output sizes.
  sPageAdvanced = inPage;
  sMainUI = CPageAdvanced::sMainUI;
  if (vx::IsJapaneseInterface()) {
    // The two tables are switched together because a position in one must name the same paper in
    // the other.
    mPaperSizeItems = &sPaperSizeJapItems;
    mSupportedSizeItems = &sSupportedSizeItemsJap;
  }
  // The preview view's crop messages reach the panel.
  UUI::AddListener(MainWindowViewOf(inPage), Fcc("ImgV"), this);
  // A constructor that throws never reaches the destructor, so the statics are cleared here;
  // otherwise they would go on naming a page and window without a live controller.
  try {
    // Sizes come first, then purposes, then image sources. AddOutputSizes skips a size it cannot
    // find and an image source skips a missing purpose, so another order would quietly leave the
    // lists empty or short.
    CreateSimItems(sOutputSizeItemDesc, sOutputSizeItemCount);
    CreateSimItems(sPurposeItemDesc, sPurposeItemCount);
    CreateSimItems(sImageSourceItemDesc, sImageSourceItemCount);
  } catch (...) {
    sPageAdvanced = nullptr;
    sMainUI = nullptr;
    throw;
  }
}

CAdvMain::~CAdvMain() {
  // TArray counts from 1, so the loop includes GetCount(). The array holds plain pointers and must
  // be emptied after the deletes.
  for (SInt32 i = 1; i <= mFreeSizeItems.GetCount(); ++i) delete mFreeSizeItems[i];
  mFreeSizeItems.RemoveAllItemsAfter(0);
  sPageAdvanced = nullptr;
  sMainUI = nullptr;
}

// ---- Id bookkeeping ----

void CAdvMain::SetCurrentItemID(unsigned long inPurposeID, unsigned long inOutputID,
                                CImage* inImage) {
  // An image's ids go to the image, or to the thumbnail list that shows it,
  // and to the panel when it is the main window's current image.
  if (inImage && IsFilmThumbnailMode())
    CThumbnailListView::SetCurrentItemID(inPurposeID, inOutputID, inImage);
  // An id of 0 means leave that one as it is, here and for the panel below. The image takes its
  // ids in film thumbnail mode too, in addition to the list.
  if (inImage) {
    if (inPurposeID) inImage->SetPurItemID(inPurposeID);
    if (inOutputID) inImage->SetOutItemID(inOutputID, false);
  }
  // No image at all means the panel itself and passes this test. An image other than the main
  // window's current one stops here, as does an image while there is no main window.
  if (inImage && (!sMainUI || inImage != sMainUI->GetImage(0))) return;
  if (inPurposeID) mCurrentPurposeID = UInt32(inPurposeID);
  if (inOutputID) mCurrentOutputSizeID = UInt32(inOutputID);
}

void CAdvMain::GetCurrentItemID(unsigned long* outPurposeID, unsigned long* outOutputID,
                                CImage* inImage) {
  // The thumbnail list answers first; when it returns false, the ids come from the image below.
  if (inImage && IsFilmThumbnailMode() &&
      CThumbnailListView::GetCurrentItemID(outPurposeID, outOutputID, inImage))
    return;
  // Either result may be left out by passing null. Without an image the panel's own ids are
  // answered.
  if (outPurposeID) *outPurposeID = inImage ? inImage->GetPurItemID() : mCurrentPurposeID;
  if (outOutputID) *outOutputID = inImage ? inImage->GetOutItemID() : mCurrentOutputSizeID;
}

// No item is remembered as the free size, so a later reader still gets a usable id.
void CAdvMain::SetBeforeItemID(COutputSizeItem* inItem) {
  mBeforeOutputSizeID = inItem ? inItem->GetItemID() : kDefaultOutputSizeItemID;
}

// The widening to 64 bits must come before the shift, as a 32-bit value cannot be shifted by 32.
// Current 0xA0000001 with alternative 0xA0000002 gives 0xA0000002A0000001.
UInt64 CAdvMain::GetAdvPurposeItemID() const {
  return UInt64(mAlternativePurposeID) << 32 | mCurrentPurposeID;
}

// The narrowing cast keeps the low word, so this undoes GetAdvPurposeItemID exactly. Zero words
// are stored as well, unlike in SetCurrentItemID.
void CAdvMain::SetAdvPurposeItemID(UInt64 inPair) {
  mCurrentPurposeID = UInt32(inPair);
  mAlternativePurposeID = UInt32(inPair >> 32);
}

UInt64 CAdvMain::GetAdvOutPutItemID() const {
  return UInt64(mAlternativeOutputSizeID) << 32 | mCurrentOutputSizeID;
}

void CAdvMain::SetAdvOutPutItemID(UInt64 inPair) {
  mCurrentOutputSizeID = UInt32(inPair);
  mAlternativeOutputSizeID = UInt32(inPair >> 32);
}

// Finds the chosen item through the popup's menu: the reference constant of the selected menu row
// holds the item's pointer.
COutputSizeItem* CAdvMain::ReturnAdvOutputSizeItem() {
  if (!mAdvOutputSizePopup) return nullptr;
  MenuRef menu = mAdvOutputSizePopup->GetMacMenuH();
  URefCon refCon = 0;
  // GetMenuItemRefCon returns a nonzero status on failure, which gives null like a missing menu.
  if (!menu || GetMenuItemRefCon(menu, MenuItemIndex(mAdvOutputSizePopup->GetValue()), &refCon))
    return nullptr;
  // The constant has to be read back as the CSimItem pointer it was stored as. The dynamic cast
  // then gives null for a row without an item or with another kind of item.
  return dynamic_cast<COutputSizeItem*>(reinterpret_cast<CSimItem*>(refCon));
}

// Before a purpose is set there is no list to search, and the first position is answered.
long CAdvMain::GetOutPutItemIndex(unsigned long inID) {
  if (!mAdvPurposeItem) return 1;
  return mAdvPurposeItem->GetIndex(long(inID));
}

// Skipped rows do not change the answer, so it is the last item really made, or null when the
// table yields none.
CSimItem* CAdvMain::CreateSimItems(const SSimItemDesc* inTable, long inCount) {
  const std::string language = vx::InterfaceLanguage();
  const bool japanese = language == "Japanese";
  const UInt32 printUnits = language == "English" ? kUnitInches : kUnitCentimeters;
  CSimItem* last = nullptr;
  UInt32 templateID = 0;
  for (long row = 0; row < inCount; ++row) {
    const SSimItemDesc& desc = inTable[row];
    const UInt32 id = desc.itemID;
    if (id & kSimOutputSizeCategory) {
      last = new COutputSizeItem(desc);
    } else if (id & kSimPurposeCategory) {
      const UInt32 edition = id & kSimEditionMask;
      // A template makes no item itself. It must stand before its edition rows, and its id holds
      // until the next template replaces it.
      if (edition == 0) {  // a template: both editions' rows take its id
        templateID = id;
        continue;
      }
      CPurposeItem* purpose;
      // Of the edition rows sharing the template's low id, only the one for the interface language
      // is made, under the template's id. From sAdvPurposeItemDesc a Japanese interface takes row
      // 0xA1000008 and others take 0xA2000008; either way the item's id is 0xA0000008, so saved
      // ids do not depend on the language.
      if (templateID != 0 && (id & kSimLowIDMask) == (templateID & kSimLowIDMask)) {
        if (japanese != (edition == kEditionJapanese)) continue;
        SSimItemDesc made = desc;
        made.itemID = templateID;
        purpose = new CPurposeItem(made);
      } else {
        // A row with an edition but no matching template is made as it stands, whatever the
        // language.
        purpose = new CPurposeItem(desc);
      }
      AddOutputSizes(purpose, desc.subItemMask, printUnits);
      // Custom sizes are appended after the standard ones, so they follow them in the purpose's
      // list.
      if (sMainUI) sMainUI->AppendCustomOutputSizeItem(purpose);
      last = purpose;
    } else if (id & kSimImageSourceCategory) {
      if ((id & kSimEditionMask) == kSourceFilm && !IsFilmAdapterUsable()) continue;
      auto* source = new CImageSourceItem(desc);
      // The mask bits double as the low ids of the purposes: mask 0x5 offers purposes 1 and 4. A
      // purpose that was not made is passed over.
      for (UInt32 bit : {0x1u, 0x2u, 0x4u}) {
        if (!(desc.subItemMask & bit)) continue;
        if (CSimItem* offered = CSimItem::FindItem(kSimPurposeCategory, kSimLowIDMask, bit))
          source->AddSubItem(offered);
      }
      last = source;
    }
  }
  return last;
}

void CAdvMain::AddOutputSizes(CPurposeItem* ioPurpose, UInt32 inMask, UInt32 inPrintUnits) {
  // Mask bits above kLastSizeBit are not looked at. Mask 0x4B3FFBEF thus offers the sizes from 0x1
  // to 0x200000 except 0x10 and 0x400.
  for (UInt32 bit = 0x1; bit <= kLastSizeBit; bit <<= 1) {
    if (!(inMask & bit)) continue;
    auto* size = static_cast<COutputSizeItem*>(
        CSimItem::FindItem(kSimOutputSizeCategory, kSimLowIDMask, bit));
    if (!size) continue;
    if (bit == kFreeSizeBit) {
      // Each purpose has a free size of its own, with its own units.
      auto* copy = new COutputSizeItem(*size);
      // The copy is recorded at once because the destructor deletes through this array. Changing
      // the shared free size instead would give one purpose's units to the others.
      mFreeSizeItems.AddItem(copy);
      if (ioPurpose->IsScreenItem()) {
        copy->SetPourType(kPourTypeScreen);
        copy->SetUnits(kUnitPixels);
      } else {
        copy->SetPourType(ioPurpose->IsPrintItem() ? kPourTypePrint : 0);
        copy->SetUnits(inPrintUnits);
      }
      size = copy;
    } else if (bit >= kFirstScreenSizeBit) {
      // These items are shared between purposes, but the kind and units written depend only on the
      // bit and the language, so writing them again for another purpose changes nothing.
      size->SetPourType(kPourTypeScreen);
      size->SetUnits(kUnitPixels);
    } else {
      size->SetPourType(kPourTypePrint);
      size->SetUnits(inPrintUnits);
    }
    ioPurpose->AddSubItem(size);
  }
}
