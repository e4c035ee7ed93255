// The advanced panel's input and output settings: image source, film type and
// size, colour mode, resolution, document size, output size, scale, units,
// proportions and crop, with the live preview and the multiple crop of film
// frames. It listens to the page's controls and to the main preview view,
// handles its queued messages, and answers the information palette's input
// and output rows.
//
// Module state: sPageAdvanced and sMainUI name the one page and main window
// while a controller lives (main thread only).
#pragma once

#include "core/base/ColorModes.h"
#include "core/base/Geometry.h"
#include "core/base/MessageQueue.h"
#include "core/base/Values.h"
#include "core/device/ScanTypes.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/SupportedSizes.h"
#include "core/uikit/CInfoWindow.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/memory/TArray.h"

class CCapRange;
class CImageView;
class COutputSizeItem;
class CPageAdvanced;
class CPurposeItem;
class CSimItem;
class CVellumixUI;
class LPopupButton;
struct SConfParam;
struct SCustomItemData;
struct SSimItemDesc;

// Where an image's units are taken from. The three marked values are kept
// against the plain ones; a plain value's low two bits name the source.
enum ESetUnitsTypes : UInt32 {
  kSetUnitsNone = 0,
  kSetUnitsImage = 1,
  kSetUnitsItem = 2,
  kSetUnitsOfImage = 0xFF000004,
  kSetUnitsOfItem = 0xFF000006,
  kSetUnitsOfCapability = 0xFF000008,
};

// Output-size and purpose ids taken wherever one is missing or refused.
// The advanced panel's purpose rows, made by the panel's Initialize.
constexpr long sAdvPurposeItemCount = 3;
extern const SSimItemDesc sAdvPurposeItemDesc[sAdvPurposeItemCount];

constexpr UInt32 kDefaultOutputSizeItemID = 0x4B000001;  // the free size
constexpr UInt32 kDefaultPurposeItemID = 0xA0000001;     // print

class CAdvMain : public LListener, public CMessageHandler, public CInfoProvider {
 public:
  explicit CAdvMain(CPageAdvanced* inPage);
  ~CAdvMain() override;

  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  void HandleMessage(SInt32 inMessage, unsigned long inP1, unsigned long inP2) override;
  Boolean GetInfo(EInfoTag inTag, unsigned char* outCaption, unsigned char* outValue, long* outHide,
                  long* outDisable, long* outTruncate) override;

  static CPageAdvanced* sPageAdvanced;
  static CVellumixUI* sMainUI;

  // ---- Life and mode changes ----
  void Initialize();
  void InitializeSetting();
  void EnterAdvanceMode();
  Boolean LeaveAdvanceMode();

  // ---- Correction memory: one value per kind of image source ----
  void SetCurReMoveDustItem(ERemoveDust inValue);
  void SetCurGercCItem(EGercC inValue);
  void SetCurGercGItem(EGercG inValue);
  void SetReMoveDustItem(unsigned long inIndex, ERemoveDust inValue);
  void SetGercCItem(unsigned long inIndex, EGercC inValue);
  void SetGercGItem(unsigned long inIndex, EGercG inValue);
  UInt32 GetReMoveDustItem(unsigned long inIndex);
  UInt32 GetGercCItem(unsigned long inIndex);
  UInt32 GetGercGItem(unsigned long inIndex);
  void ChangeAdaptationItemMenu();
  void SetUpAdaptationMenu();
  void ChangeToAdaptationItem();

  // ---- Crop and image size values ----
  void GetImageValue(CImageValue& outWidth, CImageValue& outHeight, long inFrameIndex);
  void SetImageValue(CImageValue const& inWidth, CImageValue const& inHeight, long inFrameIndex);
  void CalcCropSize(double inWidth, double inHeight, CImageValue* outWidth, CImageValue* outHeight,
                    CImageView* inView);
  UInt64 GetCurrentImageSize(CImageValue const& inWidth, CImageValue const& inHeight,
                             unsigned long inScale, CImage* inImage);
  void DrawCropSize(CImageValue const& inWidth, CImageValue const& inHeight);
  void DrawCropSize(double inWidth, double inHeight);
  void StatusNum(CImageValue const& inWidth, CImageValue const& inHeight);
  Boolean IgnoreDrawCropSize();
  void ApplyImageValue(CImageView* inView);
  void OnConfirmDescriptor(SConfParam* ioParam);
  UInt8 OnImageSizeEdit(long inPaneID, unsigned char inByUser);
  void OnCropChanged(TRect<double> const& inCrop);
  void OnCropChanging(TRect<double> const& inCrop);
  void ResetSavedCrop();
  void SetSavedCrop(TRect<double> const& inCrop);
  TRect<double> GetSavedCrop();

  // ---- Crop limits ----
  TRect<double> GetPreviewArea(CImageView* inView);
  void GetMaxAreaSize(EColorMode inMode, unsigned long inResolution, double* outWidth,
                      double* outHeight, TRect<double>* outRect, CImage* inImage,
                      unsigned char inWholeFilm);
  Boolean CheckInputRange(unsigned char inWidthEntry, CImageValue& ioWidth, CImageValue& ioHeight);
  Boolean SetCropWH(unsigned char inWidthField, double inPixels, CImageView* inView,
                    unsigned char inRedraw);
  void AdjustMaximumCrop(CImageValue const& inWidth, CImageValue const& inHeight);
  Boolean CorrectMinCropSize(double inWidth, double inHeight);
  void SetAdjustResolutionCrop(CImageValue& ioWidth, CImageValue& ioHeight, CImageView* inView);
  void CheckMaxCrop(COutputSizeItem* inItem, TRect<double> const& inBound, TRect<double>& ioCrop);
  void CheckMinCrop(COutputSizeItem* inItem, CImageView* inView, TRect<double> const& inBound,
                    TRect<double>& ioCrop);
  void ResetCropIntoRect(TRect<double>& ioCrop, TRect<double> const& inBound);
  void ExpandRectSelf(TRect<double> inArea, TRect<double>& ioCrop);
  Boolean IsForceResetCrop(COutputSizeItem* inItem);
  Boolean IsRemovableCropMode(COutputSizeItem* inItem);
  void OnPaperSize(long inPosition, unsigned char inApply, unsigned char inResetTone,
                   unsigned char inClearCrop, unsigned char inConfirm);

  // ---- Scale, print size and units ----
  Boolean IsDrawScaleMode();
  long GetScaleValue();
  void UpdateScaleValue(long inValue);
  void IgnoreUpdateScale(unsigned char inIgnore);
  UInt8 OnScaleEdit(unsigned char inByUser, unsigned char inSelectAll);
  void OnScaleArrow(long inValue, unsigned char inSelectAll, unsigned char inForce);
  UInt8 OnPrintSizeEdit(long inPaneID, unsigned char inByUser);
  void ScaleAdjust(CImage* inImage, unsigned char inKeep);
  void SetScaleMax();
  void CorrectScale(COutputSizeItem* inItem, CImageView* inView);
  void OnUnits(long inPosition);
  void SetUnitsFlag(ESetUnitsTypes inValue);

  // ---- Proportions and output-size crops ----
  void KeepProportions(unsigned char inKeep, CImageView* inView, long inFrameIndex);
  void OnKeepProportions(long inValue, unsigned char inFromControl, CImageView* inView);
  void KeepAspectRatio(COutputSizeItem* inItem, CImageView* inView);
  void ApplyKeepAspectImage();
  void SetCrop(COutputSizeItem* inItem, TRect<double> const& inCrop, unsigned char inRedraw,
               CImageView* inView, unsigned char inCentre);
  void CropAfterAdjustingRatio(TRect<double>& ioCrop, unsigned char inGrow, COutputSizeItem* inItem,
                               unsigned char inApply);
  Boolean SetSimpleDefaultCrop(unsigned char inRedraw, CPurposeItem* inPurpose,
                               COutputSizeItem* inItem, LPopupButton* inPurposePopup,
                               LPopupButton* inPopup, CImageView* inView);
  void OutSizeProportion();
  UInt8 GetCurrentSwapMode(CImage* inImage, short inMode);

  // ---- Image source, film type and film size ----
  void OnImageSource(long inPosition, bool inInitial, unsigned char inFromUser);
  void OnFilmType(long inFilmPosition, unsigned char inSourceChanged, unsigned char inFromUser,
                  bool inInitial);
  void HandleChangeFilmType(unsigned char inNegative, unsigned char inFromUser);
  void OnFilmSize(long inPosition, unsigned char inFromUser);
  void HandleFilmViewModeChanged();
  Boolean AvailableFAU(unsigned char inSetMenu);

  // ---- Colour mode and resolution ----
  TItem<EColorMode>* GetColorModeItems();
  TItem<unsigned long>* GetResolutionItems();
  // The paper sizes of the interface language, as ICAP_SUPPORTEDSIZES values.
  TItem<UInt32>* GetSupportedSizeItems() const { return mSupportedSizeItems; }
  void SetResolutionItems(TItem<unsigned long>* inItems);
  void DoAdjustColorMenu(unsigned char inFixMode);
  void OnColorMode(long inPosition, unsigned char inWithProgress, unsigned char inFromControl);
  void AdjustColorMode();
  void StatusColorMode();
  void SetMultiCropModeColorType();
  void SelectMultiCropModeColorType();
  void SetResolutionType(unsigned long inOldLightPath, unsigned long inOldFilmType);
  void OnResolution(long inPosition, unsigned char inFromUser);
  UInt8 OnResolutionEdit(unsigned char inShowError);
  Boolean IsValidResolution(long inDpi, long inMax);
  void ShowResolutionError(const long* inMax);

  // ---- Advanced output-size menu ----
  // Makes the items of a descriptor table and answers the last one made.
  CSimItem* CreateSimItems(const SSimItemDesc* inTable, long inCount);
  void BuildPurposeItem(unsigned char inReset, unsigned char inRedraw, unsigned char inResetCrop,
                        unsigned char inRebuildResolution, unsigned char inReread);
  void SortAdvOutputSize(CPurposeItem* inPurpose);
  void ExtractOutputSizeItems(const TArray<CSimItem*>& inItems, unsigned long inPourType,
                              TArray<CSimItem*>& outItems);
  void AppendSeparatorItem(TArray<CSimItem*>& ioItems);
  void SyncOutputSizeItem(CSimItem* inPurpose);
  void OnAdvOutputSizeItem(long inPosition, unsigned char inFromUser);
  void OnCommonOutputSizeItem(long inPosition, unsigned char inResetCrop, unsigned char inRedraw,
                              LPopupButton* inPurposePopup, LPopupButton* inSizePopup,
                              unsigned char inAllViews, unsigned char inRebuildResolution,
                              unsigned char inResetUnits);
  Boolean CheckOutputSizeItem(CPurposeItem* inPurpose, COutputSizeItem** ioItem,
                              unsigned char inRedraw, LPopupButton* inPurposePopup,
                              LPopupButton* inSizePopup, CImageView* inView);
  Boolean IsInvalidOutputSizeItem(COutputSizeItem* inItem, unsigned char inSwap,
                                  CImageView* inView);
  void OnMakeCustomOutputSizeItem();
  void OnRebuildOutputSizeMenu(const SCustomItemData* inData);
  void CheckOtherImageforCustom(CPurposeItem* inPurpose, TArray<COutputSizeItem*>& inPrintItems,
                                TArray<COutputSizeItem*>& inScreenItems,
                                TArray<UInt32>& inReplacedIDs);
  void ApplyOtherImageforCustom();
  void GetPurposeItemIDAndUnits(unsigned long* outPurposeID, unsigned long* outUnits,
                                CImage* inImage, unsigned char inResetUnits);

  // ---- Id bookkeeping ----
  void SetCurrentItemID(unsigned long inPurposeID, unsigned long inOutputID, CImage* inImage);
  void GetCurrentItemID(unsigned long* outPurposeID, unsigned long* outOutputID, CImage* inImage);
  void SetCurrentPurposeItemID(unsigned long inID) { mCurrentPurposeID = UInt32(inID); }
  UInt32 GetCurrentPurposeItemID() const { return mCurrentPurposeID; }
  void SetCurrentOutputSizeItemID(unsigned long inID) { mCurrentOutputSizeID = UInt32(inID); }
  UInt32 GetCurrentOutputSizeItemID() const { return mCurrentOutputSizeID; }
  static UInt32 GetDefaultPurposeItemID() { return kDefaultPurposeItemID; }
  static UInt32 GetDefaultOutputSizeItemID() { return kDefaultOutputSizeItemID; }
  void SetBeforeItemID(unsigned long inID) { mBeforeOutputSizeID = UInt32(inID); }
  void SetBeforeItemID(COutputSizeItem* inItem);
  UInt32 GetBeforeItemID() const { return mBeforeOutputSizeID; }
  // Each pair as the settings file keeps it: the current id in the low word,
  // the alternative one in the high word.
  UInt64 GetAdvPurposeItemID() const;
  void SetAdvPurposeItemID(UInt64 inPair);
  UInt64 GetAdvOutPutItemID() const;
  void SetAdvOutPutItemID(UInt64 inPair);
  CPurposeItem* ReturnAdvPurposeSizeItem() const { return mAdvPurposeItem; }
  COutputSizeItem* ReturnAdvOutputSizeItem();
  long GetOutPutItemIndex(unsigned long inID);
  LPopupButton* GetAdvPurposeMenuPtr() const { return nullptr; }
  LPopupButton* GetAdvOutputSizeMenuPtr() const { return mAdvOutputSizePopup; }

  // ---- Live preview, crop release and multiple crop ----
  void ExecuteLivePreview();
  void DeferLivePreview(long inUnused);
  OSErr DoLivePreview(CImageView* inView, unsigned char inToneDisabled, unsigned char inRerender);
  void ApplyLivePreviewOtherImage(unsigned char inForce, unsigned char inPost);
  void ApplyStadProcessing(unsigned char inToneDisabled, CImageView* inView,
                           unsigned char inRerender, unsigned char inForceReset);
  void HandleDummyImageProcessing();
  void ResetAGSetting(unsigned char inLivePreview, long inGain);
  void StartReleaseCrop();
  void StopReleaseCrop();
  void ExecuteReleaseCrop(CImageView* inView);
  void OnMultipleCrop();
  void OnResetMultipleCrop();
  void OnEndMultiCrop();
  void OnAllCheck();
  void OnResetCheckAll();
  void OnSelectFocus();
  void CheckAndApplyOtherImage();
  void ApplyUnitsOtherImage();

  // ---- Counters behind the guards below ----
  CRefCount* GetLivePreviewLock() { return &mLivePreviewLock; }
  CRefCount* GetDimensionsCropLock() { return &mDimensionsCropLock; }
  CRefCount* GetCalcCropLock() { return &mCalcCropLock; }
  CRefCount* GetDrawCropSizeLock() { return &mDrawCropSizeLock; }

  // ---- Value tables behind the panel's menus (positions count from 1) ----
  static TItem<EColorMode> sStdColorModeItems;
  static TItem<EColorMode> sColorModeItems;
  static TItem<EColorMode> sColoFilmColorModeItems;
  static TItem<EColorMode> sMultiColoFilmColorModeItems;
  static TItem<EColorMode> sMonoFilmColorModeItems;
  static TItem<EColorMode> sMultiMonoFilmColorModeItems;
  static TItem<unsigned long> sResolutionItemsPlat;
  static TItem<unsigned long> sResolutionItems;
  static TItem<unsigned long> sImageSourceItems;
  static TItem<unsigned long> sFilmTypeItems;
  static TItem<unsigned long> sUnitsItems;
  static TItem<unsigned long> sOnOffItems;
  static TItem<unsigned long> sSupportedFilmSizeItems;
  static TItem<ERemoveDust> sRemoveDustItems;
  static TItem<EGercC> sGercCTableItems;
  static TItem<EGercG> sGercGTableItems;
  static TItem<UInt32> sSupportedSizeItems;
  static TItem<UInt32> sSupportedSizeItemsJap;
  static TItem<SPaperSize> sPaperSizeItems;
  static TItem<SPaperSize> sPaperSizeJapItems;
  static TItem<Rect32> sFilmSizeItems;
  static TItem<Rect32> sFilm35mmSleeveItems;
  static TItem<Rect32> sFilm35mmMountItems;

 private:
  friend class CAdvMainTestAccess;

  // Adds the sizes a purpose row's mask names, setting their purpose and
  // units; the free size as a copy of the purpose's own.
  void AddOutputSizes(CPurposeItem* ioPurpose, UInt32 inMask, UInt32 inPrintUnits);

  CImageValue mCropWidth;
  CImageValue mCropHeight;
  [[maybe_unused]] TItem<EColorMode>* mColorModeItems = &sColorModeItems;
  [[maybe_unused]] TItem<unsigned long>* mResolutionItems = &sResolutionItemsPlat;
  TItem<SPaperSize>* mPaperSizeItems = &sPaperSizeItems;
  TItem<UInt32>* mSupportedSizeItems = &sSupportedSizeItems;
  [[maybe_unused]] UInt8 mResolutionItemsChanged = 0;
  [[maybe_unused]] UInt8 mIgnoreScaleUpdate = 0;
  TRect<double> mSavedCrop;
  // Slot 0, slot 1, the current slot.
  [[maybe_unused]] UInt32 mRemoveDust[3] = {kRemoveDustOff, kRemoveDustOff, 0};
  [[maybe_unused]] UInt32 mGercC[3] = {0, 0, 0};
  [[maybe_unused]] UInt32 mGercG[3] = {0, 0, 0};
  CPurposeItem* mAdvPurposeItem = nullptr;
  LPopupButton* mAdvOutputSizePopup = nullptr;
  TArray<COutputSizeItem*> mFreeSizeItems;  // owned copies
  UInt32 mCurrentOutputSizeID = 0;
  UInt32 mAlternativeOutputSizeID = 0;
  UInt32 mCurrentPurposeID = 0;
  UInt32 mAlternativePurposeID = 0;
  UInt32 mBeforeOutputSizeID = 0;
  [[maybe_unused]] UInt32 mUnitsFlags = kSetUnitsOfImage;
  CRefCount mLivePreviewLock;
  CRefCount mDimensionsCropLock;
  CRefCount mCalcCropLock;
  CRefCount mDrawCropSizeLock;

  // Scale, colour mode, resolution and output-size menu: what their tests
  // read, and the helpers the handlers share.
  friend class CAdvMainScaleTestAccess;
  LView* Page() const;
  CCapRange* ScaleRange() const;
  // The position of a colour mode in a table; the 8-bit twin of a 16-bit
  // mode the table lacks, else position 1.
  static long ColorModePosition(TItem<EColorMode>* inItems, EColorMode inMode);
  void RefreshInfo(EInfoTag inTag);
  // A print size's scale: the exact percent, and the nearest whole one
  // answered; an empty crop gives none (infinite).
  static long ScaleFromPrintSize(double inTyped, double inCrop, double* outExact);

 public:
  UInt32 GetUnitsFlag() const { return mUnitsFlags; }
  // The menu the colour-mode popup shows for a table; 0 for none.
  static ResIDT ColorModeMenuFor(TItem<EColorMode>* inItems, Boolean inCCD);
 public:
  // The paper sizes of the interface language, at the positions of the
  // supported-size items, in 1/1200 inch.
  TItem<SPaperSize>* GetPaperSizeItems() const { return mPaperSizeItems; }

 private:
  friend class CAdvMainCropTestAccess;
};

// While alive, the live preview does nothing.
class StDisableLivePreview : public StDisableOpr {
 public:
  explicit StDisableLivePreview(CAdvMain* inMain)
      : StDisableOpr(inMain ? inMain->GetLivePreviewLock() : nullptr) {}
};

// While alive, a resolution change keeps the stored crop values.
class StIgnoreCalcCrop : public StDisableOpr {
 public:
  explicit StIgnoreCalcCrop(CAdvMain* inMain)
      : StDisableOpr(inMain ? inMain->GetCalcCropLock() : nullptr) {}
};

// While alive, the crop size is not drawn.
class StIgnoreDrawCropSize : public StDisableOpr {
 public:
  explicit StIgnoreDrawCropSize(CAdvMain* inMain)
      : StDisableOpr(inMain ? inMain->GetDrawCropSizeLock() : nullptr) {}
};

// While alive, turning proportions off leaves the crop frame alone.
class StDisableDimensionsCrop : public StDisableOpr {
 public:
  explicit StDisableDimensionsCrop(CAdvMain* inMain)
      : StDisableOpr(inMain ? inMain->GetDimensionsCropLock() : nullptr) {}
};
