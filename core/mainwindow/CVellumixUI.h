// The driver's main scanning window: the hub of the user interface. It owns
// the preview pane, the simple and advanced pages, the information palette,
// the rulers, the preview image and the window's worker threads; every other
// part of the interface reaches it through sMainUI to ask for the current
// image and view, the mode, the output size and the resolution.
//
// "Film thumbnail mode" throughout: ICAP_LIGHTPATH is 1 and custom 0x806D is
// not 0, both read at the moment of the test.
//
// Module state: sMainUI (the one window, set by the constructor and cleared
// by the destructor) and sThumbnailMaximum. Main thread only; the preview
// thread and the film-frame worker reach the window inside their own turn.
#pragma once

#include "core/base/Geometry.h"
#include "core/base/MessageQueue.h"
#include "core/base/Values.h"
#include "core/mainwindow/MainWindowRecords.h"
#include "core/multicrop/CThumbnailListView.h"
#include "core/uikit/CBalloon.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CVXEditText.h"
#include "core/uikit/CVXWindow.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LPeriodical.h"
#include "platform/classlib/TArray.h"
#include "platform/classlib/TEventHandler.h"
#include "platform/files/Files.h"

class CAdvMain;
class CAdvTone;
class CAfterHistWindow;
class CBriContWindow;
class CFImage;
class CGammaWindow;
class CHalftoneWindow;
class CHistWindow;
class CImage;
class CInfoWindow;
class COutputSizeItem;
class CPageAdvanced;
class CPageSimple;
class CPreProgDialog;
class CPreviewFrame;
class CPurposeItem;
class CRuler;
class CScanThread;
class CScanner;
class CShield;
class CSimItem;
class CSoundThread;
class CThumbnailListView;
class CThread;
class CToneCurveWindow;
class CToneWindow;
class CVXTabsControl;
class LCommander;
class LPane;
class LView;
struct SAdvItemDesc;
struct SCapsResult;
struct SCustomItemData;
struct SFlowHeader;
struct SMultiWizardData;
struct SThumbnailInfo;
struct SToneInfo;

// The sides of a rectangle the automatic crop measures a border along.
enum EnhImageSide : SInt32 {
  kSideTop = 0,
  kSideBottom = 1,
  kSideRight = 2,
  kSideLeft = 3,
};

// Each of the three colour channels of a and b lies within 95 of the other.
Boolean IsNearColor(unsigned long inA, unsigned long inB);

class CVellumixUI : public CVXWindow,
                    public LListener,
                    public LPeriodical,
                    public CMessageHandler,
                    public CBalloonHandler,
                    public CMainWindowUpdates {
 public:
  static constexpr ClassIDT class_ID = Fcc("VxUI");
  static constexpr ResIDT kInfoWindowID = 142;
  static constexpr ResIDT kTabTitlesListID = 17100;
  static constexpr PaneIDT kPageTabsID = 3000;
  static constexpr PaneIDT kPagesViewID = 3001;
  // Top margin of the preview frame in simple and in advanced mode.
  static const SInt16 sSimpleTopMargin;
  static const SInt16 sAdvancedTopMargin;

  static CVellumixUI* sMainUI;

  explicit CVellumixUI(LStream* inStream);
  ~CVellumixUI() override;

  // Overrides, in the order of their slots.
  void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;
  void Activate() override;
  void UpdatePort() override;
  void DrawSelf() override;
  void FinishCreateSelf() override;
  void ShowSelf() override;
  // The class library's window has no slots for these three: plain members.
  void Suspend();
  void Resume();
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  void ClickInContent(const EventRecord& inEvent) override;
  void ClickInTitleBar(const EventRecord& inEvent, SInt16 inPart) override;
  void ClickInGoAway(const EventRecord& inEvent) override;
  void CalcStandardBoundsForScreen(const Rect& inScreenBounds, Rect& outStdBounds) const override;
  void DrawSizeBox();
  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
  void SpendTime(const EventRecord& inEvent) override;
  void HandleMessage(SInt32 inMessage, unsigned long inP1, unsigned long inP2) override;
  Boolean GetBalloonStrByPaneID(SBalloonTip* ioTip, LPane* inPane) override;
  Boolean GetBalloonConfirmStrByPaneID(SBalloonTip* inTip) override;
  Boolean GetIgnoreBalloonByPaneID(long inPaneID) override;

  // What the edit fields ask of the main window.
  Boolean IsMainWindow(const LWindow* inWindow) const override;
  Boolean IsDisableUpdate() const override { return mDisableUpdate.Get() != 0; }

  // Current image and view: the preview, or in film thumbnail mode the
  // thumbnails.
  long GetImageViewCount();
  long GetImageCount();
  CImageView* GetIndImageView(long inIndex);
  CImage* GetIndImage(long inIndex);
  CImageView* GetImageView(UInt8 inMainOnly);
  CImage* GetImage(UInt8 inMainOnly);
  CImage* RefreshImage(CImageView* inView);

  UInt32 GetPreviewDPI() const { return mPreviewDPI; }
  UInt32 IsZoomInMode() const { return mZoomMode; }
  Boolean IsAdvancedMode() const { return mAdvancedMode; }
  Boolean IsSimpleMode() const { return !mAdvancedMode; }
  Boolean IsThumbnailModeChanging() const { return mThumbnailModeChanging; }
  void SetThumbnailModeChanging(UInt8 inChanging) { mThumbnailModeChanging = inChanging; }
  SInt32 IsDisableUpdateControls() const { return mDisableUpdateControls.Get(); }
  SInt32 IsEnableAutoToneMenu() const { return mEnableAutoToneMenu.Get(); }
  SInt32 IsDisableImageProDlg() const { return mDisableImageProDlg.Get(); }
  Boolean TurnActivating() const { return mActivating; }
  static void SetThumbnailMaximum(long inMaximum) { sThumbnailMaximum = SInt32(inMaximum); }
  static long GetThumbnailMaximum() { return sThumbnailMaximum; }
  OSType GetCustomResType() const { return mCustomResType; }

  // The counters of the window's scope guards.
  CRefCount* GetDisableUpdateCount() { return &mDisableUpdate; }
  CRefCount* GetDisableUpdateControlsCount() { return &mDisableUpdateControls; }
  CRefCount* GetEnableAutoToneMenuCount() { return &mEnableAutoToneMenu; }
  CRefCount* GetDisableImageProDlgCount() { return &mDisableImageProDlg; }

  // The tone windows, set by the advanced page.
  CBriContWindow* GetBriContWindow() const { return mBriContWindow; }
  CGammaWindow* GetGammaWindow() const { return mGammaWindow; }
  CHistWindow* GetHistWindow() const { return mHistWindow; }
  CToneCurveWindow* GetToneCurveWindow() const { return mToneCurveWindow; }
  CAfterHistWindow* GetAfterHistWindow() const { return mAfterHistWindow; }
  CHalftoneWindow* GetHalftoneWindow() const { return mHalftoneWindow; }
  CPageSimple* GetPageSimple() const { return mPageSimple; }
  CPageAdvanced* GetPageAdvanced() const { return mPageAdvanced; }
  CInfoWindow* GetInfoWindow() const { return mInfoWindow; }
  CShield* GetShield() const { return mShield; }

  static void RegisterIcons();
  void InitializeSetting();
  void Initialize();
  void AllInitializeSetting();
  void LocalizeAdjustSetting();

  // Page modes and window-wide resets.
  void SimpleMode();
  void AdvancedMode();
  void SimpleModeSelf();
  void AdvancedModeSelf();
  Boolean LeaveSimpleMode();
  Boolean LeaveAdvanceMode();
  void OnPanelMode();
  void DoReset(UInt8 inResetTone, UInt8 inResetThreshold);
  void DoUndo();
  void OnClear();

  // Window settings file.
  void LoadSettingFile();
  void SaveSettingUIFile(UInt8 inResetMultiCrop);
  void SaveUiInfo();
  Boolean LoadUiInfo(Handle ioHandle, SInt16 inID, unsigned long inExpectedSize);
  Boolean GetUIInfo(Handle ioHandle);
  Boolean SetUIInfo(SUiInfo* inInfo);
  void GetUIInfoSwapHostToBig(Handle ioHandle);
  void SetUIInfoSwapBigToHost(SUiInfo* ioInfo);
  static void UInt64_SwapBigToHost(UInt64* ioValue);
  static void UInt64_SwapHostToBig(UInt64* ioValue);
  void SetDefaultUiInfo(SUiInfo* outInfo);
  void GetReserveData(UInt8* outReserve);
  void SetReserveData(UInt8* inReserve);
  static void ReserveSwapHostToBig(UInt8* ioReserve);
  static void ReserveSwapBigToHost(UInt8* ioReserve);

  // Custom output sizes in the settings file.
  void OnSaveOutputSizeMenu(CSimItem* inPurposeItem);
  void AppendCustomOutputSizeItem(CSimItem* inPurposeItem);
  SInt16 GetCustomItemResID(CSimItem* inItem, UInt8 inIsPurposeItem);
  void DistinguishPurpose(const SCustomItemData* inData);
  static void AdvSwapBigToHost(SAdvItemDesc& ioDesc);

  // Frame, layout and placement.
  void SetDisableUI(UInt8 inDisable);
  // The control-draw handler on the page tab control.
  OSStatus DrawFrame(EventHandlerCallRef inCallRef, EventRef inEvent);
  void CalcFrameRect(UInt8 inRefresh);
  static void GetCenterOfMainScreen(LWindow* inWindow, Rect& outBounds);
  void MoveWindowInScreen(LWindow* inWindow, SInt16 inH, SInt16 inV, UInt8 inFit);
  static void CheckEditText();

  // Preview run.
  void OnPreview(Boolean inZoom);
  void DoPreview(Boolean inZoom);
  Rect GetPreviewScanArea();
  TRect<double> GetPreviewScanRect();
  CImage* CreateNewImage(Rect inBounds, long inResolution, long inRotation);
  CPreProgDialog* CreateProgressWindow(Boolean inShowNow, Boolean inNoCancel);
  static void CloseProgressWindow();
  void ReadtoSetProgress();
  void DoCancel();
  void ShowPreview(unsigned long inFirstRow, unsigned long inEndRow);
  Boolean UnderPrescanProcessing(unsigned long inFirstRow, unsigned long inEndRow);
  Boolean ShowPreviewImage();
  void FinishPreview(SInt16 inError);
  Boolean CheckContinueIdling(SInt16 inError);
  void CleanupPreview();
  // Ends a preview still running and takes its image back from the scanner.
  void EndPreviewRun();
  void DeletePreview();

  // Preview data and re-rendering.
  void SetPreviewData(UInt8 inKind, const FSSpec& inFile);
  void PreviewSetting();
  void OnImageChanged(Boolean inAllImages, Boolean inWithProgress);
  void ImageProDlgCallBackSelf(unsigned long inDone, unsigned long inTotal, void* ioRecord);
  Boolean SetDownload1stGamma();

  // Zoomed preview.
  void OnZoomPreview();
  Boolean IsFinalZoomMode(SInt8 inZoom);
  void GetCropAfterUndoZoom(TRect<double>& outCrop);
  void HandleZoom();
  void OnDoubleClick(Point* inWhere);

  // Preview-image files.
  void SavePreviewImage(UInt8 inKind);
  void LoadPreviewImage(UInt8 inKind);
  void DeletePreviewImage(unsigned long inKind);
  Boolean PreviewImageFileExists(UInt8 inKind);
  static void SPrevDataSwapHostToBig(SPrevData* ioData);
  static void SPrevDataSwapBigToHost(SPrevData* ioData);

  // Auto-exposure data file.
  void SaveAGData(CImage* inImage);
  static SInt16 LoadAGData(CImage* inImage, void* outRecord, CFImage** outFilmImage);
  static OSErr DeleteSaveAGFile();
  void LoadAGAndApplyImage(CImage* inImage, Boolean inLivePreview, Boolean inRedraw);

  // Scan start.
  void OnScan();
  Boolean CheckScanSetting();
  Boolean IsExecuteScan(unsigned long inWidth, unsigned long inHeight, CImage* inImage);
  void GetScanFlowHeader(Boolean inPreview, SFlowHeader& outHeader);
  void* GetWindingParam();
  void DoMultiplePhoto();
  void OnApplyMultiWizard(const SMultiWizardData& inData);

  // Scan gamma and automatic-tone checks.
  SInt16 SetScanGamma(UInt8 inPreview);
  static void GetInfoToMonitorGamma(double outGamma[4], const SToneInfo* inInfo);
  Boolean IsStadAvailable(CImageView* inView, UInt8 inCheckSwitch, UInt8 inCheckArea);
  Boolean IsInvalidStadArea(CImageView* inView);
  Boolean IsStadCropChanged(CImageView* inView, UInt8 inCheckMode);

  // Available tools and control enabling.
  void UpdateControls();
  void GetAvailableTools(ControlFlag* outFlags);
  void UpdateControlSelf(ControlFlag* inFlags);
  Boolean IsAvailableGercC();
  static Boolean IsResetTonetab();
  void DoResetToolbar();
  void DoRevivalToolbar();

  // View tools and rulers.
  void SetViewState(EViewState inState);
  EViewState GetViewState(CImageView* inView);
  void OnMirrorTool();
  void DoMirror(UInt8 inRedrawFrame);
  void OnNegaPosiTool();
  void DoResetNegaPosi();
  void OnRotateTool(Boolean inForward);
  void DoRotate(UInt8 inRedrawFrame);
  void OnSetInfoTool();
  void InforWindow(UInt8 inUnused);
  void InforWindowTool(UInt8 inUnused);
  void OnRulerTool(Boolean inOn);
  Boolean IsTempRulers();
  void MakeRulers();
  void AdjustRulers(Boolean inRedraw);
  void SetCentimeterRulerLabe(double inHorizontalDPI, double inVerticalDPI);
  void OnScrollImageView(SInt16 inDH, SInt16 inDV);
  void OnTrackImageView(const Point& inWhere);

  // Film thumbnail mode.
  void OnThumbnailTool();
  void EnterThumbnailMode(UInt8 inRebuild);
  void StartThumbnail();
  Boolean UnderThumbnailProcessing();
  void ShowThumbProgDialog(LWindow* inWindow);
  void SetThumbnailFilmSize(unsigned long inSize);
  void SetCapsResult(SCapsResult* inResult);
  void ThumbnailSize(Rect& ioRect);
  void SetThumbnailImage(const SThumbnailInfo& inInfo);
  void AbortThumbnailThread();
  static void ThumbnailIPCallback(unsigned long inDone, unsigned long inTotal, void* inUser);
  void SetThumbProgressVal(long inValue, long inMaximum);
  CPreProgDialog* SetThumbnailProgress(LWindow* inWindow);
  void SetThumbnailPreviewData(UInt8 inKind, const FSSpec& inFile);
  void OnThumbnailFocusChanging(const SThumbnail& inThumbnail);
  void OnThumbnailFocusChanged(const SThumbnail& inThumbnail);
  void ForceThumbnailCheck();
  void ReflectImageOfZoom(SThumbnail& outThumbnail);
  void SetFilmViewMode(UInt8 inClear);
  void SetThumbnailView();
  void HideAndShowThumbView(LView* inWindow, long inPaneID);

  // Thumbnail grids and tabs.
  static CThumbnailListView* CreateThumbnailView(LView* inWindow);
  static CThumbnailListView* CreateThumbnailListView(unsigned long inRows, unsigned long inColumns,
                                                     LView* inWindow, unsigned long inFirst,
                                                     UInt8 inListed);
  static void CreateThumbailListTabPanel(LView* inWindow);
  static void InsertThumbnailListView(CThumbnailListView* inGrid, LView* inWindow);
  static void UpdateThumbnailTab(CThumbnailListView* inGrid, LView* inWindow, long inCount);
  static void AdjustThumbailListTabPanel(CVXTabsControl* inTabs, UInt8 inRefresh);
  void CalcFrameRectForThumbnail(UInt8 inRefresh);
  void AddThumbnailImage(CImage* inImage, SThumbnail& outRecord, UInt8 inRefresh);
  void DeleteThumbnailPanes();
  CThumbnailListView* GetCurrentThumbnailView();

  // Output size, purpose and output resolution.
  LPane* GetOutputSizePopupMenuControl();
  LPane* GetPurposePopupMenuControl();
  CPurposeItem* GetPurposeItem(CImage* inImage, UInt8 inAppendCustom);
  COutputSizeItem* GetOutputSizeItem(CImage* inImage, CPurposeItem* inPurpose);
  long FindItemFromSimID(LPane* inPopup, unsigned long inID);
  long FindItemFromSimID(LView* inView, long inPaneID, unsigned long inID);
  void ResetPurposeItem();
  void ResetOutputSizeItem(UInt8 inToFree, UInt8 inResetCrop, UInt8 inHandOn,
                           UInt8 inRebuildResolution);
  void SetDefalutItemID(CImage* inImage);
  void SetAllImageValue(TRect<double> inRect, SThumbnail& ioThumbnail);
  Boolean IsFreeItem(CImage* inImage);
  Boolean IsFreeCropImage(CImage* inImage);
  Boolean IsPrintItem(CImage* inImage, UInt8 inAnySize);
  Boolean IsScreenItem(CImage* inImage, UInt8 inAnySize);
  Boolean IsRatioFixedMode();
  Boolean IsAvailAspectRatio();
  unsigned long GetOutputResolution(CImage* inImage);
  void SetUpItemResolution(unsigned long inDPI);
  void BuildItemResolution(UInt8 inResetDefaults, CImage* inImage);
  void RefrectOutputSize(CImage* inImage);
  Boolean GetOutputDimension(unsigned long inUnits, double& outWidth, double& outHeight,
                             CImage* inImage);
  void CalcPrintSize(const CImageValue& inCropWidth, const CImageValue& inCropHeight,
                     unsigned long inUnits, double& outWidth, double& outHeight,
                     unsigned long inScale, CImage* inImage);
  void ResetSavedSwapMode();
  const SSavedSwapMode& GetSavedSwapMode();
  void SetSavedSwapMode();

  // Default crops, preview frame, film size and film type.
  void GetNormalDefaultCrop(TRect<double>& outCrop);
  void GetFilmSizeCrop(TRect<double>& outCrop);
  void Get35mmFilmDefaultCrop(TArray<TRect<double>>* outList, unsigned long inDPI);
  void SetFilmSizeCrop(UInt8 inIgnoreCurrent, UInt8 inRedraw);
  void SetCapsCropArea(TRect<double> inCrop);
  void GetCapsCropArea(TRect<double>* outCrop);
  void SetDefaultCrop(UInt8 inFlag);
  Boolean InVaildCancelImageCrop();
  void SetPaperSize(UInt8 inResetTone, UInt8 inResetThreshold, UInt8 inClearCrop,
                    UInt8 inResetOutputSize);
  void SetFilmType(UInt8 inResetTone, UInt8 inClearPreview, UInt8 inRedrawDirty);
  void ResetPreviewArea(UInt8 inA, UInt8 inB, UInt8 inC);
  void SetFilmSize(unsigned long inSize);
  void OnCropChanging(TRect<double> inCrop);
  void OnImageViewClick();
  void OnCropChanged(TRect<double> inCrop);
  void OnNonRemovalClick();
  Boolean IsAvailableCropMode();
  Boolean IgnoreSizeUpdate();
  void GetMinCropSize(long& outDPI, SDimension32& outSize);
  void GetCropDimension(SDimension32& outSize, const TRect<double>* inCrop, CImageView* inView);

  // Scale limits and automatic scale.
  long CalculateScaleMax(long inResolution);
  long ScaleAutoAdjust(CImage* inImage, UInt8 inApply);
  void ChangeScale();
  void ResetSavedScale();
  void AllResetScale();
  Boolean ImageScaleResolution();

  // Automatic crop.
  long NumberofNonBorderNeighbors(CImage* inImage, unsigned long inBorder, long inX, long inY);
  long FindBorderColor(CImage* inImage, EnhImageSide inSide, unsigned long* outColour,
                       Rect& inRect);
  long AutoCrop(CImage* inImage, Rect& ioRect);
  long NewAutoCrop(Rect& ioRect);
  Rect DoApplyAutoCrop(Rect inCrop);
  void OnAutoCropTool();

 private:
  friend class CVellumixUITestAccess;
  friend class CVellumixUIFrameTestAccess;
  friend class CVellumixUIRoutingTestAccess;

  // The output-size answers' helpers: the advanced panel's input controller,
  // the output-size popup when something is chosen in it, and one purpose's
  // test of IsPrintItem and IsScreenItem.
  CAdvMain* OutputAdvMain() const;
  LPane* UsableOutputSizePopup();
  Boolean IsPurposeOf(CImage* inImage, UInt8 inAnySize, UInt32 inPurpose);

  static SInt32 sThumbnailMaximum;

  CScanner* mScanner = nullptr;
  CBalloon* mBalloon = nullptr;  // owned
  CShield* mShield = nullptr;    // owned
  LPane* mPageTabs = nullptr;
  CImageView* mMainView = nullptr;
  CPreviewFrame* mPreviewFrame = nullptr;
  CRuler* mRulers[2] = {nullptr, nullptr};  // owned; vertical, horizontal
  Boolean mRulersShown = false;
  Boolean mTempRulers = false;
  CPageSimple* mPageSimple = nullptr;
  CPageAdvanced* mPageAdvanced = nullptr;
  CScanThread* mScanThread = nullptr;
  TRect<double> mPreviewFrameRect;
  TRect<double> mZoomRestoreCrop;
  UInt32 mPreviewDPI = 0;
  Boolean mPreviewPresent = false;
  CImage* mPreviewImage = nullptr;  // owned
  SInt16 mRowsShown = 0;
  UInt32 mZoomMode = 0;
  LCommander* mSavedTarget = nullptr;
  Boolean mAdvancedMode = false;
  Boolean mCropSettingGuard = false;
  Boolean mFloatingShown = false;
  CRefCount mDisableUpdate;
  CRefCount mDisableUpdateControls;
  CRefCount mEnableAutoToneMenu;
  CRefCount mDisableImageProDlg;
  CSoundThread* mSoundThread = nullptr;  // owned
  Boolean mActivating = false;
  UInt32 mSavedScale = 0;
  UInt32 mAdvancedRulers = 0;
  // Owned; made only with a film unit. Held as the worker base so the
  // window can end it without the film worker's own declarations.
  CThread* mThumbnailThread = nullptr;
  UInt32 mRunFlags = 0;
  CThumbnailListView* mThumbnailListView = nullptr;
  Boolean mModeSwitch = false;
  Boolean mThumbnailModeChanging = false;
  Boolean mPartialFilm = false;
  TRect<long> mCapsArea;
  // Detected film frames; the film unit's record type comes with the film
  // frame scanning, which makes the list.
  TArray<SCapsResult>* mCapsResults = nullptr;
  SSavedSwapMode mSavedSwapMode;
  Boolean mRowsAccepted = false;
  UInt32 mThumbnailCheck = 0;
  CToneWindow* mToneWindows[6] = {};  // layouts 1003, 1004, 1005, 1006, 1008, 1007
  CBriContWindow* mBriContWindow = nullptr;
  CGammaWindow* mGammaWindow = nullptr;
  CHistWindow* mHistWindow = nullptr;
  CToneCurveWindow* mToneCurveWindow = nullptr;
  CAfterHistWindow* mAfterHistWindow = nullptr;
  CHalftoneWindow* mHalftoneWindow = nullptr;
  CInfoWindow* mInfoWindow = nullptr;
  LView* mAdvancedSections[3] = {nullptr, nullptr, nullptr};  // "Vie3", "Vie4", "Vie5"
  Boolean mResetOutputSize = false;
  Boolean mLocalizeAdjust = false;
  OSType mCustomResType = 0;
  Boolean mSoundSuppress = false;
  TEventHandler<CVellumixUI> mDrawHandler;

 public:
  // The saved scale pair: the first half for the page mode in use.
  UInt32 GetSavedScale() const { return mSavedScale; }
  void SetSavedScale(UInt32 inPair) { mSavedScale = inPair; }
  // The simple page's reach into the window: whether the interface language
  // changed since the settings were saved, and the scale it keeps as the
  // first of the saved scale pair.
  Boolean IsLocalizeAdjust() const { return mLocalizeAdjust; }
  void KeepScaleAsSaved(UInt16 inScale) {
    mSavedScale = MakeUInt32_(inScale, LoWord_(mSavedScale));
  }
  // Whether a preview was made (the palette's rows ask it).
  Boolean IsPreviewPresent() const { return mPreviewPresent; }

 private:
  friend class CVellumixUIModesTestAccess;
  // The preview frame's resets: the tone after the frame changed, the
  // preview resolution of a new frame, and the frame itself with what
  // follows its size.
  void ResetToneAfterFrameChange(UInt8 inResetTone, UInt8 inResetThreshold);
  void SetPreviewResolutionForFrame();
  void SetPreviewFrameRect(double inWidth, double inHeight);
  friend class CVellumixUICropTestAccess;
  // The tests of the settings and preview files set the window's state.
  friend class CVellumixUIFilesTestAccess;

 public:
  // The advanced page hands over the tone windows it made (in the order of
  // mToneWindows, null where missing) and its sections "Vie3", "Vie4", "Vie5".
  void SetAdvancedPanes(CToneWindow* const inToneWindows[6], LView* const inSections[3]);
  // The grid list shown while zoomed on film.
  CThumbnailListView* GetThumbnailListView() const { return mThumbnailListView; }
  // A tone window in the order of mToneWindows; null outside 0 to 5.
  CToneWindow* GetToneWindow(int inIndex) const {
    return inIndex >= 0 && inIndex < 6 ? mToneWindows[inIndex] : nullptr;
  }

  // The film thumbnail tests reach the one-cell list of a zoomed frame.
  friend class CVellumixUIThumbnailTestAccess;
  // Film thumbnail mode: keeps the ticks (the zoomed frame's cell counts)
  // in the check state, and routes a frame's rendering progress.
  void SaveThumbnailCheck();
  void ThumbnailProgress(unsigned long inDone, unsigned long inTotal, void* ioUser);

  // The tool bar's tests read the rulers and set the preview area.
  friend class CVellumixUIViewToolsTestAccess;

 private:
  // The control update's automatic-tone popup, rebuilt from its item list,
  // and the restoration level it showed last (the palette row follows).
  void RebuildAutoToneMenu(ControlFlag* inFlags, bool inReflectiveMultiCrop);
  UInt32 mLastGercCShown = 0;

  // The preview run: the zoomed frame, the zoom restore crop and the
  // resolution of a zoomed preview from the crop it zooms in on, and why the
  // last preview image could not be made.
  void PrepareZoomedPreview(const TRect<double>& inCrop);
  OSErr mNewImageError = noErr;
  friend class CVellumixUIPreviewRunTestAccess;

  // The scan start's roads after the checks, and the film frames it hands
  // over: the zoomed frame's crop taken back into its grid, and the ticked
  // frames' records (false when one is refused; large when one reaches the
  // data-size question).
  void ScanMultiCrop(CImageView* inView, UInt32 inResolution);
  void ScanSingle(CImageView* inView, CImage* inImage, UInt32 inResolution);
  void TakeZoomedFrameCrop();
  bool CollectTickedFrames(TArray<SFMultiInfo>& outFrames, bool& outLarge);

  // The zoomed preview: whether the Zoom button's title offers undoing the
  // zoom, setting that title, and the resolution of a normal preview.
  bool ZoomButtonOffersUndo();
  void SetZoomButtonTitle(SInt16 inItem);
  UInt32 NormalPreviewDPI();
  friend class CVellumixUIZoomTestAccess;
};

// Each raises one counter for its lifetime.
class StDisableUpdate : public StDisableOpr {
 public:
  explicit StDisableUpdate(CVellumixUI* inUI)
      : StDisableOpr(inUI ? inUI->GetDisableUpdateCount() : nullptr) {}
};
class StDisableUpdateControls : public StDisableOpr {
 public:
  explicit StDisableUpdateControls(CVellumixUI* inUI)
      : StDisableOpr(inUI ? inUI->GetDisableUpdateControlsCount() : nullptr) {}
};
class StEnableAutoToneMenu : public StDisableOpr {
 public:
  explicit StEnableAutoToneMenu(CVellumixUI* inUI)
      : StDisableOpr(inUI ? inUI->GetEnableAutoToneMenuCount() : nullptr) {}
};
class StDisableImageProDlg : public StDisableOpr {
 public:
  explicit StDisableImageProDlg(CVellumixUI* inUI)
      : StDisableOpr(inUI ? inUI->GetDisableImageProDlgCount() : nullptr) {}
};
// No re-rendering of the image; a null image is allowed.
class StDisableRefresh : public StDisableOpr {
 public:
  explicit StDisableRefresh(CImage* inImage);
};
// No automatic tone on the image; a null image is allowed.
class StDisableSTAD : public StDisableOpr {
 public:
  explicit StDisableSTAD(CImage* inImage);
};
