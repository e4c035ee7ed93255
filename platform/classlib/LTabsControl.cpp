/*
 * Runs a control whose value is the number of the selected tab, counted from 1. The pane class
 * reads or receives a tab list ID and an initial tab; its implementation class loads the list,
 * holds titles, icons and enabled flags, and does layout, hit testing and drawing. The list ID
 * travels in the control's value until Init has taken it, so a tab can be selected only after
 * that. Widths are worked out afresh from the titles on each use, which keeps drawing and hit
 * testing in step.
 */
#include "platform/classlib/LTabsControl.h"

#include <algorithm>
#include <cstring>

#include "platform/appearance/ThemeLook.h"
#include "platform/classlib/LException.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/classlib/UTextTraits.h"
#include "platform/memory/Memory.h"
#include "platform/quickdraw/Coverage.h"
#include "platform/quickdraw/Icons.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/quickdraw/Text.h"
#include "platform/resources/Resources.h"

LTabsControl::LTabsControl(LStream* inStream) : LTabsControl(inStream, 0) {}

LTabsControl::LTabsControl(LStream* inStream, ClassIDT impID)
    : LControlPane(inStream, impID, ControlView{}) {
  // The initial tab comes after the base class's fields in the stream, so it can be read only once
  // the base constructor is done.
  ApplyInitialTab(inStream);
}

LTabsControl::LTabsControl(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo,
                           MessageT inValueMessage, SInt16 inControlKind, ResIDT inTabListID,
                           SInt16 inInitialTab, ClassIDT inImpID, ResIDT inTextTraitsID)
    : LControlPane(inPaneInfo, inViewInfo,
                   SControlInfo{inValueMessage, inTabListID, 0, std::max<SInt32>(inTabListID, 0)},
                   inImpID, inControlKind, nullptr, inTextTraitsID, ControlView{}) {
  // The tab list ID went to the base class as the control's value, with a maximum large enough to
  // hold it; the real choice of tab is made here. Zero or less leaves the selection as it is.
  if (inInitialTab > 0) SetValue(inInitialTab);
}

void LTabsControl::ApplyInitialTab(LStream* inStream) {
  SInt16 initialTab = 0;
  *inStream >> initialTab;
  if (initialTab > 0) SetValue(initialTab);
}

void LTabsControl::ApplyForeAndBackColors() const {
  // The cast also gives null when there is no implementation, and the pane's own colours are then
  // used.
  if (auto* imp = dynamic_cast<LGAControlImp*>(mControlImp)) {
    imp->ApplyForeAndBackColors();
    return;
  }
  LControlPane::ApplyForeAndBackColors();
}

namespace {

void ToPString(const std::string& title, Str255 out) {
  // A Pascal string has its length in the first byte, so a title of 300 bytes is cut to 255.
  size_t n = std::min<size_t>(title.size(), 255);
  out[0] = static_cast<UInt8>(n);
  std::memcpy(out + 1, title.data(), n);
}

// Title widths in the pane's text traits.
SInt16 TitleWidth(const std::string& title, ResIDT traitsID) {
  // Measures in the same traits DrawTab uses, since a tab's width must fit its drawn title; the
  // port's text state is saved around it.
  StTextState savedText;
  UTextTraits::SetPortTextTraits(traitsID);
  Str255 text;
  ToPString(title, text);
  return StringWidth(text);
}

bool HasIcon(SInt16 iconID) { return iconID != 0 && iconID != LGATabsControlImp::kNoIcon; }

}  // namespace

std::vector<STabListEntry> ReadTabList(const UInt8* p, size_t size) {
  std::vector<STabListEntry> out;
  // The count is the big-endian word at bytes 2 and 3, so anything shorter than 4 bytes has no
  // list.
  if (!p || size <= 3) return out;
  size_t count = (size_t{p[2]} << 8) | p[3];
  size_t at = 4;
  for (size_t i = 0; i < count; ++i) {
    // An entry is a two-byte icon ID, a length byte, the title and 6 bytes that are skipped. A
    // 5-letter title thus takes 14 bytes, and an entry at 4 is followed by one at 18. The first
    // test makes the length byte safe to read for the second; a cut-off entry ends the list but
    // keeps those before it.
    if (at + 3 > size || at + 9 + p[at + 2] > size) break;
    out.push_back({static_cast<SInt16>((p[at] << 8) | p[at + 1]),
                   std::string(reinterpret_cast<const char*>(p + at + 3), p[at + 2])});
    at += 9 + p[at + 2];
  }
  return out;
}

LGATabsControlImp::LGATabsControlImp(LStream* inStream) : LGAControlImp(inStream) {}

void LGATabsControlImp::Init(LControlPane* pane, SInt16 controlKind, ConstStringPtr title,
                             ResIDT textTraitsID, SInt32 refCon) {
  LGAControlImp::Init(pane, controlKind, title, textTraitsID, refCon);
  // The value names the tab list until the tabs are loaded.
  ResIDT listID = static_cast<ResIDT>(pane->GetValue());
  // The list ID must not remain as the value, where it would pass for a tab number; 0 agrees with
  // mSelected below.
  pane->StoreValue(0);
  mTabs.clear();
  mSelected = 0;
  LoadTabList(listID);
}

void LGATabsControlImp::LoadTabList(ResIDT listID) {
  Handle h = GetResource(Fcc("tab#"), listID);
  if (!h) return;  // no list: a control without tabs
  std::vector<STabListEntry> entries =
      ReadTabList(reinterpret_cast<const UInt8*>(*h), static_cast<size_t>(GetHandleSize(h)));
  // ReadTabList has copied the titles into strings, so the resource can go before the entries are
  // used.
  ReleaseResource(h);
  for (STabListEntry& e : entries) {
    Tab t;
    t.title = std::move(e.title);
    t.iconID = e.iconID;
    mTabs.push_back(std::move(t));
  }
  if (mTabs.empty()) return;
  // The tabs are already in mTabs, so this count matches GetTabCount and the SetMaxValue below has
  // nothing to add or cut.
  mControlPane->SetMaxValue(GetTabCount());
  mControlPane->SetMinValue(1);  // selects the first tab
}

void LGATabsControlImp::SetValue(SInt32 value) {
  value = std::clamp(value, mControlPane->GetMinValue(), mControlPane->GetMaxValue());
  // Only mSelected changes here; PostSetValue copies it to the pane. A value that is turned down
  // therefore leaves the pane with the tab still selected.
  if (value < 0 || value > GetTabCount() || value == mSelected) return;
  mSelected = value;
  mControlPane->Refresh();
}

void LGATabsControlImp::PostSetValue() { mControlPane->StoreValue(mSelected); }

void LGATabsControlImp::SetMaxValue(SInt32 n) {
  n = std::max<SInt32>(0, n);
  if (n == GetTabCount()) return;
  // The maximum is the number of tabs: raising it adds blank ones at the end, lowering it drops
  // the last. Going from 5 to 3 with tab 5 selected moves the selection to 3.
  mTabs.resize(static_cast<size_t>(n));
  if (mSelected > n) mSelected = n;
  mControlPane->Refresh();
}

void LGATabsControlImp::SetDataTag(SInt16 partCode, FourCharCode tag, Size dataSize,
                                   void* dataPtr) {
  // Part codes are tab numbers. For the two tab tags a bad part code or null data is quietly
  // ignored, while data that is too short throws.
  bool valid = partCode >= 1 && partCode <= GetTabCount() && dataPtr;
  Tab* tab = valid ? &mTabs[static_cast<size_t>(partCode - 1)] : nullptr;
  if (tag == kControlTabInfoTag) {
    if (!tab) return;
    if (dataSize < static_cast<Size>(sizeof(ControlTabInfoRec))) ThrowOSErr_(paramErr);
    const auto* info = static_cast<const ControlTabInfoRec*>(dataPtr);
    tab->title.assign(reinterpret_cast<const char*>(info->name + 1), info->name[0]);
    tab->iconID = info->iconSuiteID;
    mControlPane->Refresh();
  } else if (tag == kControlTabEnabledFlagTag) {
    if (!tab) return;
    if (dataSize < 1) ThrowOSErr_(paramErr);
    tab->enabled = *static_cast<const Boolean*>(dataPtr) != 0;
    mControlPane->Refresh();
  } else {
    LGAControlImp::SetDataTag(partCode, tag, dataSize, dataPtr);
  }
}

void LGATabsControlImp::GetDataTag(SInt16 partCode, FourCharCode tag, Size bufferSize, void* buffer,
                                   Size* outDataSize) const {
  bool valid = partCode >= 1 && partCode <= GetTabCount();
  const Tab* tab = valid ? &mTabs[static_cast<size_t>(partCode - 1)] : nullptr;
  if (tag == kControlTabInfoTag) {
    // Asking for the info of a tab that does not exist throws, but asking for its enabled flag
    // returns with buffer and size untouched.
    if (!tab) ThrowOSErr_(errInvalidPartCode);
    if (!buffer || bufferSize < static_cast<Size>(sizeof(ControlTabInfoRec))) ThrowOSErr_(paramErr);
    auto* info = static_cast<ControlTabInfoRec*>(buffer);
    info->iconSuiteID = tab->iconID;
    ToPString(tab->title, info->name);
    if (outDataSize) *outDataSize = sizeof(ControlTabInfoRec);
  } else if (tag == kControlTabEnabledFlagTag) {
    if (!tab) return;
    if (!buffer || bufferSize < 1) ThrowOSErr_(paramErr);
    // Three states: off when the tab itself is disabled, latent when the tab is enabled but the
    // whole control is not, on when both are.
    ETriState state = !tab->enabled ? triState_Off : IsEnabled() ? triState_On : triState_Latent;
    *static_cast<UInt8*>(buffer) = state;
    if (outDataSize) *outDataSize = 1;
  } else if (tag == kControlTabContentRectTag) {
    if (!buffer || bufferSize < static_cast<Size>(sizeof(Rect))) ThrowOSErr_(paramErr);
    CalcContentRect(*static_cast<Rect*>(buffer));
    if (outDataSize) *outDataSize = sizeof(Rect);
  } else {
    LGAControlImp::GetDataTag(partCode, tag, bufferSize, buffer, outDataSize);
  }
}

SInt16 LGATabsControlImp::TabWidth(const Tab& tab) const {
  // 24 is the 12 pixels DrawTab leaves before the content and as many after it; 20 is the 16-pixel
  // icon and a gap of 4. A 50-pixel title with an icon makes a tab 94 wide.
  return static_cast<SInt16>(TitleWidth(tab.title, mControlPane->GetTextTraitsID()) + 24 +
                             (HasIcon(tab.iconID) ? 20 : 0));
}

void LGATabsControlImp::CalcTabRect(SInt32 index, Rect& r) const {
  r = {0, 0, 0, 0};
  if (index < 1 || index > GetTabCount()) return;
  Rect frame;
  CalcLocalControlRect(frame);
  SInt32 left = frame.left;
  // Tabs stand side by side, so a tab starts after the widths of all before it: from 10, with
  // widths 60 and 80, the third starts at 150. The sum has 32 bits and is capped before it goes
  // into the Rect's 16.
  for (SInt32 i = 1; i < index; ++i) left += TabWidth(mTabs[static_cast<size_t>(i - 1)]);
  SInt32 right = left + TabWidth(mTabs[static_cast<size_t>(index - 1)]);
  r = {frame.top, static_cast<SInt16>(std::min<SInt32>(left, 0x7FFF)),
       static_cast<SInt16>(frame.top + GetStripHeight()),
       static_cast<SInt16>(std::min<SInt32>(right, 0x7FFF))};
}

void LGATabsControlImp::CalcContentRect(Rect& r) const {
  // The panel below the tabs, less its frame and a margin of three pixels.
  CalcLocalControlRect(r);
  r.top = static_cast<SInt16>(r.top + GetStripHeight());
  InsetRect(&r, 4, 4);
  // A frame too small for the strip and margins gives an empty rectangle, not an inverted one.
  if (r.bottom < r.top) r.bottom = r.top;
  if (r.right < r.left) r.right = r.left;
}

SInt16 LGATabsControlImp::FindHotSpot(Point local) const {
  if (!IsEnabled()) return 0;
  for (SInt32 i = 1; i <= GetTabCount(); ++i) {
    // The enabled test is made here and not in PointInHotSpot, which looks at the tab's rectangle
    // alone.
    if (mTabs[static_cast<size_t>(i - 1)].enabled && PointInHotSpot(local, static_cast<SInt16>(i)))
      return static_cast<SInt16>(i);
  }
  return 0;
}

Boolean LGATabsControlImp::PointInHotSpot(Point local, SInt16 hotSpot) const {
  Rect r;
  CalcTabRect(hotSpot, r);
  return PtInRect(local, &r);
}

Boolean LGATabsControlImp::HotSpotResult(SInt16 hotSpot) {
  mControlPane->SetValue(hotSpot);
  return true;
}

void LGATabsControlImp::DrawTab(SInt32 index, const Rect& r, const Rect& row) {
  const Tab& tab = mTabs[static_cast<size_t>(index - 1)];
  bool selected = index == mSelected;
  bool on = IsEnabled() && IsActive() && tab.enabled;
  kit::look::DrawTabSegment(row, r, selected, {on, false});

  // The icon (16 pixels square) and the title, from 12 pixels in, centred
  // on the tab's height and clipped to it.
  StClipRgnState savedClip;
  savedClip.ClipToIntersection(r);
  SInt16 left = static_cast<SInt16>(r.left + 12);
  if (HasIcon(tab.iconID)) {
    Handle suite = nullptr;
    if (GetIconSuite(&suite, tab.iconID, kSelectorAllAvailableData) == noErr) {
      SInt16 top = static_cast<SInt16>(r.top + (r.bottom - r.top - 16) / 2);
      Rect icon{top, left, static_cast<SInt16>(top + 16), static_cast<SInt16>(left + 16)};
      PlotIconSuite(&icon, 0, on ? kTransformNone : kTransformDisabled, suite);
      // A suite is fetched at each drawing, so it is disposed of here together with its icon data.
      DisposeIconSuite(suite, true);
    }
    // Moves on even if the icon could not be loaded, because TabWidth has counted its space.
    left = static_cast<SInt16>(left + 20);
  }
  if (tab.title.empty()) return;
  StTextState savedText;
  UTextTraits::SetPortTextTraits(mControlPane->GetTextTraitsID());
  RGBColor colour = kit::look::TabLabelColour(selected, {on, false});
  RGBForeColor(&colour);
  FontInfo info;
  GetFontInfo(&info);
  Str255 text;
  ToPString(tab.title, text);
  // Centres the line, then goes down to its baseline: in a tab 20 high with ascent 9 and descent
  // 3, (20 - 12) / 2 + 9 puts it 13 below the top.
  MoveTo(left, static_cast<SInt16>(r.top + (r.bottom - r.top - info.ascent - info.descent) / 2 +
                                   info.ascent));
  DrawString(text);
}

void LGATabsControlImp::DrawSelf() {
  StColorPenState saved;
  StColorPenState::Normalize();
  Rect frame;
  CalcLocalControlRect(frame);
  EraseRect(&frame);
  bool on = IsEnabled() && IsActive();
  // The panel hangs from the middle of the row of tabs.
  Rect panel = frame;
  // Drawn before the tabs, so that they paint over its top edge; it is left out when the frame
  // ends within the strip.
  panel.top = static_cast<SInt16>(panel.top + GetStripHeight() / 2);
  if (panel.bottom > panel.top + GetStripHeight() / 2)
    kit::FrameRoundRectAA(panel, 5, 1, kit::Plain(on ? kit::look::kEdge : kit::look::kEdgeDim));
  // DrawTab needs the extent of the whole row, so a first pass finds it, cut at the frame's right
  // edge, before any tab is drawn.
  Rect row{frame.top, frame.left, static_cast<SInt16>(frame.top + GetStripHeight()), frame.left};
  for (SInt32 i = 1; i <= GetTabCount(); ++i) {
    Rect r;
    CalcTabRect(i, r);
    row.left = i == 1 ? r.left : row.left;
    row.right = std::min(r.right, frame.right);
  }
  for (SInt32 i = 1; i <= GetTabCount(); ++i) {
    Rect r;
    CalcTabRect(i, r);
    // Tabs run left to right, so once one starts beyond the frame the rest do too.
    if (r.left >= frame.right) break;
    DrawTab(i, r, row);
  }
}
