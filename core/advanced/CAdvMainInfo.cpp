// The palette rows of the scanner, input and output groups.
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/advanced/InfoRows.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"

using namespace inforows;

namespace {

// Answers the palette one row at a time: the tag picks a caption from a string list and a value
// from the panel's fields and menus or from the scanner. The conditions that hide size and scale
// rows are worked out before the switch from light path, mode and available image. A row that
// others depend on asks the palette to update those as well, under a guard that lasts for the
// call. A false answer means there is no row to show for the tag.
constexpr SInt16 kCaptions = 17060;
constexpr SInt16 kFilmCaptions = 17061;
constexpr SInt16 kResolutionUnitList = 17008;
constexpr char kDriverVersion[] = "10.0.4";

// The scanner's two strings from its opening: firmware revision, connection.
void DriverInfo(bool inConnection, unsigned char* outText) {
  outText[0] = 0;
  CIop* iop = CIop::GetIop();
  CScanner* scanner = iop ? iop->GetScanner() : nullptr;
  if (!scanner) return;
  char revision[256] = {};
  char connection[256] = {};
  scanner->GetDriverInfo(reinterpret_cast<UInt8*>(revision), reinterpret_cast<UInt8*>(connection));
  // Forces an end within each buffer, even if the driver's text filled all 256 bytes.
  revision[255] = connection[255] = 0;
  SetText(outText, inConnection ? connection : revision);
}

// "number units", as the panel's fields show them.
void SizeText(LView* inWindow, PaneIDT inField, unsigned char* outText) {
  // One units menu serves both input and output sizes; a field of 210 with mm chosen reads "210
  // mm".
  FieldText(inWindow, inField, outText);
  Str255 units;
  MenuText(inWindow, Fcc("aUnt"), units);
  Append(outText, " ");
  Append(outText, units);
}

}  // namespace

Boolean CAdvMain::GetInfo(EInfoTag inTag, unsigned char* outCaption, unsigned char* outValue,
                          long* outHide, long* outDisable, long* outTruncate) {
  *outHide = *outDisable = *outTruncate = 0;
  outCaption[0] = outValue[0] = 0;
  CVellumixUI* ui = sMainUI;
  CInfoWindow* palette = ui ? ui->GetInfoWindow() : nullptr;
  const bool film = CapNowU32(ICAP_LIGHTPATH) == 1;
  const bool simple = ui && ui->IsSimpleMode();
  const bool noFilmImage = film && !(ui && ui->GetImage(false));
  // Narrower than noFilmImage: with no image but a preview present it is false, so outside simple
  // mode the output size rows can still show.
  const bool noFilmPreview = noFilmImage && !(ui && ui->IsPreviewPresent());
  CImageView* mainView = ui ? ui->GetImageView(true) : nullptr;
  const bool reflectiveMultiCrop = !film && mainView && mainView->GetMultiCropMode();
  auto hideWhen = [outHide](bool inHidden) { *outHide = inHidden ? kInfoHide : 0; };
  // Output width and height; scale also needs a free size.
  auto ruleO = [&] { return simple ? noFilmImage : reflectiveMultiCrop || noFilmPreview; };
  // In simple mode with an image and a size that is not free, width and height are shown while
  // scale is hidden.
  auto ruleS = [&] {
    const bool free = ui && ui->IsFreeItem(nullptr);
    if (simple) return noFilmImage || !free;
    return reflectiveMultiCrop || !free || noFilmPreview;
  };
  // The rows that depend on this one are drawn with it.
  StDisableDrawInfo together(palette);

  switch (inTag) {
    case Fcc("dVer"):
      ListItem(outCaption, kCaptions, 1);
      SetText(outValue, kDriverVersion);
      return true;
    case Fcc("lVer"):
      ListItem(outCaption, kCaptions, 2);
      DriverInfo(false, outValue);
      return true;
    case Fcc("Intf"):
      ListItem(outCaption, kCaptions, 3);
      DriverInfo(true, outValue);
      return true;
    case Fcc("iSrc"):
      ListItem(outCaption, kCaptions, 4);
      MenuText(ui, simple ? Fcc("sIms") : Fcc("aIms"), outValue);
      // Tags without a case in this switch, such as Desc and Unsh, are named as well; GetInfo
      // answers false for those.
      UpdateRows(palette,
                 {Fcc("PSiz"), Fcc("Desc"), Fcc("Unsh"), Fcc("Dust"), Fcc("grcC"), Fcc("grcG"),
                  Fcc("AuGa"), Fcc("AuEt"), Fcc("SaAu"), Fcc("AuTO"), Fcc("HihQ")});
      return true;
    case Fcc("PSiz"):
      ListItem(outCaption, film ? kFilmCaptions : kCaptions, 7);
      MenuText(ui, film ? Fcc("aFSz") : Fcc("aPSz"), outValue);
      // On film the row gives the film size and is hidden while thumbnails are in use.
      hideWhen(film && CapNowU32(kCapThumbnail) != 0);
      return true;
    case Fcc("iWid"):
    case Fcc("iHei"): {
      const bool width = inTag == Fcc("iWid");
      ListItem(outCaption, kCaptions, width ? 8 : 9);
      SizeText(ui, width ? Fcc("aWid") : Fcc("aHei"), outValue);
      ControlFlag tools;
      if (ui) ui->GetAvailableTools(&tools);
      hideWhen((tools.words[1] & ControlFlag::sizeFields) == 0);
      // Only the output side of the same dimension is updated, so a new width leaves oHei alone.
      UpdateRows(palette, {width ? Fcc("oWid") : Fcc("oHei")});
      return true;
    }
    case Fcc("Colr"):
      ListItem(outCaption, kCaptions, 5);
      MenuText(ui, Fcc("aCMd"), outValue);
      UpdateRows(palette, {Fcc("Desc"), Fcc("Unsh"), Fcc("Dust"), Fcc("grcC"), Fcc("grcG"),
                           Fcc("ColS"), Fcc("AuTO"), Fcc("HihQ")});
      return true;
    case Fcc("Reso"): {
      ListItem(outCaption, kCaptions, 6);
      FieldText(ui, Fcc("aCRs"), outValue);
      Str255 unit;
      ListItem(unit, kResolutionUnitList, 1);
      Append(outValue, unit);
      UpdateRows(palette, {Fcc("dSiz"), Fcc("Desc"), Fcc("Dust")});
      return true;
    }
    case Fcc("OpSn"):
      ListItem(outCaption, kFilmCaptions, 26);
      MenuText(ui, simple ? Fcc("sOsz") : Fcc("SOSz"), outValue);
      *outTruncate = kInfoTruncate;
      return true;
    case Fcc("oWid"):
    case Fcc("oHei"): {
      const bool width = inTag == Fcc("oWid");
      ListItem(outCaption, kCaptions, width ? 12 : 13);
      SizeText(ui, width ? Fcc("aWiS") : Fcc("aHeS"), outValue);
      hideWhen(ruleO());
      return true;
    }
    case Fcc("Scle"):
      ListItem(outCaption, kCaptions, 14);
      FieldText(ui, Fcc("aSca"), outValue);
      Append(outValue, " %");
      hideWhen(ruleS());
      UpdateRows(palette,
                 {Fcc("dSiz"), Fcc("OpSn"), Fcc("iWid"), Fcc("iHei"), Fcc("oWid"), Fcc("oHei")});
      return true;
    case Fcc("dSiz"):
      ListItem(outCaption, kCaptions, 10);
      FieldText(ui, Fcc("DaSi"), outValue);
      // Without text there is no data size to show; on film the row also needs an image or a
      // preview.
      hideWhen(outValue[0] == 0 || noFilmPreview);
      UpdateRows(palette, {Fcc("iWid"), Fcc("iHei"), Fcc("oWid"), Fcc("oHei")});
      return true;
    // A change of units has no row of its own, hence false with both texts empty. It still updates
    // iWid and iHei, and those ask for oWid and oHei in turn, so the four sizes pick up the new
    // unit.
    case Fcc("Unit"):
      UpdateRows(palette, {Fcc("iWid"), Fcc("iHei")});
      return false;
    default:
      return false;
  }
}
