/*
 * Builds a row or column of tab buttons from a resource list, keeps track of the selected one and
 * draws the coloured panel they belong to. Init makes the strip, then InitializeTab stores colours
 * and direction and loads the tabs, so the two must run in that order. A tab's position among the
 * strip's subpanes is its index, and its pane identifier doubles as its value message, which is
 * how ListenToMessage gets from a click back to the tab. PostSetValue and ListenToMessage bring
 * the control's value into step with mSelectedTab. Drawing goes from the surroundings to the
 * panel's edges and then to its interior.
 */
#include "core/uikit/CVXTabsControl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/uikit/UVXDrawingUtils.h"
#include "platform/appearance/Appearance.h"
#include "platform/bundles/CFBase.h"
#include "platform/bundles/CFString.h"
#include "platform/classlib/LException.h"
#include "platform/classlib/LStream.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/classlib/UTextTraits.h"
#include "platform/memory/Memory.h"
#include "platform/quickdraw/Ports.h"
#include "platform/quickdraw/Text.h"
#include "platform/resources/Resources.h"

namespace {

// Part numbers handed to UVXDrawingUtils. Corners and their shadows are separate parts because an
// inactive panel draws its corners bare; the top left corner has no shadow part.
enum : ETabsParts {
  kTopLeftCorner = 7,
  kTopRightCorner = 8,
  kBottomLeftCorner = 9,
  kBottomRightCorner = 10,
  kTopRightShadow = 12,
  kBottomLeftShadow = 13,
  kBottomRightShadow = 14,
};
constexpr RGBColor kBlack{0, 0, 0};

// Both zero and kNoIconID mean a tab without an icon, so neither adds the icon's room to its
// width.
bool HasIcon(SInt16 iconID) { return iconID != 0 && iconID != CVXTabsButton::kNoIconID; }

// Pascal strings: the first byte is the length. Comparing it first lets memcmp run over exactly
// that many bytes, and the match is case sensitive.
bool SameTitle(ConstStringPtr a, ConstStringPtr b) {
  return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

}  // namespace

// The result fills exactly four characters. The "%-2d" pads on the right, so 7 gives "tb7 " and 42
// gives "tb42"; 123 gives "t123" and 1234 gives "1234". The modulo keeps the last form at four
// digits, so 12345 becomes "2345" and identifiers repeat from there on.
PaneIDT MakeTabButtonID(SInt32 counter) {
  char text[16];
  if (counter < 100) {
    std::snprintf(text, sizeof text, "tb%-2d", static_cast<int>(counter));
  } else if (counter < 1000) {
    std::snprintf(text, sizeof text, "t%03d", static_cast<int>(counter));
  } else {
    std::snprintf(text, sizeof text, "%04d", static_cast<int>(counter % 10000));
  }
  // The first character goes into the high byte, the same layout as a four-character constant.
  return (PaneIDT(UInt8(text[0])) << 24) | (PaneIDT(UInt8(text[1])) << 16) |
         (PaneIDT(UInt8(text[2])) << 8) | PaneIDT(UInt8(text[3]));
}

CVXTabsControl::CVXTabsControl(LStream* inStream) : CVXTabsControl(inStream, 0) {}

CVXTabsControl::CVXTabsControl(LStream* inStream, ClassIDT inImpID)
    : LTabsControl(inStream, inImpID) {
  // The implementation comes from the base constructor, chosen by inImpID. Another implementation
  // class cannot take the extra tab data, so construction stops with paramErr. The stream must
  // stand just behind the base class's data at this point.
  auto* imp = dynamic_cast<CVXTabsControlImp*>(mControlImp);
  if (!imp) ThrowOSErr_(paramErr);
  imp->ReadDataFromStream(inStream);
}

CVXTabsControl::CVXTabsControl(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo,
                               MessageT inValueMessage, SInt16 inControlKind, ResIDT inTabListID,
                               SInt16 inInitialTab, UInt32 inFlags, const RGBColor& inSelected,
                               const RGBColor& inUnselected, const RGBColor& inBack,
                               UInt32 inTitleMargin, ClassIDT inImpID)
    : LTabsControl(inPaneInfo, inViewInfo, inValueMessage, inControlKind, inTabListID, inInitialTab,
                   inImpID) {
  auto* imp = dynamic_cast<CVXTabsControlImp*>(mControlImp);
  if (!imp) ThrowOSErr_(paramErr);
  imp->InitializeTab(inFlags, inSelected, inUnselected, inBack, inTitleMargin);
}

CVXTabsControl::~CVXTabsControl() = default;

CVXTabsControlImp::CVXTabsControlImp(LStream* inStream) : LGAControlImp(inStream) {}

CVXTabsControlImp::CVXTabsControlImp(LControlPane* inControlPane) : LGAControlImp(nullptr) {
  mControlPane = inControlPane;
}

// The strip was created as a subpane of the control pane, so it is not deleted here; the
// implementation merely drops its pointer.
CVXTabsControlImp::~CVXTabsControlImp() { mTabStrip = nullptr; }

// The size class must be known before BuildTabButtonView, which takes the strip's height from
// GetStripThickness: 20 for kind 128 and 19 for other kinds. The pane's value still holds the
// number of the tab list resource here and is saved, because loading the list later replaces it
// with a tab index.
void CVXTabsControlImp::Init(LControlPane* inPane, SInt16 inControlKind, ConstStringPtr inTitle,
                             ResIDT inTextTraitsID, SInt32 inRefCon) {
  UVXDrawingUtils::Initialize();
  LGAControlImp::Init(inPane, inControlKind, inTitle, inTextTraitsID, inRefCon);
  mTextTraitsID = inTextTraitsID;
  mLargeTabs = inControlKind == 128;
  mTabListID = inPane->GetValue();
  BuildTabButtonView();
}

void CVXTabsControlImp::ReadDataFromStream(LStream* inStream) {
  UInt32 flags = 0, margin = 0;
  RGBColor colours[3];
  *inStream >> flags;
  for (RGBColor& c : colours) *inStream >> c.red >> c.green >> c.blue;
  *inStream >> margin;
  InitializeTab(flags, colours[0], colours[1], colours[2], margin);
}

// The fields are stored before anything else because IsEast reads mFlags, and the tabs made at the
// end copy the colours, margin and direction when they are created. Setting the fields after
// loading would leave those tabs with the defaults.
void CVXTabsControlImp::InitializeTab(UInt32 inFlags, const RGBColor& inSelected,
                                      const RGBColor& inUnselected, const RGBColor& inBack,
                                      UInt32 inTitleMargin) {
  mFlags = inFlags;
  mSelectedColor = inSelected;
  mUnselectedColor = inUnselected;
  mBackColor = inBack;
  mTitleMargin = inTitleMargin;
  if (IsEast()) {
    // A column along the right edge: the tabs, then two columns of shadow.
    Rect frame;
    CalcLocalControlRect(frame);
    SInt16 t = GetStripThickness();
    // Init built the strip as a row across the top, before the flags were known, so it is turned
    // into a column here. With a frame 200 wide and a thickness of 19, the strip becomes 21 wide
    // and moves right by 179, which puts its right edge at 200.
    mTabStrip->ResizeFrameTo(SInt16(t + 2), SInt16(frame.bottom - frame.top - 20), false);
    mTabStrip->MoveBy(frame.right - frame.left - t - 2, 0, false);
    // Unbound on the left, the column keeps its width and follows the right edge when the control
    // is resized.
    mTabStrip->SetFrameBinding(SBooleanRect{false, true, true, true});
  }
  LoadTabTitlesFromTabList(static_cast<ResIDT>(mTabListID), 1);
}

// Makes the strip in its north form, as wide as the control and bound left and right. Naming the
// control pane as superview puts the strip among the control's subpanes, where FindPaneByID and
// the drawing loop meet it.
CVXTabsButtonView* CVXTabsControlImp::BuildTabButtonView() {
  Rect frame;
  CalcLocalControlRect(frame);
  SPaneInfo pane;
  pane.paneID = kStripID;
  pane.width = SInt16(frame.right - frame.left);
  pane.height = GetStripThickness();
  pane.bindings = SBooleanRect{true, false, true, false};
  pane.left = frame.left;
  pane.top = frame.top;
  pane.superView = mControlPane;
  mTabStrip = new CVXTabsButtonView(pane, SViewInfo{});
  return mTabStrip;
}

// Adds the listed tabs first and sets the limits afterwards, so SetMaxValue, when it receives the
// count, finds that many tabs and adds no blank ones. If the resource is not found, count stays 0,
// the limits and value are left alone and no tab is added.
void CVXTabsControlImp::LoadTabTitlesFromTabList(ResIDT inResID, SInt16 inInitialTab) {
  SInt32 count = 0;
  if (Handle h = GetResource(Fcc("tab#"), inResID)) {
    std::vector<STabListEntry> tabs =
        ReadTabList(reinterpret_cast<const UInt8*>(*h), static_cast<size_t>(GetHandleSize(h)));
    ReleaseResource(h);
    for (const STabListEntry& tab : tabs) {
      Str255 title;
      title[0] = static_cast<UInt8>(tab.title.size());
      std::memcpy(title + 1, tab.title.data(), tab.title.size());
      AddTabButton(title, tab.iconID, false);
    }
    count = static_cast<SInt32>(tabs.size());
  }
  if (count > 0) {
    // The value still names the list: clear it so the limits select nothing.
    mControlPane->StoreValue(0);
    mControlPane->SetMinValue(1);
    mControlPane->SetMaxValue(count);
  }
  // An index beyond the tabs is ignored, so with three tabs an initial tab of 5 leaves none
  // selected and the next line stores 0. The selection itself does not touch the control's value,
  // hence the explicit store.
  if (inInitialTab > 0) SetSelectedTabButtonByIndex(inInitialTab, true);
  if (count > 0) mControlPane->StoreValue(GetCurrentTabIndex());
}

// The new tab starts where the last one ends. Size and location are given as if the strip ran
// across the top, and CreateTabButton turns them for an east strip.
CVXTabsButton* CVXTabsControlImp::AddTabButton(ConstStringPtr inTitle, SInt16 inIconID,
                                               Boolean inSelect) {
  SDimension16 size{CalcTabButtonWidth(inTitle, HasIcon(inIconID)), GetStripThickness()};
  SPoint32 location{GetLastTabButtonLocation(), 0};
  PaneIDT id = 0;
  GetTabButtonID(id);
  return CreateTabButton(inTitle, inIconID, id, size, location, inSelect);
}

// Expects width and horizontal position to be measured along the strip in both directions. The new
// tab joins the strip at the end of its subpanes, whatever its location, so a caller who wants it
// elsewhere in the order must move it, as InsertTabButtonAt does.
CVXTabsButton* CVXTabsControlImp::CreateTabButton(ConstStringPtr inTitle, SInt16 inIconID,
                                                  PaneIDT inPaneID, SDimension16 inSize,
                                                  SPoint32 inLocation, Boolean inSelect) {
  SPaneInfo pane;
  pane.paneID = inPaneID;
  pane.width = inSize.width;
  pane.height = inSize.height;
  pane.left = inLocation.h;
  pane.top = inLocation.v;
  pane.superView = mTabStrip;
  if (IsEast()) {
    // Across the column, its length running downward.
    std::swap(pane.width, pane.height);
    std::swap(pane.left, pane.top);
  }
  // The pane identifier is also the value message, and ListenToMessage relies on that to find the
  // sender. The value runs from 0 to 1, where 1 means selected.
  SControlInfo control{inPaneID, inSelect ? 1 : 0, 0, 1};
  auto* tab = new CVXTabsButton(pane, control, inTitle, true, mTextTraitsID, inIconID, mLargeTabs,
                                IsEast(), mTitleMargin);
  tab->SetTabsColor(mSelectedColor, mUnselectedColor);
  tab->FinishCreate();
  tab->AddListener(this);
  if (inSelect) SetSelectedTabButton(tab, true, true);
  return tab;
}

// Length is measured along the strip, so a north tab of 80 by 19 and an east tab of 19 by 80 both
// give 80.
SInt32 CVXTabsControlImp::TabLength(const CVXTabsButton* inTab) const {
  SDimension16 size;
  inTab->GetFrameSize(size);
  return IsEast() ? size.height : size.width;
}

SInt32 CVXTabsControlImp::TabStart(const CVXTabsButton* inTab) const {
  Rect r;
  inTab->CalcLocalFrameRect(r);
  return IsEast() ? r.top : r.left;
}

// The tab at inIndex itself stays put. A negative delta closes a gap, and an index at or past the
// last tab moves none.
void CVXTabsControlImp::ShiftTabsAfter(SInt32 inIndex, SInt32 inDelta, Boolean inRefresh) {
  for (SInt32 i = inIndex + 1; i <= GetTabButtonCount(); ++i) {
    CVXTabsButton* tab = GetTabButtonByIndex(i);
    if (IsEast()) {
      tab->MoveBy(0, inDelta, inRefresh);
    } else {
      tab->MoveBy(inDelta, 0, inRefresh);
    }
  }
}

// Selection and length have to be read before the tab is deleted. Afterwards the following tab
// already has the removed one's index, so shifting starts after inIndex - 1. With tabs starting at
// 0, 50 and 110, removing the second, 60 long, moves the third to 50.
void CVXTabsControlImp::RemoveTabButtonAt(SInt32 inIndex) {
  CVXTabsButton* tab = GetTabButtonByIndex(inIndex);
  if (!tab) return;
  Boolean wasSelected = tab == mSelectedTab || tab->IsSelected();
  SInt32 length = TabLength(tab);
  tab->Refresh();
  tab->Hide();
  // Cleared before the delete, so that SetSelectedTabButton does not later try to switch off a tab
  // that no longer exists.
  if (mSelectedTab == tab) mSelectedTab = nullptr;
  delete tab;  // leaves the strip
  ShiftTabsAfter(inIndex - 1, -length, true);
  if (wasSelected) {
    mSelectedTab = nullptr;
    SInt32 count = GetTabButtonCount();
    // The tab that moved into the gap takes over the selection, or the new last tab if the removed
    // one was at the end: removing 3 of 3 selects 2. It is not done quietly, so the tab's message
    // reaches ListenToMessage and the control learns the new index.
    if (count > 0) SetSelectedTabButton(GetTabButtonByIndex(std::min(inIndex, count)), true, false);
  }
  mTabStrip->Refresh();
}

// An index below 1 is ignored and one past the end appends. Otherwise the new tab takes the start
// of the one it displaces, and the later ones move by its length. With starts at 0, 50 and 110, a
// tab 40 long inserted at 2 starts at 50 and the others go to 90 and 150.
void CVXTabsControlImp::InsertTabButtonAt(ConstStringPtr inTitle, SInt16 inIconID, SInt32 inIndex) {
  if (inIndex < 1) return;
  if (inIndex > GetTabButtonCount()) {
    AddTabButton(inTitle, inIconID, false);
  } else {
    CVXTabsButton* displaced = GetTabButtonByIndex(inIndex);
    Boolean displacedSelected = displaced == mSelectedTab;
    PaneIDT id = 0;
    GetTabButtonID(id);
    SDimension16 size{CalcTabButtonWidth(inTitle, HasIcon(inIconID)), GetStripThickness()};
    CVXTabsButton* tab =
        CreateTabButton(inTitle, inIconID, id, size, SPoint32{TabStart(displaced), 0}, false);
    TArray<LPane*>& panes = mTabStrip->GetSubPanes();
    // Creation put the tab last among the subpanes. It must be moved to inIndex before the shift,
    // because ShiftTabsAfter and index lookups go by this order and not by position on screen.
    panes.Remove(tab);
    panes.InsertItemsAt(1, inIndex, tab);
    ShiftTabsAfter(inIndex, size.width, true);
    // The selection stays at the same index, so the control's value remains right without a
    // message; the new tab is now the selected one.
    if (displacedSelected) SetSelectedTabButton(GetTabButtonByIndex(inIndex), true, true);
  }
  // Removing a tab does not give its number back, so the counter can run far ahead of the tabs. At
  // 99 they are renumbered: with 12 tabs left they become 1 to 12 and the counter continues from
  // 12.
  if (mIdentifierCounter + 1 > 99) RebuildButtonIdentifiers();
  mTabStrip->Refresh();
}

// Deletes from the end, so no remaining tab has to be shifted; each deletion shortens the strip
// and so ends the loop. The control's value and limits are not changed here.
void CVXTabsControlImp::DeleteAllTabButtons() {
  while (GetTabButtonCount() > 0) delete GetTabButtonByIndex(GetTabButtonCount());
  mSelectedTab = nullptr;
  mControlPane->Refresh();
  ClearIndexCounter();
}

void CVXTabsControlImp::RebuildButtonIdentifiers() {
  ClearIndexCounter();
  for (SInt32 i = 1; i <= GetTabButtonCount(); ++i) {
    CVXTabsButton* tab = GetTabButtonByIndex(i);
    PaneIDT id = 0;
    GetTabButtonID(id);
    // Identifier and value message must change together, since ListenToMessage looks for the pane
    // whose identifier equals the message.
    tab->SetPaneID(id);
    tab->SetValueMessage(id);
  }
}

CVXTabsButton* CVXTabsControlImp::FindTabButtonByTitle(ConstStringPtr inTitle) const {
  SInt32 index = GetTabIndex(inTitle);
  return index > 0 ? GetTabButtonByIndex(index) : nullptr;
}

// When there is no such tab, the result is false and outTitle is left unwritten.
Boolean CVXTabsControlImp::FindTabTitleByIndex(Str255 outTitle, SInt32 inIndex) const {
  CVXTabsButton* tab = GetTabButtonByIndex(inIndex);
  if (!tab) return false;
  tab->GetDescriptor(outTitle);
  return true;
}

// Titles need not be unique: the first match from the start of the strip wins. Indexes begin at 1,
// so 0 can stand for no match.
SInt32 CVXTabsControlImp::GetTabIndex(ConstStringPtr inTitle) const {
  for (SInt32 i = 1; i <= GetTabButtonCount(); ++i) {
    Str255 title;
    GetTabButtonByIndex(i)->GetDescriptor(title);
    if (SameTitle(title, inTitle)) return i;
  }
  return 0;
}

// A band three pixels high along the panel's top edge, ending six short of the last tab's end. A
// panel top of 19 gives a bottom of 22, and a last tab ending at 150 gives a right edge of 144.
void CVXTabsControlImp::CalcTabButtonClipping(Rect& outRect) const {
  CalcLocalTabPanelRect(outRect);
  outRect.bottom = SInt16(outRect.top + 3);
  outRect.right = SInt16(GetLastTabButtonLocation() - 6);
}

// Adds untitled tabs without icons or removes tabs from the end until the count fits. If the
// selected tab is among those removed, RemoveTabButtonAt hands the selection to the last one left.
void CVXTabsControlImp::SetMaxValue(SInt32 inCount) {
  // The strip counts its tabs in 16 bits: more could never be reached.
  inCount = std::clamp<SInt32>(inCount, 0, 0x7FFF);
  Str255 empty{0};
  while (GetTabButtonCount() < inCount) AddTabButton(empty, CVXTabsButton::kNoIconID, false);
  while (GetTabButtonCount() > inCount) RemoveTabButtonAt(GetTabButtonCount());
}

// The comparison ends the round trip from ListenToMessage, which has already selected the tab when
// it sets the control's value. Indexes outside the strip change nothing.
void CVXTabsControlImp::SetValue(SInt32 inIndex) {
  if (inIndex != GetCurrentTabIndex()) SetSelectedTabButtonByIndex(inIndex, true);
}

// Stores the index really selected rather than the one asked for: asking for 9 with three tabs and
// the second selected gives 2.
void CVXTabsControlImp::PostSetValue() { mControlPane->StoreValue(GetCurrentTabIndex()); }

SInt32 CVXTabsControlImp::GetCurrentTabIndex() const {
  if (!mSelectedTab || !mTabStrip) return 0;
  ArrayIndexT at = mTabStrip->GetSubPanes().FetchIndexOf(mSelectedTab);
  return at == index_Bad ? 0 : at;
}

// ValidIndex turns away 0 and indexes past the end, so callers can pass an unchecked index and
// test for null.
CVXTabsButton* CVXTabsControlImp::GetTabButtonByIndex(SInt32 inIndex) const {
  if (!mTabStrip) return nullptr;
  TArray<LPane*>& panes = mTabStrip->GetSubPanes();
  if (!panes.ValidIndex(inIndex)) return nullptr;
  return dynamic_cast<CVXTabsButton*>(panes[inIndex]);
}

SInt16 CVXTabsControlImp::GetTabButtonCount() const {
  return mTabStrip ? static_cast<SInt16>(mTabStrip->CountPanes()) : 0;
}

TArray<LPane*>* CVXTabsControlImp::GetTabButtons() const {
  return mTabStrip ? &mTabStrip->GetSubPanes() : nullptr;
}

// Each call uses up a number, so it must be called once for each tab made and not to look at the
// current one.
SInt32 CVXTabsControlImp::GetTabButtonID(PaneIDT& outID) {
  SInt32 counter = GetNextIndex();
  outID = MakeTabButtonID(counter);
  return counter;
}

// With inToggle false only the record of the selection changes, which suits a tab that has already
// switched itself on. A null tab or the current one changes nothing.
void CVXTabsControlImp::SetSelectedTabButton(CVXTabsButton* inTab, Boolean inToggle,
                                             Boolean inQuietly) {
  if (!inTab || inTab == mSelectedTab) return;
  if (inToggle && mSelectedTab) ToggleTabButtonState(mSelectedTab, false, inQuietly);
  // Recorded before the tab is switched on: if that is not quiet, its message comes back through
  // ListenToMessage, which must find this tab selected already.
  mSelectedTab = inTab;
  if (inToggle) ToggleTabButtonState(inTab, true, inQuietly);
}

void CVXTabsControlImp::SetSelectedTabButtonByIndex(SInt32 inIndex, Boolean inQuietly) {
  if (inIndex < 1 || inIndex > GetTabButtonCount()) return;
  SetSelectedTabButton(GetTabButtonByIndex(inIndex), true, inQuietly);
}

// To be quiet, the tab's value message is replaced by msg_Nothing while its value changes, then
// put back. Without the restore, later clicks on the tab could not be traced to it.
void CVXTabsControlImp::ToggleTabButtonState(CVXTabsButton* inTab, Boolean inOn,
                                             Boolean inQuietly) {
  if (inTab->IsSelected() == inOn) return;
  MessageT message = inTab->GetValueMessage();
  if (inQuietly) inTab->SetValueMessage(msg_Nothing);
  inTab->SetValue(inOn ? 1 : 0);
  if (inQuietly) inTab->SetValueMessage(message);
}

// Reacts to a tab switching on; the value 0 of one going off is ignored. If tab 1 is selected and
// tab 3 is clicked, tab 1 is switched off quietly, tab 3 is recorded without being toggled again,
// and the control's value is set to 3. The recording must come first because the index is read
// from it.
void CVXTabsControlImp::ListenToMessage(MessageT inMessage, void* ioParam) {
  if (!ioParam || !mControlPane) return;
  SInt32 value = *static_cast<SInt32*>(ioParam);
  auto* tab = dynamic_cast<CVXTabsButton*>(mControlPane->FindPaneByID(inMessage));
  if (value != 1 || !tab) return;
  if (mSelectedTab && mSelectedTab != tab) ToggleTabButtonState(mSelectedTab, false, true);
  SetSelectedTabButton(tab, false, true);
  mControlPane->SetValue(GetCurrentTabIndex());
}

// A text 40 wide with a margin of 4 and an icon gives 40 + 8 + 24 + 20 = 92. The sum is made in 32
// bits and capped at 32767 so that a wide title does not turn negative in the 16-bit result.
SInt16 CVXTabsControlImp::CalcTabButtonWidth(ConstStringPtr inTitle, Boolean inHasIcon) {
  Point bounds{0, 0};
  CFStringRef text = CFStringCreateWithPascalString(nullptr, inTitle, GetApplicationTextEncoding());
  OSStatus err =
      GetThemeTextDimensions(text, kThemeSystemFont, kThemeStateActive, false, &bounds, nullptr);
  CFRelease(text);
  SInt32 width = bounds.h;
  // If the theme cannot measure the text, QuickDraw does, with the control's text traits set in
  // the port; StTextState restores the port's own settings at the end of the block.
  if (err != noErr) {
    StTextState savedText;
    UTextTraits::SetPortTextTraits(GetTextTraitsID());
    width = StringWidth(inTitle);
  }
  width += 2 * static_cast<SInt32>(mTitleMargin) + 24 + (inHasIcon ? 20 : 0);
  return static_cast<SInt16>(std::min<SInt32>(width, 0x7FFF));
}

// Takes the tabs off the top or right, then two pixels off the right and bottom for the shadow. A
// 200 by 100 frame with 19-pixel tabs leaves 198 by 79 for north and 179 by 98 for east.
void CVXTabsControlImp::CalcLocalTabPanelRect(Rect& outRect) const {
  CalcLocalControlRect(outRect);
  if (IsEast()) {
    outRect.right = SInt16(outRect.right - GetStripThickness());
  } else {
    outRect.top = SInt16(outRect.top + GetStripThickness());
  }
  outRect.right = SInt16(outRect.right - 2);
  outRect.bottom = SInt16(outRect.bottom - 2);
}

// Leaves out the bands where the panel's rounded corners lie: six pixels at top and bottom for
// north, at left and right for east. DrawSelf fills what remains with the background colour, while
// the bands take the selected tab's colour.
void CVXTabsControlImp::CalcContentRect(Rect& outRect) const {
  CalcLocalTabPanelRect(outRect);
  if (IsEast()) {
    outRect.left = SInt16(outRect.left + kCorner);
    outRect.right = SInt16(outRect.right - kCorner);
  } else {
    outRect.top = SInt16(outRect.top + kCorner);
    outRect.bottom = SInt16(outRect.bottom - kCorner);
  }
}

// The end of the last tab along the strip, which is where the next one starts; 0 when the strip is
// empty.
SInt32 CVXTabsControlImp::GetLastTabButtonLocation() const {
  CVXTabsButton* last = GetTabButtonByIndex(GetTabButtonCount());
  if (!last) return 0;
  Rect r;
  last->CalcLocalFrameRect(r);
  return IsEast() ? r.bottom : r.right;
}

// For the two tab tags the part code is the tab's 1-based index. An unknown index or null data is
// ignored, but a tab info record that is too short throws paramErr.
void CVXTabsControlImp::SetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inDataSize,
                                   void* inDataPtr) {
  if (inTag == kControlTabEnabledFlagTag) {
    CVXTabsButton* tab = GetTabButtonByIndex(inPartCode);
    if (!tab || !inDataPtr) return;
    if (*static_cast<const Boolean*>(inDataPtr)) {
      tab->Enable();
    } else {
      tab->Disable();
    }
  } else if (inTag == kControlTabInfoTag) {
    CVXTabsButton* tab = GetTabButtonByIndex(inPartCode);
    if (!tab || !inDataPtr) return;
    if (inDataSize < static_cast<Size>(sizeof(ControlTabInfoRec))) ThrowOSErr_(paramErr);
    const auto* info = static_cast<const ControlTabInfoRec*>(inDataPtr);
    Str255 old;
    tab->GetDescriptor(old);
    if (!SameTitle(old, info->name)) {
      // Both titles are measured with the same icon allowance, so delta is the change in title
      // width. If a title grows from 40 to 55, the later tabs move by 15 and this one becomes 15
      // longer. The old title must be read before SetDescriptor replaces it.
      SInt32 delta = CalcTabButtonWidth(info->name, tab->HasIconSuite()) -
                     CalcTabButtonWidth(old, tab->HasIconSuite());
      ShiftTabsAfter(inPartCode, delta, false);
      tab->ResizeFrameBy(SInt16(IsEast() ? 0 : delta), SInt16(IsEast() ? delta : 0), false);
    }
    tab->SetDescriptor(info->name);
    tab->SetIconResourceID(info->iconSuiteID);
  } else {
    LGAControlImp::SetDataTag(inPartCode, inTag, inDataSize, inDataPtr);
  }
}

// An unknown tab is treated differently by tag: the enabled flag returns with nothing written, the
// info record throws errInvalidPartCode, and the content rectangle does not look at the part code.
// Buffer sizes are checked before writing, and outDataSize may be null.
void CVXTabsControlImp::GetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inBufferSize,
                                   void* inBuffer, Size* outDataSize) const {
  if (inTag == kControlTabEnabledFlagTag) {
    CVXTabsButton* tab = GetTabButtonByIndex(inPartCode);
    if (!tab) return;
    if (!inBuffer || inBufferSize < 1) ThrowOSErr_(paramErr);
    *static_cast<UInt8*>(inBuffer) = static_cast<UInt8>(tab->GetEnabledState());
    if (outDataSize) *outDataSize = 1;
  } else if (inTag == kControlTabInfoTag) {
    CVXTabsButton* tab = GetTabButtonByIndex(inPartCode);
    if (!tab) ThrowOSErr_(errInvalidPartCode);
    if (!inBuffer || inBufferSize < static_cast<Size>(sizeof(ControlTabInfoRec)))
      ThrowOSErr_(paramErr);
    auto* info = static_cast<ControlTabInfoRec*>(inBuffer);
    tab->GetDescriptor(info->name);
    info->iconSuiteID = tab->GetIconResourceID();
    if (outDataSize) *outDataSize = sizeof(ControlTabInfoRec);
  } else if (inTag == kControlTabContentRectTag) {
    if (!inBuffer || inBufferSize < static_cast<Size>(sizeof(Rect))) ThrowOSErr_(paramErr);
    CalcContentRect(*static_cast<Rect*>(inBuffer));
    if (outDataSize) *outDataSize = sizeof(Rect);
  } else {
    LGAControlImp::GetDataTag(inPartCode, inTag, inBufferSize, inBuffer, outDataSize);
  }
}

Boolean CVXTabsControlImp::GetForeAndBackColors(RGBColor* outFore, RGBColor* outBack) const {
  if (outFore) *outFore = kBlack;
  if (outBack) *outBack = mBackColor;
  return true;
}

void CVXTabsControlImp::ApplyForeAndBackColors() const {
  // An all-zero pattern shows the background colour in each pixel, so a following EraseRect gives
  // a solid mBackColor.
  const Pattern white{};
  BackPat(&white);
  RGBForeColor(&kBlack);
  RGBBackColor(&mBackColor);
}

void CVXTabsControlImp::DrawSelf() {
  StColorPenState savedPen;
  StColorPenState::Normalize();
  Rect frame, panel, content;
  CalcLocalControlRect(frame);
  CalcLocalTabPanelRect(panel);
  CalcContentRect(content);
  Rect strip = kit::FrameIn(mTabStrip, mControlPane);

  {
    // Around the panel: the colours of the view that holds the control.
    StRegion around(frame), inner(content), stripRgn(strip);
    // Content and tabs are cut out of the region, so this first erase does not wipe them. The
    // block ends the clip's life here, which lets the panel be drawn over its full area
    // afterwards.
    around -= inner;
    around -= stripRgn;
    StClipRgnState clip;
    clip.ClipToIntersection(frame);
    StRegion current;
    GetClip(current);
    current &= around;
    SetClip(current);
    // The strip supplies these colours instead of this control, whose own background colour
    // belongs to the interior alone.
    mTabStrip->ApplyForeAndBackColors();
    EraseRect(&frame);
  }

  Boolean active = IsEnabled() && IsActive();
  if (!active) {
    // Averages each component with 0xEEEE to fade the colour: 0xFFFF becomes 0xF776 and 0 becomes
    // 0x7777. The sum is made in a wider unsigned type, so it does not overflow 16 bits.
    auto dim = [](UInt16 v) { return UInt16((0xEEEEu + v) / 2); };
    RGBColor dimmed{dim(mSelectedColor.red), dim(mSelectedColor.green), dim(mSelectedColor.blue)};
    DrawColorTabPanel(dimmed, srcCopy);
  } else {
    DrawColorTabPanel(mSelectedColor, srcCopy);
    // The right shadow starts below the rounded top corner. On an east panel the tabs cover that
    // edge, so it starts one pixel below the last tab instead, with the row between blended
    // separately; without tabs it starts at the panel's top.
    SInt16 start = SInt16(panel.top + kCorner);
    if (IsEast()) {
      start = panel.top;
      if (CVXTabsButton* last = GetTabButtonByIndex(GetTabButtonCount())) {
        Rect b = kit::FrameIn(last, mControlPane);
        start = SInt16(b.bottom + 1);
        UGraphicUtils::BlendGraphic(
            Rect{b.bottom, b.left, SInt16(b.bottom + 1), SInt16(b.left + 2)},
            UVXDrawingUtils::kShadowStrong, kBlack);
      }
    }
    UVXDrawingUtils::DrawShadowPair(
        Rect{start, panel.right, SInt16(panel.bottom - kCorner), SInt16(panel.right + 1)}, 1, 0);
    if (!(mFlags & kNoBottomShadow))
      UVXDrawingUtils::DrawShadowPair(Rect{panel.bottom, SInt16(panel.left + kCorner),
                                           SInt16(panel.bottom + 1), SInt16(panel.right - kCorner)},
                                      0, 1);
  }

  // The interior, around the panes shown on the panel.
  StRegion interior(content);
  // Visible subpanes, the tab strip among them, are cut out so that the erase does not paint over
  // them. Hidden ones are skipped, and their area is filled with the background.
  for (ArrayIndexT i = 1; i <= mControlPane->CountPanes(); ++i) {
    LPane* pane = mControlPane->GetSubPanes()[i];
    if (!pane->IsVisible()) continue;
    StRegion covered(kit::FrameIn(pane, mControlPane));
    interior -= covered;
  }
  StClipRgnState clip;
  StRegion current;
  GetClip(current);
  current &= interior;
  SetClip(current);
  ApplyForeAndBackColors();
  EraseRect(&content);
}

void CVXTabsControlImp::DrawColorTabPanel(const RGBColor& inColor, SInt16 inMode) {
  if (IsEast()) {
    DrawEastTabPanel(inColor, inMode);
  } else {
    DrawNorthTabPanel(inColor, inMode);
  }
}

namespace {

// A corner part, with its shadow grown by the given sides when active.
void DrawCorner(ETabsParts part, ETabsParts shadow, const RGBColor& colour, Rect dest, SInt16 mode,
                bool active, SInt16 growRight, SInt16 growDown) {
  if (!active) {
    UVXDrawingUtils::DrawParts(part, colour, UVXDrawingUtils::CurrentPortBits(), dest, mode,
                               nullptr);
    return;
  }
  // Makes room for the shadow beside the part: a 6 by 6 bottom right corner grows to 8 by 8,
  // filling the two pixels CalcLocalTabPanelRect kept free. The bottom left one grows downward
  // only, to 6 by 8.
  dest.right = SInt16(dest.right + growRight);
  dest.bottom = SInt16(dest.bottom + growDown);
  UVXDrawingUtils::DrawPartsWithShadow(part, shadow, colour, UVXDrawingUtils::CurrentPortBits(),
                                       dest, mode);
}

// Both panels round their bottom corners alike.
void DrawBottomCorners(const Rect& p, const RGBColor& colour, SInt16 mode, bool active) {
  const SInt16 c = CVXTabsControlImp::kCorner;
  DrawCorner(kBottomRightCorner, kBottomRightShadow, colour,
             Rect{SInt16(p.bottom - c), SInt16(p.right - c), p.bottom, p.right}, mode, active, 2,
             2);
  DrawCorner(kBottomLeftCorner, kBottomLeftShadow, colour,
             Rect{SInt16(p.bottom - c), p.left, p.bottom, SInt16(p.left + c)}, mode, active, 0, 2);
}

void PaintIn(const Rect& r, const RGBColor& colour) {
  // A panel narrower or lower than its two corners gives an empty or inverted rectangle, which is
  // skipped.
  if (r.bottom <= r.top || r.right <= r.left) return;
  RGBForeColor(&colour);
  PaintRect(&r);
}

}  // namespace

void CVXTabsControlImp::DrawNorthTabPanel(const RGBColor& inColor, SInt16 inMode) {
  Rect p;
  CalcLocalTabPanelRect(p);
  bool noTabs = GetTabButtonCount() == 0;
  bool active = IsEnabled() && IsActive();
  const SInt16 c = kCorner;
  // Only the top and bottom bands are painted, since DrawSelf fills the middle. Without tabs the
  // top band starts six pixels in, leaving room for the rounded corner drawn below.
  PaintIn(Rect{p.top, SInt16(p.left + (noTabs ? c : 0)), SInt16(p.top + c), SInt16(p.right - c)},
          inColor);
  PaintIn(Rect{SInt16(p.bottom - c), SInt16(p.left + c), p.bottom, SInt16(p.right - c)}, inColor);
  // With tabs the first one covers the top left corner.
  if (noTabs)
    UVXDrawingUtils::DrawParts(kTopLeftCorner, inColor, UVXDrawingUtils::CurrentPortBits(),
                               Rect{p.top, p.left, SInt16(p.top + c), SInt16(p.left + c)}, inMode,
                               nullptr);
  DrawCorner(kTopRightCorner, kTopRightShadow, inColor,
             Rect{p.top, SInt16(p.right - c), SInt16(p.top + c), p.right}, inMode, active, 2, 0);
  DrawBottomCorners(p, inColor, inMode, active);
}

void CVXTabsControlImp::DrawEastTabPanel(const RGBColor& inColor, SInt16 inMode) {
  Rect p;
  CalcLocalTabPanelRect(p);
  bool active = IsEnabled() && IsActive();
  const SInt16 c = kCorner;
  // The right band starts at the very top because the tabs adjoin that side and its upper corner
  // is not rounded; it stops six pixels short of the bottom, where a corner follows. The left band
  // leaves room for corners at both ends.
  PaintIn(Rect{p.top, SInt16(p.right - c), SInt16(p.bottom - c), p.right}, inColor);
  PaintIn(Rect{SInt16(p.top + c), p.left, SInt16(p.bottom - c), SInt16(p.left + c)}, inColor);
  UVXDrawingUtils::DrawParts(kTopLeftCorner, inColor, UVXDrawingUtils::CurrentPortBits(),
                             Rect{p.top, p.left, SInt16(p.top + c), SInt16(p.left + c)}, inMode,
                             nullptr);
  DrawBottomCorners(p, inColor, inMode, active);
}
