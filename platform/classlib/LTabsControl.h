// The tabs control: a row of tabs over a panel. Its value is the 1-based
// index of the selected tab (0 when none); picking a tab broadcasts the
// value message with that index, and setting the value selects the tab.
//
// The control is a control view (its local coordinates start at its frame's
// top left), so an implementation may build its tabs as subpanes. The kit's own implementation
// (LGATabsControlImp, "gtab") keeps the tabs itself, loads them from the 'tab#' list that the
// control's value names when it is made, and draws a plain look: tabs along the top edge, T pixels
// high (20 for the large kinds, 19 for the small), each with its icon and title in the pane's text
// traits, the selected one open into a framed panel below.
//
// Data tags, with the tab's index as the part code:
//   "tabi" (ControlTabInfoRec, 260 bytes): set retitles the tab and sets its
//          icon (no tab: nothing); get fills the record (no tab: throws
//          errInvalidPartCode).
//   "enab" (one byte): set enables or disables the tab; get writes its
//          state as on 2, latent 1 (the control is off), off 0.
//   "rect" (Rect, 8 bytes): get writes the content rectangle, where page
//          views go; the part code is not used.
#pragma once

#include <string>
#include <vector>

#include "platform/classlib/LGAControlImp.h"

enum : FourCharCode {
  kControlTabInfoTag = Fcc("tabi"),
  kControlTabEnabledFlagTag = Fcc("enab"),
  kControlTabContentRectTag = Fcc("rect"),
};

struct ControlTabInfoRec {
  SInt16 version;
  SInt16 iconSuiteID;  // 0 or 32767: no icon
  Str255 name;
};
static_assert(sizeof(ControlTabInfoRec) == 260, "the tab record is 260 bytes");

// The tabs of a 'tab#' list: u16 version, u16 count, then per tab an i16
// icon id, the title with its length byte and six reserved bytes. A list of
// 3 bytes or less holds none; one cut short keeps the tabs it holds whole.
struct STabListEntry {
  SInt16 iconID;
  std::string title;
};
std::vector<STabListEntry> ReadTabList(const UInt8* inBytes, size_t inSize);

class LTabsControl : public LControlPane {
 public:
  static constexpr ClassIDT class_ID = Fcc("tabs");

  // The layout's control fields (the value names the 'tab#' list), then a
  // 16-bit initial tab index, selected once the tabs are loaded. impID 0
  // takes the layout's implementation.
  explicit LTabsControl(LStream* inStream);
  LTabsControl(LStream* inStream, ClassIDT impID);
  // Made in code: the tab list id is the control's value when the
  // implementation is told the pane; the initial tab is then selected.
  LTabsControl(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, MessageT inValueMessage,
               SInt16 inControlKind, ResIDT inTabListID, SInt16 inInitialTab, ClassIDT inImpID,
               ResIDT inTextTraitsID = 0);

  void ApplyForeAndBackColors() const override;

 private:
  void ApplyInitialTab(LStream* inStream);
};

class LGATabsControlImp : public LGAControlImp {
 public:
  static constexpr ClassIDT class_ID = Fcc("gtab");
  static constexpr SInt16 kNoIcon = 32767;

  explicit LGATabsControlImp(LStream* inStream = nullptr);

  // Loads the tabs of the 'tab#' list that the pane's value names.
  void Init(LControlPane* pane, SInt16 controlKind, ConstStringPtr title = nullptr,
            ResIDT textTraitsID = 0, SInt32 refCon = 0) override;

  void SetValue(SInt32 value) override;
  void PostSetValue() override;
  // Makes the tab count n: empty tabs are added, or tabs removed from the
  // end (a removed selected tab gives way to the new last one).
  void SetMaxValue(SInt32 n) override;
  void SetDataTag(SInt16 partCode, FourCharCode tag, Size dataSize, void* dataPtr) override;
  void GetDataTag(SInt16 partCode, FourCharCode tag, Size bufferSize, void* buffer,
                  Size* outDataSize = nullptr) const override;

  SInt16 FindHotSpot(Point local) const override;
  Boolean PointInHotSpot(Point local, SInt16 hotSpot) const override;
  Boolean HotSpotResult(SInt16 hotSpot) override;
  void DrawSelf() override;

  SInt32 GetTabCount() const { return static_cast<SInt32>(mTabs.size()); }
  SInt32 GetCurrentTabIndex() const { return mSelected; }
  Boolean WantsLargeTab() const { return mControlKind % 2 == 0; }
  SInt16 GetStripHeight() const { return WantsLargeTab() ? 20 : 19; }
  // Tab index's rectangle in the control's local coordinates; empty
  // outside 1..count.
  void CalcTabRect(SInt32 index, Rect& outRect) const;
  void CalcContentRect(Rect& outRect) const;

 private:
  struct Tab {
    std::string title;
    SInt16 iconID = kNoIcon;
    bool enabled = true;
  };
  void LoadTabList(ResIDT listID);
  SInt16 TabWidth(const Tab& tab) const;
  // One tab's segment of the row of tabs.
  void DrawTab(SInt32 index, const Rect& r, const Rect& row);

  std::vector<Tab> mTabs;
  SInt32 mSelected = 0;
};
