// The preferences window (layout 133): four tabbed panels with the start-up
// and preview options, the temporary folder, the lamp-off time and silent
// mode, the colour setting with its source and target profiles, the
// thumbnail size, the scan-finished sound pane and the scanner test button.
//
// The window edits its own copy of the preferences record. OK broadcasts
// "APre" with that copy and closes the window; Cancel, Escape,
// Command-period, Command-W and the close box close it without a word. The
// profile popups are filled from the installed profiles once per window, the
// first time the colour tab shows them, through message 3000 of the message
// queue.
#pragma once

#include "core/base/MessageQueue.h"
#include "core/uikit/CBalloon.h"
#include "core/uikit/CVXWindow.h"
#include "core/uikit/SPrefsData.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/TArray.h"
#include "platform/navigation/Navigation.h"
#include "platform/windowmgr/Menus.h"

class CSoundSelectionWindow;
class LTabsControl;
struct SConfParam;

class CPrefsWindow : public CVXWindow,
                     public LBroadcaster,
                     public LListener,
                     public CMessageHandler,
                     public CBalloonHandler {
 public:
  static constexpr ClassIDT class_ID = Fcc("preW");
  static constexpr ResIDT kLayoutID = 133;
  static constexpr MessageT kMsgApply = Fcc("APre");
  static constexpr SInt32 kMsgFillProfiles = 3000;

  explicit CPrefsWindow(LStream* inStream);
  ~CPrefsWindow() override;

  void FinishCreateSelf() override;
  void AttemptClose() override;
  Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  void HandleMessage(SInt32 inMessage, unsigned long inP1, unsigned long inP2) override;
  virtual SInt16 LoadDefultPrefsFolder(FSSpec* outFolder);
  virtual void GetAvailableTools(unsigned long* outMask);
  virtual void UpdateControlSelf(unsigned long* inMask);
  Boolean GetIgnoreBalloonByPaneID(long inPaneID) override;

  // Loads a record into the window; called once before it is shown.
  void Setup(const SPrefsData& inData);
  const SPrefsData& GetPrefsData() const { return mPrefs; }

  // Whether a folder can take files: a scratch file is created, opened for
  // reading and writing, closed and deleted there. 0, or the first error.
  static SInt16 CheckFolderAccess(const FSSpec& inFolder);
  // The chooser's folder filter: true shows the item.
  static Boolean TempFileFilter(AEDesc* inItem, void* inInfo, void* inUser, NavFilterModes inMode);

  // Nothing in the window reaches these.
  void OnLampOffMode(long inMode);
  static OSErr CreateFolder(SInt16 inVolume, SInt32 inDirID, unsigned char* inName);

 private:
  Boolean OnLampOffEdit();
  void OnLampOffSpin(long inStep);
  void OnTempFileSaveButton();
  void DrowFullPathName(FSSpec inFolder);
  void OnColorSetting(long inSetting, Boolean inUpdate);
  void DoChangeCSMenu(Boolean inAttach, Boolean inOwn);
  OSErr SetupProfileMenuList(const SCMMProfInfo& inSource, const SCMMProfInfo& inTarget);
  void SetPrefsTarget(long inTab);
  void CheckColorSync(long inTab);
  void OnConfirmDescriptor(SConfParam* ioParam);
  void OnTestScanner();
  void OnClosePrefsWindow(Boolean inAccept);
  void ReadControls();
  // Sets the lamp-off text, after reporting the range when inReport is set.
  void SetLampOffText(long inValue, Boolean inReport);
  long GetLampOffText();

  SPrefsData mPrefs{};
  UInt32 mCloseFlags = 0;
  CBalloon* mBalloon = nullptr;
  FSSpec mTempFolder{};
  LTabsControl* mTabs = nullptr;
  Boolean mProfileListBuilt = false;
  SInt16 mSavedItems[2] = {0, 0};
  TArray<SCMMProfInfo>* mSourceList = nullptr;
  TArray<SCMMProfInfo>* mTargetList = nullptr;
  CSoundSelectionWindow* mSoundPane = nullptr;
  // A detached popup's own menu, kept here while the popup shows the empty
  // menu: a pane's 32-bit user constant cannot hold a menu's address.
  MenuHandle mDetachedMenus[2] = {nullptr, nullptr};
};
