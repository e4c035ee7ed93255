// The information palette: a small window beside the main window listing
// the current scan settings as caption and value lines in five groups
// parted by separator lines. It knows nothing of the settings: providers
// answer tag by tag with the texts and whether a line is hidden, dimmed or
// shortened. The main window makes it from layout 142 as its super
// commander and calls SetupInfo; whoever changes a setting calls
// UpdateInfo with its tag. It floats over the driver's windows or behaves
// as an ordinary window; a control-click offers the switch.
#pragma once

#include "core/base/Values.h"
#include "core/uikit/CVXWindow.h"
#include "platform/classlib/TArray.h"

class LStaticText;

using EInfoTag = FourCharCode;

// The tag that stands for every tag of sInfoTags.
constexpr EInfoTag kInfoAllTags = Fcc("_All");

// The tags the palette shows, in groups, in order.
struct SInfoGroup {
  SInt16 count;
  const EInfoTag* tags;
};
constexpr SInt16 kInfoGroupCount = 5;
extern const SInfoGroup sInfoTags[kInfoGroupCount];

// Flag values the palette tests in a provider's answer.
constexpr long kInfoHide = 1;
constexpr long kInfoDisable = 2;
constexpr long kInfoTruncate = 4;

class CInfoProvider {
 public:
  virtual ~CInfoProvider() = default;
  // True when the provider knows the tag and has filled both length-prefixed
  // strings (up to 255 bytes) and the three flag words.
  virtual Boolean GetInfo(EInfoTag inTag, unsigned char* outCaption, unsigned char* outValue,
                          long* outHide, long* outDisable, long* outTruncate) = 0;
};

// One queued line update.
struct SInfoCache {
  EInfoTag tag = 0;
  Str255 caption{};
  Str255 value{};
  long hide = 0;
  long disable = 0;
  long truncate = 0;
};

class CInfoWindow : public CVXWindow {
 public:
  static constexpr ClassIDT class_ID = Fcc("IfoW");
  static constexpr ResIDT kLayoutID = 142;
  static constexpr ResIDT kMenuID = 20000;

  explicit CInfoWindow(LStream* inStream);
  ~CInfoWindow() override;

  static CInfoWindow* GetInfoWindow() { return sInfoWindow; }

  // Builds every line; called once after the palette is made.
  void SetupInfo();
  void AddInfoProvider(CInfoProvider* inProvider);
  // Refreshes the tag's line, or every line for kInfoAllTags.
  void UpdateInfo(EInfoTag inTag);
  // Between the two, queued updates wait.
  void StartDisplay();
  void FinishDisplay();
  // When ready: applies the queued updates in order and redraws the lines.
  void FlushInfo();
  // While the count is above 0 updates are queued; a caller that brings it
  // back to 0 calls FlushInfo.
  void DisableDraw();
  SInt32 EnableDraw();
  void SetAlwaysOnTop(Boolean inOnTop);
  Boolean GetAlwaysOnTop() const { return mAlwaysOnTop; }
  // The first provider's answer; false when none knows the tag.
  Boolean GetInformation(EInfoTag inTag, unsigned char* outCaption, unsigned char* outValue,
                         long* outHide, long* outDisable, long* outTruncate);
  // Applies one line update at once.
  void SetInformation(EInfoTag inTag, ConstStringPtr inCaption, ConstStringPtr inValue, long inHide,
                      long inDisable, long inTruncate);
  // Lays the lines out; answers the image height.
  SInt32 AdjustSubViews(LView* inLines);
  // Fits a line's texts to the text lines they need.
  void AdjustTextFrame(LView* inLine);
  SInt32 AdjustTextFrame(LStaticText* inText, long& outHeight);
  SInt32 GetLineCount(ConstStringPtr inText, long inWidth) const;
  // The standard bounds: the current top, the lines' height; whether they
  // are the current bounds.
  Boolean CalcStandardBounds(Rect& outBounds) const;

  // Not called by the driver: a separator line and a caption-value pair put
  // straight into the window below what is there.
  void PutSeparator();
  void PutInfoStr(ConstStringPtr inCaption, ConstStringPtr inValue);

  // The first show fits the window to its lines and centres a window still
  // at the layout's unplaced spot (-30000, -30000).
  void Show() override;
  void ResizeFrameBy(SInt16 widthDelta, SInt16 heightDelta, Boolean refresh) override;
  void Click(SMouseDownEvent& inMouseDown) override;
  void AttemptClose() override;

 protected:
  void DrawSelf() override;

 private:
  LView* MakeLine(PaneIDT inTag, ArrayIndexT inSeparator);
  LView* MakeSeparator(LView* inSuper, SInt32 inTop);
  SInt32 GetLineImageHeight() const;

  SInt16 mPaletteWidth = 0;
  SInt16 mSeparatorHeight = 3;
  SInt16 mCaptionWidth = 0;
  SInt16 mLineHeight = 0;
  SInt16 mValueWidth = 0;
  SInt16 mValueLineHeight = 0;
  SInt32 mNextLine = 0;
  SInt16 mTextTraitsID = 0;
  Boolean mShownOnce = false;
  LView* mLines = nullptr;
  TArray<CInfoProvider*> mProviders;
  TArray<LPane*> mLineViews;
  TArray<SInfoCache> mQueued;
  Boolean mAlwaysOnTop = true;
  CRefCount mDrawDisable;
  Boolean mReady = true;

  static CInfoWindow* sInfoWindow;

  // A refresh of every line lays the lines out and shows them once, at its
  // end, rather than after each line.
  SInt32 mRefreshingAll = 0;
  void FinishRefreshingAll();
  void LayOutAndShowLines();
};
