#include "core/mainwindow/CCustomItemWindow.h"

#include "core/advanced/AdvItems.h"
#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/NotYetBuilt.h"

const SCtmPurItemDesc CCustomItemWindow::sCtmPurItemDesc[2] = {
    {{kPurposeNamesID, 7, kPourTypePrint},
     2,
     {{17087, 1, kUnitCentimeters}, {17087, 2, kUnitInches}, {}}},
    {{kPurposeNamesID, 6, kPourTypeScreen}, 1, {{17087, 3, kUnitPixels}, {}, {}}},
};

const SBalloonTip CCustomItemWindow::sBalloonCustom[10] = {
    {SInt32(Fcc("Taru")), 16110, 1}, {SInt32(Fcc("Haba")), 16110, 2},
    {SInt32(Fcc("Taka")), 16110, 3}, {SInt32(Fcc("Cont")), 16110, 4},
    {SInt32(Fcc("Sure")), 16110, 5}, {SInt32(Fcc("Hozo")), 16110, 6},
    {SInt32(Fcc("Saku")), 16110, 7}, {SInt32(Fcc("Tuka")), 16110, 8},
    {SInt32(Fcc("Toji")), 16110, 9}, {SInt32(Fcc("CusY")), 16110, 10},
};

CCustomItemWindow::CCustomItemWindow(LStream* inStream) : CVXWindow(inStream) {}

CCustomItemWindow::~CCustomItemWindow() {
  for (TArray<COutputSizeItem*>* sizes : {&mPrintItems, &mScreenItems}) {
    COutputSizeItem* size = nullptr;
    for (ArrayIndexT i = 1; sizes->FetchItemAt(i, size); ++i) delete size;
    sizes->RemoveAllItemsAfter(0);
  }
  CloseBalloonHelp(mBalloon);
}

void CCustomItemWindow::FinishCreateSelf() {
  ui::NotYetBuilt("CCustomItemWindow::FinishCreateSelf");
}
void CCustomItemWindow::ListenToMessage(MessageT, void*) {
  ui::NotYetBuilt("CCustomItemWindow::ListenToMessage");
}
void CCustomItemWindow::Setup(const SUISettingInfo&) {
  ui::NotYetBuilt("CCustomItemWindow::Setup");
}
void CCustomItemWindow::CCustomValue(CImageValue*, double&, unsigned long&, unsigned long&) {
  ui::NotYetBuilt("CCustomItemWindow::CCustomValue");
}
void CCustomItemWindow::SetValueToEditText(CVXEditText*, const CImageValue*, unsigned long) {
  ui::NotYetBuilt("CCustomItemWindow::SetValueToEditText");
}
void CCustomItemWindow::OnConfirmDescriptor(SConfParam*) {
  ui::NotYetBuilt("CCustomItemWindow::OnConfirmDescriptor");
}
void CCustomItemWindow::AdjustTitleString(unsigned char*) {
  ui::NotYetBuilt("CCustomItemWindow::AdjustTitleString");
}
void CCustomItemWindow::RemoveFrontAndBackSpace(unsigned char*, Boolean) {
  ui::NotYetBuilt("CCustomItemWindow::RemoveFrontAndBackSpace");
}
void CCustomItemWindow::GetDefaultName(unsigned char*) {
  ui::NotYetBuilt("CCustomItemWindow::GetDefaultName");
}
void CCustomItemWindow::BuildPurposeMenu() {
  ui::NotYetBuilt("CCustomItemWindow::BuildPurposeMenu");
}
void CCustomItemWindow::BuildUnitsMenu() { ui::NotYetBuilt("CCustomItemWindow::BuildUnitsMenu"); }
void CCustomItemWindow::ResetUnitsMenu() { ui::NotYetBuilt("CCustomItemWindow::ResetUnitsMenu"); }
void CCustomItemWindow::DeleteMenuItemAll(MenuRef) {
  ui::NotYetBuilt("CCustomItemWindow::DeleteMenuItemAll");
}
void CCustomItemWindow::AppendMenuItem(MenuRef, SBuldMenuParam) {
  ui::NotYetBuilt("CCustomItemWindow::AppendMenuItem");
}
void CCustomItemWindow::ResetItemScreen() { ui::NotYetBuilt("CCustomItemWindow::ResetItemScreen"); }
void CCustomItemWindow::CustomDestination(long) {
  ui::NotYetBuilt("CCustomItemWindow::CustomDestination");
}
void CCustomItemWindow::FlungB() { ui::NotYetBuilt("CCustomItemWindow::FlungB"); }
void CCustomItemWindow::OnUnitsControl(long) {
  ui::NotYetBuilt("CCustomItemWindow::OnUnitsControl");
}
void CCustomItemWindow::CheckRegisterEntry() {
  ui::NotYetBuilt("CCustomItemWindow::CheckRegisterEntry");
}
void CCustomItemWindow::AddB() { ui::NotYetBuilt("CCustomItemWindow::AddB"); }
void CCustomItemWindow::Savearia() { ui::NotYetBuilt("CCustomItemWindow::Savearia"); }
void CCustomItemWindow::DeleteB() { ui::NotYetBuilt("CCustomItemWindow::DeleteB"); }
void CCustomItemWindow::SaveB() { ui::NotYetBuilt("CCustomItemWindow::SaveB"); }
void CCustomItemWindow::CloseB() { ui::NotYetBuilt("CCustomItemWindow::CloseB"); }
Boolean CCustomItemWindow::HandleKeyPress(const EventRecord&) {
  return ui::NotYetBuilt<Boolean>("CCustomItemWindow::HandleKeyPress");
}
UInt32 CCustomItemWindow::GetItemSrcResolution(COutputSizeItem*, long) {
  return ui::NotYetBuilt<UInt32>("CCustomItemWindow::GetItemSrcResolution");
}
UInt32 CCustomItemWindow::GetDefaultUnits() {
  return ui::NotYetBuilt<UInt32>("CCustomItemWindow::GetDefaultUnits");
}
bool CCustomItemWindow::GetSelectedCellData(unsigned char*, unsigned char*, unsigned char*,
                                            unsigned long&, CImageValue*, CImageValue*,
                                            COutputSizeItem*) {
  return ui::NotYetBuilt<bool>("CCustomItemWindow::GetSelectedCellData");
}
bool CCustomItemWindow::CheckOutputLimitsValue(CImageValue&, unsigned long, Boolean,
                                               SCropErrorParam*) {
  return ui::NotYetBuilt<bool>("CCustomItemWindow::CheckOutputLimitsValue");
}
bool CCustomItemWindow::CheckRatioLimitsValue(CImageValue&, CImageValue&, unsigned long) {
  return ui::NotYetBuilt<bool>("CCustomItemWindow::CheckRatioLimitsValue");
}
bool CCustomItemWindow::IsAddedTargetItem(unsigned char*, unsigned long&, Boolean&) {
  return ui::NotYetBuilt<bool>("CCustomItemWindow::IsAddedTargetItem");
}
bool CCustomItemWindow::VerifyToDefaultItem(Str255&) {
  return ui::NotYetBuilt<bool>("CCustomItemWindow::VerifyToDefaultItem");
}
bool CCustomItemWindow::VerifyToCustomSettingItem(Str255&) {
  return ui::NotYetBuilt<bool>("CCustomItemWindow::VerifyToCustomSettingItem");
}
bool CCustomItemWindow::VerifyToExistingItem(Str255&, unsigned long&, Boolean&) {
  return ui::NotYetBuilt<bool>("CCustomItemWindow::VerifyToExistingItem");
}
bool CCustomItemWindow::VerifyToExistingItemNumber(unsigned long&) {
  return ui::NotYetBuilt<bool>("CCustomItemWindow::VerifyToExistingItemNumber");
}
SInt32 CCustomItemWindow::GetPurIndex(unsigned long) {
  return ui::NotYetBuilt<SInt32>("CCustomItemWindow::GetPurIndex");
}
UInt32 CCustomItemWindow::GetIndexToUnits(unsigned long) {
  return ui::NotYetBuilt<UInt32>("CCustomItemWindow::GetIndexToUnits");
}
UInt32 CCustomItemWindow::GetUnitsToIndex(unsigned long) {
  return ui::NotYetBuilt<UInt32>("CCustomItemWindow::GetUnitsToIndex");
}
UInt32 CCustomItemWindow::SetUnitsValue() {
  return ui::NotYetBuilt<UInt32>("CCustomItemWindow::SetUnitsValue");
}
