/*
 * Runs the main scan window: it builds the panes, pages and helper objects, then turns clicks,
 * keys, control broadcasts and queued messages into previews, scans and layout. FinishCreateSelf
 * drives start-up: InitializeSetting finds the panes and the scanner, and Initialize, which relies
 * on them, applies the stored settings. ListenToMessage dispatches broadcasts and HandleMessage
 * queued messages. Two shared states steer much of the rest: simple or advanced mode picks the
 * page that answers for purpose, size and resolution, and film thumbnail mode picks the thumbnail
 * list's images over the single preview. The output-size methods at the end translate between menu
 * entries, image ids and capabilities.
 */
#include "core/mainwindow/CVellumixUI.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/advanced/AdvItems.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/BundleResources.h"
#include "core/base/CThread.h"
#include "core/base/InterfaceLanguage.h"
#include "core/base/MessageFormat.h"
#include "core/base/ShowMessage.h"
#include "core/device/CScanner.h"
#include "core/film/CFImage.h"
#include "core/film/CThumbnailThread.h"
#include "core/image/CImage.h"
#include "core/image/CropPolygon.h"
#include "core/mainwindow/CPageSimple.h"
#include "core/mainwindow/CShield.h"
#include "core/mainwindow/CSimItem.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/CToneWindow.h"
#include "core/twain/CIop.h"
#include "core/twain/CMultiMode.h"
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
#include "core/uikit/UUI.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LMultiPanelView.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/classlib/LTabsControl.h"
#include "platform/classlib/UDesktop.h"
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
// CalcFrameRect centres the image in a room that is kSideMargins narrower than the frame, then
// shifts it by this much. An image that fills the room therefore has 10 pixels on its left and 12
// on its right.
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
  // GetMinMaxSize packs its limits into a Rect; only left and top, the minimum width and height,
  // are read here. The box grows to the right and downwards while its top-left corner stays: a
  // 300-wide box at left 50 with a minimum of 400 ends at 450.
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
  // All corners are in port coordinates by now, so the press is converted as well before the test.
  // With the content's corner at 700 across and 500 down, the square starts at 690 across and 490
  // down.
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
  // Callers place windows by their content bounds, so the bar's height comes off the top;
  // otherwise a window put at the very top would have its title bar above the usable area. A
  // usable top of 22 and a 22-pixel bar give a first content row of 44.
  screen.top = SInt16(screen.top + titleBar);
  return screen;
}

// The tool buttons' icons as the window is made; the thumbnail buttons change
// theirs with the mode.
struct SToolIcon {
  OSType pane;
  long icon;
};
// Each icon number here also stands in kIconFamilies, from which RegisterIcons registers the
// families; an icon for a new tool belongs in both tables.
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

// Several film frames are shown as thumbnails.
bool IsFilmThumbnailMode() { return CapNow(ICAP_LIGHTPATH) == 1 && CapNow(kCapThumbnail) != 0; }

// A pane the window cannot work without; a layout without it is broken.
template <class T>
T* RequiredPane(LView* inView, PaneIDT inID) {
  // The cast turns a missing pane and a pane of the wrong class alike into null, so both end in
  // the throw. The callers run during InitializeSetting, which makes a broken layout fail at
  // start-up rather than at the first use of the pane.
  T* pane = dynamic_cast<T*>(inView->FindPaneByID(inID));
  ThrowIfNil_(pane);
  return pane;
}

}  // namespace

// Publishes the window in its own static and in those of the two page classes before
// InitializeSetting makes the pages, so they can reach it while they are being built. mPreviewDPI
// starts as the general preview resolution; InitializeSetting passes it to the scanner, which can
// change it.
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

// The preview run ends first and the statics are cleared before the members go, so code that looks
// the window up during teardown finds none instead of a half-deleted one. The icon database is
// fetched through CIconDB because RegisterIcons keeps no pointer to it here.
CVellumixUI::~CVellumixUI() {
  EndPreviewRun();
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
  // Keeps the address past the delete, for comparison only. A film frame's entry may refer to the
  // same image, and without this test the loop below would delete it a second time.
  CImage* const preview = mPreviewImage;
  delete mPreviewImage;
  mPreviewImage = nullptr;
  if (mThumbnailThread) mThumbnailThread->DeleteThread();
  mThumbnailThread = nullptr;
  // The film frames' images, each once; the preview went above.
  std::vector<CImage*> images;
  // Outside film thumbnail mode GetImageCount answers from mPreviewImage, which is null by now, so
  // the loop has nothing to visit. In film thumbnail mode it collects the images before deleting
  // one, since two entries may share an image.
  for (long n = 1, count = GetImageCount(); n <= count; ++n) {
    CImage* image = GetIndImage(n);
    if (image && image != preview && std::find(images.begin(), images.end(), image) == images.end())
      images.push_back(image);
  }
  for (CImage* image : images) delete image;
  CloseBalloonHelp(mBalloon);
  mBalloon = nullptr;
  // The shield leaves the controller before it is deleted; the other order would leave the
  // controller holding a pointer to a deleted attachment.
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
  // The image pane is laid out for the new frame before the rulers are adjusted, since the ruler
  // band is part of the space that CalcFrameRect shares out.
  CalcFrameRect(inRefresh);
  AdjustRulers(inRefresh != 0);
}

void CVellumixUI::Activate() {
  // A hidden window, or one whose state is not plainly off, skips the base activation. mActivating
  // is set just for the span of that call, so code that runs inside it can tell an activation is
  // under way.
  if (IsVisible() && GetActiveState() == triState_Off) {
    mActivating = true;
    CVXWindow::Activate();
    mActivating = false;
  }
  // mFloatingShown records that this window brought the floating windows up, and the destructor
  // hides them only then. If they were already visible, the flag stays false and they are left as
  // they were at the end.
  if (tpm::IsPermitted(kAskShowFloatersOnActivate, nullptr) && !mFloatingShown &&
      !::AreFloatingWindowsVisible()) {
    mFloatingShown = true;
    ::ShowFloatingWindows();
  }
}

void CVellumixUI::UpdatePort() {
  // While the counter is not zero the call does nothing, so the update region is not drawn or
  // cleared here and a later call still finds it waiting.
  if (mDisableUpdate.Get() == 0) LWindow::UpdatePort();
}

void CVellumixUI::DrawSelf() {
  LPane* frame = FindPaneByID(Fcc("PFrm"));
  if (frame) {
    // The background never paints over the preview, the pages and the
    // status line: they draw their own.
    StRegion clip;
    ::GetClip(clip);
    // The frame of each of these panes is cut out of the clip region before the window draws
    // itself. A pane that is missing, or that has no port frame, is passed over and the background
    // paints there as usual.
    const PaneIDT covered[] = {Fcc("PFrm"), kPagesViewID, Fcc("stPl")};
    for (PaneIDT id : covered) {
      LPane* pane = FindPaneByID(id);
      Rect r;
      if (!pane || !pane->CalcPortFrameRect(r)) continue;
      // CalcPortFrameRect answers in port coordinates while the clip region is in local ones, so
      // both corners are converted before the subtraction. Mind the field order: Point takes v
      // before h, and Rect takes top, left, bottom, right.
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

// The order of the two set-up calls is fixed: Initialize uses both pages without testing them, and
// InitializeSetting is what finds them or throws.
void CVellumixUI::FinishCreateSelf() {
  LWindow::FinishCreateSelf();
  for (const SToolIcon& tool : kToolIcons) UIcons::SetIcon(this, long(tool.pane), tool.icon);
  InitializeSetting();
  Initialize();
  for (OSType id : kStatusTexts) {
    if (LPane* text = FindPaneByID(PaneIDT(id))) text->MoveBy(0, 1, true);
  }
  // The shield is made once the window is fully set up, and its two exceptions are registered
  // before it is attached to the controller. It therefore already lets messages 2100 and 2001
  // through when it first gets control.
  mShield = new CShield(this);
  for (unsigned long message : kShieldPassesMessages) mShield->SetIgnoreMessage(message);
  if (CIop* iop = CIop::GetIop()) iop->AddAttachment(mShield, nullptr, true);
  CThumbnailListView::SetFocusOffMode(false);
}

void CVellumixUI::ShowSelf() {
  CVXWindow::ShowSelf();
  // Latent visibility tells which tone windows are meant to be on screen along with this one. They
  // are not shown here but by message 4001, which HandleMessage receives once this window is up;
  // with none of them due, or with no message sender, there is nothing more to do.
  bool toneShown = false;
  for (CToneWindow* tone : mToneWindows)
    toneShown = toneShown || (tone && tone->GetLatentVisible());
  CMessageSender* sender = CMessageSender::GetCurrentSender();
  if (!toneShown || !sender) return;
  // A pending preview waits until the tone windows are back on screen.
  const bool previewHeld = sender->ContainsMessage(kMsgPreviewAgain, nullptr, nullptr);
  // The waiting preview is taken out of the queue and remembered as p1 of message 4001.
  // HandleMessage then shows the tone windows first and posts 1001 afresh, so the request is moved
  // behind them and not lost.
  if (previewHeld) sender->RemoveMessage(kMsgPreviewAgain, true);
  sender->PostMessage(this, kMsgShowToneWindows, previewHeld ? 1 : 0, 0, 20);
}

// The window adds nothing to the application's suspend and resume; the
// kit's window has no per-window part of them (the driver's windows are
// regrouped as a whole, CVXWindow::SuspendResume).
void CVellumixUI::Suspend() {}

void CVellumixUI::Resume() {}

Boolean CVellumixUI::ObeyCommand(CommandT inCommand, void* ioParam) {
  // A close becomes two commands in a row, kCmdQuit and then cmd_Close, both with the caller's
  // parameter. The answer is that of the close alone. All other commands go straight to the base
  // class.
  if (inCommand != cmd_Close) return LWindow::ObeyCommand(inCommand, ioParam);
  // The controller hears of the close before the window goes.
  LWindow::ObeyCommand(kCmdQuit, ioParam);
  return LWindow::ObeyCommand(cmd_Close, ioParam);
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
  // The test comes before TrackGoAway, so during a scan the close box does not even track the
  // mouse.
  if (mScanner && mScanner->IsScanMode()) return;
  if (!::TrackGoAway(GetMacWindow(), inEvent.where)) return;
  // A value still being edited is confirmed first, so that it is part of what SaveSettingUIFile
  // stores. Swapping the two would save the settings without the last typed entry.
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
  // The minimum is applied after the base class has fitted the window to the screen, so on a very
  // small screen the minimum size wins over the fit.
  EnforceMinimumSize(*this, outStdBounds);
}

void CVellumixUI::DrawSizeBox() {
  // The icon is looked up through the current resource file, which is why DrawFrame selects the
  // bundle's file before calling this. GetCIcon makes a new handle on each call, so it is disposed
  // of after plotting.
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

namespace {

// Queued messages the window handles (the others are ignored).
constexpr SInt32 kMsgImageChanged = 1000;
constexpr SInt32 kMsgUnsharpChanged = 1103;
constexpr SInt32 kMsgThumbnailCheck = 2100;
constexpr SInt32 kMsgStartMultiCrop = 3102;
constexpr SInt32 kMsgWaitMultiCrop = 3103;
constexpr SInt32 kMsgRowsArrived = 10000;
constexpr SInt32 kMsgPreviewEnded = 11000;

// A preview asked for again by 4001 waits this long behind the tone windows.
constexpr UInt32 kPreviewAgainDelay = 10;

// The hot spot the window's key equivalents click.
constexpr SInt16 kKeyHotSpot = 10;

// The tone windows 4001 shows in a colour mode; the last of mToneWindows is
// the black-and-white threshold window.
constexpr int kColourToneWindows = 5;
constexpr int kThresholdToneWindow = 5;

// Help tags whose text depends on the window's state.
constexpr SInt16 kTagsMainList = 16100;
constexpr SInt16 kTagsPagesList = 16101;
constexpr SInt16 kTagsCropList = 16103;
constexpr SInt16 kTagsAdjustList = 16106;
constexpr SInt16 kTitlesList = 17001;
constexpr SInt16 kZoomTitleItem = 9;
constexpr SInt16 kMultiCropTitleItem = 15;

// A broadcast's 32-bit value where the parameter points at one (the
// controls' values and the thread's counts); none reads as 0.
template <class T>
T ValueAt(void* inParam) {
  // T must match what the sender points at, for instance SInt32 for the tool buttons and UInt8 for
  // msg_NoRemoveCrop. A wider T would read beyond the sender's variable.
  return inParam ? *static_cast<const T*>(inParam) : T{};
}

// A control's click as its key equivalent makes it; a missing one is none.
void ClickControl(LView* inView, OSType inID) {
  // Simulating the click makes the control broadcast as it does for the mouse, so a key equivalent
  // takes the same path: Command-1 in advanced mode reaches ListenToMessage as PrvB and closes the
  // information window before previewing.
  if (auto* control = dynamic_cast<LControl*>(inView->FindPaneByID(PaneIDT(inID))))
    control->SimulateHotSpotClick(kKeyHotSpot);
}

bool TitleIs(LView* inView, OSType inID, SInt16 inItem) {
  Str255 title{};
  Str255 expected{};
  // The button's state is read from its title, and titles are translated, so the comparison is
  // with the string list and not with fixed text. Both are Pascal strings: the length bytes are
  // compared first, and then just that many characters.
  UUI::GetDescriptor(inView, long(inID), title);
  GetIndString(expected, kTitlesList, inItem);
  return title[0] == expected[0] && std::memcmp(title + 1, expected + 1, title[0]) == 0;
}

}  // namespace

// What ioParam points at depends on the message. Cases that dereference it directly test it first,
// ValueAt reads a null as 0, and a few cases hand the pointer on untested. A view tool that
// broadcasts no value therefore counts as turned off and changes nothing.
void CVellumixUI::ListenToMessage(MessageT inMessage, void* ioParam) {
  switch (inMessage) {
    case kPageTabsID:
      OnPanelMode();
      break;
    case Fcc("PrvB"):
      InforWindow(false);
      OnPreview(false);
      break;
    case Fcc("Scan"):
      OnScan();
      break;
    case Fcc("Cler"):
      OnClear();
      break;
    case Fcc("ZomB"):
      OnZoomPreview();
      break;
    case Fcc("PCaB"):
      DoCancel();
      break;
    case Fcc("AuCr"):
      OnAutoCropTool();
      break;
    case Fcc("Mirr"):
      OnMirrorTool();
      break;
    case Fcc("NePo"):
      OnNegaPosiTool();
      break;
    case Fcc("t 90"):
      OnRotateTool(true);
      break;
    case Fcc("t270"):
      OnRotateTool(false);
      break;
    // The view tools are radio buttons: turning one off changes nothing.
    case Fcc("tCrp"):
      if (ValueAt<SInt32>(ioParam) != 0) SetViewState(viewState_Crop);
      break;
    case Fcc("tMvI"):
      if (ValueAt<SInt32>(ioParam) != 0) SetViewState(viewState_MoveImage);
      break;
    case Fcc("tZom"):
      if (ValueAt<SInt32>(ioParam) != 0) SetViewState(viewState_Zoom);
      break;
    case Fcc("tRlr"):
      OnRulerTool(ValueAt<SInt32>(ioParam) != 0);
      break;
    case Fcc("tIfo"):
      OnSetInfoTool();
      break;
    case Fcc("ThuB"):
      InforWindowTool(false);
      OnThumbnailTool();
      break;
    case msg_Zoom:
      AdjustRulers(true);
      // Nothing to move in a view that shows the whole image.
      if (mMainView) {
        if (LPane* move = FindPaneByID(Fcc("tMvI"))) {
          if (mMainView->GetZoomRatio() == 1.0) {
            move->Disable();
          } else {
            move->Enable();
          }
        }
      }
      break;
    case msg_ScrollImageView:
      if (ioParam) {
        const auto* delta = static_cast<const SInt16*>(ioParam);
        OnScrollImageView(delta[0], delta[1]);
      }
      break;
    case msg_TrackImageView:
      if (ioParam) OnTrackImageView(*static_cast<const Point*>(ioParam));
      break;
    case msg_CropChanging:
      if (ioParam) OnCropChanging(*static_cast<const TRect<double>*>(ioParam));
      break;
    case msg_CropChanged:
      if (ioParam) OnCropChanged(*static_cast<const TRect<double>*>(ioParam));
      break;
    case msg_CropClick:
      OnImageViewClick();
      break;
    case msg_NoRemoveCrop:
      // A missing parameter reads as 0 and so runs OnNonRemovalClick, just as an explicit 0 does.
      if (ValueAt<UInt8>(ioParam) == 0) OnNonRemovalClick();
      break;
    case msg_DoubleClick:
    case Fcc("TFDc"):
      OnDoubleClick(static_cast<Point*>(ioParam));
      break;
    case CThumbnailListView::msg_FocusChanging:
      if (ioParam) OnThumbnailFocusChanging(*static_cast<const SThumbnail*>(ioParam));
      break;
    case CThumbnailListView::msg_FocusChanged:
      if (ioParam) OnThumbnailFocusChanged(*static_cast<const SThumbnail*>(ioParam));
      break;
    case Fcc("ThSz"):
      if (ioParam) ThumbnailSize(*static_cast<Rect*>(ioParam));
      break;
    case Fcc("TmPg"):
      ShowThumbProgDialog(static_cast<LWindow*>(ioParam));
      break;
    case Fcc("TmCt"):
      SetThumbnailMaximum(ValueAt<SInt32>(ioParam));
      break;
    case Fcc("TmFs"):
      SetThumbnailFilmSize(ValueAt<UInt32>(ioParam));
      break;
    case Fcc("TmIm"):
      if (ioParam) SetThumbnailImage(*static_cast<const SThumbnailInfo*>(ioParam));
      break;
    case Fcc("TmAb"):
      AbortThumbnailThread();
      break;
    case Fcc("CpFs"):
      SetCapsResult(static_cast<SCapsResult*>(ioParam));
      break;
    case Fcc("MlWi"):
      if (ioParam) OnApplyMultiWizard(*static_cast<const SMultiWizardData*>(ioParam));
      break;
    case msg_PointChanging:
      if (mHistWindow) mHistWindow->OnPointChanging(static_cast<Point*>(ioParam));
      break;
    case msg_PointSelected:
      if (mHistWindow && ioParam)
        mHistWindow->OnPointSelected(*static_cast<const TRect<double>*>(ioParam));
      break;
    case msg_PixelPoint:
      if (mAfterHistWindow) mAfterHistWindow->OnShowPixel(static_cast<Point*>(ioParam));
      break;
    default:
      break;
  }
}

// The shortcuts work only while this is the top regular window. Escape or Command-period clicks
// PrvB while a preview is being scanned, and is passed on in other cases; the remaining Command
// keys need the scanner to be idle. Whatever is not used up here goes to LCommander.
Boolean CVellumixUI::HandleKeyPress(const EventRecord& inKeyEvent) {
  const bool command = (inKeyEvent.modifiers & cmdKey) != 0;
  const char key = char(inKeyEvent.message & charCodeMask);
  const bool top = UDesktop::FetchTopRegular() == this;
  const bool scanning = mScanner && mScanner->IsScanMode();
  if (key == char_Escape || (command && key == char_Period)) {
    if (top && scanning && mScanner->IsPreScan()) {
      ClickControl(this, Fcc("PrvB"));
      return true;
    }
  } else if (command && top && !scanning) {
    switch (key) {
      case '+':
      case '-': {
        LPane* zoomTool = FindPaneByID(Fcc("tZom"));
        if (!mMainView || !zoomTool || !zoomTool->IsEnabled()) break;
        mMainView->ExecZoom(key == '+');
        LPane* moveTool = FindPaneByID(Fcc("tMvI"));
        // At ratio 1.0 the whole image is in view and there is nothing to move, so a selected move
        // tool gives way to the crop tool. The msg_Zoom case disables the move tool under the same
        // condition.
        if (mMainView->GetZoomRatio() == 1.0 && moveTool && moveTool->GetValue() != 0)
          SetViewState(viewState_Crop);
        break;  // the default handling follows
      }
      case '1':
        // A key equivalent leaves the command target where it is, so an edited field has not been
        // confirmed by losing it. Without this call the preview would run with the old value.
        CheckEditText();
        ClickControl(this, IsSimpleMode() ? Fcc("Prev") : Fcc("PrvB"));
        return true;
      case '2':
        CheckEditText();
        ClickControl(this, IsSimpleMode() ? Fcc("SScn") : Fcc("Scan"));
        return true;
      case 'W':
      case 'w':
        CheckEditText();
        SaveSettingUIFile(true);
        // As the close box: the controller must know the person closed the
        // window before the close command, which may delete this window.
        CIop::SetUICloseFlag(true);
        ProcessCommand(cmd_Close, nullptr);
        return true;
      default:
        break;
    }
  }
  return LCommander::HandleKeyPress(inKeyEvent);
}

void CVellumixUI::HandleMessage(SInt32 inMessage, unsigned long inP1, unsigned long inP2) {
  CMessageSender* sender = CMessageSender::GetCurrentSender();
  switch (inMessage) {
    case kMsgImageChanged:
    case kMsgUnsharpChanged:
      // The parameters are inverted: 0 means yes. A message posted with both left at 0 therefore
      // asks for both parts of the work, and a sender passes 1 to leave one out.
      OnImageChanged(inP1 == 0, inP2 == 0);
      break;
    case kMsgPreviewAgain:
      OnPreview(false);
      break;
    case kMsgThumbnailCheck:
      ForceThumbnailCheck();
      break;
    case kMsgStartMultiCrop: {
      // The request holds a pointer to this local list, which dies at the end of the case. The
      // command handler must have taken what it needs from it by the time ProcessCommand returns.
      TArray<SPoly> polygons;
      if (CImageView* view = GetImageView(false)) view->GetPolyCrop(polygons);
      CImage* image = GetImage(false);
      SMultiCropRequest request{GetPreviewDPI(), &polygons,
                                UInt8(image && image->GetSkipAdjustImageFlag() ? 1 : 0)};
      // The window is disabled before the command so that no click can change the crops while it
      // is being handled. If the command is refused with an exception, the window is enabled again
      // and no wait message is posted.
      SetDisableUI(true);
      try {
        ProcessCommand(kCmdMultiCrop, &request);
      } catch (const LException& refused) {
        // No multiple scan runs: nothing to wait for.
        ShowMessage(SInt16(refused.GetErrorCode()));
        SetDisableUI(false);
        break;
      }
      if (sender) sender->PostMessage(nullptr, kMsgWaitMultiCrop, 0, 0, 0);
      break;
    }
    case kMsgWaitMultiCrop:
      // The wait runs through the queue rather than in a loop: while the capability is not zero
      // the message posts itself again, and other events get their turn in between. Once it is
      // zero, the crops are reset only if the main view is still in multi-crop mode 1 and a
      // preview and the panel exist.
      if (CapNow(kCapMultiScanMode) != 0) {
        // Checked again at the next idle time.
        if (sender) sender->PostMessage(nullptr, kMsgWaitMultiCrop, 0, 0, 0);
      } else if (mMainView && mMainView->GetMultiCropMode() == 1 && mPreviewImage &&
                 mPageAdvanced && mPageAdvanced->GetAdvMain()) {
        mPageAdvanced->GetAdvMain()->OnResetMultipleCrop();
      }
      break;
    case kMsgShowToneWindows: {
      const bool colour = CapNow(kCapColorMode) != 0;
      for (int n = 0; n < int(sizeof(mToneWindows) / sizeof(mToneWindows[0])); ++n) {
        // In a colour mode the windows at indexes 0 to 4 are shown, otherwise only the one at
        // index 5. Both constants are 5 because the threshold window comes directly after the
        // colour ones.
        if (colour ? n >= kColourToneWindows : n != kThresholdToneWindow) continue;
        CToneWindow* tone = mToneWindows[n];
        if (tone && tone->GetLatentVisible()) tone->Show();
      }
      if (inP1 != 0 && sender)
        sender->PostMessage(this, kMsgPreviewAgain, 0, 0, kPreviewAgainDelay);
      break;
    }
    case kMsgRowsArrived:
      // Row messages may still be in the queue when rows are no longer wanted; with mRowsAccepted
      // off they are dropped instead of being drawn.
      if (mRowsAccepted) ShowPreview(inP1, inP2);
      break;
    case kMsgPreviewEnded:
      CloseProgressWindow();
      UpdatePort();
      break;
    default:
      break;
  }
}

namespace {

// The help tag of a pane whose text depends on the window's state; false for
// the panes whose table row stands.
bool StateTag(CVellumixUI* inUI, PaneIDT inPaneID, SBalloonTip& outTip) {
  // The tag follows the title a button shows at the moment. For ZomB, title 9 gives tag 6, or 8
  // with film thumbnails, and another title gives 7. MuCp and RsMc both go by the title of aMul,
  // not by their own, and choose between 10 and 14 and between 11 and 15.
  SInt16 list = 0;
  SInt16 index = 0;
  switch (inPaneID) {
    case Fcc("ZomB"):
      list = kTagsMainList;
      if (TitleIs(inUI, Fcc("ZomB"), kZoomTitleItem)) {
        index = IsFilmThumbnailMode() ? 8 : 6;
      } else {
        index = 7;
      }
      break;
    case Fcc("sPps"):
      list = kTagsPagesList;
      index = 9;
      break;
    case Fcc("reDu"):
      list = kTagsAdjustList;
      index = CapNow(ICAP_LIGHTPATH) == 0 ? 5 : 6;
      break;
    case Fcc("MuCp"):
      list = kTagsCropList;
      index = TitleIs(inUI, Fcc("aMul"), kMultiCropTitleItem) ? 10 : 14;
      break;
    case Fcc("RsMc"):
      list = kTagsCropList;
      index = TitleIs(inUI, Fcc("aMul"), kMultiCropTitleItem) ? 11 : 15;
      break;
    default:
      return false;
  }
  outTip = SBalloonTip{SInt32(inPaneID), list, index};
  return true;
}

}  // namespace

// True means that the row of the balloon table stands; false means that the tip has been settled
// here. A vExp control whose value message is none of the three known ones also answers false,
// with its tip left as it came.
Boolean CVellumixUI::GetBalloonStrByPaneID(SBalloonTip* ioTip, LPane* inPane) {
  if (!ioTip) return true;
  if (ioTip->paneID == SInt32(Fcc("vExp"))) {
    // A section's disclosure control tells of its own section.
    auto* control = dynamic_cast<LControl*>(inPane);
    SInt16 index = 0;
    switch (control ? control->GetValueMessage() : 0) {
      case Fcc("Vie3"):
        index = 22;
        break;
      case Fcc("Vie4"):
        index = 23;
        break;
      case Fcc("Vie5"):
        index = 26;
        break;
      default:
        break;
    }
    if (index != 0) {
      ioTip->strListID = kTagsAdjustList;
      ioTip->strIndex = index;
    }
    return false;
  }
  SBalloonTip tip{};
  if (!StateTag(this, PaneIDT(ioTip->paneID), tip)) return true;
  *ioTip = tip;
  return false;
}

Boolean CVellumixUI::GetBalloonConfirmStrByPaneID(SBalloonTip* inTip) {
  // Works out the tag again and compares it with the one given, so false means that the window's
  // state has changed and the tag no longer fits. Panes without a state-dependent tag are always
  // confirmed.
  SBalloonTip now{};
  if (!inTip || !StateTag(this, PaneIDT(inTip->paneID), now)) return true;
  return now.paneID == inTip->paneID && now.strListID == inTip->strListID &&
         now.strIndex == inTip->strIndex;
}

Boolean CVellumixUI::GetIgnoreBalloonByPaneID(long) { return true; }

long CVellumixUI::GetImageViewCount() {
  // Indexes for GetIndImageView and GetIndImage run from 1 to these counts. The film count comes
  // from the thumbnail list even when it is 0; the main view and the preview are not counted in
  // that mode.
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
  // Unlike GetIndImageView, which falls back to the main view, this answers null for a film frame
  // it cannot find. Callers have to test the result.
  if (!IsFilmThumbnailMode()) return mPreviewImage;
  SThumbnail thumbnail;
  return CThumbnailListView::GetIndThumbnail(inIndex, thumbnail, nullptr) ? thumbnail.image
                                                                          : nullptr;
}

CImageView* CVellumixUI::GetImageView(UInt8 inMainOnly) {
  CImageView* view = nullptr;
  // In film thumbnail mode the choice runs in steps: the list's first thumbnail when zoomed,
  // otherwise the focused one, then the first view by index. If none of them gives a view, or if
  // only the main view is wanted, the answer is mMainView, which is null until InitializeSetting
  // has found it.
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
    // The record is cleared for each tab, so nothing of a longer title stays behind a shorter one.
    // Its 260 bytes are the 4 leading ones plus a complete 256-byte Str255, so the title is copied
    // whole.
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
  // Counting down makes each panel and leaves the first in front: with two panels it switches to 2
  // and then to 1. The GetPanel calls below need the panels to exist, or the checks after them
  // throw. The unsigned counter ends the loop on reaching 0.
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
  // The scanner can replace the general value through this reference. GetCropAfterUndoZoom asks in
  // the same way, so a difference between its answer and mPreviewDPI means that the preview was
  // made at another resolution.
  mScanner->GetPreScanDPI(mPreviewDPI, -1, 0);
  // The buffer is zeroed and 8 bytes longer than the device name size, so a name that fills that
  // size still ends in a zero when it is passed on as a C string.
  UInt8 name[CScanner::kDeviceNameSize + 8] = {};
  mScanner->GetDeviceName(name);
  CImage::SetDeviceName(reinterpret_cast<const char*>(name));

  mScanThread = mScanner->GetScanThread();
  mSoundThread = new CSoundThread;

  // Film images and their worker exist only when a film unit is present, so mThumbnailThread may
  // be null in the rest of the class. As its listener, the window gets the thread's broadcasts in
  // ListenToMessage.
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
  // The settings are loaded after both pages have been initialised, so there are controls to
  // receive them, and before the mode is chosen, because mAdvancedMode is read directly
  // afterwards.
  LoadSettingFile();
  if (mAdvancedMode)
    AdvancedMode();
  else
    SimpleMode();
  PreviewSetting();

  CAdvMain* advanced = mPageAdvanced->GetAdvMain();
  ThrowIfNil_(advanced);
  const bool reflective = CapNow(ICAP_LIGHTPATH) == 0;
  if (mLocalizeAdjust) {
    LocalizeAdjustSetting();
    // The paper size of the other language's list falls back to "none".
    if (reflective) {
      const TItem<UInt32>* sizes = advanced->GetSupportedSizeItems();
      const UInt32 none = 0;
      const long position = sizes->GetIndex(none);
      if (sizes->GetIndex(UInt32(CapNow(ICAP_SUPPORTEDSIZES))) != position)
        advanced->OnPaperSize(position, 1, 1, 1, 0);
    }
  }
  mLocalizeAdjust = false;

  AllInitializeSetting();

  if (mResetOutputSize) {
    advanced->SetUnitsFlag(kSetUnitsOfCapability);
    // With a crop type other than 1 the saved crop is dropped and the size reset is told to reset
    // the crop too. Type 2 with a reflective source and a fixed-ratio size goes further: it
    // changes to the free size, hands the change on and rebuilds the resolution.
    const bool keep = CapNow(kCapPreviewCropType) != 1;
    if (keep) advanced->ResetSavedCrop();
    const bool fixed = CapNow(kCapPreviewCropType) == 2 && reflective && IsRatioFixedMode();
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
    // The crop is emptied in two cases: when a crop remains although there is neither a preview
    // nor a mode that allows cropping without one, and when the preview type is 0 with a crop type
    // other than 1.
    if ((!mPreviewPresent && !available && !crop.IsEmpty()) ||
        (CapNow(kCapPreviewType) == 0 && CapNow(kCapPreviewCropType) != 1))
      view->SetCropRect(Rect{0, 0, 0, 0}, false);
    // With no image on show, the crop is reported to the advanced panel directly, so its size
    // fields match the crop that the view already holds.
    if (available && !GetImage(false)) {
      view->GetCropRect(crop);
      advanced->OnCropChanged(crop);
    }
  }

  if (CapNow(ICAP_LIGHTPATH) == 1 && CapNow(kCapSavedAutoGain) == 0 && !IsAvailableCropMode())
    advanced->ResetAGSetting(0, 1);

  UpdateControls();
  advanced->StatusColorMode();

  if (mAdvancedMode) {
    if (auto* field = dynamic_cast<CVXEditText*>(FindPaneByID(Fcc("aCRs")))) {
      // The target goes to the image view first and then to the field, so the field receives it as
      // a real change even if it was the target before.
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
  // The remembered orientation belongs to the size that was chosen before the settings were
  // applied, so it must not be put back on a new one.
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
      // Asking for the purpose with true appends the custom sizes to it before the search, so a
      // custom item can be found as well. Only an item that is found and is not custom lets the
      // image keep its size; a missing or custom one leads to the reset below.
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
    // With no purpose for the image there are no units to take from one, so pixels are used.
    image->SetUnits(purposeID ? units : kUnitsPixels);
    CSimItem* purpose = CSimItem::FindItem(purposeID);
    // The size is looked for among the purpose's own sub-items first, because a purpose can hold
    // its own unregistered copy of the free size, and the swap state to reset is that of the copy
    // in use. Without a purpose the search goes by id alone.
    auto* fallback = dynamic_cast<COutputSizeItem*>(purpose ? purpose->FindSubItem(long(defaultID))
                                                            : CSimItem::FindItem(defaultID));
    if (fallback) fallback->ResetSwapWH();
    image->ResetOutputItemWH();
    mSavedSwapMode = SSavedSwapMode{};
    advanced->ScaleAdjust(image, 0);
    {
      // Broadcasts from the view are held back while the default crop is set. Otherwise
      // ListenToMessage would receive msg_CropChanged and treat the reset as a crop drawn by the
      // person. The guard ends with this block, before the tone work starts.
      StStopBroadcaster quiet(view);
      TRect<double> crop;
      GetNormalDefaultCrop(crop);
      advanced->SetCrop(fallback, crop, 0, view, 0);
      image->SetSelectInfo(crop);
      SThumbnail first;
      // When zoomed, GetImageView takes the first thumbnail of this list as the current view, so
      // that thumbnail gets the same crop and selection as the image it stands for.
      if (mZoomMode && mThumbnailListView &&
          CThumbnailListView::GetThumbnailInfo(mThumbnailListView, 1, first) && first.view) {
        first.view->SetCropRect(crop, false);
        if (first.image) first.image->SetSelectInfo(crop);
      }
    }
    if (image == GetImage(false)) advanced->ResetSavedCrop();

    const Boolean toneDisabled = tone && tone->AutoToneDisabled();
    if (CapNow(ICAP_LIGHTPATH) == 1 && CapNow(kCapSavedAutoGain) == 0 && !IsFinalZoomMode(-1)) {
      if (CMessageSender* sender = CMessageSender::GetCurrentSender())
        sender->SendMessage(nullptr, kMsgLivePreview, MakeUInt32_(1, toneDisabled),
                            reinterpret_cast<unsigned long>(view));
    } else {
      advanced->ApplyStadProcessing(toneDisabled, view, CapNow(kCapGercC) != 0, 0);
      if (tone) tone->UpdateHistogram(0);
      RefreshImage(view);
    }
  }
}

void CVellumixUI::SetDisableUI(UInt8 inDisable) {
  if (inDisable) {
    // The target is noted before Disable, since disabling the window can take the target away from
    // its panes. If the window is not on duty, the latent sub-commander is noted instead. There is
    // one saved target and no stack, so each disable is to be followed by its enable before the
    // next one.
    mSavedTarget = IsOnDuty() ? LCommander::GetTarget() : GetLatentSub();
    Disable();
  } else {
    Enable();
    if (mSavedTarget) LCommander::SwitchTarget(mSavedTarget);
    mSavedTarget = nullptr;
  }
}

// Runs when the page tabs control is drawn. The control draws first, through the next handler, and
// the size box goes on top; in the other order the control could paint over it. The current
// resource file is put back because the rest of the program shares it.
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
  // The sides are taken as doubles because the ratios below would lose their fraction in whole
  // numbers.
  double h = double(long(mPreviewFrameRect.Height()));
  double w = double(long(mPreviewFrameRect.Width()));
  if (w <= 0 || h <= 0) return;  // no preview area yet: nothing to keep the shape of
  const SInt16 margin = mAdvancedMode ? sAdvancedTopMargin : sSimpleTopMargin;
  const SInt16 orientation = SInt16(CapNow(ICAP_ORIENTATION));
  // Orientations 1 and 3 are the quarter turns, which show the preview area with its sides
  // exchanged.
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
  // Fits the longer side first and falls back to the other if the result does not fit. With a room
  // of 400 by 300 and rulers, 376 by 276 is left; an area 600 wide and 800 high gives 276 * 0.75 =
  // 207 across, which fits. With the ruler band added back, the pane becomes 231 by 300.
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
  // The rulers' band counts as part of the pane when it is centred. A 231-wide pane in a 400-wide
  // room starts 84 + 10 = 94 pixels from the frame's left edge. MoveBy takes a distance, so the
  // present position is read after the resize and subtracted.
  const SInt32 x = f.left + (roomW - width) / 2 + kLeftOffset;
  const SInt32 y = f.top + (roomH - height) / 2 + margin;
  Rect now;
  image->CalcPortFrameRect(now);
  image->MoveBy(x - now.left, y - now.top, inRefresh != 0);
}

void CVellumixUI::GetCenterOfMainScreen(LWindow* inWindow, Rect& ioBounds) {
  Rect screen = ScreenBelowTitleBar(inWindow);
  // Empty bounds ask for a default size: 95 percent of the usable height and 90 percent of the
  // width, so a room 1000 high gives 950. Bounds that are not empty keep their size unless it is
  // below the window's minimum.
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
  // The right and bottom edges are corrected first and the left and top last, so a window larger
  // than the screen keeps its top-left corner visible. On a screen from 0 to 1280, a 1400-wide
  // window asked for at 0 is first moved to -120 and then back to 0.
  if (h + width > screen.right) h = SInt16(screen.right - width);
  if (h < screen.left) h = screen.left;
  if (v + height > screen.bottom) v = SInt16(screen.bottom - height);
  if (v < screen.top) v = screen.top;
  if (inFit) {
    const Rect wanted{v, h, SInt16(v + height), SInt16(h + width)};
    Rect visible;
    ::SectRect(&wanted, &screen, &visible);
    // A resize is needed only if part of the wanted rectangle lies off the screen. The visible
    // part becomes the new size but is raised to the window's minimum, so some of the window may
    // still reach beyond the edge.
    if (!SameRect(visible, wanted)) {
      EnforceMinimumSize(*inWindow, visible);
      inWindow->ResizeWindowTo(SInt16(visible.right - visible.left),
                               SInt16(visible.bottom - visible.top));
    }
  }
  inWindow->MoveWindowTo(h, v);
}

void CVellumixUI::CheckEditText() {
  // Only a field with unconfirmed changes is touched; with another kind of target, or none, the
  // cast gives null and nothing happens.
  auto* field = dynamic_cast<CVXEditText*>(LCommander::GetTarget());
  if (field && field->IsDirty()) field->Confirm(false);
}

Boolean CVellumixUI::IsFinalZoomMode(SInt8 inZoom) {
  // -1 asks about the present zoom state, while 0 or another value asks as if zoom were off or on.
  // It then also takes a transmissive source without thumbnails.
  const bool zoomed = inZoom == -1 ? mZoomMode != 0 : inZoom != 0;
  return zoomed && CapNow(ICAP_LIGHTPATH) == TWLP_TRANSMISSIVE && CapNow(kCapThumbnail) == 0;
}

void CVellumixUI::GetCropAfterUndoZoom(TRect<double>& outCrop) {
  outCrop = TRect<double>();
  if (mMainView) mMainView->GetCropRect(outCrop);
  UInt32 normal = UInt32(CScanner::GetDPI(kResPreview, 0));
  if (mScanner) mScanner->GetPreScanDPI(normal, -1, false);
  if (mPreviewDPI == normal) return;
  // Left, top, width and height are converted, and right and bottom follow from them, so the size
  // comes from one conversion and not from the difference of two. From 300 to 75 dpi, a crop at
  // left 400 and 800 wide becomes left 100, width 200 and right 300.
  const double from = mPreviewDPI;
  const double to = normal;
  const double width = ConvertRes_(outCrop.Width(), from, to);
  const double height = ConvertRes_(outCrop.Height(), from, to);
  outCrop.left = ConvertRes_(outCrop.left, from, to);
  outCrop.top = ConvertRes_(outCrop.top, from, to);
  outCrop.right = outCrop.left + width;
  outCrop.bottom = outCrop.top + height;
}

// ---- Output size, purpose and output resolution ----

namespace {

constexpr UInt32 kPrintPurposeID = 0xA0000001;
constexpr UInt32 kFreeSizeID = 0x4B000001;
constexpr UInt32 kEitherPurposeBit = 0x8;
constexpr double kSizeUnitsPerInch = 1200;  // fixed sizes but pixel ones

// The output-resolution capability that applies: print or screen with a
// fixed size, else the free one of the light path.
TW_UINT32 ResolutionCapFor(bool inPrint, bool inScreen) {
  // Print is tested before screen. A free size counts as neither, because the callers ask
  // IsPrintItem and IsScreenItem with inAnySize false, and so it ends at the capability for its
  // light path.
  if (inPrint) return kCapPrintResolution;
  if (inScreen) return kCapScreenResolution;
  return CapNow(ICAP_LIGHTPATH) == 1 ? kCapFAUFreeResolution : kCapFreeResolution;
}

void SetResolutionCap(TW_UINT32 inID, unsigned long inDPI) {
  CCapMgr::SetCapValue(inID, CapValue(UInt32(inDPI)), TWTY_UINT32);
}

}  // namespace

CAdvMain* CVellumixUI::OutputAdvMain() const {
  return mPageAdvanced ? mPageAdvanced->GetAdvMain() : nullptr;
}

LPane* CVellumixUI::UsableOutputSizePopup() {
  // A popup whose value is below 1 has no chosen entry and is treated as missing, so callers need
  // just one null test.
  LPane* popup = GetOutputSizePopupMenuControl();
  return popup && popup->GetValue() >= 1 ? popup : nullptr;
}

LPane* CVellumixUI::GetOutputSizePopupMenuControl() {
  if (IsSimpleMode()) return mPageSimple ? mPageSimple->GetSimOutputSizeMenuPtr() : nullptr;
  CAdvMain* advanced = OutputAdvMain();
  return advanced ? advanced->GetAdvOutputSizeMenuPtr() : nullptr;
}

LPane* CVellumixUI::GetPurposePopupMenuControl() {
  if (IsSimpleMode()) return mPageSimple ? mPageSimple->GetSimPurposeMenuPtr() : nullptr;
  CAdvMain* advanced = OutputAdvMain();
  return advanced ? advanced->GetAdvPurposeMenuPtr() : nullptr;
}

CPurposeItem* CVellumixUI::GetPurposeItem(CImage* inImage, UInt8 inAppendCustom) {
  CImage* image = inImage ? inImage : GetImage(0);
  CPurposeItem* item = nullptr;
  // An image of the panel's own purpose takes it in either mode.
  if (mAdvancedMode || (image && (image->GetPurItemID() & kEitherPurposeBit))) {
    CAdvMain* advanced = OutputAdvMain();
    item = advanced ? advanced->ReturnAdvPurposeSizeItem() : nullptr;
  } else if (mPageSimple) {
    item = mPageSimple->ReturnSimPurposeSizeItem(inImage);
  }
  if (inAppendCustom && item) AppendCustomOutputSizeItem(item);
  return item;
}

COutputSizeItem* CVellumixUI::GetOutputSizeItem(CImage* inImage, CPurposeItem* inPurpose) {
  // There are two routes. With an image, the size is searched for by the image's output id among
  // its purpose's sub-items, and an id not found there gives null, not the menu's choice. Without
  // an image, the size chosen in the current page's menu is the answer, even if a purpose was
  // passed.
  CPurposeItem* purpose = inImage && !inPurpose ? GetPurposeItem(inImage, false) : inPurpose;
  if (inImage && purpose) {
    const UInt32 id = inImage->GetOutItemID();
    for (SInt32 i = 1; i <= purpose->GetSubItemCount(); ++i) {
      auto* size = dynamic_cast<COutputSizeItem*>((*purpose->GetSubItems())[i]);
      if (size && size->GetItemID() == id) return size;
    }
    return nullptr;
  }
  if (IsSimpleMode()) return mPageSimple ? mPageSimple->ReturnSimOutputSizeItem() : nullptr;
  CAdvMain* advanced = OutputAdvMain();
  return advanced ? advanced->ReturnAdvOutputSizeItem() : nullptr;
}

long CVellumixUI::FindItemFromSimID(LPane* inPopup, unsigned long inID) {
  auto* popup = dynamic_cast<LPopupButton*>(inPopup);
  MenuRef menu = popup ? popup->GetMacMenuH() : nullptr;
  if (!menu) return 0;
  // Menu positions run from 1, so 0 is free to mean not found. Each entry's reference constant
  // holds its CSimItem pointer; entries where it is 0 are passed over.
  for (UInt16 at = 1; at <= CountMenuItems(menu); ++at) {
    URefCon refCon = 0;
    GetMenuItemRefCon(menu, at, &refCon);
    auto* item = reinterpret_cast<CSimItem*>(refCon);
    if (item && item->GetItemID() == inID) return at;
  }
  return 0;
}

long CVellumixUI::FindItemFromSimID(LView* inView, long inPaneID, unsigned long inID) {
  return inView ? FindItemFromSimID(inView->FindPaneByID(PaneIDT(inPaneID)), inID) : 0;
}

void CVellumixUI::ResetPurposeItem() {
  if (IsSimpleMode() && mPageSimple) mPageSimple->ResetSimplePurposeItem(kPrintPurposeID);
}

void CVellumixUI::ResetOutputSizeItem(UInt8 inToFree, UInt8 inResetCrop, UInt8 inHandOn,
                                      UInt8 inRebuildResolution) {
  LPane* sizePopup = UsableOutputSizePopup();
  CAdvMain* advanced = OutputAdvMain();
  if (!sizePopup || !advanced) return;
  CPurposeItem* purpose = GetPurposeItem(nullptr, false);
  // The resolution and the pour type are read before the size changes, because
  // OnCommonOutputSizeItem may alter both. The old values are needed at the end to see whether the
  // pour type changed and to carry the resolution over.
  const UInt32 xResolution = UInt32(CCapMgr::GetCapValue(ICAP_XRESOLUTION, TWTY_UINT32));
  COutputSizeItem* before = GetOutputSizeItem(nullptr, nullptr);
  const UInt32 pourBefore = before ? before->GetPourType() : 0;

  long entry = sizePopup->GetValue();
  // The free size stands at a different position under each purpose, so its place is looked up by
  // id. Without a purpose the first entry is taken.
  if (inToFree) entry = purpose ? purpose->GetIndex(long(kFreeSizeID)) : 1;
  if (inToFree || inResetCrop) ResetSavedSwapMode();
  advanced->OnCommonOutputSizeItem(entry, inResetCrop, false,
                                   dynamic_cast<LPopupButton*>(GetPurposePopupMenuControl()),
                                   dynamic_cast<LPopupButton*>(sizePopup), true, inHandOn, false);

  if (!inRebuildResolution || !mAdvancedMode) return;
  COutputSizeItem* now = GetOutputSizeItem(nullptr, nullptr);
  if (now && now->IsFreeCropItem() && now->GetPourType() != pourBefore) {
    SetUpItemResolution(xResolution);
    BuildItemResolution(false, nullptr);
  }
}

void CVellumixUI::SetDefalutItemID(CImage* inImage) {
  CAdvMain* advanced = OutputAdvMain();
  if (!UsableOutputSizePopup() || !advanced) return;
  // The panel's current ids are stored in the image first, because the purpose and units asked for
  // next are those of this image. The purpose found that way is then written back.
  advanced->SetCurrentItemID(advanced->GetCurrentPurposeItemID(),
                             advanced->GetCurrentOutputSizeItemID(), inImage);
  unsigned long purposeID = 0;
  unsigned long units = 0;
  advanced->GetPurposeItemIDAndUnits(&purposeID, &units, inImage, false);
  advanced->SetCurrentItemID(purposeID, 0, inImage);
}

void CVellumixUI::SetAllImageValue(TRect<double> inRect, SThumbnail& ioThumbnail) {
  // Each film frame keeps its crop and that crop's size before a scan.
  CAdvMain* advanced = OutputAdvMain();
  const long count = CThumbnailListView::GetImageCount();
  for (long number = 1; number <= count; ++number) {
    if (!CThumbnailListView::GetIndThumbnail(number, ioThumbnail, nullptr) || !ioThumbnail.view)
      continue;
    // inRect is the method's own copy and is overwritten for each frame, so the caller's value has
    // no effect on the frames found. ioThumbnail is the caller's and keeps the last frame that was
    // read.
    ioThumbnail.view->GetCropRect(inRect);
    if (ioThumbnail.image) ioThumbnail.image->SetSelectInfo(inRect);
    if (!advanced) continue;
    CImageValue width;
    CImageValue height;
    advanced->CalcCropSize(inRect.Width(), inRect.Height(), &width, &height, ioThumbnail.view);
    advanced->SetImageValue(width, height, number);
  }
}

Boolean CVellumixUI::IsFreeItem(CImage* inImage) {
  // Goes by the size item found in the purpose, so an image whose item is missing is not free.
  // IsFreeCropImage looks only at the bits of the image's id and needs no item.
  COutputSizeItem* item = GetOutputSizeItem(inImage ? inImage : GetImage(0), nullptr);
  return item && item->IsFreeCropItem();
}

Boolean CVellumixUI::IsFreeCropImage(CImage* inImage) {
  CImage* image = inImage ? inImage : GetImage(0);
  return image && COutputSizeItem::IsFreeCropItem(image->GetOutItemID());
}

Boolean CVellumixUI::IsPurposeOf(CImage* inImage, UInt8 inAnySize, UInt32 inPurpose) {
  UInt32 purpose = 0;
  if (inImage) {
    purpose = inImage->GetPurItemID();
  } else {
    COutputSizeItem* item = GetOutputSizeItem(nullptr, nullptr);
    if (!item) return false;
    purpose = item->GetPourType();
  }
  // With inAnySize false, a free size does not count even if the purpose matches; this is what
  // sends free sizes to a resolution capability of their own. Without an image, the pour type of
  // the chosen size stands in for the purpose id.
  if (purpose != inPurpose) return false;
  return inAnySize || !IsFreeItem(inImage);
}

Boolean CVellumixUI::IsPrintItem(CImage* inImage, UInt8 inAnySize) {
  return IsPurposeOf(inImage, inAnySize, kPourTypePrint);
}

Boolean CVellumixUI::IsScreenItem(CImage* inImage, UInt8 inAnySize) {
  return IsPurposeOf(inImage, inAnySize, kPourTypeScreen);
}

Boolean CVellumixUI::IsRatioFixedMode() {
  COutputSizeItem* item = GetOutputSizeItem(nullptr, nullptr);
  // No size item at all also answers false, so this is not simply the opposite of IsFreeItem.
  return item && !item->IsFreeCropItem();
}

Boolean CVellumixUI::IsAvailAspectRatio() {
  COutputSizeItem* item = GetOutputSizeItem(nullptr, nullptr);
  CAdvMain* advanced = OutputAdvMain();
  return item && !item->IsFreeCropItem() && advanced &&
         !advanced->IsInvalidOutputSizeItem(item, true, nullptr);
}

unsigned long CVellumixUI::GetOutputResolution(CImage* inImage) {
  if (IsSimpleMode()) return mPageSimple ? mPageSimple->GetSimItemResolution(inImage) : 0;
  // Simple mode has its own resolution rule in the page. In advanced mode the value comes from one
  // of four capabilities, the same choice that SetUpItemResolution makes when it writes one.
  const TW_UINT32 cap = ResolutionCapFor(IsPrintItem(inImage, false), IsScreenItem(inImage, false));
  return UInt32(CCapMgr::GetCapValue(cap, TWTY_UINT32));
}

void CVellumixUI::SetUpItemResolution(unsigned long inDPI) {
  if (!UsableOutputSizePopup() || !mAdvancedMode) return;
  SetResolutionCap(ResolutionCapFor(IsPrintItem(nullptr, false), IsScreenItem(nullptr, false)),
                   inDPI);
}

void CVellumixUI::BuildItemResolution(UInt8 inResetDefaults, CImage* inImage) {
  if (!UsableOutputSizePopup()) return;
  if (inResetDefaults) {
    SetResolutionCap(kCapFAUFreeResolution, 1200);
    SetResolutionCap(kCapFreeResolution, 300);
    SetResolutionCap(kCapPrintResolution, 300);
    SetResolutionCap(kCapScreenResolution, 150);
  }
  CAdvMain* advanced = OutputAdvMain();
  // The reset to defaults above takes effect in both modes, but applying the resolution to the
  // panel is for advanced mode only.
  if (!mAdvancedMode || !advanced) return;
  StStopListener quiet(this);
  const unsigned long dpi = GetOutputResolution(inImage);
  const TItem<unsigned long>* table = advanced->GetResolutionItems();
  // Menu positions start at 1, so a missing table and a value that is not in it both fall below 1.
  // Position 0 then tells OnResolution to take the typed value, which is why both axis
  // capabilities are set before the call.
  long index = table ? table->GetIndex(dpi) : -1;
  if (index < 1) {
    // A resolution the panel's menu lacks is typed in.
    SetResolutionCap(ICAP_XRESOLUTION, dpi);
    SetResolutionCap(ICAP_YRESOLUTION, dpi);
    index = 0;
  }
  advanced->OnResolution(index, true);
}

void CVellumixUI::RefrectOutputSize(CImage* inImage) {
  if (IsSimpleMode()) {
    if (mPageSimple) mPageSimple->RefrectOutputSize(inImage);
    return;
  }
  CImage* image = inImage ? inImage : GetImage(0);
  auto* popup = dynamic_cast<LPopupButton*>(FindPaneByID(Fcc("SOSz")));
  if (!popup || !image) return;
  StStopBroadcaster quiet(popup);
  {
    StHideItem hidden(popup);
    // The popup's broadcasts are stopped, so showing the image's size does not act as a new choice
    // by the person. An id that the menu lacks gives the value 0.
    popup->SetValue(SInt32(FindItemFromSimID(popup, image->GetOutItemID())));
  }
  StDisableUpdate noUpdates(this);
  BuildItemResolution(false, image);
}

Boolean CVellumixUI::GetOutputDimension(unsigned long inUnits, double& outWidth, double& outHeight,
                                        CImage* inImage) {
  COutputSizeItem* item = GetOutputSizeItem(inImage, nullptr);
  if (!item || item->IsFreeCropItem()) return false;
  const double width = item->GetWidth();
  const double height = item->GetHeight();
  // Pixels to pixels needs no resolution, so the numbers are passed on as they are.
  if (inUnits == kUnitPixels && item->GetUnits() == kUnitPixels) {
    outWidth = width;
    outHeight = height;
  } else {
    // Pixels at the output resolution, or 1/1200 inch, into the asked units.
    const double perInch =
        item->GetUnits() == kUnitPixels ? double(GetOutputResolution(inImage)) : kSizeUnitsPerInch;
    // Source units per inch are divided out first. A fixed width of 4800 is 4 inches, which gives
    // 10.16 centimetres, or 1200 pixels at 300 dpi. A pixel size asked for in inches is divided by
    // the output resolution instead.
    const double scale = inUnits == kUnitPixels ? double(GetOutputResolution(inImage)) / perInch
                         : inUnits == kUnitCentimeters ? 2.54 / perInch
                                                       : 1 / perInch;
    outWidth = width * scale;
    outHeight = height * scale;
  }
  CAdvMain* advanced = OutputAdvMain();
  // The exchange comes last, so it works on the converted values and is the same for all units.
  if (advanced && advanced->GetCurrentSwapMode(inImage, -1)) std::swap(outWidth, outHeight);
  return true;
}

void CVellumixUI::CalcPrintSize(const CImageValue& inCropWidth, const CImageValue& inCropHeight,
                                unsigned long inUnits, double& outWidth, double& outHeight,
                                unsigned long inScale, CImage* inImage) {
  // A fixed size decides the result by itself and ignores crop and scale. For a free size the call
  // answers false and leaves both outputs alone, and they are set below from the crop and a
  // percentage: a crop 4 inches wide at 200 gives 8. A scale of 0 stands for the stored
  // capability.
  if (GetOutputDimension(inUnits, outWidth, outHeight, inImage)) return;
  const double scale = inScale ? double(inScale) : double(CapNow(kCapScale));
  outWidth = inCropWidth.GetValue(inUnits, -1, true) * scale / 100;
  outHeight = inCropHeight.GetValue(inUnits, -1, true) * scale / 100;
}

void CVellumixUI::ResetSavedSwapMode() { mSavedSwapMode = SSavedSwapMode{}; }

const SSavedSwapMode& CVellumixUI::GetSavedSwapMode() {
  COutputSizeItem* item = GetOutputSizeItem(nullptr, nullptr);
  // Reading also refreshes: the saved state is taken anew from the current size, or cleared if
  // there is none. The answer refers to the member itself, so a later reset changes what the
  // caller holds; copy it to keep it.
  if (!item) {
    ResetSavedSwapMode();
    return mSavedSwapMode;
  }
  mSavedSwapMode.itemID = item->GetItemID();
  mSavedSwapMode.swap = item->GetSwapMode();
  return mSavedSwapMode;
}

void CVellumixUI::SetSavedSwapMode() {
  // An item id of 0 marks the saved state as empty, as ResetSavedSwapMode leaves it.
  if (mSavedSwapMode.itemID == 0) return;
  COutputSizeItem* item = GetOutputSizeItem(nullptr, nullptr);
  if (!item || !IsAvailableCropMode() || item->IsFreeCropItem() || item->GetItemID() == 0) return;
  // SwapWH exchanges the sides on each call, so it is called only if the present orientation
  // differs from the saved one. Comparing both with 0 first keeps two different non-zero values
  // from counting as a difference.
  if ((item->GetSwapMode() != 0) != (mSavedSwapMode.swap != 0)) item->SwapWH();
}
