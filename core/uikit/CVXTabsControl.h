// The driver's own tab control ("vxTb", implementation "isTb"): tabs along
// the top of a coloured panel (north) or down its right side (east, flag
// bit 0), drawn from the tab parts with soft shadows.
//
// The control's value is the 1-based index of the selected tab (0 for
// none). A click on a tab selects it and the control broadcasts its value
// message with the index; setting the value selects the tab quietly. The
// tabs (CVXTabsButton) are subpanes of the strip view "BUTV", in tab order;
// their identifiers are "tb" and the counter's digits ("tb1 ", "tb42"), and
// from the hundredth on "t" and three digits, so every tab keeps its own.
//
// Layout data of "vxTb": the tabs control's, then flags (u32: bit 0 east,
// bit 1 no shadow under the panel), the selected, unselected and background
// colours (three u16 each) and the title margin (u32).
#pragma once

#include "core/uikit/CVXTabsButton.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LTabsControl.h"

class CVXTabsControl : public LTabsControl {
 public:
  static constexpr ClassIDT class_ID = Fcc("vxTb");

  CVXTabsControl(LStream* inStream, ClassIDT inImpID);
  explicit CVXTabsControl(LStream* inStream);
  CVXTabsControl(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, MessageT inValueMessage,
                 SInt16 inControlKind, ResIDT inTabListID, SInt16 inInitialTab, UInt32 inFlags,
                 const RGBColor& inSelected, const RGBColor& inUnselected, const RGBColor& inBack,
                 UInt32 inTitleMargin, ClassIDT inImpID);
  ~CVXTabsControl() override;
};

class CVXTabsControlImp : public LGAControlImp, public LListener {
 public:
  static constexpr ClassIDT class_ID = Fcc("isTb");
  static constexpr PaneIDT kStripID = Fcc("BUTV");
  static constexpr UInt32 kEastTabs = 1;
  static constexpr UInt32 kNoBottomShadow = 2;
  static constexpr SInt16 kCorner = 6;

  explicit CVXTabsControlImp(LStream* inStream = nullptr);
  explicit CVXTabsControlImp(LControlPane* inControlPane);
  ~CVXTabsControlImp() override;

  void Init(LControlPane* inPane, SInt16 inControlKind, ConstStringPtr inTitle = nullptr,
            ResIDT inTextTraitsID = 0, SInt32 inRefCon = 0) override;
  using LGAControlImp::Init;

  virtual void ReadDataFromStream(LStream* inStream);
  virtual void InitializeTab(UInt32 inFlags, const RGBColor& inSelected,
                             const RGBColor& inUnselected, const RGBColor& inBack,
                             UInt32 inTitleMargin);
  virtual CVXTabsButtonView* BuildTabButtonView();
  virtual void LoadTabTitlesFromTabList(ResIDT inResID, SInt16 inInitialTab);
  virtual CVXTabsButton* AddTabButton(ConstStringPtr inTitle, SInt16 inIconID, Boolean inSelect);
  virtual CVXTabsButton* CreateTabButton(ConstStringPtr inTitle, SInt16 inIconID, PaneIDT inPaneID,
                                         SDimension16 inSize, SPoint32 inLocation,
                                         Boolean inSelect);
  virtual void RemoveTabButtonAt(SInt32 inIndex);
  virtual void InsertTabButtonAt(ConstStringPtr inTitle, SInt16 inIconID, SInt32 inIndex);
  virtual void DeleteAllTabButtons();
  virtual void RebuildButtonIdentifiers();
  CVXTabsButton* FindTabButtonByTitle(ConstStringPtr inTitle) const;
  Boolean FindTabTitleByIndex(Str255 outTitle, SInt32 inIndex) const;
  SInt32 GetTabIndex(ConstStringPtr inTitle) const;
  void CalcTabButtonClipping(Rect& outRect) const;

  void SetMaxValue(SInt32 inCount) override;
  void SetValue(SInt32 inIndex) override;
  void PostSetValue() override;
  virtual SInt32 GetCurrentTabIndex() const;
  CVXTabsButton* GetTabButtonByIndex(SInt32 inIndex) const;
  SInt16 GetTabButtonCount() const;
  TArray<LPane*>* GetTabButtons() const;
  CVXTabsButtonView* GetTabButtonView() const { return mTabStrip; }
  CVXTabsButton* GetSelectedTabButton() const { return mSelectedTab; }
  Boolean WantsLargeTab() const { return mLargeTabs; }
  ResIDT GetTextTraitsID() const { return mTextTraitsID; }
  // For tabs made later.
  void SetTextTraitsID(ResIDT inID) { mTextTraitsID = inID; }
  SInt32 GetNextIndex() { return ++mIdentifierCounter; }
  SInt32 GetCurrentIndex() const { return mIdentifierCounter; }
  void ClearIndexCounter() { mIdentifierCounter = 0; }
  SInt32 GetTabButtonID(PaneIDT& outID);

  virtual void SetSelectedTabButton(CVXTabsButton* inTab, Boolean inToggle, Boolean inQuietly);
  virtual void SetSelectedTabButtonByIndex(SInt32 inIndex, Boolean inQuietly);
  virtual void ToggleTabButtonState(CVXTabsButton* inTab, Boolean inOn, Boolean inQuietly);
  void ListenToMessage(MessageT inMessage, void* ioParam) override;

  virtual SInt16 CalcTabButtonWidth(ConstStringPtr inTitle, Boolean inHasIcon);
  virtual void CalcLocalTabPanelRect(Rect& outRect) const;
  void CalcContentRect(Rect& outRect) const;
  virtual SInt32 GetLastTabButtonLocation() const;

  void SetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inDataSize, void* inDataPtr) override;
  void GetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inBufferSize, void* inBuffer,
                  Size* outDataSize = nullptr) const override;

  void DrawSelf() override;
  virtual void DrawColorTabPanel(const RGBColor& inColor, SInt16 inMode);
  virtual void DrawNorthTabPanel(const RGBColor& inColor, SInt16 inMode);
  virtual void DrawEastTabPanel(const RGBColor& inColor, SInt16 inMode);
  Boolean GetForeAndBackColors(RGBColor* outFore, RGBColor* outBack) const override;
  void ApplyForeAndBackColors() const override;
  SInt16 FindHotSpot(Point) const override { return 0; }

  SInt16 GetStripThickness() const { return mLargeTabs ? 20 : 19; }
  Boolean IsEast() const { return (mFlags & kEastTabs) != 0; }

 private:
  // Moves every tab after index along the strip by delta.
  void ShiftTabsAfter(SInt32 inIndex, SInt32 inDelta, Boolean inRefresh);
  SInt32 TabLength(const CVXTabsButton* inTab) const;
  SInt32 TabStart(const CVXTabsButton* inTab) const;

  Boolean mLargeTabs = false;
  CVXTabsButton* mSelectedTab = nullptr;
  ResIDT mTextTraitsID = 0;
  CVXTabsButtonView* mTabStrip = nullptr;
  SInt32 mTabListID = 0;
  SInt32 mIdentifierCounter = 0;
  UInt32 mFlags = 0;
  RGBColor mSelectedColor{0xFFFF, 0xFFFF, 0xFFFF};
  RGBColor mUnselectedColor{0, 0, 0};
  RGBColor mBackColor{0xFFFF, 0xFFFF, 0xFFFF};
  UInt32 mTitleMargin = 0;
};

// The identifier of the counter's tab: "tb" and its digits up to 99, then
// "t" and three digits, then four digits.
PaneIDT MakeTabButtonID(SInt32 inCounter);
