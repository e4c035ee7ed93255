// The palette rows of the image corrections and the colour setting. They
// describe the current image only: while the tone model works on another
// image (a film frame being processed) the rows keep what they show.
#include "core/advanced/CAdvImage.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/advanced/InfoRows.h"
#include "core/base/ColorModes.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/tone/CAdvTone.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"

using namespace inforows;

namespace {

constexpr SInt16 kCaptions = 17060;
constexpr SInt16 kFilmCaptions = 17061;
constexpr SInt16 kColorSettingTexts = 17011;
constexpr SInt16 kOnOffTexts = 17012;  // 1 on, 2 off

void OnOff(unsigned char* outText, bool inOn) { ListItem(outText, kOnOffTexts, inOn ? 1 : 2); }

}  // namespace

// Captions come from string lists, while values come from the panel's own menus and fields or from
// capabilities. False means the row is not answered here, either because the tag is unknown or
// because the tone model is on another image.
Boolean CAdvImage::GetInfo(EInfoTag inTag, unsigned char* outCaption, unsigned char* outValue,
                           long* outHide, long* outDisable, long* outTruncate) {
  *outHide = *outDisable = *outTruncate = 0;
  CVellumixUI* ui = sMainUI;
  CAdvTone* tone = sPageAdvanced ? sPageAdvanced->GetAdvTone() : nullptr;
  if (!ui || !tone || tone->GetTargetImage(nullptr, nullptr) != ui->GetImage(false)) return false;

  CInfoWindow* palette = ui->GetInfoWindow();
  const bool film = CapNowU32(ICAP_LIGHTPATH) == 1;
  const SInt32 mode = SInt32(CapNowU32(kCapColorMode));
  const bool blackWhite = mode == kColorModeBlackWhite;
  const UInt32 colorSetting = CapNowU32(kCapColorSetting);
  const UInt32 filmType = CapNowU32(kCapFilmType);
  const bool manualExposure = CapNowU32(kCapAutoGain) == 0;
  // Assigns the flag outright instead of adding to it, so each row states its whole hiding
  // condition in one call. A row that never calls it stays visible.
  auto hideWhen = [outHide](bool inHidden) { *outHide = inHidden ? kInfoHide : 0; };
  outCaption[0] = outValue[0] = 0;

  switch (inTag) {
    case Fcc("AuTO"):
      ListItem(outCaption, kFilmCaptions, 25);
      MenuText(ui, Fcc("auTs"), outValue);
      // Automatic tone has no row under colour settings 1 and 2, nor in black and white.
      hideWhen(colorSetting == 1 || colorSetting == 2 || blackWhite);
      return true;
    case Fcc("Unsh"):
      ListItem(outCaption, kCaptions, 16);
      MenuText(ui, Fcc("unSh"), outValue);
      hideWhen(blackWhite);
      return true;
    case Fcc("Desc"):
      ListItem(outCaption, kCaptions, 15);
      MenuText(ui, Fcc("moIr"), outValue);
      hideWhen(film || blackWhite);
      return true;
    case Fcc("Dust"):
      if (film)
        ListItem(outCaption, kFilmCaptions, 16);
      else
        ListItem(outCaption, kCaptions, 17);
      MenuText(ui, Fcc("reDu"), outValue);
      // Film types 2 and 3 hide the row only on film; on the glass the stored film type is
      // ignored.
      hideWhen((film && (filmType == 2 || filmType == 3)) || blackWhite);
      return true;
    case Fcc("grcC"):
      ListItem(outCaption, kCaptions, 18);
      MenuText(ui, Fcc("gerC"), outValue);
      // Shown only in a colour mode with colour setting 0.
      hideWhen(!IsColorMode(mode) || colorSetting != 0);
      // The automatic tone row is refreshed along with this one. Its own case refreshes nothing
      // further, so the chain ends there.
      UpdateRows(palette, {Fcc("AuTO")});
      return true;
    case Fcc("grcG"):
      ListItem(outCaption, kCaptions, 19);
      MenuText(ui, Fcc("gerG"), outValue);
      hideWhen(blackWhite);
      return true;
    case Fcc("AuGa"):
      // Its caption names the manual exposure: on when automatic exposure is off.
      ListItem(outCaption, kFilmCaptions, 22);
      OnOff(outValue, manualExposure);
      hideWhen(!film);
      return true;
    case Fcc("AuEt"):
      ListItem(outCaption, kFilmCaptions, 23);
      // The percentage is the text now in the panel's field, not the stored capability: "120"
      // becomes "120 %". OnAutoGainSpin therefore sets the field before it updates this row.
      FieldText(ui, Fcc("maEd"), outValue);
      Append(outValue, " %");
      // Under automatic exposure the ratio has no row, even on film.
      hideWhen(!(film && manualExposure));
      return true;
    case Fcc("SaAu"):
      ListItem(outCaption, kFilmCaptions, 24);
      OnOff(outValue, CapNowU32(kCapSavedAutoGain) != 0);
      hideWhen(!film);
      // The two exposure rows are refreshed with the hold row. Neither refreshes this one in turn,
      // which keeps the updates from looping.
      UpdateRows(palette, {Fcc("AuGa"), Fcc("AuEt")});
      return true;
    case Fcc("HihQ"):
      ListItem(outCaption, kFilmCaptions, 20);
      MenuText(ui, Fcc("hiQu"), outValue);
      // Needs film, a device that reports kDeviceField6, and a mode that is not gray.
      hideWhen(!film || CScanner::GetDeviceType(kDeviceField6) == 0 || IsGrayMode(mode));
      return true;
    case Fcc("Cali"):
      ListItem(outCaption, kCaptions, 21);
      OnOff(outValue, CapNowU32(kCapCalibEveryScan) != 0);
      hideWhen(CScanner::GetDeviceType(kDeviceField1) == 0);
      return true;
    case Fcc("ColS"):
      ListItem(outCaption, kCaptions, 20);
      // List items count from 1: setting 0 takes item 1, setting 1 takes item 2, and any other
      // value takes item 3.
      ListItem(outValue, kColorSettingTexts, colorSetting == 0 ? 1 : colorSetting == 1 ? 2 : 3);
      return true;
    case Fcc("SiCK"):
      ListItem(outCaption, kCaptions, 22);
      OnOff(outValue, CapNowU32(kCapSilentMode) != 0);
      hideWhen(CScanner::GetDeviceType(kDeviceField1) == 0);
      return true;
    default:
      return false;
  }
}
