#include "core/advanced/CAdvImage.h"

#include "core/advanced/CPageAdvanced.h"
#include "core/mainwindow/NotYetBuilt.h"

CPageAdvanced* CAdvImage::sPageAdvanced = nullptr;
CVellumixUI* CAdvImage::sMainUI = nullptr;

CAdvImage::CAdvImage(CPageAdvanced* inPage) {
  sPageAdvanced = inPage;
  sMainUI = CPageAdvanced::sMainUI;
}

CAdvImage::~CAdvImage() {
  sPageAdvanced = nullptr;
  sMainUI = nullptr;
}

// ---- Operations still to come ----

void CAdvImage::ListenToMessage(MessageT inMessage, void* ioParam) {
  if (!ListenToExposure(inMessage, ioParam)) ui::NotYetBuilt("CAdvImage::ListenToMessage");
}
void CAdvImage::HandleMessage(SInt32, unsigned long, unsigned long) {
  ui::NotYetBuilt("CAdvImage::HandleMessage");
}

void CAdvImage::Initialize() { ui::NotYetBuilt("CAdvImage::Initialize"); }

void CAdvImage::OnFilterDescreen(long, bool) { ui::NotYetBuilt("CAdvImage::OnFilterDescreen"); }
void CAdvImage::OnFilterUnSharp(long, bool, bool) { ui::NotYetBuilt("CAdvImage::OnFilterUnSharp"); }
void CAdvImage::OnRemoveDust(long) { ui::NotYetBuilt("CAdvImage::OnRemoveDust"); }
void CAdvImage::OnGercC(long) { ui::NotYetBuilt("CAdvImage::OnGercC"); }
void CAdvImage::OnGercG(long) { ui::NotYetBuilt("CAdvImage::OnGercG"); }
void CAdvImage::OnCalibrateEveryScan(long) { ui::NotYetBuilt("CAdvImage::OnCalibrateEveryScan"); }
void CAdvImage::OnHighQualityMode(unsigned long) {
  ui::NotYetBuilt("CAdvImage::OnHighQualityMode");
}
void CAdvImage::OnColorSetting(EColorSetting) { ui::NotYetBuilt("CAdvImage::OnColorSetting"); }
void CAdvImage::AutoToneOnorReset(long) { ui::NotYetBuilt("CAdvImage::AutoToneOnorReset"); }
void CAdvImage::OnCalibration() { ui::NotYetBuilt("CAdvImage::OnCalibration"); }
void CAdvImage::DoSetLampOffCount() { ui::NotYetBuilt("CAdvImage::DoSetLampOffCount"); }

void CAdvImage::GetPrefsData(SPrefsData&) { ui::NotYetBuilt("CAdvImage::GetPrefsData"); }
void CAdvImage::OnPreferences() { ui::NotYetBuilt("CAdvImage::OnPreferences"); }
void CAdvImage::OnApplyPreferences(SPrefsData const&) {
  ui::NotYetBuilt("CAdvImage::OnApplyPreferences");
}
