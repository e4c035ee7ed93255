#include "core/mainwindow/CVellumixUI.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/BundleResources.h"
#include "core/base/CThread.h"
#include "core/base/InterfaceLanguage.h"
#include "core/base/MessageFormat.h"
#include "core/device/CScanner.h"
#include "core/film/CFImage.h"
#include "core/film/CThumbnailThread.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CPageSimple.h"
#include "core/mainwindow/CShield.h"
#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/NotYetBuilt.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/CToneWindow.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/HostQuirks.h"
#include "core/uikit/BalloonTables.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/CPreviewFrame.h"
#include "core/uikit/CRuler.h"
#include "core/uikit/CSoundThread.h"
#include "core/uikit/UIGuards.h"
#include "platform/classlib/LMultiPanelView.h"
#include "platform/classlib/LTabsControl.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/classlib/UReanimator.h"
#include "platform/classlib/UWindows.h"
#include "platform/quickdraw/Icons.h"
#include "platform/quickdraw/Ports.h"
#include "platform/resources/Resources.h"
#include "platform/windowmgr/Windows.h"

CVellumixUI* CVellumixUI::sMainUI = nullptr;
SInt32 CVellumixUI::sThumbnailMaximum = 0;
const SInt16 CVellumixUI::sSimpleTopMargin = 12;
const SInt16 CVellumixUI::sAdvancedTopMargin = 40;

namespace {

constexpr OSType kIconCreator = Fcc("Orve");

// The icon families of the tool buttons, in registration order.
constexpr long kIconFamilies[] = {
    20000, 20001, 20002, 20003, 20400, 20600, 20601, 20100, 20101, 20102, 20103, 20104, 20105,
    20106, 20107, 20108, 20109, 20110, 20111, 20112, 20113, 20114, 20115, 20116, 20117, 20118,
    30030, 30040, 30010, 30020, 30006, 30050, 30007, 20200, 20201, 20202, 20203, 20204, 20205,
    20206, 20300, 20301, 20302, 20303, 20304, 20305, 20306, 20307, 20308, 20309, 20310, 20311,
    20312, 20313, 20314, 20315, 20316, 20317, 20318, 20319, 20500, 20501, 20502, 20503, 20504,
    20505, 20506, 20507, 20508, 20509, 20510, 20511, 20320, 20321, 20322, 20323, 20512, 20513,
    30100, 30200, 30000, 30001, 30002, 30003, 30004, 30005};
static_assert(sizeof(kIconFamilies) / sizeof(kIconFamilies[0]) == 86);

// The frame's layout: side margins together, the bottom margin, the rulers'
// band and the preview's left offset, in pixels.
constexpr SInt16 kSideMargins = 22;
constexpr SInt16 kBottomMargin = 12;
constexpr SInt16 kRulerBand = 24;
constexpr SInt16 kLeftOffset = 10;
// The corner square that starts a grow, and the size box drawn there.
constexpr SInt16 kGrowSquare = 10;
constexpr SInt16 kSizeBox = 16;
constexpr SInt16 kSizeBoxIconID = 19000;
// The title bar assumed when there is no window to measure.
constexpr SInt16 kTitleBarHeight = 22;

// Preview again, and show the remembered tone windows (p1 1: then preview).
constexpr SInt32 kMsgPreviewAgain = 1001;
constexpr SInt32 kMsgShowToneWindows = 4001;

bool SameRect(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Widens and lengthens bounds to the window's minimum content size.
void EnforceMinimumSize(const LWindow& inWindow, Rect& ioBounds) {
  Rect sizes;
  inWindow.GetMinMaxSize(sizes);
  if (ioBounds.right - ioBounds.left < sizes.left)
    ioBounds.right = SInt16(ioBounds.left + sizes.left);
  if (ioBounds.bottom - ioBounds.top < sizes.top)
    ioBounds.bottom = SInt16(ioBounds.top + sizes.top);
}

// Whether a press (global) falls in the grow square, which starts
// kGrowSquare pixels inside the content's bottom-right corner and reaches to
// that corner, or with inToStructure on to the structure's.
bool InGrowSquare(const LWindow& inWindow, Point inWhere, bool inToStructure) {
  Rect port;
  inWindow.CalcPortFrameRect(port);
  Point far{port.bottom, port.right};
  if (inToStructure) {
    Rect structure;
    ::GetWindowBounds(inWindow.GetMacWindow(), kWindowStructureRgn, &structure);
    far = Point{structure.bottom, structure.right};
    inWindow.GlobalToPortPoint(far);
  }
  const Rect grow{SInt16(port.bottom - kGrowSquare), SInt16(port.right - kGrowSquare), far.v,
                  far.h};
  inWindow.GlobalToPortPoint(inWhere);
  return ::PtInRect(inWhere, &grow);
}

// The main screen's room for windows, less the window's title bar.
Rect ScreenBelowTitleBar(LWindow* inWindow) {
  Rect screen;
  ::GetAvailableWindowPositioningBounds(::GetMainDevice(), &screen);
  SInt16 titleBar = kTitleBarHeight;
  if (inWindow) {
    Rect bar;
    ::GetWindowBounds(inWindow->GetMacWindow(), kWindowTitleBarRgn, &bar);
    titleBar = SInt16(bar.bottom - bar.top);
  }
  screen.top = SInt16(screen.top + titleBar);
  return screen;
}

// The tool buttons' icons as the window is made; the thumbnail buttons change
// theirs with the mode.
struct SToolIcon {
  OSType pane;
  long icon;
};
constexpr SToolIcon kToolIcons[] = {
    {Fcc("tCrp"), 20300}, {Fcc("tMvI"), 20302}, {Fcc("tZom"), 20304}, {Fcc("AuCr"), 20306},
    {Fcc("NePo"), 20308}, {Fcc("Mirr"), 20310}, {Fcc("t270"), 20312}, {Fcc("tRlr"), 20316},
    {Fcc("tIfo"), 20318}, {Fcc("ThuB"), 20322}, {Fcc("StIf"), 20500}, {Fcc("t 90"), 20314},
    {Fcc("SMir"), 20502}, {Fcc("St27"), 20504}, {Fcc("St90"), 20506}, {Fcc("SAuC"), 20508},
    {Fcc("SThu"), 20512}, {Fcc("stRe"), 20203}};
static_assert(sizeof(kToolIcons) / sizeof(kToolIcons[0]) == 18);

// The status texts sit one pixel lower than the layout puts them.
constexpr OSType kStatusTexts[] = {Fcc("stPt"), Fcc("stCM"), Fcc("stRs"), Fcc("stHz"), Fcc("stVt")};

// Queued messages the shield lets through.
constexpr unsigned long kShieldPassesMessages[] = {2100, 2001};

// A page tab's record: four bytes, then its title as a Pascal string.
constexpr Size kTabRecordSize = 260;
constexpr FourCharCode kTabRecordTag = Fcc("tabi");
constexpr SInt16 kTabCount = 2;

// The film-frame worker: made suspended, with a 128 KB stack.
constexpr ThreadOptions kThumbnailThreadOptions = 5;
constexpr Size kThumbnailThreadStack = 0x20000;

constexpr EDeviceType kDeviceFilmUnit = kDeviceField2;

// Sent at once to the advanced panel's live preview.
constexpr SInt32 kMsgLivePreview = 2000;

constexpr UInt32 kUnitsPixels = 5;

CapValue Cap(TW_UINT32 inID) { return CCapMgr::GetCapValue(inID, -1); }

// Several film frames are shown as thumbnails.
bool IsFilmThumbnailMode() { return Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapThumbnail) != 0; }

// A pane the window cannot work without; a layout without it is broken.
template <class T>
T* RequiredPane(LView* inView, PaneIDT inID) {
  T* pane = dynamic_cast<T*>(inView->FindPaneByID(inID));
  ThrowIfNil_(pane);
  return pane;
}

}  // namespace

CVellumixUI::CVellumixUI(LStream* inStream) : CVXWindow(inStream) {
  mPreviewDPI = UInt32(CScanner::GetDPI(kResPreview, 0));
  sMainUI = this;
  CPageSimple::sMainUI = this;
  CPageAdvanced::sMainUI = this;
  mSavedSwapMode = SSavedSwapMode{};
  mSavedScale = MakeUInt32_(100, 100);
  mThumbnailCheck = 1;
  mCustomResType = vx::IsJapaneseInterface() ? Fcc("CstJ") : Fcc("CstE");
  RegisterIcons();
  CVXEditText::SetMainWindowUpdates(this);
}

CVellumixUI::~CVellumixUI() {
  sMainUI = nullptr;
  CPageSimple::sMainUI = nullptr;
  CPageAdvanced::sMainUI = nullptr;
  CVXEditText::SetMainWindowUpdates(nullptr);
  delete CIconDB::GetIconDB();
  if (mSoundThread) mSoundThread->DeleteThread();
  for (CRuler*& ruler : mRulers) {
    delete ruler;
    ruler = nullptr;
  }
  CImage* const preview = mPreviewImage;
  delete mPreviewImage;
  mPreviewImage = nullptr;
  if (mThumbnailThread) mThumbnailThread->DeleteThread();
  mThumbnailThread = nullptr;
  // The film frames' images, each once; the preview went above.
  std::vector<CImage*> images;
  for (long n = 1, count = GetImageCount(); n <= count; ++n) {
    CImage* image = GetIndImage(n);
    if (image && image != preview && std::find(images.begin(), images.end(), image) == images.end())
      images.push_back(image);
  }
  for (CImage* image : images) delete image;
  CloseBalloonHelp(mBalloon);
  mBalloon = nullptr;
  if (mShield) {
    if (CIop* iop = CIop::GetIop()) iop->RemoveAttachment(mShield);
    delete mShield;
    mShield = nullptr;
  }
  if (mFloatingShown) HideFloatingWindows();
}

void CVellumixUI::RegisterIcons() {
  auto* icons = new CIconDB(kIconCreator, StBundleRes::GetBundleRes());
  icons->RegisterIcons(long(sizeof(kIconFamilies) / sizeof(kIconFamilies[0])), kIconFamilies);
}

Boolean CVellumixUI::IsMainWindow(const LWindow* inWindow) const {
  return inWindow != nullptr && inWindow == this;
}

StDisableRefresh::StDisableRefresh(CImage* inImage)
    : StDisableOpr(inImage ? inImage->GetRefreshLock() : nullptr) {}

StDisableSTAD::StDisableSTAD(CImage* inImage)
    : StDisableOpr(inImage ? inImage->GetStadLock() : nullptr) {}

void CVellumixUI::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) {
  // The class library only resizes a window that says it has a size box.
  SetAttribute(windAttr_SizeBox);
  LWindow::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
  ClearAttribute(windAttr_SizeBox);
  CalcFrameRect(inRefresh);
  AdjustRulers(inRefresh != 0);
}

void CVellumixUI::Activate() {
  if (IsVisible() && GetActiveState() == triState_Off) {
    mActivating = true;
    CVXWindow::Activate();
    mActivating = false;
  }
  if (tpm::IsPermitted(kAskShowFloatersOnActivate, nullptr) && !mFloatingShown &&
      !::AreFloatingWindowsVisible()) {
    mFloatingShown = true;
    ::ShowFloatingWindows();
  }
}

void CVellumixUI::UpdatePort() {
  if (mDisableUpdate.Get() == 0) LWindow::UpdatePort();
}

void CVellumixUI::DrawSelf() {
  LPane* frame = FindPaneByID(Fcc("PFrm"));
  if (frame) {
    // The background never paints over the preview, the pages and the
    // status line: they draw their own.
    StRegion clip;
    ::GetClip(clip);
    const PaneIDT covered[] = {Fcc("PFrm"), kPagesViewID, Fcc("stPl")};
    for (PaneIDT id : covered) {
      LPane* pane = FindPaneByID(id);
      Rect r;
      if (!pane || !pane->CalcPortFrameRect(r)) continue;
      Point topLeft{r.top, r.left};
      Point botRight{r.bottom, r.right};
      PortToLocalPoint(topLeft);
      PortToLocalPoint(botRight);
      Rect local{topLeft.v, topLeft.h, botRight.v, botRight.h};
      StRegion paneRgn(local);
      clip -= paneRgn;
    }
    ::SetClip(clip);
  }
  LWindow::DrawSelf();
}

void CVellumixUI::FinishCreateSelf() {
  LWindow::FinishCreateSelf();
  for (const SToolIcon& tool : kToolIcons) UIcons::SetIcon(this, long(tool.pane), tool.icon);
  InitializeSetting();
  Initialize();
  for (OSType id : kStatusTexts) {
    if (LPane* text = FindPaneByID(PaneIDT(id))) text->MoveBy(0, 1, true);
  }
  mShield = new CShield(this);
  for (unsigned long message : kShieldPassesMessages) mShield->SetIgnoreMessage(message);
  if (CIop* iop = CIop::GetIop()) iop->AddAttachment(mShield, nullptr, true);
  CThumbnailListView::SetFocusOffMode(false);
}

void CVellumixUI::ShowSelf() {
  CVXWindow::ShowSelf();
  bool toneShown = false;
  for (CToneWindow* tone : mToneWindows)
    toneShown = toneShown || (tone && tone->GetLatentVisible());
  CMessageSender* sender = CMessageSender::GetCurrentSender();
  if (!toneShown || !sender) return;
  // A pending preview waits until the tone windows are back on screen.
  const bool previewHeld = sender->ContainsMessage(kMsgPreviewAgain, nullptr, nullptr);
  if (previewHeld) sender->RemoveMessage(kMsgPreviewAgain, true);
  sender->PostMessage(this, kMsgShowToneWindows, previewHeld ? 1 : 0, 0, 20);
}

// The window adds nothing to the application's suspend and resume; the
// kit's window has no per-window part of them (the driver's windows are
// regrouped as a whole, CVXWindow::SuspendResume).
void CVellumixUI::Suspend() {}

void CVellumixUI::Resume() {}

Boolean CVellumixUI::ObeyCommand(CommandT, void*) {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::ObeyCommand");
}

void CVellumixUI::ClickInContent(const EventRecord& inEvent) {
  if (InGrowSquare(*this, inEvent.where, false)) {
    ClickInGrow(inEvent);
  } else {
    CVXWindow::ClickInContent(inEvent);
  }
}

void CVellumixUI::ClickInTitleBar(const EventRecord& inEvent, SInt16 inPart) {
  // The grow square reaches from the content's corner to the structure's, so
  // a press on the window's edge beside the corner grows it too.
  if (InGrowSquare(*this, inEvent.where, true)) {
    ClickInGrow(inEvent);
  } else {
    LWindow::ClickInTitleBar(inEvent, inPart);
  }
}

void CVellumixUI::ClickInGoAway(const EventRecord& inEvent) {
  if (mScanner && mScanner->IsScanMode()) return;
  if (!::TrackGoAway(GetMacWindow(), inEvent.where)) return;
  CheckEditText();
  SaveSettingUIFile(true);
  // The controller must know the person closed the window before the close
  // command hands the session over; the command may delete this window, so
  // nothing of it is touched after.
  CIop::SetUICloseFlag(true);
  ProcessCommand(cmd_Close, nullptr);
}

void CVellumixUI::CalcStandardBoundsForScreen(const Rect& inScreenBounds,
                                              Rect& outStdBounds) const {
  LWindow::CalcStandardBoundsForScreen(inScreenBounds, outStdBounds);
  EnforceMinimumSize(*this, outStdBounds);
}

void CVellumixUI::DrawSizeBox() {
  CIconHandle icon = ::GetCIcon(kSizeBoxIconID);
  if (!icon) return;
  FocusDraw();
  Rect port;
  ::GetPortBounds(GetMacPort(), &port);
  const Rect box{SInt16(port.bottom - kSizeBox), SInt16(port.right - kSizeBox), port.bottom,
                 port.right};
  ::PlotCIconHandle(&box, kAlignBottomRight, IsActive() ? kTransformNone : kTransformDisabled,
                    icon);
  ::DisposeCIcon(icon);
}

void CVellumixUI::ListenToMessage(MessageT, void*) {
  ui::NotYetBuilt("CVellumixUI::ListenToMessage");
}

Boolean CVellumixUI::HandleKeyPress(const EventRecord&) {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::HandleKeyPress");
}

void CVellumixUI::SpendTime(const EventRecord&) { ui::NotYetBuilt("CVellumixUI::SpendTime"); }

void CVellumixUI::HandleMessage(SInt32, unsigned long, unsigned long) {
  ui::NotYetBuilt("CVellumixUI::HandleMessage");
}

Boolean CVellumixUI::GetBalloonStrByPaneID(SBalloonTip*, LPane*) {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::GetBalloonStrByPaneID");
}

Boolean CVellumixUI::GetBalloonConfirmStrByPaneID(SBalloonTip*) {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::GetBalloonConfirmStrByPaneID");
}

Boolean CVellumixUI::GetIgnoreBalloonByPaneID(long) {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::GetIgnoreBalloonByPaneID");
}

long CVellumixUI::GetImageViewCount() {
  if (IsFilmThumbnailMode()) return CThumbnailListView::GetImageCount();
  return mMainView ? 1 : 0;
}

long CVellumixUI::GetImageCount() {
  if (IsFilmThumbnailMode()) return CThumbnailListView::GetImageCount();
  return mPreviewImage ? 1 : 0;
}

CImageView* CVellumixUI::GetIndImageView(long inIndex) {
  if (IsFilmThumbnailMode()) {
    SThumbnail thumbnail;
    if (CThumbnailListView::GetIndThumbnail(inIndex, thumbnail, nullptr) && thumbnail.view)
      return thumbnail.view;
  }
  return mMainView;
}

CImage* CVellumixUI::GetIndImage(long inIndex) {
  if (!IsFilmThumbnailMode()) return mPreviewImage;
  SThumbnail thumbnail;
  return CThumbnailListView::GetIndThumbnail(inIndex, thumbnail, nullptr) ? thumbnail.image
                                                                          : nullptr;
}

CImageView* CVellumixUI::GetImageView(UInt8 inMainOnly) {
  CImageView* view = nullptr;
  if (!inMainOnly && IsFilmThumbnailMode()) {
    SThumbnail thumbnail;
    if (mZoomMode && mThumbnailListView) {
      if (CThumbnailListView::GetThumbnailInfo(mThumbnailListView, 1, thumbnail))
        view = thumbnail.view;
    } else if (CThumbnailListView::GetFocusedThumbnail(thumbnail, nullptr)) {
      view = thumbnail.view;
    }
    if (!view) view = GetIndImageView(1);
  }
  return view ? view : mMainView;
}

CImage* CVellumixUI::GetImage(UInt8 inMainOnly) {
  if (inMainOnly || !IsFilmThumbnailMode()) return mPreviewImage;
  // Film thumbnail mode without thumbnails has no current image.
  SThumbnail thumbnail;
  return CThumbnailListView::GetFocusedThumbnail(thumbnail, nullptr) ? thumbnail.image
                                                                     : GetIndImage(1);
}

CImage* CVellumixUI::RefreshImage(CImageView* inView) {
  CImageView* view = inView ? inView : GetImageView(false);
  CImage* image = view ? view->GetImage() : nullptr;
  if (image) view->SetImage(image);  // redraws it
  return image;
}

void CVellumixUI::InitializeSetting() {
  CImage::Register(Fcc("Imge"), CImage::CreateImage);

  auto* tabs = RequiredPane<LTabsControl>(this, kPageTabsID);
  mPageTabs = tabs;
  tabs->SetMaxValue(kTabCount);
  for (SInt16 tab = 1; tab <= kTabCount; ++tab) {
    UInt8 record[kTabRecordSize] = {};
    Str255 title{};
    GetIndString(title, kTabTitlesListID, tab);
    std::memcpy(record + 4, title, std::min<std::size_t>(sizeof(title), kTabRecordSize - 4));
    tabs->SetDataTag(tab, kTabRecordTag, kTabRecordSize, record);
  }

  CIop* iop = CIop::GetIop();
  ThrowIfNil_(iop);
  UReanimator::LinkListenerToControls(this, this, iop->GetMainUIWindowID());

  if (!mBalloon) mBalloon = SetBalloonHelp(this, sBalloonMain, kBalloonMainCount, this);

  // Switching from the last panel to the first makes every panel.
  auto* pages = RequiredPane<LMultiPanelView>(this, kPagesViewID);
  for (UInt16 n = pages->GetPanelCount(); n >= 1; --n) pages->SwitchToPanel(n, false);
  mPageSimple = dynamic_cast<CPageSimple*>(pages->GetPanel(1));
  mPageAdvanced = dynamic_cast<CPageAdvanced*>(pages->GetPanel(2));
  ThrowIfNil_(mPageSimple);
  ThrowIfNil_(mPageAdvanced);

  mMainView = RequiredPane<CImageView>(this, Fcc("ImgV"));
  mMainView->AddListener(this);
  mPreviewFrame = RequiredPane<CPreviewFrame>(this, Fcc("PFrm"));
  tabs->AddListener(this);

  mScanner = iop->GetScanner();
  ThrowIfNil_(mScanner);
  mScanner->GetPreScanDPI(mPreviewDPI, -1, 0);
  UInt8 name[CScanner::kDeviceNameSize + 8] = {};
  mScanner->GetDeviceName(name);
  CImage::SetDeviceName(reinterpret_cast<const char*>(name));

  mScanThread = mScanner->GetScanThread();
  mSoundThread = new CSoundThread;

  if (CScanner::GetDeviceType(kDeviceFilmUnit) != 0) {
    CImage::Register(Fcc("FImg"), CFImage::CreateImage);
    auto* thumbnails = new CThumbnailThread(kThumbnailThreadOptions, kThumbnailThreadStack);
    mThumbnailThread = thumbnails;
    thumbnails->AddListener(this);
  }

  if (ControlRef control = tabs->GetMacControl())
    mDrawHandler.Install(GetControlEventTarget(control), this, &CVellumixUI::DrawFrame,
                         kEventClassControl, kEventControlDraw);
}

void CVellumixUI::Initialize() {
  if (sMainUI) {
    mInfoWindow = dynamic_cast<CInfoWindow*>(LWindow::CreateWindow(kInfoWindowID, this));
    if (mInfoWindow) mInfoWindow->SetupInfo();
  }
  mPageSimple->Initialize();
  mPageAdvanced->Initialize();
  LoadSettingFile();
  if (mAdvancedMode)
    AdvancedMode();
  else
    SimpleMode();
  PreviewSetting();

  CAdvMain* advanced = mPageAdvanced->GetAdvMain();
  ThrowIfNil_(advanced);
  const bool reflective = Cap(ICAP_LIGHTPATH) == 0;
  if (mLocalizeAdjust) {
    LocalizeAdjustSetting();
    // The paper size of the other language's list falls back to "none".
    if (reflective) {
      const TItem<UInt32>* sizes = advanced->GetSupportedSizeItems();
      const UInt32 none = 0;
      const long position = sizes->GetIndex(none);
      if (sizes->GetIndex(UInt32(Cap(ICAP_SUPPORTEDSIZES))) != position)
        advanced->OnPaperSize(position, 1, 1, 1, 0);
    }
  }
  mLocalizeAdjust = false;

  AllInitializeSetting();

  if (mResetOutputSize) {
    advanced->SetUnitsFlag(kSetUnitsOfCapability);
    const bool keep = Cap(kCapPreviewCropType) != 1;
    if (keep) advanced->ResetSavedCrop();
    const bool fixed = Cap(kCapPreviewCropType) == 2 && reflective && IsRatioFixedMode();
    if (fixed)
      ResetOutputSizeItem(1, keep, 0, 1);
    else
      ResetOutputSizeItem(0, keep, 0, 0);
    mResetOutputSize = false;
  }

  if (CImageView* view = GetImageView(false)) {
    TRect<double> crop;
    view->GetCropRect(crop);
    const bool available = IsAvailableCropMode();
    if ((!mPreviewPresent && !available && !crop.IsEmpty()) ||
        (Cap(kCapPreviewType) == 0 && Cap(kCapPreviewCropType) != 1))
      view->SetCropRect(Rect{0, 0, 0, 0}, false);
    if (available && !GetImage(false)) {
      view->GetCropRect(crop);
      advanced->OnCropChanged(crop);
    }
  }

  if (Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapSavedAutoGain) == 0 && !IsAvailableCropMode())
    advanced->ResetAGSetting(0, 1);

  UpdateControls();
  advanced->StatusColorMode();

  if (mAdvancedMode) {
    if (auto* field = dynamic_cast<CVXEditText*>(FindPaneByID(Fcc("aCRs")))) {
      LCommander::SwitchTarget(mMainView);
      LCommander::SwitchTarget(field);
    }
  }

  OnThumbnailTool();
}

void CVellumixUI::AllInitializeSetting() {
  StEnableAutoToneMenu autoToneMenu(this);
  StDisableImageProDlg noProgress(this);
  if (IsSimpleMode()) {
    mPageSimple->InitializeSetting();
  } else {
    CAdvMain* advanced = mPageAdvanced->GetAdvMain();
    ThrowIfNil_(advanced);
    advanced->InitializeSetting();
  }
  mSavedSwapMode = SSavedSwapMode{};
}

void CVellumixUI::LocalizeAdjustSetting() {
  LPane* popup = GetOutputSizePopupMenuControl();
  if (!popup || popup->GetValue() <= 0) return;
  CAdvMain* advanced = mPageAdvanced->GetAdvMain();
  CAdvTone* tone = mPageAdvanced->GetAdvTone();
  ThrowIfNil_(advanced);

  for (long n = 1, count = GetImageViewCount(); n <= count; ++n) {
    CImageView* view = GetIndImageView(n);
    CImage* image = view ? view->GetImage() : nullptr;
    if (!image) continue;

    COutputSizeItem* item = nullptr;
    try {
      item = GetOutputSizeItem(image, GetPurposeItem(image, true));
    } catch (...) {
      item = nullptr;  // a lookup that fails resets this image like a missing item
    }
    if (item && !item->IsCustomItem()) continue;

    // The item came from the other language's set: back to the default size.
    const UInt32 defaultID = CAdvMain::GetDefaultOutputSizeItemID();
    advanced->SetCurrentItemID(0, defaultID, image);
    unsigned long purposeID = 0, units = 0;
    advanced->GetPurposeItemIDAndUnits(&purposeID, &units, image, 0);
    image->SetUnits(purposeID ? units : kUnitsPixels);
    CSimItem* purpose = CSimItem::FindItem(purposeID);
    auto* fallback = dynamic_cast<COutputSizeItem*>(purpose ? purpose->FindSubItem(long(defaultID))
                                                            : CSimItem::FindItem(defaultID));
    if (fallback) fallback->ResetSwapWH();
    image->ResetOutputItemWH();
    mSavedSwapMode = SSavedSwapMode{};
    advanced->ScaleAdjust(image, 0);
    {
      StStopBroadcaster quiet(view);
      TRect<double> crop;
      GetNormalDefaultCrop(crop);
      advanced->SetCrop(fallback, crop, 0, view, 0);
      image->SetSelectInfo(crop);
      SThumbnail first;
      if (mZoomMode && mThumbnailListView &&
          CThumbnailListView::GetThumbnailInfo(mThumbnailListView, 1, first) && first.view) {
        first.view->SetCropRect(crop, false);
        if (first.image) first.image->SetSelectInfo(crop);
      }
    }
    if (image == GetImage(false)) advanced->ResetSavedCrop();

    const Boolean toneDisabled = tone && tone->AutoToneDisabled();
    if (Cap(ICAP_LIGHTPATH) == 1 && Cap(kCapSavedAutoGain) == 0 && !IsFinalZoomMode(-1)) {
      if (CMessageSender* sender = CMessageSender::GetCurrentSender())
        sender->SendMessage(nullptr, kMsgLivePreview, MakeUInt32_(1, toneDisabled),
                            reinterpret_cast<unsigned long>(view));
    } else {
      advanced->ApplyStadProcessing(toneDisabled, view, Cap(kCapGercC) != 0, 0);
      if (tone) tone->UpdateHistogram(0);
      RefreshImage(view);
    }
  }
}

void CVellumixUI::SimpleMode() { ui::NotYetBuilt("CVellumixUI::SimpleMode"); }

void CVellumixUI::AdvancedMode() { ui::NotYetBuilt("CVellumixUI::AdvancedMode"); }

void CVellumixUI::SimpleModeSelf() { ui::NotYetBuilt("CVellumixUI::SimpleModeSelf"); }

void CVellumixUI::AdvancedModeSelf() { ui::NotYetBuilt("CVellumixUI::AdvancedModeSelf"); }

Boolean CVellumixUI::LeaveSimpleMode() {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::LeaveSimpleMode");
}

Boolean CVellumixUI::LeaveAdvanceMode() {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::LeaveAdvanceMode");
}

void CVellumixUI::OnPanelMode() { ui::NotYetBuilt("CVellumixUI::OnPanelMode"); }

void CVellumixUI::DoReset(UInt8, UInt8) { ui::NotYetBuilt("CVellumixUI::DoReset"); }

void CVellumixUI::DoUndo() { ui::NotYetBuilt("CVellumixUI::DoUndo"); }

void CVellumixUI::OnClear() { ui::NotYetBuilt("CVellumixUI::OnClear"); }

void CVellumixUI::LoadSettingFile() { ui::NotYetBuilt("CVellumixUI::LoadSettingFile"); }

void CVellumixUI::SaveSettingUIFile(UInt8) { ui::NotYetBuilt("CVellumixUI::SaveSettingUIFile"); }

void CVellumixUI::SaveUiInfo() { ui::NotYetBuilt("CVellumixUI::SaveUiInfo"); }

Boolean CVellumixUI::LoadUiInfo(Handle, SInt16, unsigned long) {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::LoadUiInfo");
}

Boolean CVellumixUI::GetUIInfo(Handle) {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::GetUIInfo");
}

Boolean CVellumixUI::SetUIInfo(SUiInfo*) {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::SetUIInfo");
}

void CVellumixUI::GetUIInfoSwapHostToBig(Handle) {
  ui::NotYetBuilt("CVellumixUI::GetUIInfoSwapHostToBig");
}

void CVellumixUI::SetUIInfoSwapBigToHost(SUiInfo*) {
  ui::NotYetBuilt("CVellumixUI::SetUIInfoSwapBigToHost");
}

void CVellumixUI::UInt64_SwapBigToHost(UInt64*) {
  ui::NotYetBuilt("CVellumixUI::UInt64_SwapBigToHost");
}

void CVellumixUI::UInt64_SwapHostToBig(UInt64*) {
  ui::NotYetBuilt("CVellumixUI::UInt64_SwapHostToBig");
}

void CVellumixUI::SetDefaultUiInfo(SUiInfo*) { ui::NotYetBuilt("CVellumixUI::SetDefaultUiInfo"); }

void CVellumixUI::GetReserveData(UInt8*) { ui::NotYetBuilt("CVellumixUI::GetReserveData"); }

void CVellumixUI::SetReserveData(UInt8*) { ui::NotYetBuilt("CVellumixUI::SetReserveData"); }

void CVellumixUI::ReserveSwapHostToBig(UInt8*) {
  ui::NotYetBuilt("CVellumixUI::ReserveSwapHostToBig");
}

void CVellumixUI::ReserveSwapBigToHost(UInt8*) {
  ui::NotYetBuilt("CVellumixUI::ReserveSwapBigToHost");
}

void CVellumixUI::OnSaveOutputSizeMenu(CSimItem*) {
  ui::NotYetBuilt("CVellumixUI::OnSaveOutputSizeMenu");
}

void CVellumixUI::AppendCustomOutputSizeItem(CSimItem*) {
  ui::NotYetBuilt("CVellumixUI::AppendCustomOutputSizeItem");
}

SInt16 CVellumixUI::GetCustomItemResID(CSimItem*, UInt8) {
  return ui::NotYetBuilt<SInt16>("CVellumixUI::GetCustomItemResID");
}

void CVellumixUI::DistinguishPurpose(const SCustomItemData*) {
  ui::NotYetBuilt("CVellumixUI::DistinguishPurpose");
}

void CVellumixUI::AdvSwapBigToHost(SAdvItemDesc&) {
  ui::NotYetBuilt("CVellumixUI::AdvSwapBigToHost");
}

void CVellumixUI::SetDisableUI(UInt8 inDisable) {
  if (inDisable) {
    mSavedTarget = IsOnDuty() ? LCommander::GetTarget() : GetLatentSub();
    Disable();
  } else {
    Enable();
    if (mSavedTarget) LCommander::SwitchTarget(mSavedTarget);
    mSavedTarget = nullptr;
  }
}

OSStatus CVellumixUI::DrawFrame(EventHandlerCallRef inCallRef, EventRef inEvent) {
  const OSStatus result = ::CallNextEventHandler(inCallRef, inEvent);
  const SInt16 saved = ::CurResFile();
  ::UseResFile(StBundleRes::GetBundleRes());
  DrawSizeBox();
  ::UseResFile(saved);
  return result;
}

void CVellumixUI::CalcFrameRect(UInt8 inRefresh) {
  if (IsFilmThumbnailMode()) {
    CalcFrameRectForThumbnail(inRefresh);
    return;
  }
  LPane* frame = FindPaneByID(Fcc("PFrm"));
  LPane* image = FindPaneByID(Fcc("Imge"));
  if (!frame || !image) return;
  Rect f;
  frame->CalcPortFrameRect(f);
  double h = double(long(mPreviewFrameRect.Height()));
  double w = double(long(mPreviewFrameRect.Width()));
  if (w <= 0 || h <= 0) return;  // no preview area yet: nothing to keep the shape of
  const SInt16 margin = mAdvancedMode ? sAdvancedTopMargin : sSimpleTopMargin;
  const SInt16 orientation = SInt16(Cap(ICAP_ORIENTATION));
  if (orientation == 1 || orientation == 3) std::swap(w, h);
  const SInt16 roomW = SInt16(f.right - f.left - kSideMargins);
  const SInt16 roomH = SInt16(f.bottom - f.top - margin - kBottomMargin);
  SInt16 width = roomW;
  SInt16 height = roomH;
  if (mRulersShown) {
    width = SInt16(width - kRulerBand);
    height = SInt16(height - kRulerBand);
  }
  const double tall = h / w;
  const double wide = w / h;
  if (w > h) {
    const SInt16 n = SInt16(width * tall);
    if (n <= height) {
      height = n;
    } else {
      width = SInt16(height * wide);
    }
  } else {
    const SInt16 n = SInt16(height * wide);
    if (n <= width) {
      width = n;
    } else {
      height = SInt16(width * tall);
    }
  }
  if (mRulersShown) {
    width = SInt16(width + kRulerBand);
    height = SInt16(height + kRulerBand);
  }
  image->ResizeFrameTo(width, height, false);
  const SInt32 x = f.left + (roomW - width) / 2 + kLeftOffset;
  const SInt32 y = f.top + (roomH - height) / 2 + margin;
  Rect now;
  image->CalcPortFrameRect(now);
  image->MoveBy(x - now.left, y - now.top, inRefresh != 0);
}

void CVellumixUI::GetCenterOfMainScreen(LWindow* inWindow, Rect& ioBounds) {
  Rect screen = ScreenBelowTitleBar(inWindow);
  if (::EmptyRect(&ioBounds) && inWindow) {
    ioBounds = Rect{0, 0, SInt16((screen.bottom - screen.top) * 95 / 100),
                    SInt16((screen.right - screen.left) * 90 / 100)};
  }
  if (inWindow) EnforceMinimumSize(*inWindow, ioBounds);
  UWindows::CenterBoundsOnRect(screen, ioBounds);
}

void CVellumixUI::MoveWindowInScreen(LWindow* inWindow, SInt16 inH, SInt16 inV, UInt8 inFit) {
  if (!inWindow) return;
  const Rect screen = ScreenBelowTitleBar(inWindow);
  Rect bounds;
  inWindow->GetGlobalBounds(bounds);
  const SInt16 width = SInt16(bounds.right - bounds.left);
  const SInt16 height = SInt16(bounds.bottom - bounds.top);
  SInt16 h = inH;
  SInt16 v = inV;
  if (h + width > screen.right) h = SInt16(screen.right - width);
  if (h < screen.left) h = screen.left;
  if (v + height > screen.bottom) v = SInt16(screen.bottom - height);
  if (v < screen.top) v = screen.top;
  if (inFit) {
    const Rect wanted{v, h, SInt16(v + height), SInt16(h + width)};
    Rect visible;
    ::SectRect(&wanted, &screen, &visible);
    if (!SameRect(visible, wanted)) {
      EnforceMinimumSize(*inWindow, visible);
      inWindow->ResizeWindowTo(SInt16(visible.right - visible.left),
                               SInt16(visible.bottom - visible.top));
    }
  }
  inWindow->MoveWindowTo(h, v);
}

void CVellumixUI::CheckEditText() {
  auto* field = dynamic_cast<CVXEditText*>(LCommander::GetTarget());
  if (field && field->IsDirty()) field->Confirm(false);
}

void CVellumixUI::OnPreview(Boolean) { ui::NotYetBuilt("CVellumixUI::OnPreview"); }

void CVellumixUI::DoPreview(Boolean) { ui::NotYetBuilt("CVellumixUI::DoPreview"); }

Rect CVellumixUI::GetPreviewScanArea() {
  return ui::NotYetBuilt<Rect>("CVellumixUI::GetPreviewScanArea");
}

TRect<double> CVellumixUI::GetPreviewScanRect() {
  return ui::NotYetBuilt<TRect<double>>("CVellumixUI::GetPreviewScanRect");
}

CImage* CVellumixUI::CreateNewImage(Rect, long, long) {
  return ui::NotYetBuilt<CImage*>("CVellumixUI::CreateNewImage");
}

CPreProgDialog* CVellumixUI::CreateProgressWindow(Boolean, Boolean) {
  return ui::NotYetBuilt<CPreProgDialog*>("CVellumixUI::CreateProgressWindow");
}

void CVellumixUI::CloseProgressWindow() { ui::NotYetBuilt("CVellumixUI::CloseProgressWindow"); }

void CVellumixUI::ReadtoSetProgress() { ui::NotYetBuilt("CVellumixUI::ReadtoSetProgress"); }

void CVellumixUI::DoCancel() { ui::NotYetBuilt("CVellumixUI::DoCancel"); }

void CVellumixUI::ShowPreview(unsigned long, unsigned long) {
  ui::NotYetBuilt("CVellumixUI::ShowPreview");
}

Boolean CVellumixUI::UnderPrescanProcessing(unsigned long, unsigned long) {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::UnderPrescanProcessing");
}

Boolean CVellumixUI::ShowPreviewImage() {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::ShowPreviewImage");
}

void CVellumixUI::FinishPreview(SInt16) { ui::NotYetBuilt("CVellumixUI::FinishPreview"); }

Boolean CVellumixUI::CheckContinueIdling(SInt16) {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::CheckContinueIdling");
}

void CVellumixUI::CleanupPreview() { ui::NotYetBuilt("CVellumixUI::CleanupPreview"); }

void CVellumixUI::DeletePreview() { ui::NotYetBuilt("CVellumixUI::DeletePreview"); }

void CVellumixUI::SetPreviewData(UInt8, const FSSpec&) {
  ui::NotYetBuilt("CVellumixUI::SetPreviewData");
}

void CVellumixUI::PreviewSetting() { ui::NotYetBuilt("CVellumixUI::PreviewSetting"); }

void CVellumixUI::OnImageChanged(Boolean, Boolean) {
  ui::NotYetBuilt("CVellumixUI::OnImageChanged");
}

void CVellumixUI::ImageProDlgCallBackSelf(unsigned long, unsigned long, void*) {
  ui::NotYetBuilt("CVellumixUI::ImageProDlgCallBackSelf");
}

Boolean CVellumixUI::SetDownload1stGamma() {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::SetDownload1stGamma");
}

void CVellumixUI::OnZoomPreview() { ui::NotYetBuilt("CVellumixUI::OnZoomPreview"); }

Boolean CVellumixUI::IsFinalZoomMode(SInt8 inZoom) {
  const bool zoomed = inZoom == -1 ? mZoomMode != 0 : inZoom != 0;
  return zoomed && Cap(ICAP_LIGHTPATH) == TWLP_TRANSMISSIVE && Cap(kCapThumbnail) == 0;
}

void CVellumixUI::GetCropAfterUndoZoom(TRect<double>& outCrop) {
  outCrop = TRect<double>();
  if (mMainView) mMainView->GetCropRect(outCrop);
  UInt32 normal = UInt32(CScanner::GetDPI(kResPreview, 0));
  if (mScanner) mScanner->GetPreScanDPI(normal, -1, false);
  if (mPreviewDPI == normal) return;
  const double from = mPreviewDPI;
  const double to = normal;
  const double width = ConvertRes_(outCrop.Width(), from, to);
  const double height = ConvertRes_(outCrop.Height(), from, to);
  outCrop.left = ConvertRes_(outCrop.left, from, to);
  outCrop.top = ConvertRes_(outCrop.top, from, to);
  outCrop.right = outCrop.left + width;
  outCrop.bottom = outCrop.top + height;
}

void CVellumixUI::HandleZoom() { ui::NotYetBuilt("CVellumixUI::HandleZoom"); }

void CVellumixUI::OnDoubleClick(Point*) { ui::NotYetBuilt("CVellumixUI::OnDoubleClick"); }

void CVellumixUI::SavePreviewImage(UInt8) { ui::NotYetBuilt("CVellumixUI::SavePreviewImage"); }

void CVellumixUI::LoadPreviewImage(UInt8) { ui::NotYetBuilt("CVellumixUI::LoadPreviewImage"); }

void CVellumixUI::DeletePreviewImage(unsigned long) {
  ui::NotYetBuilt("CVellumixUI::DeletePreviewImage");
}

Boolean CVellumixUI::PreviewImageFileExists(UInt8) {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::PreviewImageFileExists");
}

void CVellumixUI::SPrevDataSwapHostToBig(SPrevData*) {
  ui::NotYetBuilt("CVellumixUI::SPrevDataSwapHostToBig");
}

void CVellumixUI::SPrevDataSwapBigToHost(SPrevData*) {
  ui::NotYetBuilt("CVellumixUI::SPrevDataSwapBigToHost");
}

void CVellumixUI::SaveAGData(CImage*) { ui::NotYetBuilt("CVellumixUI::SaveAGData"); }

SInt16 CVellumixUI::LoadAGData(CImage*, void*, CFImage**) {
  return ui::NotYetBuilt<SInt16>("CVellumixUI::LoadAGData");
}

OSErr CVellumixUI::DeleteSaveAGFile() {
  return ui::NotYetBuilt<OSErr>("CVellumixUI::DeleteSaveAGFile");
}

void CVellumixUI::LoadAGAndApplyImage(CImage*, Boolean, Boolean) {
  ui::NotYetBuilt("CVellumixUI::LoadAGAndApplyImage");
}

void CVellumixUI::OnScan() { ui::NotYetBuilt("CVellumixUI::OnScan"); }

Boolean CVellumixUI::CheckScanSetting() {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::CheckScanSetting");
}

Boolean CVellumixUI::IsExecuteScan(unsigned long, unsigned long, CImage*) {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::IsExecuteScan");
}

void CVellumixUI::GetScanFlowHeader(Boolean, SFlowHeader&) {
  ui::NotYetBuilt("CVellumixUI::GetScanFlowHeader");
}

void* CVellumixUI::GetWindingParam() {
  return ui::NotYetBuilt<void*>("CVellumixUI::GetWindingParam");
}

void CVellumixUI::DoMultiplePhoto() { ui::NotYetBuilt("CVellumixUI::DoMultiplePhoto"); }

void CVellumixUI::OnApplyMultiWizard(const SMultiWizardData&) {
  ui::NotYetBuilt("CVellumixUI::OnApplyMultiWizard");
}

SInt16 CVellumixUI::SetScanGamma(UInt8) {
  return ui::NotYetBuilt<SInt16>("CVellumixUI::SetScanGamma");
}

void CVellumixUI::GetInfoToMonitorGamma(double*, const SToneInfo*) {
  ui::NotYetBuilt("CVellumixUI::GetInfoToMonitorGamma");
}

Boolean CVellumixUI::IsStadAvailable(CImageView*, UInt8, UInt8) {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::IsStadAvailable");
}

Boolean CVellumixUI::IsInvalidStadArea(CImageView*) {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::IsInvalidStadArea");
}

Boolean CVellumixUI::IsStadCropChanged(CImageView*, UInt8) {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::IsStadCropChanged");
}

void CVellumixUI::UpdateControls() { ui::NotYetBuilt("CVellumixUI::UpdateControls"); }

void CVellumixUI::GetAvailableTools(ControlFlag*) {
  ui::NotYetBuilt("CVellumixUI::GetAvailableTools");
}

void CVellumixUI::UpdateControlSelf(ControlFlag*) {
  ui::NotYetBuilt("CVellumixUI::UpdateControlSelf");
}

Boolean CVellumixUI::IsAvailableGercC() {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::IsAvailableGercC");
}

Boolean CVellumixUI::IsResetTonetab() {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::IsResetTonetab");
}

void CVellumixUI::DoResetToolbar() { ui::NotYetBuilt("CVellumixUI::DoResetToolbar"); }

void CVellumixUI::DoRevivalToolbar() { ui::NotYetBuilt("CVellumixUI::DoRevivalToolbar"); }

void CVellumixUI::SetViewState(EViewState) { ui::NotYetBuilt("CVellumixUI::SetViewState"); }

EViewState CVellumixUI::GetViewState(CImageView*) {
  return ui::NotYetBuilt<EViewState>("CVellumixUI::GetViewState");
}

void CVellumixUI::OnMirrorTool() { ui::NotYetBuilt("CVellumixUI::OnMirrorTool"); }

void CVellumixUI::DoMirror(UInt8) { ui::NotYetBuilt("CVellumixUI::DoMirror"); }

void CVellumixUI::OnNegaPosiTool() { ui::NotYetBuilt("CVellumixUI::OnNegaPosiTool"); }

void CVellumixUI::DoResetNegaPosi() { ui::NotYetBuilt("CVellumixUI::DoResetNegaPosi"); }

void CVellumixUI::OnRotateTool(Boolean) { ui::NotYetBuilt("CVellumixUI::OnRotateTool"); }

void CVellumixUI::DoRotate(UInt8) { ui::NotYetBuilt("CVellumixUI::DoRotate"); }

void CVellumixUI::OnSetInfoTool() { ui::NotYetBuilt("CVellumixUI::OnSetInfoTool"); }

void CVellumixUI::InforWindow(UInt8) { ui::NotYetBuilt("CVellumixUI::InforWindow"); }

void CVellumixUI::InforWindowTool(UInt8) { ui::NotYetBuilt("CVellumixUI::InforWindowTool"); }

void CVellumixUI::OnRulerTool(Boolean) { ui::NotYetBuilt("CVellumixUI::OnRulerTool"); }

Boolean CVellumixUI::IsTempRulers() {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::IsTempRulers");
}

void CVellumixUI::MakeRulers() { ui::NotYetBuilt("CVellumixUI::MakeRulers"); }

void CVellumixUI::AdjustRulers(Boolean) { ui::NotYetBuilt("CVellumixUI::AdjustRulers"); }

void CVellumixUI::SetCentimeterRulerLabe(double, double) {
  ui::NotYetBuilt("CVellumixUI::SetCentimeterRulerLabe");
}

void CVellumixUI::OnScrollImageView(SInt16, SInt16) {
  ui::NotYetBuilt("CVellumixUI::OnScrollImageView");
}

void CVellumixUI::OnTrackImageView(const Point&) {
  ui::NotYetBuilt("CVellumixUI::OnTrackImageView");
}

void CVellumixUI::OnThumbnailTool() { ui::NotYetBuilt("CVellumixUI::OnThumbnailTool"); }

void CVellumixUI::EnterThumbnailMode(UInt8) { ui::NotYetBuilt("CVellumixUI::EnterThumbnailMode"); }

void CVellumixUI::StartThumbnail() { ui::NotYetBuilt("CVellumixUI::StartThumbnail"); }

Boolean CVellumixUI::UnderThumbnailProcessing() {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::UnderThumbnailProcessing");
}

void CVellumixUI::ShowThumbProgDialog(LWindow*) {
  ui::NotYetBuilt("CVellumixUI::ShowThumbProgDialog");
}

void CVellumixUI::SetThumbnailFilmSize(unsigned long) {
  ui::NotYetBuilt("CVellumixUI::SetThumbnailFilmSize");
}

void CVellumixUI::SetCapsResult(SCapsResult*) { ui::NotYetBuilt("CVellumixUI::SetCapsResult"); }

void CVellumixUI::ThumbnailSize(Rect&) { ui::NotYetBuilt("CVellumixUI::ThumbnailSize"); }

void CVellumixUI::SetThumbnailImage(const SThumbnailInfo&) {
  ui::NotYetBuilt("CVellumixUI::SetThumbnailImage");
}

void CVellumixUI::AbortThumbnailThread() { ui::NotYetBuilt("CVellumixUI::AbortThumbnailThread"); }

void CVellumixUI::ThumbnailIPCallback(unsigned long, unsigned long, void*) {
  ui::NotYetBuilt("CVellumixUI::ThumbnailIPCallback");
}

void CVellumixUI::SetThumbProgressVal(long, long) {
  ui::NotYetBuilt("CVellumixUI::SetThumbProgressVal");
}

CPreProgDialog* CVellumixUI::SetThumbnailProgress(LWindow*) {
  return ui::NotYetBuilt<CPreProgDialog*>("CVellumixUI::SetThumbnailProgress");
}

void CVellumixUI::SetThumbnailPreviewData(UInt8, const FSSpec&) {
  ui::NotYetBuilt("CVellumixUI::SetThumbnailPreviewData");
}

void CVellumixUI::OnThumbnailFocusChanging(const SThumbnail&) {
  ui::NotYetBuilt("CVellumixUI::OnThumbnailFocusChanging");
}

void CVellumixUI::OnThumbnailFocusChanged(const SThumbnail&) {
  ui::NotYetBuilt("CVellumixUI::OnThumbnailFocusChanged");
}

void CVellumixUI::ForceThumbnailCheck() { ui::NotYetBuilt("CVellumixUI::ForceThumbnailCheck"); }

void CVellumixUI::ReflectImageOfZoom(SThumbnail&) {
  ui::NotYetBuilt("CVellumixUI::ReflectImageOfZoom");
}

void CVellumixUI::SetFilmViewMode(UInt8) { ui::NotYetBuilt("CVellumixUI::SetFilmViewMode"); }

void CVellumixUI::SetThumbnailView() { ui::NotYetBuilt("CVellumixUI::SetThumbnailView"); }

void CVellumixUI::HideAndShowThumbView(LView*, long) {
  ui::NotYetBuilt("CVellumixUI::HideAndShowThumbView");
}

CThumbnailListView* CVellumixUI::CreateThumbnailView(LView*) {
  return ui::NotYetBuilt<CThumbnailListView*>("CVellumixUI::CreateThumbnailView");
}

CThumbnailListView* CVellumixUI::CreateThumbnailListView(unsigned long, unsigned long, LView*,
                                                         unsigned long, UInt8) {
  return ui::NotYetBuilt<CThumbnailListView*>("CVellumixUI::CreateThumbnailListView");
}

void CVellumixUI::CreateThumbailListTabPanel(LView*) {
  ui::NotYetBuilt("CVellumixUI::CreateThumbailListTabPanel");
}

void CVellumixUI::InsertThumbnailListView(CThumbnailListView*, LView*) {
  ui::NotYetBuilt("CVellumixUI::InsertThumbnailListView");
}

void CVellumixUI::UpdateThumbnailTab(CThumbnailListView*, LView*, long) {
  ui::NotYetBuilt("CVellumixUI::UpdateThumbnailTab");
}

void CVellumixUI::AdjustThumbailListTabPanel(CVXTabsControl*, UInt8) {
  ui::NotYetBuilt("CVellumixUI::AdjustThumbailListTabPanel");
}

void CVellumixUI::CalcFrameRectForThumbnail(UInt8) {
  ui::NotYetBuilt("CVellumixUI::CalcFrameRectForThumbnail");
}

void CVellumixUI::AddThumbnailImage(CImage*, SThumbnail&, UInt8) {
  ui::NotYetBuilt("CVellumixUI::AddThumbnailImage");
}

void CVellumixUI::DeleteThumbnailPanes() { ui::NotYetBuilt("CVellumixUI::DeleteThumbnailPanes"); }

CThumbnailListView* CVellumixUI::GetCurrentThumbnailView() {
  return ui::NotYetBuilt<CThumbnailListView*>("CVellumixUI::GetCurrentThumbnailView");
}

LPane* CVellumixUI::GetOutputSizePopupMenuControl() {
  return ui::NotYetBuilt<LPane*>("CVellumixUI::GetOutputSizePopupMenuControl");
}

LPane* CVellumixUI::GetPurposePopupMenuControl() {
  return ui::NotYetBuilt<LPane*>("CVellumixUI::GetPurposePopupMenuControl");
}

CPurposeItem* CVellumixUI::GetPurposeItem(CImage*, UInt8) {
  return ui::NotYetBuilt<CPurposeItem*>("CVellumixUI::GetPurposeItem");
}

COutputSizeItem* CVellumixUI::GetOutputSizeItem(CImage*, CPurposeItem*) {
  return ui::NotYetBuilt<COutputSizeItem*>("CVellumixUI::GetOutputSizeItem");
}

long CVellumixUI::FindItemFromSimID(LPane*, unsigned long) {
  return ui::NotYetBuilt<long>("CVellumixUI::FindItemFromSimID");
}

long CVellumixUI::FindItemFromSimID(LView*, long, unsigned long) {
  return ui::NotYetBuilt<long>("CVellumixUI::FindItemFromSimID(2)");
}

void CVellumixUI::ResetPurposeItem() { ui::NotYetBuilt("CVellumixUI::ResetPurposeItem"); }

void CVellumixUI::ResetOutputSizeItem(UInt8, UInt8, UInt8, UInt8) {
  ui::NotYetBuilt("CVellumixUI::ResetOutputSizeItem");
}

void CVellumixUI::SetDefalutItemID(CImage*) { ui::NotYetBuilt("CVellumixUI::SetDefalutItemID"); }

void CVellumixUI::SetAllImageValue(TRect<double>, SThumbnail&) {
  ui::NotYetBuilt("CVellumixUI::SetAllImageValue");
}

Boolean CVellumixUI::IsFreeItem(CImage*) {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::IsFreeItem");
}

Boolean CVellumixUI::IsFreeCropImage(CImage*) {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::IsFreeCropImage");
}

Boolean CVellumixUI::IsPrintItem(CImage*, UInt8) {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::IsPrintItem");
}

Boolean CVellumixUI::IsScreenItem(CImage*, UInt8) {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::IsScreenItem");
}

Boolean CVellumixUI::IsRatioFixedMode() {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::IsRatioFixedMode");
}

Boolean CVellumixUI::IsAvailAspectRatio() {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::IsAvailAspectRatio");
}

unsigned long CVellumixUI::GetOutputResolution(CImage*) {
  return ui::NotYetBuilt<unsigned long>("CVellumixUI::GetOutputResolution");
}

void CVellumixUI::SetUpItemResolution(unsigned long) {
  ui::NotYetBuilt("CVellumixUI::SetUpItemResolution");
}

void CVellumixUI::BuildItemResolution(UInt8, CImage*) {
  ui::NotYetBuilt("CVellumixUI::BuildItemResolution");
}

void CVellumixUI::RefrectOutputSize(CImage*) { ui::NotYetBuilt("CVellumixUI::RefrectOutputSize"); }

Boolean CVellumixUI::GetOutputDimension(unsigned long, double&, double&, CImage*) {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::GetOutputDimension");
}

void CVellumixUI::CalcPrintSize(const CImageValue&, const CImageValue&, unsigned long, double&,
                                double&, unsigned long, CImage*) {
  ui::NotYetBuilt("CVellumixUI::CalcPrintSize");
}

void CVellumixUI::ResetSavedSwapMode() { ui::NotYetBuilt("CVellumixUI::ResetSavedSwapMode"); }

const SSavedSwapMode& CVellumixUI::GetSavedSwapMode() {
  ui::NotYetBuilt("CVellumixUI::GetSavedSwapMode");
  return mSavedSwapMode;
}

void CVellumixUI::SetSavedSwapMode() { ui::NotYetBuilt("CVellumixUI::SetSavedSwapMode"); }

void CVellumixUI::GetNormalDefaultCrop(TRect<double>&) {
  ui::NotYetBuilt("CVellumixUI::GetNormalDefaultCrop");
}

void CVellumixUI::GetFilmSizeCrop(TRect<double>&) {
  ui::NotYetBuilt("CVellumixUI::GetFilmSizeCrop");
}

void CVellumixUI::Get35mmFilmDefaultCrop(TArray<TRect<double>>*, unsigned long) {
  ui::NotYetBuilt("CVellumixUI::Get35mmFilmDefaultCrop");
}

void CVellumixUI::SetFilmSizeCrop(UInt8, UInt8) { ui::NotYetBuilt("CVellumixUI::SetFilmSizeCrop"); }

void CVellumixUI::SetCapsCropArea(TRect<double>) {
  ui::NotYetBuilt("CVellumixUI::SetCapsCropArea");
}

void CVellumixUI::GetCapsCropArea(TRect<double>*) {
  ui::NotYetBuilt("CVellumixUI::GetCapsCropArea");
}

void CVellumixUI::SetDefaultCrop(UInt8) { ui::NotYetBuilt("CVellumixUI::SetDefaultCrop"); }

Boolean CVellumixUI::InVaildCancelImageCrop() {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::InVaildCancelImageCrop");
}

void CVellumixUI::SetPaperSize(UInt8, UInt8, UInt8, UInt8) {
  ui::NotYetBuilt("CVellumixUI::SetPaperSize");
}

void CVellumixUI::SetFilmType(UInt8, UInt8, UInt8) { ui::NotYetBuilt("CVellumixUI::SetFilmType"); }

void CVellumixUI::ResetPreviewArea(UInt8, UInt8, UInt8) {
  ui::NotYetBuilt("CVellumixUI::ResetPreviewArea");
}

void CVellumixUI::SetFilmSize(unsigned long) { ui::NotYetBuilt("CVellumixUI::SetFilmSize"); }

void CVellumixUI::OnCropChanging(TRect<double>) { ui::NotYetBuilt("CVellumixUI::OnCropChanging"); }

void CVellumixUI::OnImageViewClick() { ui::NotYetBuilt("CVellumixUI::OnImageViewClick"); }

void CVellumixUI::OnCropChanged(TRect<double>) { ui::NotYetBuilt("CVellumixUI::OnCropChanged"); }

void CVellumixUI::OnNonRemovalClick() { ui::NotYetBuilt("CVellumixUI::OnNonRemovalClick"); }

Boolean CVellumixUI::IsAvailableCropMode() {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::IsAvailableCropMode");
}

Boolean CVellumixUI::IgnoreSizeUpdate() {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::IgnoreSizeUpdate");
}

void CVellumixUI::GetMinCropSize(long&, SDimension32&) {
  ui::NotYetBuilt("CVellumixUI::GetMinCropSize");
}

void CVellumixUI::GetCropDimension(SDimension32&, const TRect<double>*, CImageView*) {
  ui::NotYetBuilt("CVellumixUI::GetCropDimension");
}

long CVellumixUI::CalculateScaleMax(long) {
  return ui::NotYetBuilt<long>("CVellumixUI::CalculateScaleMax");
}

long CVellumixUI::ScaleAutoAdjust(CImage*, UInt8) {
  return ui::NotYetBuilt<long>("CVellumixUI::ScaleAutoAdjust");
}

void CVellumixUI::ChangeScale() { ui::NotYetBuilt("CVellumixUI::ChangeScale"); }

void CVellumixUI::ResetSavedScale() { ui::NotYetBuilt("CVellumixUI::ResetSavedScale"); }

void CVellumixUI::AllResetScale() { ui::NotYetBuilt("CVellumixUI::AllResetScale"); }

Boolean CVellumixUI::ImageScaleResolution() {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::ImageScaleResolution");
}

Boolean IsNearColor(unsigned long, unsigned long) {
  return ui::NotYetBuilt<Boolean>("IsNearColor");
}

long CVellumixUI::NumberofNonBorderNeighbors(CImage*, unsigned long, long, long) {
  return ui::NotYetBuilt<long>("CVellumixUI::NumberofNonBorderNeighbors");
}

long CVellumixUI::FindBorderColor(CImage*, EnhImageSide, unsigned long*, Rect&) {
  return ui::NotYetBuilt<long>("CVellumixUI::FindBorderColor");
}

long CVellumixUI::AutoCrop(CImage*, Rect&) {
  return ui::NotYetBuilt<long>("CVellumixUI::AutoCrop");
}

long CVellumixUI::NewAutoCrop(Rect&) { return ui::NotYetBuilt<long>("CVellumixUI::NewAutoCrop"); }

Rect CVellumixUI::DoApplyAutoCrop(Rect) {
  return ui::NotYetBuilt<Rect>("CVellumixUI::DoApplyAutoCrop");
}

void CVellumixUI::OnAutoCropTool() { ui::NotYetBuilt("CVellumixUI::OnAutoCropTool"); }
