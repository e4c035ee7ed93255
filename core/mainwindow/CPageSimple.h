// The simple-mode page: panel 1 of the scanning window. Three popups (image
// source 'sIms', purpose 'sPps', output size 'sOsz') list the items of the
// item trees; a choice is handed to the advanced panel's controllers as the
// matching advanced choices, since the page owns no scan setting. It gives
// back the correction switches and colour mode of the time simple mode
// began, and keeps its image source in the window settings file ('uInf' 1).
#pragma once

#include <cstddef>

#include "core/base/MessageQueue.h"
#include "platform/MacTypes.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LView.h"
#include "platform/windowmgr/Menus.h"

class CImage;
class CImageSourceItem;
class COutputSizeItem;
class CPurposeItem;
class CVellumixUI;
class LPopupButton;
struct SMultiParam;  // the multiple-photo wizard's choice of material

// The page's record in the window settings file, big-endian there.
struct SSimpleUiInfo {
  UInt32 version;   // kSimpleUiInfoVersion
  UInt16 descreen;  // 0xFFFF when the window was not in simple mode
  UInt16 unsharp;
  UInt32 colorMode;  // 0xFFFFFFFF when not in simple mode
  UInt32 lightPath;  // 0xFFFFFFFF when not in simple mode; not read back
  UInt32 sourceItemID;
  UInt8 reserved[52];
};
static_assert(sizeof(SSimpleUiInfo) == 72);
static_assert(offsetof(SSimpleUiInfo, descreen) == 4);
static_assert(offsetof(SSimpleUiInfo, unsharp) == 6);
static_assert(offsetof(SSimpleUiInfo, colorMode) == 8);
static_assert(offsetof(SSimpleUiInfo, lightPath) == 12);
static_assert(offsetof(SSimpleUiInfo, sourceItemID) == 16);
static_assert(offsetof(SSimpleUiInfo, reserved) == 20);

constexpr UInt32 kSimpleUiInfoVersion = 5;

// Sent by the window after the custom output sizes changed; p1 packs
// (reset crop, load custom sizes).
constexpr SInt32 kMsgRebuildSimpleOutputSize = 3104;

class CPageSimple : public LView, public LListener, public CMessageHandler {
 public:
  static constexpr ClassIDT class_ID = Fcc("PgSm");

  // Reads the saved switches, colour mode and light path from the store.
  explicit CPageSimple(LStream* inStream);
  // Deletes every item of the item trees.
  ~CPageSimple() override;

  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  void HandleMessage(SInt32 inMessage, unsigned long inP1, unsigned long inP2) override;

  void Initialize();

  void EnterSimpleMode(Boolean inTakeFromAdvanced, unsigned long inSourcePosition);
  UInt32 LeaveSimpleMode();
  void InitializeSetting();

  void OnImageSource(long inPosition, Boolean inInitialising, Boolean inByUser);
  void OnPurposeItem(long inPosition, Boolean inResetCrop, Boolean inKeepFreeCrop,
                     Boolean inForceDefaultOutput, Boolean inRefresh, Boolean inLoadCustomSizes);
  void OnOutputSizeItem(long inPosition, Boolean inResetCrop, Boolean inRefresh);
  void OnSwapAspectRatio();
  void OnMultiplePhoto();
  void AppendCustomMenuItem(MenuRef inMenu);

  UInt32 GetUIInfo(Handle ioRecord);
  void GetUIInfoSwapHostToBig(Handle ioRecord);
  void SetUIInfoSwapBigToHost(char* ioRecord);
  // A record in host order, or null.
  void SetUIInfo(char* inRecord);

  LPopupButton* GetSimPurposeMenuPtr();
  LPopupButton* GetSimOutputSizeMenuPtr();
  CPurposeItem* ReturnSimPurposeSizeItem(CImage* inImage);
  COutputSizeItem* ReturnSimOutputSizeItem();
  bool UseFreeCropItem();
  UInt32 GetSimItemResolution(CImage* inImage);
  UInt32 GetDefaultPurposeItemID();
  UInt32 GetDefaultOutputSizeItemID();
  bool IsImageSourceChanging();
  void SimpleToAdvanceIndex(long inPosition, long& outAdvancedPosition);
  UInt32 GetSourceItemFromAdvToSim();

  void ResetSimplePurposeItem(unsigned long inPurposeID);
  void RefrectOutputSize(CImage* inImage);
  void DoApplyMultiSetting(const SMultiParam& inChoice);
  void AdjustItemAplAppoint(CImageSourceItem* inItem, unsigned long& ioItemID);

  // The scanning window, set by its constructor.
  static CVellumixUI* sMainUI;

 protected:
  void FinishCreateSelf() override;

  Boolean mSavedDescreen = 0;
  Boolean mSavedUnsharp = 0;
  UInt32 mSavedColorMode = 0;  // an EColorMode
  UInt32 mSavedLightPath = 0;
  LPopupButton* mImageSourcePopup = nullptr;
  LPopupButton* mPurposePopup = nullptr;
  LPopupButton* mOutputSizePopup = nullptr;
  UInt32 mSourceItemID = 0;  // 0: none yet, read as the default source
  Boolean mSourceChanging = false;
};
