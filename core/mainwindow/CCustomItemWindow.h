// The custom output-size dialog: the user's own named output sizes, up to
// ten for print (centimetres or inches) and ten for the screen (pixels). It
// works on copies of the purpose's custom sizes and hands its lists back in
// one record (SCustomItemData, broadcast as 'ROsm') when it closes; the
// listener replaces the purpose's custom sizes and saves them. The rules
// for values, limits, names and ids live here too.
#pragma once

#include "core/base/CImageValue.h"
#include "core/base/ShowMessage.h"
#include "core/uikit/CBalloon.h"
#include "core/uikit/CVXWindow.h"
#include "platform/MacTypes.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/TArray.h"
#include "platform/windowmgr/Menus.h"

class COutputSizeItem;
class CPurposeItem;
class CSimpleList;
class CVXEditText;
class LPopupButton;
struct SConfParam;

// What the dialog edits.
struct SUISettingInfo {
  CPurposeItem* purpose;  // its sub-items hold the print and screen sizes
  UInt32 units;           // custom 0x8023: 0 inch, 1 centimetre, 5 pixel
  UInt32 resolution;      // dpi at which inches and centimetres become pixels
};

// What the dialog hands back; it lives in the dialog, with the arrays and
// their sizes: a listener copies what it keeps during the broadcast.
struct SCustomItemData {
  UInt8 saved;    // 1 saved, 0 closed
  UInt32 itemID;  // the size added or replaced last; 0 none
  TArray<COutputSizeItem*>* printItems;
  TArray<COutputSizeItem*>* screenItems;
  UInt32 pourType;                    // of the size added or replaced last; 0 none
  TArray<unsigned long> sameNameIDs;  // added under a name the purpose already had
};

// One popup entry to build.
struct SBuldMenuParam {
  SInt16 listID;
  SInt16 index;
  UInt32 refCon;
};

// A destination entry and the units entries it offers.
struct SCtmPurItemDesc {
  SBuldMenuParam destination;
  UInt32 unitsCount;
  SBuldMenuParam units[3];
};

// A limit pair of lengths.
struct SDimImageValue {
  CImageValue width;
  CImageValue height;
};

// Destinations, equal to the destination popup's positions.
enum : UInt32 { PrintDestination = 1, ScreenDestination = 2 };

// Broadcast when the dialog closes, with an SCustomItemData*.
constexpr MessageT kMsgCustomItemResult = Fcc("ROsm");

class CCustomItemWindow : public CVXWindow, public LListener, public LBroadcaster {
 public:
  static constexpr ClassIDT class_ID = Fcc("CSwi");

  explicit CCustomItemWindow(LStream* inStream);
  // Deletes every size of both arrays and closes the help tags.
  ~CCustomItemWindow() override;

  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;

  void Setup(const SUISettingInfo& inInfo);

  // Values, limits and names.
  UInt32 GetItemSrcResolution(COutputSizeItem* inSize, long inUnits);
  UInt32 GetDefaultUnits();
  void CCustomValue(CImageValue* inValue, double& outNumber, unsigned long& outDecimals,
                    unsigned long& outUnits);
  void SetValueToEditText(CVXEditText* inField, const CImageValue* inValue, unsigned long inUnits);
  bool GetSelectedCellData(unsigned char* outName, unsigned char* outWidthText,
                           unsigned char* outHeightText, unsigned long& outUnits,
                           CImageValue* outWidth, CImageValue* outHeight,
                           COutputSizeItem* inTemplate);
  void OnConfirmDescriptor(SConfParam* ioParam);
  bool CheckOutputLimitsValue(CImageValue& ioValue, unsigned long inUnits, Boolean inIsWidth,
                              SCropErrorParam* outError);
  bool CheckRatioLimitsValue(CImageValue& ioWidth, CImageValue& ioHeight, unsigned long inUnits);
  void AdjustTitleString(unsigned char* ioName);
  void RemoveFrontAndBackSpace(unsigned char* ioName, Boolean inDoubleByte);
  void GetDefaultName(unsigned char* outName);
  bool IsAddedTargetItem(unsigned char* inName, unsigned long& outItemID, Boolean& outReplace);
  bool VerifyToDefaultItem(Str255& inName);
  bool VerifyToCustomSettingItem(Str255& inName);
  bool VerifyToExistingItem(Str255& inName, unsigned long& outItemID, Boolean& outReplace);
  bool VerifyToExistingItemNumber(unsigned long& outItemID);

  // Flow of the window.
  void BuildPurposeMenu();
  void BuildUnitsMenu();
  void ResetUnitsMenu();
  void DeleteMenuItemAll(MenuRef inMenu);
  void AppendMenuItem(MenuRef inMenu, SBuldMenuParam inEntry);
  SInt32 GetPurIndex(unsigned long inPurposeID);
  UInt32 GetIndexToUnits(unsigned long inPosition);
  UInt32 GetUnitsToIndex(unsigned long inUnits);
  UInt32 SetUnitsValue();
  void ResetItemScreen();
  void CustomDestination(long inPosition);
  void FlungB();
  void OnUnitsControl(long inPosition);
  void CheckRegisterEntry();
  void AddB();
  void Savearia();
  void DeleteB();
  void SaveB();
  void CloseB();

  static const SCtmPurItemDesc sCtmPurItemDesc[2];
  static const SBalloonTip sBalloonCustom[10];

 protected:
  void FinishCreateSelf() override;

  CPurposeItem* mPurpose = nullptr;
  TArray<COutputSizeItem*> mPrintItems;   // owned copies
  TArray<COutputSizeItem*> mScreenItems;  // owned copies
  CBalloon* mBalloon = nullptr;
  CSimpleList* mList = nullptr;
  CImageValue mWidthValue;
  CImageValue mHeightValue;
  CVXEditText* mNameField = nullptr;
  CVXEditText* mWidthField = nullptr;
  CVXEditText* mHeightField = nullptr;
  SCustomItemData mResult{};
  LPopupButton* mDestinationPopup = nullptr;  // null in the layout without it
  LPopupButton* mUnitsPopup = nullptr;
  UInt32 mUnitsPosition = 0;
  UInt32 mDestination = 0;
  UInt32 mResolution = 0;

  // Helpers of the window's own. A list row carries its size's id (the
  // row's value is 32 bits), which is unique within a destination.
  TArray<COutputSizeItem*>& DestinationItems();
  TArray<COutputSizeItem*>& OtherItems();
  UInt32 DestinationPourType() const;
  COutputSizeItem* SelectedSize();
  void SetFieldKeyFilters(Boolean inDecimal);
};
