#include "core/mainwindow/CPageSimple.h"

#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/NotYetBuilt.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"

CVellumixUI* CPageSimple::sMainUI = nullptr;

CPageSimple::CPageSimple(LStream* inStream)
    : LView(inStream),
      mSavedDescreen(Boolean(CCapMgr::GetCapValue(kCapFilterDescreen, -1))),
      mSavedUnsharp(Boolean(CCapMgr::GetCapValue(kCapFilterUnsharp, -1))),
      mSavedColorMode(UInt32(CCapMgr::GetCapValue(kCapColorMode, -1))),
      mSavedLightPath(UInt32(CCapMgr::GetCapValue(ICAP_LIGHTPATH, -1))) {}

CPageSimple::~CPageSimple() { CSimItem::Release(); }

void CPageSimple::FinishCreateSelf() { ui::NotYetBuilt("CPageSimple::FinishCreateSelf"); }
void CPageSimple::ListenToMessage(MessageT, void*) {
  ui::NotYetBuilt("CPageSimple::ListenToMessage");
}
void CPageSimple::HandleMessage(SInt32, unsigned long, unsigned long) {
  ui::NotYetBuilt("CPageSimple::HandleMessage");
}
void CPageSimple::Initialize() { ui::NotYetBuilt("CPageSimple::Initialize"); }
void CPageSimple::EnterSimpleMode(Boolean, unsigned long) {
  ui::NotYetBuilt("CPageSimple::EnterSimpleMode");
}
UInt32 CPageSimple::LeaveSimpleMode() {
  return ui::NotYetBuilt<UInt32>("CPageSimple::LeaveSimpleMode");
}
void CPageSimple::InitializeSetting() { ui::NotYetBuilt("CPageSimple::InitializeSetting"); }
void CPageSimple::OnImageSource(long, Boolean, Boolean) {
  ui::NotYetBuilt("CPageSimple::OnImageSource");
}
void CPageSimple::OnPurposeItem(long, Boolean, Boolean, Boolean, Boolean, Boolean) {
  ui::NotYetBuilt("CPageSimple::OnPurposeItem");
}
void CPageSimple::OnOutputSizeItem(long, Boolean, Boolean) {
  ui::NotYetBuilt("CPageSimple::OnOutputSizeItem");
}
void CPageSimple::OnSwapAspectRatio() { ui::NotYetBuilt("CPageSimple::OnSwapAspectRatio"); }
void CPageSimple::OnMultiplePhoto() { ui::NotYetBuilt("CPageSimple::OnMultiplePhoto"); }
void CPageSimple::AppendCustomMenuItem(MenuRef) {
  ui::NotYetBuilt("CPageSimple::AppendCustomMenuItem");
}
UInt32 CPageSimple::GetUIInfo(Handle) { return ui::NotYetBuilt<UInt32>("CPageSimple::GetUIInfo"); }
void CPageSimple::GetUIInfoSwapHostToBig(Handle) {
  ui::NotYetBuilt("CPageSimple::GetUIInfoSwapHostToBig");
}
void CPageSimple::SetUIInfoSwapBigToHost(char*) {
  ui::NotYetBuilt("CPageSimple::SetUIInfoSwapBigToHost");
}
void CPageSimple::SetUIInfo(char*) { ui::NotYetBuilt("CPageSimple::SetUIInfo"); }
LPopupButton* CPageSimple::GetSimPurposeMenuPtr() {
  return ui::NotYetBuilt<LPopupButton*>("CPageSimple::GetSimPurposeMenuPtr");
}
LPopupButton* CPageSimple::GetSimOutputSizeMenuPtr() {
  return ui::NotYetBuilt<LPopupButton*>("CPageSimple::GetSimOutputSizeMenuPtr");
}
CPurposeItem* CPageSimple::ReturnSimPurposeSizeItem(CImage*) {
  return ui::NotYetBuilt<CPurposeItem*>("CPageSimple::ReturnSimPurposeSizeItem");
}
COutputSizeItem* CPageSimple::ReturnSimOutputSizeItem() {
  return ui::NotYetBuilt<COutputSizeItem*>("CPageSimple::ReturnSimOutputSizeItem");
}
bool CPageSimple::UseFreeCropItem() {
  return ui::NotYetBuilt<bool>("CPageSimple::UseFreeCropItem");
}
UInt32 CPageSimple::GetSimItemResolution(CImage*) {
  return ui::NotYetBuilt<UInt32>("CPageSimple::GetSimItemResolution");
}
UInt32 CPageSimple::GetDefaultPurposeItemID() {
  return ui::NotYetBuilt<UInt32>("CPageSimple::GetDefaultPurposeItemID");
}
UInt32 CPageSimple::GetDefaultOutputSizeItemID() {
  return ui::NotYetBuilt<UInt32>("CPageSimple::GetDefaultOutputSizeItemID");
}
bool CPageSimple::IsImageSourceChanging() {
  return ui::NotYetBuilt<bool>("CPageSimple::IsImageSourceChanging");
}
void CPageSimple::SimpleToAdvanceIndex(long, long&) {
  ui::NotYetBuilt("CPageSimple::SimpleToAdvanceIndex");
}
UInt32 CPageSimple::GetSourceItemFromAdvToSim() {
  return ui::NotYetBuilt<UInt32>("CPageSimple::GetSourceItemFromAdvToSim");
}
void CPageSimple::ResetSimplePurposeItem(unsigned long) {
  ui::NotYetBuilt("CPageSimple::ResetSimplePurposeItem");
}
void CPageSimple::RefrectOutputSize(CImage*) { ui::NotYetBuilt("CPageSimple::RefrectOutputSize"); }
void CPageSimple::DoApplyMultiSetting(const SMultiParam&) {
  ui::NotYetBuilt("CPageSimple::DoApplyMultiSetting");
}
void CPageSimple::AdjustItemAplAppoint(CImageSourceItem*, unsigned long&) {
  ui::NotYetBuilt("CPageSimple::AdjustItemAplAppoint");
}
