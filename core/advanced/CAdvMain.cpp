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
#include "core/mainwindow/NotYetBuilt.h"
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
const EColorMode sColorModeTable[] = {kColorModeBlackWhite, kColorModeGray8, kColorModeColor8,
                                      kColorModeColor16};
const EColorMode sColoFilmColorModeTable[] = {kColorModeGray8, kColorModeGray16, kColorModeColor8,
                                              kColorModeColor16};
const EColorMode sMultiColoFilmColorModeTable[] = {kColorModeGray8, kColorModeColor8};
const EColorMode sMonoFilmColorModeTable[] = {kColorModeGray8, kColorModeGray16};
const EColorMode sMultiMonoFilmColorModeTable[] = {kColorModeGray8};
const unsigned long sResolutionTablePlat[] = {75, 100, 150, 200, 300, 400, 600, 1200};
const unsigned long sResolutionTable[] = {75, 150, 300, 600, 1200, 2400};
const unsigned long sImageSource[] = {0, 1, 1, 1, 1};
const unsigned long sFilmTypeTable[] = {0, 1, 2, 3};
const unsigned long sUnitsTable[] = {kUnitInches, kUnitCentimeters, kUnitPixels};
const unsigned long sOnOffTable[] = {1, 0};
const unsigned long sSupportedFilmSizeTable[] = {0, 1, 2, 3, 4, 5, 6, 7};
const ERemoveDust sRemoveDustTable[] = {kRemoveDustLow, kRemoveDustMiddle, kRemoveDustHigh,
                                        kRemoveDustOff};
const EGercC sGercCTable[] = {EGercC(3), EGercC(2), EGercC(1), EGercC(0)};
const EGercG sGercGTable[] = {kGercGHigh, kGercGMiddle, kGercGLow, kGercGOff};
// Film holder areas: top, left, bottom, right in pixels of the film scan area.
const Rect32 sFilmSizeTable[] = {
    {4852, 7025, 8254, 9293},    {5386, 8504, 7559, 11717},   {5112, 7441, 9081, 12732},
    {5112, 7441, 10403, 12732},  {5112, 7441, 11726, 12732},  {5112, 7441, 12293, 12732},
    {5112, 7441, 13049, 12732},  {5112, 7441, 16356, 12732},
};
const Rect32 s35mmSleeveSizeTable[] = {
    {4852, 7025, 8254, 9293},     {8443, 7025, 11845, 9293},    {12033, 7025, 15435, 9293},
    {15624, 7025, 19026, 9293},   {19214, 7025, 22616, 9293},   {22805, 7025, 26207, 9293},
    {4852, 10928, 8254, 13196},   {8443, 10928, 11845, 13196},  {12033, 10928, 15435, 13196},
    {15624, 10928, 19026, 13196}, {19214, 10928, 22616, 13196}, {22805, 10928, 26207, 13196},
};
const Rect32 s35mmMountSizeTable[] = {
    {5386, 8504, 7559, 11717},   {10772, 8504, 12945, 11717},
    {16157, 8504, 18330, 11717}, {21543, 8504, 23716, 11717},
};
// clang-format on

// Purpose rows of the Japanese edition; image-source rows of film.
constexpr UInt32 kEditionJapanese = 0x01000000;
constexpr UInt32 kSourceFilm = 0x02000000;
// Output sizes by low id: the free size, then print sizes up to the first
// screen size's bit, screen sizes up to the last bit.
constexpr UInt32 kFreeSizeBit = 0x1;
constexpr UInt32 kFirstScreenSizeBit = 0x2000;
constexpr UInt32 kLastSizeBit = 0x200000;

// Film rows need the film adapter in the model and usable on the scanner.
bool IsFilmAdapterUsable() {
  if (CScanner::GetDeviceType(kDeviceField2) == 0) return false;
  CIop* iop = CIop::GetIop();
  CScanner* scanner = iop ? iop->GetScanner() : nullptr;
  return scanner && scanner->IsEnableFAU();
}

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
TItem<Rect32> CAdvMain::sFilmSizeItems(sFilmSizeTable, std::size(sFilmSizeTable));
TItem<Rect32> CAdvMain::sFilm35mmSleeveItems(s35mmSleeveSizeTable, std::size(s35mmSleeveSizeTable));
TItem<Rect32> CAdvMain::sFilm35mmMountItems(s35mmMountSizeTable, std::size(s35mmMountSizeTable));

// The advanced panel's purpose: a template and one row per interface
// edition, each offering every size of its edition.
const SSimItemDesc sAdvPurposeItemDesc[sAdvPurposeItemCount] = {
    SSimItemDesc(0xA0000008, 0, kNoItemName, 0U, 0U, 0U, 0),
    SSimItemDesc(0xA1000008, 0, kNoItemName, 0U, 0U, 0U, 0x4B3FFBEF),
    SSimItemDesc(0xA2000008, 0, kNoItemName, 0U, 0U, 0U, 0x4B3FFFD3),
};

// ---- Construction ----

CAdvMain::CAdvMain(CPageAdvanced* inPage) {
  sPageAdvanced = inPage;
  sMainUI = CPageAdvanced::sMainUI;
  if (vx::IsJapaneseInterface()) {
    mPaperSizeItems = &sPaperSizeJapItems;
    mSupportedSizeItems = &sSupportedSizeItemsJap;
  }
  // The preview view's crop messages reach the panel.
  UUI::AddListener(MainWindowViewOf(inPage), Fcc("ImgV"), this);
  try {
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
  if (inImage) return ui::NotYetBuilt("CAdvMain::SetCurrentItemID");
  if (inPurposeID) mCurrentPurposeID = UInt32(inPurposeID);
  if (inOutputID) mCurrentOutputSizeID = UInt32(inOutputID);
}

void CAdvMain::GetCurrentItemID(unsigned long* outPurposeID, unsigned long* outOutputID,
                                CImage* inImage) {
  if (inImage && IsFilmThumbnailMode()) return ui::NotYetBuilt("CAdvMain::GetCurrentItemID");
  if (outPurposeID) *outPurposeID = inImage ? inImage->GetPurItemID() : mCurrentPurposeID;
  if (outOutputID) *outOutputID = inImage ? inImage->GetOutItemID() : mCurrentOutputSizeID;
}

void CAdvMain::SetBeforeItemID(COutputSizeItem* inItem) {
  if (!inItem) {
    mBeforeOutputSizeID = kDefaultOutputSizeItemID;
    return;
  }
  ui::NotYetBuilt("CAdvMain::SetBeforeItemID(2)");
}

UInt64 CAdvMain::GetAdvPurposeItemID() const {
  return UInt64(mAlternativePurposeID) << 32 | mCurrentPurposeID;
}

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

COutputSizeItem* CAdvMain::ReturnAdvOutputSizeItem() {
  if (!mAdvOutputSizePopup) return nullptr;
  MenuRef menu = mAdvOutputSizePopup->GetMacMenuH();
  URefCon refCon = 0;
  if (!menu || GetMenuItemRefCon(menu, MenuItemIndex(mAdvOutputSizePopup->GetValue()), &refCon))
    return nullptr;
  return dynamic_cast<COutputSizeItem*>(reinterpret_cast<CSimItem*>(refCon));
}

long CAdvMain::GetOutPutItemIndex(unsigned long) {
  if (!mAdvPurposeItem) return 1;
  return ui::NotYetBuilt<long>("CAdvMain::GetOutPutItemIndex");
}

// ---- Operations still to come ----

void CAdvMain::ListenToMessage(MessageT, void*) { ui::NotYetBuilt("CAdvMain::ListenToMessage"); }
void CAdvMain::HandleMessage(SInt32, unsigned long, unsigned long) {
  ui::NotYetBuilt("CAdvMain::HandleMessage");
}
Boolean CAdvMain::GetInfo(EInfoTag, unsigned char*, unsigned char*, long*, long*, long*) {
  return ui::NotYetBuilt<Boolean>("CAdvMain::GetInfo");
}

void CAdvMain::Initialize() { ui::NotYetBuilt("CAdvMain::Initialize"); }
void CAdvMain::InitializeSetting() { ui::NotYetBuilt("CAdvMain::InitializeSetting"); }
void CAdvMain::EnterAdvanceMode() { ui::NotYetBuilt("CAdvMain::EnterAdvanceMode"); }
Boolean CAdvMain::LeaveAdvanceMode() {
  return ui::NotYetBuilt<Boolean>("CAdvMain::LeaveAdvanceMode");
}

void CAdvMain::SetCurReMoveDustItem(ERemoveDust) {
  ui::NotYetBuilt("CAdvMain::SetCurReMoveDustItem");
}
void CAdvMain::SetCurGercCItem(EGercC) { ui::NotYetBuilt("CAdvMain::SetCurGercCItem"); }
void CAdvMain::SetCurGercGItem(EGercG) { ui::NotYetBuilt("CAdvMain::SetCurGercGItem"); }
void CAdvMain::SetReMoveDustItem(unsigned long, ERemoveDust) {
  ui::NotYetBuilt("CAdvMain::SetReMoveDustItem");
}
void CAdvMain::SetGercCItem(unsigned long, EGercC) { ui::NotYetBuilt("CAdvMain::SetGercCItem"); }
void CAdvMain::SetGercGItem(unsigned long, EGercG) { ui::NotYetBuilt("CAdvMain::SetGercGItem"); }
UInt32 CAdvMain::GetReMoveDustItem(unsigned long) {
  return ui::NotYetBuilt<UInt32>("CAdvMain::GetReMoveDustItem");
}
UInt32 CAdvMain::GetGercCItem(unsigned long) {
  return ui::NotYetBuilt<UInt32>("CAdvMain::GetGercCItem");
}
UInt32 CAdvMain::GetGercGItem(unsigned long) {
  return ui::NotYetBuilt<UInt32>("CAdvMain::GetGercGItem");
}
void CAdvMain::ChangeAdaptationItemMenu() { ui::NotYetBuilt("CAdvMain::ChangeAdaptationItemMenu"); }
void CAdvMain::SetUpAdaptationMenu() { ui::NotYetBuilt("CAdvMain::SetUpAdaptationMenu"); }
void CAdvMain::ChangeToAdaptationItem() { ui::NotYetBuilt("CAdvMain::ChangeToAdaptationItem"); }

void CAdvMain::GetImageValue(CImageValue&, CImageValue&, long) {
  ui::NotYetBuilt("CAdvMain::GetImageValue");
}
void CAdvMain::SetImageValue(CImageValue const&, CImageValue const&, long) {
  ui::NotYetBuilt("CAdvMain::SetImageValue");
}
void CAdvMain::CalcCropSize(double, double, CImageValue*, CImageValue*, CImageView*) {
  ui::NotYetBuilt("CAdvMain::CalcCropSize");
}
UInt64 CAdvMain::GetCurrentImageSize(CImageValue const&, CImageValue const&, unsigned long,
                                     CImage*) {
  return ui::NotYetBuilt<UInt64>("CAdvMain::GetCurrentImageSize");
}
void CAdvMain::DrawCropSize(CImageValue const&, CImageValue const&) {
  ui::NotYetBuilt("CAdvMain::DrawCropSize");
}
void CAdvMain::DrawCropSize(double, double) { ui::NotYetBuilt("CAdvMain::DrawCropSize(2)"); }
void CAdvMain::StatusNum(CImageValue const&, CImageValue const&) {
  ui::NotYetBuilt("CAdvMain::StatusNum");
}
Boolean CAdvMain::IgnoreDrawCropSize() {
  return ui::NotYetBuilt<Boolean>("CAdvMain::IgnoreDrawCropSize");
}
void CAdvMain::ApplyImageValue(CImageView*) { ui::NotYetBuilt("CAdvMain::ApplyImageValue"); }
void CAdvMain::OnConfirmDescriptor(SConfParam*) {
  ui::NotYetBuilt("CAdvMain::OnConfirmDescriptor");
}
UInt8 CAdvMain::OnImageSizeEdit(long, unsigned char) {
  return ui::NotYetBuilt<UInt8>("CAdvMain::OnImageSizeEdit");
}
void CAdvMain::OnCropChanged(TRect<double> const&) { ui::NotYetBuilt("CAdvMain::OnCropChanged"); }
void CAdvMain::OnCropChanging(TRect<double> const&) { ui::NotYetBuilt("CAdvMain::OnCropChanging"); }
void CAdvMain::ResetSavedCrop() { ui::NotYetBuilt("CAdvMain::ResetSavedCrop"); }
void CAdvMain::SetSavedCrop(TRect<double> const&) { ui::NotYetBuilt("CAdvMain::SetSavedCrop"); }
TRect<double> CAdvMain::GetSavedCrop() {
  return ui::NotYetBuilt<TRect<double>>("CAdvMain::GetSavedCrop");
}

TRect<double> CAdvMain::GetPreviewArea(CImageView*) {
  return ui::NotYetBuilt<TRect<double>>("CAdvMain::GetPreviewArea");
}
void CAdvMain::GetMaxAreaSize(EColorMode, unsigned long, double*, double*, TRect<double>*, CImage*,
                              unsigned char) {
  ui::NotYetBuilt("CAdvMain::GetMaxAreaSize");
}
Boolean CAdvMain::CheckInputRange(unsigned char, CImageValue&, CImageValue&) {
  return ui::NotYetBuilt<Boolean>("CAdvMain::CheckInputRange");
}
Boolean CAdvMain::SetCropWH(unsigned char, double, CImageView*, unsigned char) {
  return ui::NotYetBuilt<Boolean>("CAdvMain::SetCropWH");
}
void CAdvMain::AdjustMaximumCrop(CImageValue const&, CImageValue const&) {
  ui::NotYetBuilt("CAdvMain::AdjustMaximumCrop");
}
Boolean CAdvMain::CorrectMinCropSize(double, double) {
  return ui::NotYetBuilt<Boolean>("CAdvMain::CorrectMinCropSize");
}
void CAdvMain::SetAdjustResolutionCrop(CImageValue&, CImageValue&, CImageView*) {
  ui::NotYetBuilt("CAdvMain::SetAdjustResolutionCrop");
}
void CAdvMain::CheckMaxCrop(COutputSizeItem*, TRect<double> const&, TRect<double>&) {
  ui::NotYetBuilt("CAdvMain::CheckMaxCrop");
}
void CAdvMain::CheckMinCrop(COutputSizeItem*, CImageView*, TRect<double> const&, TRect<double>&) {
  ui::NotYetBuilt("CAdvMain::CheckMinCrop");
}
void CAdvMain::ResetCropIntoRect(TRect<double>&, TRect<double> const&) {
  ui::NotYetBuilt("CAdvMain::ResetCropIntoRect");
}
void CAdvMain::ExpandRectSelf(TRect<double>, TRect<double>&) {
  ui::NotYetBuilt("CAdvMain::ExpandRectSelf");
}
Boolean CAdvMain::IsForceResetCrop(COutputSizeItem*) {
  return ui::NotYetBuilt<Boolean>("CAdvMain::IsForceResetCrop");
}
Boolean CAdvMain::IsRemovableCropMode(COutputSizeItem*) {
  return ui::NotYetBuilt<Boolean>("CAdvMain::IsRemovableCropMode");
}
void CAdvMain::OnPaperSize(long, unsigned char, unsigned char, unsigned char, unsigned char) {
  ui::NotYetBuilt("CAdvMain::OnPaperSize");
}

Boolean CAdvMain::IsDrawScaleMode() {
  return ui::NotYetBuilt<Boolean>("CAdvMain::IsDrawScaleMode");
}
long CAdvMain::GetScaleValue() { return ui::NotYetBuilt<long>("CAdvMain::GetScaleValue"); }
void CAdvMain::UpdateScaleValue(long) { ui::NotYetBuilt("CAdvMain::UpdateScaleValue"); }
void CAdvMain::IgnoreUpdateScale(unsigned char) { ui::NotYetBuilt("CAdvMain::IgnoreUpdateScale"); }
UInt8 CAdvMain::OnScaleEdit(unsigned char, unsigned char) {
  return ui::NotYetBuilt<UInt8>("CAdvMain::OnScaleEdit");
}
void CAdvMain::OnScaleArrow(long, unsigned char, unsigned char) {
  ui::NotYetBuilt("CAdvMain::OnScaleArrow");
}
UInt8 CAdvMain::OnPrintSizeEdit(long, unsigned char) {
  return ui::NotYetBuilt<UInt8>("CAdvMain::OnPrintSizeEdit");
}
void CAdvMain::ScaleAdjust(CImage*, unsigned char) { ui::NotYetBuilt("CAdvMain::ScaleAdjust"); }
void CAdvMain::SetScaleMax() { ui::NotYetBuilt("CAdvMain::SetScaleMax"); }
void CAdvMain::CorrectScale(COutputSizeItem*, CImageView*) {
  ui::NotYetBuilt("CAdvMain::CorrectScale");
}
void CAdvMain::OnUnits(long) { ui::NotYetBuilt("CAdvMain::OnUnits"); }
void CAdvMain::SetUnitsFlag(ESetUnitsTypes) { ui::NotYetBuilt("CAdvMain::SetUnitsFlag"); }

void CAdvMain::KeepProportions(unsigned char, CImageView*, long) {
  ui::NotYetBuilt("CAdvMain::KeepProportions");
}
void CAdvMain::OnKeepProportions(long, unsigned char, CImageView*) {
  ui::NotYetBuilt("CAdvMain::OnKeepProportions");
}
void CAdvMain::KeepAspectRatio(COutputSizeItem*, CImageView*) {
  ui::NotYetBuilt("CAdvMain::KeepAspectRatio");
}
void CAdvMain::ApplyKeepAspectImage() { ui::NotYetBuilt("CAdvMain::ApplyKeepAspectImage"); }
void CAdvMain::SetCrop(COutputSizeItem*, TRect<double> const&, unsigned char, CImageView*,
                       unsigned char) {
  ui::NotYetBuilt("CAdvMain::SetCrop");
}
void CAdvMain::CropAfterAdjustingRatio(TRect<double>&, unsigned char, COutputSizeItem*,
                                       unsigned char) {
  ui::NotYetBuilt("CAdvMain::CropAfterAdjustingRatio");
}
Boolean CAdvMain::SetSimpleDefaultCrop(unsigned char, CPurposeItem*, COutputSizeItem*,
                                       LPopupButton*, LPopupButton*, CImageView*) {
  return ui::NotYetBuilt<Boolean>("CAdvMain::SetSimpleDefaultCrop");
}
void CAdvMain::OutSizeProportion() { ui::NotYetBuilt("CAdvMain::OutSizeProportion"); }
UInt8 CAdvMain::GetCurrentSwapMode(CImage*, short) {
  return ui::NotYetBuilt<UInt8>("CAdvMain::GetCurrentSwapMode");
}

void CAdvMain::OnImageSource(long, bool, unsigned char) {
  ui::NotYetBuilt("CAdvMain::OnImageSource");
}
void CAdvMain::OnFilmType(long, unsigned char, unsigned char, bool) {
  ui::NotYetBuilt("CAdvMain::OnFilmType");
}
void CAdvMain::HandleChangeFilmType(unsigned char, unsigned char) {
  ui::NotYetBuilt("CAdvMain::HandleChangeFilmType");
}
void CAdvMain::OnFilmSize(long, unsigned char) { ui::NotYetBuilt("CAdvMain::OnFilmSize"); }
void CAdvMain::HandleFilmViewModeChanged() {
  ui::NotYetBuilt("CAdvMain::HandleFilmViewModeChanged");
}
Boolean CAdvMain::AvailableFAU(unsigned char) {
  return ui::NotYetBuilt<Boolean>("CAdvMain::AvailableFAU");
}

TItem<EColorMode>* CAdvMain::GetColorModeItems() {
  return ui::NotYetBuilt<TItem<EColorMode>*>("CAdvMain::GetColorModeItems");
}
TItem<unsigned long>* CAdvMain::GetResolutionItems() {
  return ui::NotYetBuilt<TItem<unsigned long>*>("CAdvMain::GetResolutionItems");
}
void CAdvMain::SetResolutionItems(TItem<unsigned long>*) {
  ui::NotYetBuilt("CAdvMain::SetResolutionItems");
}
void CAdvMain::DoAdjustColorMenu(unsigned char) { ui::NotYetBuilt("CAdvMain::DoAdjustColorMenu"); }
void CAdvMain::OnColorMode(long, unsigned char, unsigned char) {
  ui::NotYetBuilt("CAdvMain::OnColorMode");
}
void CAdvMain::AdjustColorMode() { ui::NotYetBuilt("CAdvMain::AdjustColorMode"); }
void CAdvMain::StatusColorMode() { ui::NotYetBuilt("CAdvMain::StatusColorMode"); }
void CAdvMain::SetMultiCropModeColorType() {
  ui::NotYetBuilt("CAdvMain::SetMultiCropModeColorType");
}
void CAdvMain::SelectMultiCropModeColorType() {
  ui::NotYetBuilt("CAdvMain::SelectMultiCropModeColorType");
}
void CAdvMain::SetResolutionType(unsigned long, unsigned long) {
  ui::NotYetBuilt("CAdvMain::SetResolutionType");
}
void CAdvMain::OnResolution(long, unsigned char) { ui::NotYetBuilt("CAdvMain::OnResolution"); }
UInt8 CAdvMain::OnResolutionEdit(unsigned char) {
  return ui::NotYetBuilt<UInt8>("CAdvMain::OnResolutionEdit");
}
Boolean CAdvMain::IsValidResolution(long, long) {
  return ui::NotYetBuilt<Boolean>("CAdvMain::IsValidResolution");
}
void CAdvMain::ShowResolutionError(const long*) {
  ui::NotYetBuilt("CAdvMain::ShowResolutionError");
}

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
      if (edition == 0) {  // a template: both editions' rows take its id
        templateID = id;
        continue;
      }
      CPurposeItem* purpose;
      if (templateID != 0 && (id & kSimLowIDMask) == (templateID & kSimLowIDMask)) {
        if (japanese != (edition == kEditionJapanese)) continue;
        SSimItemDesc made = desc;
        made.itemID = templateID;
        purpose = new CPurposeItem(made);
      } else {
        purpose = new CPurposeItem(desc);
      }
      AddOutputSizes(purpose, desc.subItemMask, printUnits);
      if (sMainUI) sMainUI->AppendCustomOutputSizeItem(purpose);
      last = purpose;
    } else if (id & kSimImageSourceCategory) {
      if ((id & kSimEditionMask) == kSourceFilm && !IsFilmAdapterUsable()) continue;
      auto* source = new CImageSourceItem(desc);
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
  for (UInt32 bit = 0x1; bit <= kLastSizeBit; bit <<= 1) {
    if (!(inMask & bit)) continue;
    auto* size = static_cast<COutputSizeItem*>(
        CSimItem::FindItem(kSimOutputSizeCategory, kSimLowIDMask, bit));
    if (!size) continue;
    if (bit == kFreeSizeBit) {
      // Each purpose has a free size of its own, with its own units.
      auto* copy = new COutputSizeItem(*size);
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
      size->SetPourType(kPourTypeScreen);
      size->SetUnits(kUnitPixels);
    } else {
      size->SetPourType(kPourTypePrint);
      size->SetUnits(inPrintUnits);
    }
    ioPurpose->AddSubItem(size);
  }
}
void CAdvMain::BuildPurposeItem(unsigned char, unsigned char, unsigned char, unsigned char,
                                unsigned char) {
  ui::NotYetBuilt("CAdvMain::BuildPurposeItem");
}
void CAdvMain::SortAdvOutputSize(CPurposeItem*) { ui::NotYetBuilt("CAdvMain::SortAdvOutputSize"); }
void CAdvMain::ExtractOutputSizeItems(const TArray<CSimItem*>&, unsigned long, TArray<CSimItem*>&) {
  ui::NotYetBuilt("CAdvMain::ExtractOutputSizeItems");
}
void CAdvMain::AppendSeparatorItem(TArray<CSimItem*>&) {
  ui::NotYetBuilt("CAdvMain::AppendSeparatorItem");
}
void CAdvMain::SyncOutputSizeItem(CSimItem*) { ui::NotYetBuilt("CAdvMain::SyncOutputSizeItem"); }
void CAdvMain::OnAdvOutputSizeItem(long, unsigned char) {
  ui::NotYetBuilt("CAdvMain::OnAdvOutputSizeItem");
}
void CAdvMain::OnCommonOutputSizeItem(long, unsigned char, unsigned char, LPopupButton*,
                                      LPopupButton*, unsigned char, unsigned char, unsigned char) {
  ui::NotYetBuilt("CAdvMain::OnCommonOutputSizeItem");
}
Boolean CAdvMain::CheckOutputSizeItem(CPurposeItem*, COutputSizeItem**, unsigned char,
                                      LPopupButton*, LPopupButton*, CImageView*) {
  return ui::NotYetBuilt<Boolean>("CAdvMain::CheckOutputSizeItem");
}
Boolean CAdvMain::IsInvalidOutputSizeItem(COutputSizeItem*, unsigned char, CImageView*) {
  return ui::NotYetBuilt<Boolean>("CAdvMain::IsInvalidOutputSizeItem");
}
void CAdvMain::OnMakeCustomOutputSizeItem() {
  ui::NotYetBuilt("CAdvMain::OnMakeCustomOutputSizeItem");
}
void CAdvMain::OnRebuildOutputSizeMenu(const SCustomItemData*) {
  ui::NotYetBuilt("CAdvMain::OnRebuildOutputSizeMenu");
}
void CAdvMain::CheckOtherImageforCustom(CPurposeItem*, TArray<COutputSizeItem*>&,
                                        TArray<COutputSizeItem*>&, TArray<UInt32>&) {
  ui::NotYetBuilt("CAdvMain::CheckOtherImageforCustom");
}
void CAdvMain::ApplyOtherImageforCustom() { ui::NotYetBuilt("CAdvMain::ApplyOtherImageforCustom"); }
void CAdvMain::GetPurposeItemIDAndUnits(unsigned long*, unsigned long*, CImage*, unsigned char) {
  ui::NotYetBuilt("CAdvMain::GetPurposeItemIDAndUnits");
}
