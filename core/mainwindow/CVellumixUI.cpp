#include "core/mainwindow/CVellumixUI.h"

#include <cstring>

#include "core/advanced/CPageAdvanced.h"
#include "core/base/BundleResources.h"
#include "core/base/CThread.h"
#include "core/device/CScanner.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CPageSimple.h"
#include "core/mainwindow/CShield.h"
#include "core/mainwindow/NotYetBuilt.h"
#include "core/twain/CIop.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/CRuler.h"
#include "core/uikit/CSoundThread.h"
#include "platform/resources/Resources.h"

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

bool IsJapaneseInterface() {
  Str255 language{};
  GetIndString(language, CVellumixUI::kLanguageListID, 1);
  static const char kJapanese[] = "Japanese";
  return language[0] == sizeof(kJapanese) - 1 &&
         std::memcmp(language + 1, kJapanese, sizeof(kJapanese) - 1) == 0;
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
  mCustomResType = IsJapaneseInterface() ? Fcc("CstJ") : Fcc("CstE");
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
  delete mPreviewImage;
  mPreviewImage = nullptr;
  if (mThumbnailThread) mThumbnailThread->DeleteThread();
  mThumbnailThread = nullptr;
  CloseBalloonHelp(mBalloon);
  mBalloon = nullptr;
  if (mShield) {
    if (CIop* iop = CIop::GetIop()) iop->RemoveAttachment(mShield);
    delete mShield;
    mShield = nullptr;
  }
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

void CVellumixUI::ResizeFrameBy(SInt16, SInt16, Boolean) {
  ui::NotYetBuilt("CVellumixUI::ResizeFrameBy");
}

void CVellumixUI::Activate() { ui::NotYetBuilt("CVellumixUI::Activate"); }

void CVellumixUI::UpdatePort() { ui::NotYetBuilt("CVellumixUI::UpdatePort"); }

void CVellumixUI::DrawSelf() { ui::NotYetBuilt("CVellumixUI::DrawSelf"); }

void CVellumixUI::FinishCreateSelf() { ui::NotYetBuilt("CVellumixUI::FinishCreateSelf"); }

void CVellumixUI::ShowSelf() { ui::NotYetBuilt("CVellumixUI::ShowSelf"); }

void CVellumixUI::Suspend() { ui::NotYetBuilt("CVellumixUI::Suspend"); }

void CVellumixUI::Resume() { ui::NotYetBuilt("CVellumixUI::Resume"); }

Boolean CVellumixUI::ObeyCommand(CommandT, void*) {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::ObeyCommand");
}

void CVellumixUI::ClickInContent(const EventRecord&) {
  ui::NotYetBuilt("CVellumixUI::ClickInContent");
}

void CVellumixUI::ClickInTitleBar(const EventRecord&, SInt16) {
  ui::NotYetBuilt("CVellumixUI::ClickInTitleBar");
}

void CVellumixUI::ClickInGoAway(const EventRecord&) {
  ui::NotYetBuilt("CVellumixUI::ClickInGoAway");
}

void CVellumixUI::CalcStandardBoundsForScreen(const Rect&, Rect&) const {
  ui::NotYetBuilt("CVellumixUI::CalcStandardBoundsForScreen");
}

void CVellumixUI::DrawSizeBox() { ui::NotYetBuilt("CVellumixUI::DrawSizeBox"); }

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
  return ui::NotYetBuilt<long>("CVellumixUI::GetImageViewCount");
}

long CVellumixUI::GetImageCount() { return ui::NotYetBuilt<long>("CVellumixUI::GetImageCount"); }

CImageView* CVellumixUI::GetIndImageView(long) {
  return ui::NotYetBuilt<CImageView*>("CVellumixUI::GetIndImageView");
}

CImage* CVellumixUI::GetIndImage(long) {
  return ui::NotYetBuilt<CImage*>("CVellumixUI::GetIndImage");
}

CImageView* CVellumixUI::GetImageView(UInt8) {
  return ui::NotYetBuilt<CImageView*>("CVellumixUI::GetImageView");
}

CImage* CVellumixUI::GetImage(UInt8) { return ui::NotYetBuilt<CImage*>("CVellumixUI::GetImage"); }

CImage* CVellumixUI::RefreshImage(CImageView*) {
  return ui::NotYetBuilt<CImage*>("CVellumixUI::RefreshImage");
}

void CVellumixUI::InitializeSetting() { ui::NotYetBuilt("CVellumixUI::InitializeSetting"); }

void CVellumixUI::Initialize() { ui::NotYetBuilt("CVellumixUI::Initialize"); }

void CVellumixUI::AllInitializeSetting() { ui::NotYetBuilt("CVellumixUI::AllInitializeSetting"); }

void CVellumixUI::LocalizeAdjustSetting() { ui::NotYetBuilt("CVellumixUI::LocalizeAdjustSetting"); }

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

void CVellumixUI::SetDisableUI(UInt8) { ui::NotYetBuilt("CVellumixUI::SetDisableUI"); }

OSStatus CVellumixUI::DrawFrame(EventHandlerCallRef, EventRef) {
  return ui::NotYetBuilt<OSStatus>("CVellumixUI::DrawFrame");
}

void CVellumixUI::CalcFrameRect(UInt8) { ui::NotYetBuilt("CVellumixUI::CalcFrameRect"); }

void CVellumixUI::GetCenterOfMainScreen(LWindow*, Rect&) {
  ui::NotYetBuilt("CVellumixUI::GetCenterOfMainScreen");
}

void CVellumixUI::MoveWindowInScreen(LWindow*, SInt16, SInt16, UInt8) {
  ui::NotYetBuilt("CVellumixUI::MoveWindowInScreen");
}

void CVellumixUI::CheckEditText() { ui::NotYetBuilt("CVellumixUI::CheckEditText"); }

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

Boolean CVellumixUI::IsFinalZoomMode(SInt8) {
  return ui::NotYetBuilt<Boolean>("CVellumixUI::IsFinalZoomMode");
}

void CVellumixUI::GetCropAfterUndoZoom(TRect<double>&) {
  ui::NotYetBuilt("CVellumixUI::GetCropAfterUndoZoom");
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
