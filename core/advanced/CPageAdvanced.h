// The advanced page of the main window: panel 2 of its multi-panel view. It
// owns the input-settings controller, the image-correction controller and the
// tone model, stacks the sections of corrections in the container "imaP",
// collapses and expands the expandable ones, shows or hides the others by the
// scan settings, and opens the floating tone windows.
//
// Module state: sMainUI names the main window while it lives (main thread only).
#pragma once

#include "core/base/MessageQueue.h"
#include "core/base/Values.h"
#include "core/image/CImage.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LView.h"
#include "platform/memory/TArray.h"

class CAdvImage;
class CAdvMain;
class CAdvTone;
class CImageView;
class CInfoWindow;
class CVellumixUI;
class LPane;

class CPageAdvanced : public LView, public LListener, public CMessageHandler {
 public:
  static constexpr ClassIDT class_ID = Fcc("PgAd");
  // The page's listener list, and the message that re-applies the sections.
  static constexpr ResIDT kListenerList = 130;
  static constexpr SInt32 kMsgShowHideSections = 4003;

  explicit CPageAdvanced(LStream* inStream);
  ~CPageAdvanced() override;

  virtual void Initialize();
  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  void HandleMessage(SInt32 inMessage, unsigned long inP1, unsigned long inP2) override;

  static CVellumixUI* sMainUI;

  // Buttons of the main window and the icon family each shows.
  struct SAdvancedIcon {
    PaneIDT paneID;
    SInt32 iconID;
  };
  static const SAdvancedIcon sAdvancedIcon[15];

  // The six tone windows' layout ids; answers their count.
  static long GetFloatingWindowID(short** outIDs);
  void ShowToneWindow(short inWindowID);

  // ---- Sections ----
  void AppendView(LView* inContainer, long inLayoutID);
  void AdjustViews(LView* inContainer);
  // 0 collapses, another value expands, -1 toggles.
  void OnExpandView(LView* inSection, long inExpand);
  void ShowHideView(LView* inContainer, long inPaneID, bool inShow, bool inAdjust);
  void HandleShowHideView();

  CAdvMain* GetAdvMain() const { return mAdvMain; }
  CAdvImage* GetAdvImage() const { return mAdvImage; }
  CAdvTone* GetAdvTone() const { return mAdvTone; }

 protected:
  void FinishCreateSelf() override;

 private:
  CAdvMain* mAdvMain = nullptr;                  // owned
  CAdvImage* mAdvImage = nullptr;                // owned
  CAdvTone* mAdvTone = nullptr;                  // owned
  TArray<LView*> mSections;                      // stacking order; sub-panes of the container
  UInt32 mSectionMask = 0;                       // 0: no mask applied yet
  LPane* mSeparator = nullptr;                   // the separator last hidden

 public:
  // The sections shown for these settings, one bit each: "Vie6", "Vie7",
  // "Vie8", "Vie9", "Vi10", "Vi11", "Vie5", "Vie3" from bit 0; bits 8 up set.
  static UInt32 SectionMask(SInt32 inLightPath, SInt32 inColorSetting, SInt32 inColorMode,
                            SInt32 inFilmType);
  UInt32 GetSectionMask() const { return mSectionMask; }
  const TArray<LView*>& GetSections() const { return mSections; }

 private:
  // The main window's "imaP", which the sections stack in; null without one.
  LView* SectionContainer();
};

// The main window of a page: the view at the top of its view tree.
LView* MainWindowViewOf(LView* inPage);

// While alive, a preview view does not draw its image.
class StDisableDrawSelf : public StDisableOpr {
 public:
  explicit StDisableDrawSelf(CImageView* inView);
};

// While alive, the information palette queues its row updates; the last one
// to end lets it apply them and redraw.
class StDisableDrawInfo {
 public:
  explicit StDisableDrawInfo(CInfoWindow* inPalette);
  ~StDisableDrawInfo();
  StDisableDrawInfo(const StDisableDrawInfo&) = delete;
  StDisableDrawInfo& operator=(const StDisableDrawInfo&) = delete;

 private:
  CInfoWindow* mPalette;
};

// Routes the image pipeline's progress reports to a member function of an
// object for its lifetime: the pipeline holds this guard's address and the
// caller's user data. Ending always leaves the pipeline with no callback and
// its interval of 20 lines, whatever was installed meanwhile.
template <class T>
class TIPCallback {
 public:
  using Proc = void (T::*)(unsigned long inDone, unsigned long inTotal, void* inUserData);

  TIPCallback(T* inObject, Proc inProc, void* inUserData, UInt32 inLines)
      : mObject(inObject), mProc(inProc) {
    CImage::SetProcessingCallback(&TIPCallback::ProcessingCallBack, this, inUserData, inLines);
  }
  ~TIPCallback() { CImage::SetProcessingCallback(nullptr, nullptr, nullptr, 20); }
  TIPCallback(const TIPCallback&) = delete;
  TIPCallback& operator=(const TIPCallback&) = delete;

  static void ProcessingCallBack(UInt32 inDone, UInt32 inTotal, void* inGuard, void* inUserData) {
    auto* guard = static_cast<TIPCallback*>(inGuard);
    if (guard) (guard->mObject->*guard->mProc)(inDone, inTotal, inUserData);
  }

 private:
  T* mObject;
  Proc mProc;
};
