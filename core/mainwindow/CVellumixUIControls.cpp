// Which of the window's controls may be used: the one place where tool
// availability is decided. GetAvailableTools turns the window's state into
// a ControlFlag set by its rules, in order; UpdateControlSelf enables every
// control from its flag and brings the values and labels that follow the
// capability store in line.
#include <algorithm>
#include <initializer_list>

#include "core/advanced/CAdvImage.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/BundleResources.h"
#include "core/base/ColorModes.h"
#include "core/device/CScanner.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CPageSimple.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/CToneWindow.h"
#include "core/tone/ToneMessages.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LMenuController.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/resources/Resources.h"
#include "platform/windowmgr/Menus.h"

namespace {

// The controls each flag enables, word by word, in table order.
struct SControlRow {
  // Index into ControlFlag::words. A mask means something only together with its word, because the
  // words reuse the same bit positions for different tools.
  int word;
  UInt32 mask;
  std::initializer_list<PaneIDT> panes;
};
// UpdateControlSelf walks these rows and looks the panes up in this window, except for the
// pointTools and grayBalance rows, which it looks up in the levels window. A pane that is not
// found is skipped, so a row may name controls of a page that is not there.
const SControlRow kControlTable[] = {
    {0, ControlFlag::imageArea, {Fcc("Imge")}},
    {0, ControlFlag::clearButton, {Fcc("Cler")}},
    {0, ControlFlag::zoomButton, {Fcc("ZomB")}},
    {0, ControlFlag::scanButton, {Fcc("SScn"), Fcc("Scan")}},
    {1, ControlFlag::multipleCrop, {Fcc("MuCp")}},
    {1, ControlFlag::resetMultipleCrop, {Fcc("RsMc")}},
    {1, ControlFlag::units, {Fcc("aUnt")}},
    {1, ControlFlag::keepProportions, {Fcc("KPro")}},
    {1, ControlFlag::sizeFields, {Fcc("aWid"), Fcc("aHei")}},
    {1, ControlFlag::scale, {Fcc("vScl")}},
    {1, ControlFlag::colorMode, {Fcc("aCMd")}},
    {1, ControlFlag::outputSize, {Fcc("SOSz"), Fcc("sOsz")}},
    {1, ControlFlag::swapAspect, {Fcc("sAsp"), Fcc("OsIC")}},
    {1, ControlFlag::scaleValue, {Fcc("ScaV")}},
    {2, ControlFlag::colorRestoration, {Fcc("gerC")}},
    {2, ControlFlag::grainCorrection, {Fcc("gerG")}},
    {2, ControlFlag::dustRemoval, {Fcc("reDu")}},
    {2, ControlFlag::descreen, {Fcc("moIr")}},
    {2, ControlFlag::unsharpMask, {Fcc("unSh")}},
    {2, ControlFlag::exposurePanel, {Fcc("maVi")}},
    {2, ControlFlag::exposureSetting, {Fcc("maSe")}},
    {2, ControlFlag::autoExposure, {Fcc("maCh")}},
    {2, ControlFlag::highQuality, {Fcc("hiQu")}},
    {2, ControlFlag::saveExposure, {Fcc("GEts")}},
    {2, ControlFlag::resetExposure, {Fcc("ReSe")}},
    {3, ControlFlag::autoTone, {Fcc("auTs")}},
    {3, ControlFlag::pointTools, {Fcc("TnBB"), Fcc("TnBM"), Fcc("TnBW")}},
    {3, ControlFlag::toneWindowButtons, {Fcc("TnVV")}},
    {3, ControlFlag::grayBalance, {Fcc("Gray")}},
    {4, ControlFlag::cropTool, {Fcc("tCrp")}},
    {4, ControlFlag::moveTool, {Fcc("tMvI")}},
    {4, ControlFlag::zoomTool, {Fcc("tZom")}},
    {4, ControlFlag::autoCrop, {Fcc("AuCr"), Fcc("SAuC")}},
    {4, ControlFlag::negaPosi, {Fcc("NePo")}},
    {4, ControlFlag::mirror, {Fcc("Mirr")}},
    {4, ControlFlag::rotate90, {Fcc("t 90")}},
    {4, ControlFlag::rotate270, {Fcc("t270")}},
    {4, ControlFlag::ruler, {Fcc("tRlr")}},
};
// The levels tone window holds the point tools and grey balance.
constexpr PaneIDT kLevelsWindowID = 1005;
constexpr ResIDT kLabelsListID = 17001;
constexpr ResIDT kAutoToneItemsID = 17102;
constexpr SInt32 kMsgSectionsFollow = 4003;
constexpr EDefaultResMode kResScaleMode = EDefaultResMode(6);

// Clears every bit of a mask in a word.
void Clear(ControlFlag* ioFlags, int inWord, UInt32 inMask) { ioFlags->words[inWord] &= ~inMask; }
// True when at least one bit of the mask is left, so a combined mask asks whether any of its tools
// is still usable.
bool IsSet(const ControlFlag* inFlags, int inWord, UInt32 inMask) {
  return (inFlags->words[inWord] & inMask) != 0;
}

// Passes a null view on as a null pane. The pane helpers below ignore null, so callers need not
// check for a closed window or an absent control.
LPane* PaneIn(LView* inView, PaneIDT inID) { return inView ? inView->FindPaneByID(inID) : nullptr; }

// DisableTarget runs before Disable, while the pane is still enabled; keep that order.
void EnablePane(LPane* inPane, bool inOn) {
  if (!inPane) return;
  if (inOn) {
    inPane->Enable();
  } else {
    UUI::DisableTarget(inPane);
    inPane->Disable();
  }
}
void ShowPane(LPane* inPane, bool inOn) {
  if (!inPane) return;
  if (inOn) {
    inPane->Show();
  } else {
    inPane->Hide();
  }
}
// Writes only a differing value, so a refresh that changes nothing does not call SetValue on the
// control.
void SetPaneValue(LPane* inPane, long inValue) {
  if (inPane && inPane->GetValue() != inValue) inPane->SetValue(SInt32(inValue));
}
void EmptyText(LPane* inPane) {
  if (inPane) inPane->SetDescriptor(reinterpret_cast<ConstStringPtr>(""));
}

// Popup values are positions in a table, not capability values. T is deduced from both arguments,
// so the value must have exactly the table's item type; this is why callers cast to the enum or
// write 1ul and 0ul.
template <class T>
long PositionOf(const TItem<T>& inTable, T inValue) {
  return inTable.GetIndex(inValue);
}

// The listeners whose handlers the values set here must not reach.
struct StQuietControllers {
  // Without an advanced page the last three guards get a null listener. The muting lasts as long
  // as the object, so a method that sets values keeps one alive over its whole body.
  explicit StQuietControllers(CVellumixUI* inUI)
      : window(inUI),
        simple(inUI->GetPageSimple()),
        main(inUI->GetPageAdvanced() ? inUI->GetPageAdvanced()->GetAdvMain() : nullptr),
        image(inUI->GetPageAdvanced() ? inUI->GetPageAdvanced()->GetAdvImage() : nullptr),
        tone(inUI->GetPageAdvanced() ? inUI->GetPageAdvanced()->GetAdvTone() : nullptr) {}
  StStopListener window, simple, main, image, tone;
};

}  // namespace

// The flags are worked out even while mDisableUpdateControls holds back the second step. The
// descreen and dust removal values, and the hiding of latent tone windows, therefore still take
// effect during a lock.
void CVellumixUI::UpdateControls() {
  ControlFlag flags;
  GetAvailableTools(&flags);
  UpdateControlSelf(&flags);
}

// Starts with every bit set and lets the rules take bits away. No rule sets a bit again or reads
// the flags built so far, so a tool stays usable exactly when no rule objects, and a new rule can
// be added without regard to the bits cleared before it.
void CVellumixUI::GetAvailableTools(ControlFlag* outFlags) {
  StQuietControllers quiet(this);
  for (UInt32& word : outFlags->words) word = 0xFFFFFFFF;
  using F = ControlFlag;

  // A light path of 1 is TWAIN's transmissive value, so it stands for film; other values are
  // treated as reflective.
  const bool film = CapNow(ICAP_LIGHTPATH) == 1;
  // The thumbnail capability counts only on film; a value left over from film has no effect on a
  // reflective original.
  const bool thumbnails = film && CapNow(kCapThumbnail) != 0;
  CImage* image = GetImage(false);
  CImageView* view = GetImageView(false);
  // Needs a preview image as well as the view's mode. UpdateControlSelf uses a different test,
  // which leaves the image out but demands a reflective original.
  const bool multiCrop = mMainView && mMainView->GetMultiCropMode() && image;
  const long thumbnailMaximum = thumbnails ? GetThumbnailMaximum() : 0;
  const bool exposureKept = film && CapNow(kCapSavedAutoGain) != 0;
  const bool exposureKeptAuto = film && CapNow(kCapAutoGain) != 0;
  const auto colorMode = SInt32(CapNow(kCapColorMode));
  const auto colorSetting = SInt32(CapNow(kCapColorSetting));
  const auto resolution = SInt32(CCapMgr::GetCapValue(ICAP_XRESOLUTION, TWTY_UINT32));
  const bool zoomed = mZoomMode != 0;
  const bool previewOnly = mPreviewPresent;

  // 1: the tone windows have nothing to show.
  if (multiCrop || colorSetting == 1) {
    Clear(outFlags, 3, F::toneWindowButtons);
    // Slots of the array may be null.
    for (CToneWindow* tone : mToneWindows) {
      if (tone) tone->SetLatentVisible(false);
    }
  }
  // 2
  if (image) {
    // Grey balance needs a colour mode even when a preview is there.
    if (!IsColorMode(colorMode)) Clear(outFlags, 3, F::grayBalance);
  } else {
    if (film && !previewOnly) Clear(outFlags, 0, F::imageArea);
    // Every tool but the crop tool: the rulers too, which have no preview
    // to measure.
    Clear(outFlags, 4, ~UInt32(F::cropTool));
    if (!previewOnly) Clear(outFlags, 0, F::clearButton);
    Clear(outFlags, 3, F::pointTools | F::grayBalance);
  }
  // 3
  if (multiCrop || (!image && !previewOnly)) Clear(outFlags, 0, F::zoomButton);
  // Outside thumbnails, zooming in needs a crop to zoom to. Once zoomed, an empty crop must not
  // take the button away, because the same button then carries the label for the zoomed state.
  if (!thumbnails && !zoomed) {
    TRect<double> crop;
    if (mMainView) mMainView->GetCropRect(crop);
    if (crop.IsEmpty()) Clear(outFlags, 0, F::zoomButton);
  }
  // 4
  CIop* iop = CIop::GetIop();
  // IsValidDescreen is asked twice: with true to decide whether the control may be used, with
  // false for the on or off value it shows. Without a CIop the control is disabled and its value
  // left as it was.
  if (!iop || !iop->IsValidDescreen(UInt8(CapNow(kCapFilterDescreen)), true))
    Clear(outFlags, 2, F::descreen);
  if (iop) {
    const unsigned long descreen =
        iop->IsValidDescreen(UInt8(CapNow(kCapFilterDescreen)), false) ? 1 : 0;
    SetPaneValue(PaneIn(this, Fcc("moIr")), PositionOf(CAdvMain::sOnOffItems, descreen));
  }
  // 5
  if (colorMode == 0) Clear(outFlags, 2, F::unsharpMask);
  // 6
  SetPaneValue(PaneIn(this, Fcc("reDu")),
               PositionOf(CAdvMain::sRemoveDustItems, ERemoveDust(CapNow(kCapRemoveDust))));
  // 7
  if (image) {
    // Multiple crop takes away the whole tool word. Otherwise only the move tool goes, and only at
    // a zoom ratio of exactly 1.0.
    if (multiCrop) {
      outFlags->words[4] = 0;
      Clear(outFlags, 1, F::units);
    } else if (mMainView && mMainView->GetZoomRatio() == 1.0) {
      Clear(outFlags, 4, F::moveTool);
    }
  }
  // 8 to 14
  const bool sizeChanging = IgnoreSizeUpdate();
  // These answers are taken once and shared by the rules below, so the size, scale and aspect
  // controls are judged on the same state.
  const bool freeItem = IsFreeItem(nullptr);
  const bool cropping = IsAvailableCropMode();
  if (multiCrop || sizeChanging || !freeItem)
    Clear(outFlags, 1, F::sizeFields | F::keepProportions);
  if (!cropping) Clear(outFlags, 1, F::sizeFields | F::keepProportions);
  if (multiCrop || !cropping) Clear(outFlags, 1, F::outputSize);
  if (!IsAvailAspectRatio() || !cropping) Clear(outFlags, 1, F::swapAspect);
  // Scaling goes once the resolution exceeds the device's limit for this mode; a resolution equal
  // to the limit still allows it.
  if (multiCrop || sizeChanging || CScanner::GetDPI(kResScaleMode, 0) < resolution)
    Clear(outFlags, 1, F::scale | F::scaleValue);
  if (!freeItem || !cropping) Clear(outFlags, 1, F::scale | F::scaleValue);
  if (sizeChanging) Clear(outFlags, 1, F::units);
  // 15: at most one of the two multiple-crop buttons.
  if (image && !zoomed && !film) {
    // On a reflective original, a 16-bit mode or an item that is not free rules out both buttons.
    // The line after it then leaves just the button that fits the present mode: reset while
    // multiple crop is on, multiple crop while it is off.
    if (Is16bitMode(colorMode) || !freeItem)
      Clear(outFlags, 1, F::multipleCrop | F::resetMultipleCrop);
    Clear(outFlags, 1, multiCrop ? F::multipleCrop : F::resetMultipleCrop);
  } else if (!(image && !zoomed && thumbnails && thumbnailMaximum > 1)) {
    // On film the buttons need an unzoomed preview, thumbnails and a thumbnail maximum above 1. A
    // maximum of 1 clears both, as does having no image.
    Clear(outFlags, 1, F::multipleCrop | F::resetMultipleCrop);
  }
  // 16 to 24
  if (film && zoomed && !thumbnails) Clear(outFlags, 1, F::colorMode);
  if (multiCrop || thumbnails || !freeItem) Clear(outFlags, 4, F::ruler);
  if (!IsAvailableGercC()) Clear(outFlags, 2, F::colorRestoration);
  if (colorMode == 0) {
    Clear(outFlags, 2, F::grainCorrection);
    Clear(outFlags, 3, F::autoTone);
  }
  if (!image || colorSetting == 2) Clear(outFlags, 3, F::autoTone);
  // Auto tone survives if either test holds: the crop has changed since the last calculation, or
  // the processing is available for the view as it is.
  if (!IsStadCropChanged(view, true) && !IsStadAvailable(view, false, true))
    Clear(outFlags, 3, F::autoTone);
  if (multiCrop) Clear(outFlags, 3, F::autoTone);
  // An error counts against auto tone only while the image is not in that mode; an image already
  // in it keeps the control.
  if (image && !image->IsStadMode() && image->GetStadError() != 0) Clear(outFlags, 3, F::autoTone);
  if (image && multiCrop) Clear(outFlags, 1, F::units);
  // 25, 26
  if (film && !image) {
    // With no image, a preview marked present still allows scanning, but the crop tool goes in
    // both cases.
    if (!previewOnly) Clear(outFlags, 0, F::scanButton);
    Clear(outFlags, 4, F::cropTool);
  }
  if (film) Clear(outFlags, 4, F::autoCrop);
  // 27
  if (film && image) {
    if (!thumbnails && zoomed) {
      Clear(outFlags, 2, F::highQuality | F::exposurePanel | F::saveExposure | F::resetExposure);
    } else if (exposureKept) {
      Clear(outFlags, 2, F::saveExposure);
    }
    if (thumbnails) {
      Clear(outFlags, 4, F::zoomTool | F::moveTool);
      // With a single thumbnail there is nothing to choose between, so zooming needs a maximum of
      // at least 2.
      if (thumbnailMaximum < 2) Clear(outFlags, 0, F::zoomButton);
    }
  }
  // 28
  if (film) {
    if (!image) {
      Clear(outFlags, 2, F::saveExposure);
      if (!thumbnails && zoomed && previewOnly) Clear(outFlags, 2, F::resetExposure);
    }
    // Saving and resetting the exposure exclude each other on film. With an image and a saved gain
    // of 1, save was cleared above and reset stays; with a saved gain of 0, reset is cleared here
    // and save stays unless the zoomed case took it.
    if (CapNow(kCapSavedAutoGain) == 0) Clear(outFlags, 2, F::resetExposure);
    if (exposureKept) Clear(outFlags, 2, F::highQuality);
    // A kept exposure locks both automatic exposure and its setting. When none is kept and
    // automatic gain is on, only the setting is locked, so the user can still switch the automatic
    // off.
    if (exposureKept || !image) {
      Clear(outFlags, 2, F::autoExposure | F::exposureSetting);
    } else {
      if (CScanner::GetDeviceType(EDeviceType(6)) == 0) Clear(outFlags, 2, F::highQuality);
      if (exposureKeptAuto) Clear(outFlags, 2, F::exposureSetting);
    }
  } else {
    // 29
    Clear(outFlags, 2, F::saveExposure | F::resetExposure | F::exposurePanel | F::highQuality);
  }
}

// Applies the flags and then the values, labels and visibility that depend on the capabilities.
// Disabled controls may show a neutral value here while the capability keeps its own.
void CVellumixUI::UpdateControlSelf(ControlFlag* inFlags) {
  // The lock is a counter: while it is not zero the whole pass is skipped, including the messages
  // to the tone windows.
  if (mDisableUpdateControls.Get() != 0) return;
  // Has to live through the whole method, since the labels further down are read from string lists
  // with GetIndString.
  StCurResAndSetVXResFile driverResources;
  StQuietControllers quiet(this);
  using F = ControlFlag;

  // 1
  const bool film = CapNow(ICAP_LIGHTPATH) == 1;
  const auto colorMode = SInt32(CapNow(kCapColorMode));
  // True without an image too, so the tone windows and the auto tone menu follow the mode even
  // before a preview exists.
  const bool reflectiveMultiCrop = !film && mMainView && mMainView->GetMultiCropMode();
  const bool unsharp = CapNow(kCapFilterUnsharp) != 0;
  const auto colorSetting = SInt32(CapNow(kCapColorSetting));
  CImage* image = GetImage(false);
  const bool thumbnails = film && CapNow(kCapThumbnail) != 0;
  // Null when the levels window is not open; its rows are then passed over.
  LWindow* levels = LWindow::FindWindowByID(kLevelsWindowID);

  // 2: the advanced page shows or hides its sections first.
  CMessageHandler::SendToAll(kMsgSectionsFollow, 0, 0);

  // 3
  for (const SControlRow& row : kControlTable) {
    const bool on = IsSet(inFlags, row.word, row.mask);
    for (PaneIDT pane : row.panes) {
      const bool levelsTool =
          row.word == 3 && (row.mask == F::pointTools || row.mask == F::grayBalance);
      EnablePane(PaneIn(levelsTool ? levels : this, pane), on);
    }
  }
  // This pane stays enabled as long as one of mirror and the two rotations is usable.
  EnablePane(PaneIn(this, Fcc("Stol")), IsSet(inFlags, 4, F::mirror | F::rotate90 | F::rotate270));
  // 4
  if (LPane* zoom = PaneIn(this, Fcc("ZomB"))) {
    // The same button zooms in and out, so its label follows mZoomMode: entry 10 while zoomed,
    // entry 9 otherwise.
    Str255 label;
    ::GetIndString(label, kLabelsListID, mZoomMode ? 10 : 9);
    StHideItem hidden(zoom);
    zoom->SetDescriptor(label);
  }
  // 5
  if (image && reflectiveMultiCrop) {
    SetPaneValue(PaneIn(this, Fcc("tRlr")), 0);
    // Called directly, because the window is not listening while the quiet guard lives and the
    // change of the button's value alone would not reach it.
    OnRulerTool(false);
  }
  // 6
  if (CAdvMain* main = mPageAdvanced ? mPageAdvanced->GetAdvMain() : nullptr)
    main->UpdateScaleValue(0);
  // 7
  SetPaneValue(PaneIn(this, Fcc("unSh")),
               PositionOf(CAdvMain::sOnOffItems, unsharp && colorMode != 0 ? 1ul : 0ul));
  // 8
  EnablePane(PaneIn(this, Fcc("scCa")), CScanner::GetDeviceType(EDeviceType(1)) != 0);
  // 9: the tone windows, at once.
  CMessageHandler::SendToAll(kMsgToneMode, colorMode == 1 || colorMode == 2 ? 0 : 1, 0);
  // In mode 0 the tone windows are hidden and the threshold window is left alone unless multiple
  // crop is on. In the other modes the threshold window is hidden, and the tone windows go too
  // when the colour setting is 1 or multiple crop is on.
  if (colorMode == 0) {
    CMessageHandler::SendToAll(kMsgToneWindowHide, 0, 0);
    if (reflectiveMultiCrop) CMessageHandler::SendToAll(kMsgThresholdWindowHide, 0, 0);
  } else {
    CMessageHandler::SendToAll(kMsgThresholdWindowHide, 0, 0);
    if (colorSetting == 1 || reflectiveMultiCrop)
      CMessageHandler::SendToAll(kMsgToneWindowHide, 0, 0);
  }
  // 10, 11
  const EGercC restoration =
      IsSet(inFlags, 2, F::colorRestoration) ? EGercC(CapNow(kCapGercC)) : EGercC(0);
  // While the tool is unavailable the popup shows the entry for 0, whatever the capability holds;
  // the stored choice comes back when the tool does.
  SetPaneValue(PaneIn(this, Fcc("gerC")), PositionOf(CAdvMain::sGercCTableItems, restoration));
  // The information palette is told only when the shown value changes. The last value is recorded
  // even with no palette open.
  if (UInt32(restoration) != mLastGercCShown) {
    if (CInfoWindow* palette = CInfoWindow::GetInfoWindow()) palette->UpdateInfo(Fcc("grcC"));
    mLastGercCShown = UInt32(restoration);
  }
  const EGercG grain =
      IsSet(inFlags, 2, F::grainCorrection) ? EGercG(CapNow(kCapGercG)) : EGercG(0);
  SetPaneValue(PaneIn(this, Fcc("gerG")), PositionOf(CAdvMain::sGercGTableItems, grain));
  // 12
  if (film && ((!image && !mPreviewPresent) || IgnoreSizeUpdate())) {
    // On film these fields have no valid size to show, either because nothing has been previewed
    // or because thumbnail mode is just being switched.
    for (PaneIDT pane : {Fcc("aWid"), Fcc("aHei"), Fcc("aWiS"), Fcc("aHeS"), Fcc("stVt"),
                         Fcc("stHz"), Fcc("DaSi")})
      EmptyText(PaneIn(this, pane));
  }
  // 13
  const bool thumbnailTool = film && !(!thumbnails && (image || mPreviewPresent) && mPartialFilm);
  // On film the thumbnail buttons are usable, except outside thumbnails when a preview exists and
  // mPartialFilm is set.
  EnablePane(PaneIn(this, Fcc("ThuB")), thumbnailTool);
  EnablePane(PaneIn(this, Fcc("SThu")), thumbnailTool);
  // 14
  if (mEnableAutoToneMenu.Get() != 0) RebuildAutoToneMenu(inFlags, reflectiveMultiCrop);
  // 15
  const unsigned long highQuality =
      film && CScanner::GetDeviceType(EDeviceType(6)) != 0 ? CapNow(kCapHighQualityMode) : 1;
  // Shown as 1 on reflective originals and on devices without this feature, regardless of the
  // capability.
  SetPaneValue(PaneIn(this, Fcc("hiQu")), PositionOf(CAdvMain::sOnOffItems, highQuality));
  // 16
  LPane* rulerButton = PaneIn(this, Fcc("tRlr"));
  if (!IsSet(inFlags, 4, F::ruler) && rulerButton && rulerButton->GetValue() != 0) {
    // Switching the button and calling OnRulerTool belong together: the button's message is muted
    // here, so leaving out the call would let the button and the rulers disagree.
    rulerButton->SetValue(0);
    OnRulerTool(false);
  } else if (IsTempRulers() && IsFreeItem(nullptr) && rulerButton && rulerButton->GetValue() == 0) {
    rulerButton->SetValue(1);
    OnRulerTool(true);
  }
  // 17
  if (LPane* multiple = PaneIn(this, Fcc("aMul"))) {
    Str255 label;
    ::GetIndString(label, kLabelsListID, film ? 14 : 15);
    multiple->SetDescriptor(label);
  }
  // 18, 19
  ShowPane(PaneIn(this, Fcc("vaPr")), !film);
  if (!film) {
    ShowPane(PaneIn(this, Fcc("vaFm")), false);
    ShowPane(PaneIn(this, Fcc("vaFT")), false);
  } else {
    // The two frame panes are shown only for devices that report 0 here, and the popup among them
    // is usable only outside thumbnails and zoom.
    const bool frames = CScanner::GetDeviceType(EDeviceType(3)) == 0;
    ShowPane(PaneIn(this, Fcc("vaFm")), frames);
    ShowPane(PaneIn(this, Fcc("vaFT")), frames);
    if (frames) EnablePane(PaneIn(this, Fcc("vaFm")), !thumbnails && !mZoomMode);
  }
  ShowPane(PaneIn(this, Fcc("reDR")), film);
  ShowPane(PaneIn(this, Fcc("reDT")), !film);
  // 20
  ShowPane(PaneIn(this, Fcc("bwTv")), colorMode == 0);
  ShowPane(PaneIn(this, Fcc("coTv")), colorMode != 0);
  EnablePane(PaneIn(this, Fcc("ToLo")), colorMode != 0);
  EnablePane(PaneIn(this, Fcc("ToSa")), colorMode != 0);
  // 21, 22
  if (!IsAvailableCropMode()) EmptyText(PaneIn(this, Fcc("DaSi")));
  // An item that is not free fixes the crop itself, so width, height and scale are blanked instead
  // of showing a size the user cannot edit.
  if (image && !IsFreeItem(image)) {
    for (PaneIDT pane : {Fcc("aWid"), Fcc("aHei"), Fcc("aSca")}) EmptyText(PaneIn(this, pane));
  }
}

// Rebuilds the popup from nothing and then selects an entry. Entries are recognised by their
// reference constant, since positions shift: without the miON entry, miOF moves from position 2 to
// position 1.
void CVellumixUI::RebuildAutoToneMenu(ControlFlag* inFlags, bool inReflectiveMultiCrop) {
  auto* popup = dynamic_cast<LPopupButton*>(PaneIn(this, Fcc("auTs")));
  if (!popup || !popup->GetMacMenuH()) return;
  // Read before the items are deleted; the comparison at the end needs the old entry.
  const unsigned long before = UUI::GetMenuItemRefCon(popup, popup->GetValue());
  CImage* image = GetImage(false);
  CImageView* view = GetImageView(false);
  SInt16 chosen = 0;
  {
    StHideItem hidden(popup);
    popup->DeleteAllMenuItems();
    // Returns the new item's position, which equals the item count because items are added at the
    // end.
    const auto append = [popup](SInt16 item, OSType refCon) {
      Str255 text;
      ::GetIndString(text, kAutoToneItemsID, item);
      popup->AppendMenu(text, true);
      ::SetMenuItemRefCon(popup->GetMacMenuH(), MenuItemIndex(popup->GetMenuItemCount()), refCon);
      return SInt16(popup->GetMenuItemCount());
    };
    if (IsSet(inFlags, 3, ControlFlag::autoTone)) {
      // The later choices override the earlier ones. Available, without an error and in the mode,
      // the menu is miON, miOF with position 1 chosen. Out of the mode, miOF is chosen; with a
      // changed crop, miOT is added last and wins.
      if (IsStadAvailable(view, false, true) && image && image->GetStadError() == 0)
        chosen = append(1, Fcc("miON"));
      const SInt16 off = append(2, Fcc("miOF"));
      if (image && !image->IsStadMode()) chosen = off;
      if (IsStadCropChanged(view, true)) chosen = append(3, Fcc("miOT"));
    } else if (inReflectiveMultiCrop) {
      chosen = append(1, Fcc("miON"));
    } else {
      chosen = append(2, Fcc("miOF"));
    }
    // The range has to match the new item count before a value is set below.
    popup->SetMenuMinMax();
  }
  {
    StStopBroadcaster quiet(popup);
    // With nothing chosen the old position is kept but limited to the menu: an old value of 3 with
    // one item left gives 1. The broadcaster is muted so that this does not act like a choice by
    // the user.
    popup->SetValue(chosen ? chosen
                           : std::min<SInt32>(popup->GetValue(), popup->GetMenuItemCount()));
  }
  if (UUI::GetMenuItemRefCon(popup, popup->GetValue()) != before) {
    if (CInfoWindow* palette = CInfoWindow::GetInfoWindow()) palette->UpdateInfo(Fcc("AuTO"));
  }
}

// Needs a preview in a colour mode with a colour setting of 0. Multiple crop rules it out on
// reflective originals but not on film.
Boolean CVellumixUI::IsAvailableGercC() {
  if (!GetImage(false) || !IsColorMode(SInt32(CapNow(kCapColorMode))) ||
      CapNow(kCapColorSetting) != 0)
    return false;
  const bool reflective = CapNow(ICAP_LIGHTPATH) != 1;
  return !(reflective && mMainView && mMainView->GetMultiCropMode());
}

// On film, auto tone counts only together with automatic gain, while thumbnails count by
// themselves. Auto tone on, gain off, colour setting 0 and no thumbnails gives false on film but
// true on a reflective original.
Boolean CVellumixUI::IsResetTonetab() {
  const bool autoTone = CapNow(kCapAutoToneAdjustment) != 0;
  const bool userCurves = CapNow(kCapColorSetting) == 2;
  if (CapNow(ICAP_LIGHTPATH) == 1) {
    return (autoTone && CapNow(kCapAutoGain) != 0) || userCurves || CapNow(kCapThumbnail) != 0;
  }
  return autoTone || userCurves;
}

void CVellumixUI::DoResetToolbar() {
  if (CImageView* view = GetImageView(false)) view->ResetZoom(true);
  SetViewState(viewState_Crop);
  DoResetNegaPosi();
  // Recorded before the rulers are switched off, so that it tells whether they were showing.
  mAdvancedRulers = mRulersShown ? 1 : 0;
  if (mRulersShown) OnRulerTool(false);
}

void CVellumixUI::DoRevivalToolbar() {}
