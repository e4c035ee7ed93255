/*
 * Builds the advanced page and keeps its stack of sections in order. FinishCreateSelf makes the
 * three controllers, links them to the controls and appends the sections; Initialize needs those
 * controllers and comes later, creating the tone windows and handing them to the main window. A
 * show-or-hide message runs from the capability values through SectionMask to ShowHideView, after
 * which AdjustViews closes the gaps. The mask last applied is kept, so only differences are acted
 * on. Guards that suspend drawing, and the main window's intake of the tone windows, stand at the
 * end.
 */
#include "core/advanced/CPageAdvanced.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "core/advanced/CAdvImage.h"
#include "core/advanced/CAdvMain.h"
#include "core/base/ColorModes.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/CToneWindow.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/Twain.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/UUI.h"
#include "platform/Exception.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LMenuController.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/UDesktop.h"
#include "platform/classlib/UReanimator.h"
#include "platform/memory/Memory.h"
#include "platform/resources/Resources.h"
#include "platform/windowmgr/Windows.h"

// May be null, in which case Initialize hands over no panes.
CVellumixUI* CPageAdvanced::sMainUI = nullptr;

const CPageAdvanced::SAdvancedIcon CPageAdvanced::sAdvancedIcon[15] = {
    {Fcc("KPro"), 20003}, {Fcc("Cha1"), 20000}, {Fcc("TnBC"), 20104}, {Fcc("TnGm"), 20105},
    {Fcc("TnHg"), 20106}, {Fcc("TnCv"), 20107}, {Fcc("TnBW"), 30007}, {Fcc("ToSe"), 20118},
    {Fcc("OsIC"), 20400}, {Fcc("ToLo"), 20100}, {Fcc("ToSa"), 20101}, {Fcc("stHo"), 20202},
    {Fcc("icWi"), 20201}, {Fcc("stVe"), 20202}, {Fcc("icHe"), 20201},
};

namespace {

// The order is a contract with SetAdvancedPanes, which casts by index. That is why 1008 stands
// before 1007: index 4 must be the CAfterHistWindow and index 5 the CHalftoneWindow.
const short sFloatingWindows[] = {1003, 1004, 1005, 1006, 1008, 1007};
// The order here is the order on screen: AppendView adds to mSections in this sequence and
// AdjustViews stacks from its first entry down.
const long sSectionLayouts[] = {2006, 2007, 2008, 2009, 2010, 2011, 2004, 2002, 2003};

// The disclosure icon of an expandable section in each state.
constexpr SInt32 kIconExpanded = 30100;
constexpr SInt32 kIconCollapsed = 30200;
// Film-size menus: the holders of models that name them, else plain sizes.
constexpr ResIDT kFilmSizeMenuHolders = 4005;
constexpr ResIDT kFilmSizeMenu = 16070;

// A section counts as shown while it is not hidden itself, so the stack is
// right whether or not the page is on screen yet.
bool IsShown(const LPane* inPane) { return inPane->GetVisibleState() != triState_Off; }

bool HasLayout(short inLayoutID) {
  return GetResource(ResType(Fcc("PPob")), inLayoutID) != nullptr;
}

// A controller that cannot be had ends the page's creation.
template <class T>
T* MakeController(CPageAdvanced* inPage) {
  // The nothrow form gives null on failure, which is turned into an OSErr. MemError may still
  // report no error at that point, so memFullErr stands in.
  T* controller = new (std::nothrow) T(inPage);
  if (!controller) {
    OSErr err = MemError();
    ThrowOSErr_(err ? err : memFullErr);
  }
  return controller;
}

}  // namespace

// Climbs the superviews to the topmost one; null gives null.
LView* MainWindowViewOf(LView* inPage) {
  LView* view = inPage;
  while (view && view->GetSuperView()) view = view->GetSuperView();
  return view;
}

CPageAdvanced::CPageAdvanced(LStream* inStream) : LView(inStream) {}

// The controllers are owned and deleted here. The section views are merely dropped from the list,
// not deleted.
CPageAdvanced::~CPageAdvanced() {
  delete mAdvMain;
  mAdvMain = nullptr;
  delete mAdvImage;
  mAdvImage = nullptr;
  delete mAdvTone;
  mAdvTone = nullptr;
  mSections.RemoveAllItemsAfter(0);
}

void CPageAdvanced::FinishCreateSelf() {
  LView* mainWindow = MainWindowViewOf(this);
  // All three controllers must exist before the sections are appended, because AppendView links
  // each of them to the new section's controls.
  mAdvMain = MakeController<CAdvMain>(this);
  UReanimator::LinkListenerToControls(mAdvMain, this, kListenerList);
  UUI::AddListener(mainWindow, Fcc("ImgV"), mAdvMain);
  mAdvImage = MakeController<CAdvImage>(this);
  UReanimator::LinkListenerToControls(mAdvImage, this, kListenerList);
  UUI::AddListener(mainWindow, Fcc("ImgV"), mAdvImage);
  mAdvTone = MakeController<CAdvTone>(this);
  UReanimator::LinkListenerToControls(mAdvTone, this, kListenerList);
  UUI::AddListener(mainWindow, Fcc("ImgV"), mAdvTone);
  UReanimator::LinkListenerToControls(this, this, kListenerList);

  for (const SAdvancedIcon& icon : sAdvancedIcon)
    UIcons::SetIcon(mainWindow, long(icon.paneID), icon.iconID);

  LView* container = SectionContainer();
  if (container)
    for (long layout : sSectionLayouts) AppendView(container, layout);
  // Sections that have a vExp control start collapsed; others keep their full height. OnExpandView
  // restacks after each one it changes, and the call below also covers the case where none had
  // such a control.
  for (SInt32 i = 1; i <= mSections.GetCount(); ++i) OnExpandView(mSections[i], 0);
  AdjustViews(container);
}

// Hands out the shared table itself, not a copy, so the caller must neither change nor free it.
// The result is its number of entries, 6.
long CPageAdvanced::GetFloatingWindowID(short** outIDs) {
  *outIDs = const_cast<short*>(sFloatingWindows);
  return long(std::size(sFloatingWindows));
}

void CPageAdvanced::Initialize() {
  // Comes first because the tone windows created below are initialized with this controller.
  mAdvTone->Initialize();
  auto* commander = dynamic_cast<LCommander*>(MainWindowViewOf(this));
  {
    // Keeps the curves from being calculated while the windows are set up one by one; they are
    // calculated once near the end of this method.
    StDisableCalcTone noCurves(mAdvTone);
    for (short id : sFloatingWindows) {
      // The tone tools come with their layouts; a build without one has none.
      if (!HasLayout(id)) continue;
      if (auto* tone = dynamic_cast<CToneWindow*>(LWindow::CreateWindow(id, commander)))
        tone->Initialize(mAdvTone, sMainUI);
    }
  }
  if (sMainUI) {
    // A window that was not created leaves a null at its index, so the others keep their places.
    CToneWindow* windows[6] = {};
    for (size_t n = 0; n < std::size(sFloatingWindows); ++n)
      windows[n] = dynamic_cast<CToneWindow*>(LWindow::FindWindowByID(sFloatingWindows[n]));
    LView* sections[3] = {};
    const PaneIDT sectionIDs[3] = {Fcc("Vie3"), Fcc("Vie4"), Fcc("Vie5")};
    for (size_t n = 0; n < 3; ++n) sections[n] = dynamic_cast<LView*>(FindPaneByID(sectionIDs[n]));
    sMainUI->SetAdvancedPanes(windows, sections);
  }

  if (auto* filmSizes = dynamic_cast<LMenuController*>(FindPaneByID(Fcc("aFSz"))))
    filmSizes->SetMenuID(CScanner::GetDeviceType(kDeviceField8) ? kFilmSizeMenuHolders
                                                                : kFilmSizeMenu);

  mAdvMain->Initialize();
  mAdvImage->Initialize();
  mAdvTone->OnCalcToneCurve(true);
  if (CInfoWindow* palette = CInfoWindow::GetInfoWindow()) palette->UpdateInfo(Fcc("_All"));
}

void CPageAdvanced::ShowToneWindow(short inWindowID) {
  auto* tone = dynamic_cast<CToneWindow*>(LWindow::FindWindowByID(inWindowID));
  if (!tone) return;
  tone->Show();
  // A tone window opened under an alert waits behind it.
  if (LWindow* modal = UDesktop::FetchBottomModal())
    SendBehind(tone->GetMacWindow(), modal->GetMacWindow());
  else
    BringToFront(tone->GetMacWindow());
}

// A button's message is also its pane ID. Tone buttons map to window IDs through the table, while
// Vie3, Vie4 and Vie5 name the section to find, with -1 asking OnExpandView to toggle it.
void CPageAdvanced::ListenToMessage(MessageT inMessage, void*) {
  static const struct {
    MessageT message;
    short window;
  } sToneButtons[] = {
      {Fcc("TnBC"), 1003}, {Fcc("TnGm"), 1004}, {Fcc("TnHg"), 1005},
      {Fcc("TnCv"), 1006}, {Fcc("TnBW"), 1007}, {Fcc("ToSe"), 1008},
  };
  for (const auto& button : sToneButtons)
    if (button.message == inMessage) return ShowToneWindow(button.window);
  if (inMessage == Fcc("Vie3") || inMessage == Fcc("Vie4") || inMessage == Fcc("Vie5")) {
    LView* mainView = MainWindowViewOf(this);
    if (auto* section = dynamic_cast<LView*>(mainView->FindPaneByID(PaneIDT(inMessage))))
      OnExpandView(section, -1);
  }
}

void CPageAdvanced::HandleMessage(SInt32 inMessage, unsigned long, unsigned long) {
  if (inMessage == kMsgShowHideSections) HandleShowHideView();
}

// ---- Sections ----

LView* CPageAdvanced::SectionContainer() {
  return dynamic_cast<LView*>(MainWindowViewOf(this)->FindPaneByID(Fcc("imaP")));
}

void CPageAdvanced::AppendView(LView* inContainer, long inLayoutID) {
  if (!HasLayout(short(inLayoutID))) return;
  LView* section =
      UReanimator::CreateView(ResIDT(inLayoutID), inContainer, LCommander::GetDefaultCommander());
  if (!section) return;
  SDimension16 size;
  section->GetFrameSize(size);
  // The user constant of a section holds its height, whereas that of its vExp control holds 1 for
  // expanded and 0 for collapsed.
  section->SetUserCon(size.height);
  mSections.AddItem(section);
  UReanimator::LinkListenerToControls(this, section, ResIDT(inLayoutID));
  UReanimator::LinkListenerToControls(mAdvMain, section, ResIDT(inLayoutID));
  UReanimator::LinkListenerToControls(mAdvImage, section, ResIDT(inLayoutID));
  UReanimator::LinkListenerToControls(mAdvTone, section, ResIDT(inLayoutID));
}

// Moves each shown section so that its top meets the bottom of the shown one before it; hidden
// ones take no room. With heights 100, 50 (hidden) and 60, the tops come to 0 and 100 and the
// image height to 160.
void CPageAdvanced::AdjustViews(LView* inContainer) {
  if (!inContainer) return;
  SInt16 width = 0, height = 0;
  LView* previous = nullptr;
  for (SInt32 i = 1; i <= mSections.GetCount(); ++i) {
    LView* section = mSections[i];
    if (!IsShown(section)) continue;
    SDimension16 size;
    section->GetFrameSize(size);
    width = std::max(width, size.width);
    height = SInt16(height + size.height);
    Rect reference{};
    if (previous) {
      previous->CalcPortFrameRect(reference);
    } else {
      // The top of the container's image, in port coordinates.
      Point top;
      inContainer->ImageToLocalPoint(SPoint32{0, 0}, top);
      inContainer->LocalToPortPoint(top);
      reference = Rect{top.v, top.h, top.v, top.h};
    }
    Rect frame;
    section->CalcPortFrameRect(frame);
    // If the section above ends at 100 and this one starts at 130, it moves by -30. The move asks
    // for no redraw; the single Refresh at the end covers them all.
    section->MoveBy(0, reference.bottom - frame.top, false);
    previous = section;
  }
  inContainer->ResizeImageTo(width, height, false);
  inContainer->Refresh();
}

void CPageAdvanced::OnExpandView(LView* inSection, long inExpand) {
  if (!inSection) return;
  auto* control = dynamic_cast<LControl*>(inSection->FindPaneByID(Fcc("vExp")));
  if (!control) return;
  LPane* inner = inSection->FindPaneByID(Fcc("vISt"));
  Rect sectionFrame{}, innerFrame{};
  inSection->CalcPortFrameRect(sectionFrame);
  if (inner) inner->CalcPortFrameRect(innerFrame);
  if (inExpand == -1) inExpand = control->GetUserCon() != 0 ? 0 : 1;
  // The change is measured from the section's bottom to the inner pane's top or bottom. With a
  // section from 0 to 120 and an inner pane from 40 to 120, collapsing gives 40 - 120 = -80 and so
  // a height of 40; collapsing again gives 0.
  SInt16 change;
  if (inExpand == 0) {
    control->SetUserCon(0);
    UIcons::SetIcon(inSection, long(Fcc("vExp")), kIconCollapsed);
    if (inner) inner->Hide();
    change = SInt16(innerFrame.top - sectionFrame.bottom);
  } else {
    control->SetUserCon(1);
    UIcons::SetIcon(inSection, long(Fcc("vExp")), kIconExpanded);
    if (inner) inner->Show();
    change = SInt16(innerFrame.bottom - sectionFrame.bottom);
  }
  inSection->ResizeFrameBy(0, change, true);
  SDimension16 size;
  inSection->GetFrameSize(size);
  inSection->SetUserCon(size.height);
  AdjustViews(SectionContainer());
}

// Acts only when the state differs, and does nothing for an ID not in the list. Passing false for
// inAdjust lets a caller change several sections and restack once afterwards.
void CPageAdvanced::ShowHideView(LView* inContainer, long inPaneID, bool inShow, bool inAdjust) {
  for (SInt32 i = 1; i <= mSections.GetCount(); ++i) {
    LView* section = mSections[i];
    if (section->GetPaneID() != PaneIDT(inPaneID)) continue;
    if (inShow && !IsShown(section)) {
      section->Show();
    } else if (!inShow && IsShown(section)) {
      section->Hide();
      SDimension16 size;
      section->GetFrameSize(size);
      section->SetUserCon(size.height);
    }
    if (inAdjust) AdjustViews(inContainer);
    return;
  }
}

// Starts with every bit set and clears the sections that do not apply; the bits follow
// sBitSections in HandleShowHideView. Glass in a colour mode with setting 0 clears just bits 6 and
// 7, giving 0xFFFFFF3F. Bits 8 to 31 stay set, so the result is never 0.
UInt32 CPageAdvanced::SectionMask(SInt32 inLightPath, SInt32 inColorSetting, SInt32 inColorMode,
                                  SInt32 inFilmType) {
  const bool film = inLightPath == 1;
  const bool blackWhite = inColorMode == kColorModeBlackWhite;
  UInt32 mask = 0xFFFFFFFF;
  auto clear = [&mask](int bit, bool when) {
    if (when) mask &= ~(UInt32(1) << bit);
  };
  clear(0, inColorSetting == 1 || inColorSetting == 2 || blackWhite);
  clear(1, blackWhite);
  clear(2, film || blackWhite);
  clear(3, (film && (inFilmType == 2 || inFilmType == 3)) || blackWhite);
  clear(4, !IsColorMode(inColorMode) || inColorSetting != 0 || blackWhite);
  clear(5, blackWhite);
  clear(6, !film);
  clear(7,
        !film || CScanner::GetDeviceType(kDeviceField6) == 0 || (film && IsGrayMode(inColorMode)));
  return mask;
}

void CPageAdvanced::HandleShowHideView() {
  const SInt32 lightPath = SInt32(CCapMgr::GetCapValue(ICAP_LIGHTPATH, -1));
  const SInt32 colorMode = SInt32(CCapMgr::GetCapValue(kCapColorMode, -1));
  const UInt32 mask = SectionMask(lightPath, SInt32(CCapMgr::GetCapValue(kCapColorSetting, -1)),
                                  colorMode, SInt32(CCapMgr::GetCapValue(kCapFilmType, -1)));
  LView* container = SectionContainer();
  static const PaneIDT sBitSections[8] = {Fcc("Vie6"), Fcc("Vie7"), Fcc("Vie8"), Fcc("Vie9"),
                                          Fcc("Vi10"), Fcc("Vi11"), Fcc("Vie5"), Fcc("Vie3")};
  for (int bit = 0; bit < 8; ++bit) {
    const UInt32 b = UInt32(1) << bit;
    // A stored mask of 0 cannot come from SectionMask, so it means that none has been applied yet,
    // and all eight sections are then set.
    if (mSectionMask == 0 || (mask & b) != (mSectionMask & b))
      ShowHideView(container, long(sBitSections[bit]), (mask & b) != 0, false);
  }
  if (mask == mSectionMask) return;

  // On the glass in black and white the first section left after grain
  // correction would open with a separator under nothing.
  if (lightPath == 0 && colorMode == kColorModeBlackWhite) {
    bool afterGrain = false;
    for (SInt32 i = 1; i <= mSections.GetCount(); ++i) {
      LView* section = mSections[i];
      // Sections up to and including Vi11 are passed over; the first shown one after it loses its
      // separator.
      if (!afterGrain) {
        afterGrain = section->GetPaneID() == Fcc("Vi11");
        continue;
      }
      if (!IsShown(section)) continue;
      // Remembered so that the other branch can show the same separator again when the mask next
      // changes.
      mSeparator = section->FindPaneByID(Fcc("Sepa"));
      if (mSeparator) mSeparator->Hide();
      break;
    }
  } else if (mSeparator) {
    mSeparator->Show();
  }
  AdjustViews(container);
  // Stored last, since the comparisons above need the previous mask.
  mSectionMask = mask;
}

// ---- Guards ----

StDisableDrawSelf::StDisableDrawSelf(CImageView* inView)
    : StDisableOpr(inView ? inView->GetDrawSuspension() : nullptr) {}

StDisableDrawInfo::StDisableDrawInfo(CInfoWindow* inPalette) : mPalette(inPalette) {
  if (mPalette) mPalette->DisableDraw();
}

StDisableDrawInfo::~StDisableDrawInfo() {
  // Holds can be nested: only the one that brings the count back to 0 flushes the rows. A null
  // palette is skipped in both places.
  if (mPalette && mPalette->EnableDraw() == 0) mPalette->FlushInfo();
}

// ---- What the page hands the main window ----

void CVellumixUI::SetAdvancedPanes(CToneWindow* const inToneWindows[6],
                                   LView* const inSections[3]) {
  // Copies pointers only. The casts rely on the order of sFloatingWindows, and a missing window,
  // or one of another class, gives a null member.
  std::copy(inToneWindows, inToneWindows + 6, mToneWindows);
  mBriContWindow = dynamic_cast<CBriContWindow*>(mToneWindows[0]);
  mGammaWindow = dynamic_cast<CGammaWindow*>(mToneWindows[1]);
  mHistWindow = dynamic_cast<CHistWindow*>(mToneWindows[2]);
  mToneCurveWindow = dynamic_cast<CToneCurveWindow*>(mToneWindows[3]);
  mAfterHistWindow = dynamic_cast<CAfterHistWindow*>(mToneWindows[4]);
  mHalftoneWindow = dynamic_cast<CHalftoneWindow*>(mToneWindows[5]);
  std::copy(inSections, inSections + 3, mAdvancedSections);
}
