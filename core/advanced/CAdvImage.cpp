/*
 * Carries the image corrections and device settings of the advanced page from its controls to the
 * capability store, the preview images and the scanner. A control usually sends a position in an
 * item table; its handler turns that into a value, stores it, shows the position and refreshes the
 * info palette and main window. Settings that alter a preview are written into the image objects
 * first, and a single queued message then asks for the rendering. Initialize sends the stored
 * settings through the same handlers, so start-up and user changes share one path.
 */
#include "core/advanced/CAdvImage.h"

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/ShowMessage.h"
#include "core/device/CScanner.h"
#include "core/film/CFImage.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/tone/CAdvTone.h"
#include "core/tone/CToneWindow.h"
#include "core/twain/CIop.h"
#include "core/twain/Capability.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LCommander.h"
#include "platform/classlib/UDesktop.h"
#include "platform/events/Events.h"

// Static, so the free helpers below can reach the page too. The constructor sets both and the
// destructor clears both, which allows one live CAdvImage at a time. Code here tests them for null
// before use.
CPageAdvanced* CAdvImage::sPageAdvanced = nullptr;
CVellumixUI* CAdvImage::sMainUI = nullptr;

CAdvImage::CAdvImage(CPageAdvanced* inPage) {
  sPageAdvanced = inPage;
  // Copied once: the page's own pointer must be set before this object is made, as a later change
  // to it is not picked up here.
  sMainUI = CPageAdvanced::sMainUI;
}

CAdvImage::~CAdvImage() {
  sPageAdvanced = nullptr;
  sMainUI = nullptr;
}

// ---- Corrections and device settings ----

namespace {

// Queued to every handler: render every image again, with progress (1000)
// or, with p2 set, quietly (1103); 6000 carries the automatic-tone choice.
constexpr SInt32 kMsgImageChanged = 1000;
constexpr SInt32 kMsgImageRerender = 1103;
constexpr SInt32 kMsgAutoToneChoice = 6000;
// Makes HandleMessage send the stored lamp-off time to the scanner again.
constexpr SInt32 kMsgApplyLampOffTime = 2002;
// Descreen and unsharp mask both on; calibrating clears the preview.
constexpr SInt16 kErrDescreenAndUnsharp = -20006;
constexpr SInt16 kErrCalibrationClearsPreview = -20028;
constexpr SInt32 kCapNamedPreviewCrop = 1;  // 0x8032: the crop is kept after a preview

// The page's controls may be missing while its sections are not appended.
void SetControl(LView* inView, PaneIDT inID, long inValue) {
  if (LPane* pane = inView ? inView->FindPaneByID(inID) : nullptr) pane->SetValue(SInt32(inValue));
}
// A missing pane reads as 0, which the descreen and unsharp tests for position 1 take as not set.
long ControlValue(LView* inView, PaneIDT inID) {
  LPane* pane = inView ? inView->FindPaneByID(inID) : nullptr;
  return pane ? pane->GetValue() : 0;
}

// Stores a setting and shows its position, without hearing the control.
void StoreAndShow(LListener* inOwner, TW_UINT32 inCap, CapValue inValue, PaneIDT inPane,
                  long inPosition) {
  SetCapNow(inCap, inValue);
  // Setting the pane can broadcast its new value. With this listener stopped until the function
  // returns, that broadcast cannot enter the calling handler a second time.
  StStopListener quiet(inOwner);
  SetControl(CAdvImage::sPageAdvanced, inPane, inPosition);
}

void UpdateRow(EInfoTag inTag) {
  if (CInfoWindow* palette = CInfoWindow::GetInfoWindow()) palette->UpdateInfo(inTag);
}

// While the state is 0 the setting handlers still store and show values, but they neither warn
// about descreen with unsharp nor queue a render.
bool InterfaceShown() {
  CIop* iop = CIop::GetIop();
  return iop && iop->GetState() != 0;
}

CAdvTone* ToneModel(CPageAdvanced* inPage) { return inPage ? inPage->GetAdvTone() : nullptr; }
CAdvMain* AdvMain(CPageAdvanced* inPage) { return inPage ? inPage->GetAdvMain() : nullptr; }

void UpdateControls(CVellumixUI* inUI) {
  if (inUI) inUI->UpdateControls();
}

// The on/off position of a Boolean capability; its position, or -1.
template <class T>
long PositionOf(const TItem<T>& inTable, TW_UINT32 inID) {
  // The stored number is cast to the table's own value type first, so one helper serves the on/off
  // table and the enum tables alike.
  return inTable.GetIndex(T(CapNow(inID)));
}

// Drops older re-renders and queues one.
void RequeueRender(SInt32 inMessage, unsigned long inQuiet, bool inDropRerender) {
  // The message carries no setting, because the images already hold the new values; one pass
  // therefore covers several changes made in a row. For example, a gercC change queues 1000, and
  // an unsharp change before it is handled replaces it with one 1103. With inDropRerender false, a
  // waiting 1103 stays in the queue beside the new message.
  CMessageSender* queue = CMessageSender::GetCurrentSender();
  if (!queue) return;
  queue->RemoveMessage(kMsgImageChanged, true);
  if (inDropRerender) queue->RemoveMessage(kMsgImageRerender, true);
  queue->PostMessage(nullptr, inMessage, 0, inQuiet, 0);
}

}  // namespace

void CAdvImage::ListenToMessage(MessageT inMessage, void* ioParam) {
  // The film exposure controls route their own.
  if (ListenToExposure(inMessage, ioParam)) return;
  // Most controls pass a pointer to a 32-bit position, and a null pointer reads as position 0. It
  // must not be used for 'APre', whose ioParam points to an SPrefsData.
  const auto value = [ioParam] { return ioParam ? *static_cast<const SInt32*>(ioParam) : 0; };
  switch (inMessage) {
    case Fcc("moIr"):
      OnFilterDescreen(value(), true);
      break;
    case Fcc("unSh"):
      OnFilterUnSharp(value(), true, false);
      break;
    case Fcc("reDu"):
      OnRemoveDust(value());
      break;
    case Fcc("gerC"):
      OnGercC(value());
      break;
    case Fcc("gerG"):
      OnGercG(value());
      break;
    case Fcc("scCa"):
      OnCalibrateEveryScan(value());
      break;
    case Fcc("hiQu"):
      OnHighQualityMode(static_cast<unsigned long>(value()));
      break;
    case Fcc("auTs"):
      // After the popup's own tracking has ended.
      if (CMessageSender* queue = CMessageSender::GetCurrentSender())
        queue->PostMessage(nullptr, kMsgAutoToneChoice, static_cast<unsigned long>(value()), 0, 0);
      break;
    case Fcc("caLi"):
      OnCalibration();
      break;
    case Fcc("Pref"):
      OnPreferences();
      break;
    case Fcc("APre"):
      if (ioParam) OnApplyPreferences(*static_cast<const SPrefsData*>(ioParam));
      break;
    default:
      break;
  }
}

void CAdvImage::HandleMessage(SInt32 inMessage, unsigned long inP1, unsigned long) {
  if (inMessage == kMsgApplyLampOffTime) DoSetLampOffCount();
  // p1 is the menu position put there by the 'auTs' case, not the item's choice code;
  // AutoToneOnorReset looks that up.
  if (inMessage == kMsgAutoToneChoice) AutoToneOnorReset(long(inP1));
}

void CAdvImage::Initialize() {
  OnFilterDescreen(PositionOf(CAdvMain::sOnOffItems, kCapFilterDescreen), true);
  // Must follow the descreen call: the clash test in OnFilterUnSharp reads the descreen pane,
  // which that call has just set from the store.
  OnFilterUnSharp(PositionOf(CAdvMain::sOnOffItems, kCapFilterUnsharp), true, false);
  OnRemoveDust(PositionOf(CAdvMain::sRemoveDustItems, kCapRemoveDust));
  // Passes the value already stored, so OnColorSetting sees no change and skips its tone reset,
  // but still hands the setting, profiles and threshold to the images.
  OnColorSetting(EColorSetting(CapNow(kCapColorSetting)));
  OnCalibrateEveryScan(PositionOf(CAdvMain::sOnOffItems, kCapCalibEveryScan));
  OnAutoGain(UInt8(CapNow(kCapAutoGain)), nullptr, false, false);
  OnSaveAGData(UInt8(CapNow(kCapSavedAutoGain)), false);
  OnHighQualityMode(
      static_cast<unsigned long>(PositionOf(CAdvMain::sOnOffItems, kCapHighQualityMode)));
  DoSetLampOffCount();
  OnGercC(PositionOf(CAdvMain::sGercCTableItems, kCapGercC));
  OnGercG(PositionOf(CAdvMain::sGercGTableItems, kCapGercG));
  if (CInfoWindow* palette = CInfoWindow::GetInfoWindow()) palette->AddInfoProvider(this);
}

void CAdvImage::OnFilterDescreen(long inPosition, bool inWarn) {
  const unsigned long* value = CAdvMain::sOnOffItems.GetValue(inPosition);
  if (!value) return;
  StDisableDrawInfo drawOnce(CInfoWindow::GetInfoWindow());
  // Both states are read from the panes, since a clicked control already shows its new position.
  // The message is advice only: the setting is stored whatever the user answers.
  if (inWarn && ControlValue(sPageAdvanced, Fcc("unSh")) == 1 &&
      ControlValue(sPageAdvanced, Fcc("moIr")) == 1 && InterfaceShown())
    ShowMessage(kErrDescreenAndUnsharp);
  StoreAndShow(this, kCapFilterDescreen, *value, Fcc("moIr"), inPosition);
  UpdateRow(Fcc("Dust"));
  UpdateRow(Fcc("Desc"));
  UpdateControls(sMainUI);
}

void CAdvImage::OnFilterUnSharp(long inPosition, bool inWarn, bool inQuiet) {
  const unsigned long* value = CAdvMain::sOnOffItems.GetValue(inPosition);
  if (!value) return;
  StDisableDrawInfo drawOnce(CInfoWindow::GetInfoWindow());
  const bool unsharp = *value != 0;
  // The descreen state comes from its pane through the table, not from the store; a position the
  // table does not know counts as off.
  const unsigned long* shown =
      CAdvMain::sOnOffItems.GetValue(ControlValue(sPageAdvanced, Fcc("moIr")));
  const bool descreen = shown && *shown != 0;
  if (inWarn && unsharp && descreen && InterfaceShown()) {
    // The windows are deactivated while the message is up, and the Activate call after it must
    // stay paired with this one.
    UDesktop::Deactivate();
    ShowMessage(kErrDescreenAndUnsharp);
    UDesktop::Activate();
  }
  StoreAndShow(this, kCapFilterUnsharp, unsharp ? 1 : 0, Fcc("unSh"), inPosition);
  UpdateRow(Fcc("Unsh"));
  UpdateControls(sMainUI);
  if (sMainUI) sMainUI->UpdatePort();

  bool changed = false;
  // Views are numbered from 1. Without a main window the count is 0, so the loop body can use
  // sMainUI unchecked.
  for (long n = 1, count = sMainUI ? sMainUI->GetImageCount() : 0; n <= count; ++n) {
    CImageView* view = sMainUI->GetIndImageView(n);
    CImage* image = view ? view->GetImage() : nullptr;
    // Any non-zero unsharp value in the image counts as on. Images that already agree are passed
    // over, so choosing the same state again queues no render.
    if (!image || (image->GetUnsharp() != 0) == unsharp) continue;
    image->SetUnsharp(unsharp, false);
    changed = true;
  }
  // changed can be true only if the loop ran, which means sMainUI is set here. A quiet render is
  // asked for only while the window is visible; otherwise p2 is 0.
  if (changed && InterfaceShown())
    RequeueRender(kMsgImageRerender, inQuiet && sMainUI->IsVisible() ? 1 : 0, true);
}

// Goes to the store, the pane and CAdvMain, but not to the preview images, so no render is queued.
// OnGercG works the same way.
void CAdvImage::OnRemoveDust(long inPosition) {
  const ERemoveDust* value = CAdvMain::sRemoveDustItems.GetValue(inPosition);
  if (!value) return;
  StDisableDrawInfo drawOnce(CInfoWindow::GetInfoWindow());
  StoreAndShow(this, kCapRemoveDust, CapValue(*value), Fcc("reDu"), inPosition);
  if (CAdvMain* main = AdvMain(sPageAdvanced)) main->SetCurReMoveDustItem(*value);
  UpdateRow(Fcc("Dust"));
  UpdateRow(Fcc("Desc"));
  UpdateControls(sMainUI);
}

void CAdvImage::OnGercC(long inPosition) {
  const EGercC* value = CAdvMain::sGercCTableItems.GetValue(inPosition);
  if (!value) return;
  StDisableDrawInfo drawOnce(CInfoWindow::GetInfoWindow());
  StoreAndShow(this, kCapGercC, CapValue(*value), Fcc("gerC"), inPosition);
  if (CAdvMain* main = AdvMain(sPageAdvanced)) main->SetCurGercCItem(*value);
  UpdateRow(Fcc("grcC"));
  UpdateControls(sMainUI);
  if (sMainUI) sMainUI->UpdatePort();

  bool changed = false;
  for (long n = 1, count = sMainUI ? sMainUI->GetImageCount() : 0; n <= count; ++n) {
    CImageView* view = sMainUI->GetIndImageView(n);
    CImage* image = view ? view->GetImage() : nullptr;
    if (!image || image->GetGERCC() == *value) continue;
    image->SetGERCC(*value, false, true);
    changed = true;
  }
  // Posts 1000, the render with progress, and leaves a waiting 1103 queued, unlike the unsharp
  // handler.
  if (changed && InterfaceShown()) RequeueRender(kMsgImageChanged, 0, false);
}

void CAdvImage::OnGercG(long inPosition) {
  const EGercG* value = CAdvMain::sGercGTableItems.GetValue(inPosition);
  if (!value) return;
  StDisableDrawInfo drawOnce(CInfoWindow::GetInfoWindow());
  SetCapNow(kCapGercG, CapValue(*value));
  SetControl(sPageAdvanced, Fcc("gerG"), inPosition);
  if (CAdvMain* main = AdvMain(sPageAdvanced)) main->SetCurGercGItem(*value);
  UpdateRow(Fcc("grcG"));
  UpdateControls(sMainUI);
}

void CAdvImage::OnCalibrateEveryScan(long inPosition) {
  const unsigned long* value = CAdvMain::sOnOffItems.GetValue(inPosition);
  if (!value) return;
  StDisableDrawInfo drawOnce(CInfoWindow::GetInfoWindow());
  StoreAndShow(this, kCapCalibEveryScan, *value, Fcc("scCa"), inPosition);
  UpdateRow(Fcc("Cali"));
  UpdateControls(sMainUI);
  if (sPageAdvanced) UUI::UpdatePort(sPageAdvanced);
}

void CAdvImage::OnHighQualityMode(unsigned long inPosition) {
  CCapMgr* store = CCapMgr::GetCapMgr();
  auto* offered =
      dynamic_cast<CCapEnum*>(store ? store->GetCapability(kCapHighQualityMode, false) : nullptr);
  // The capability must exist and be an enumeration; a missing store, a missing capability or
  // another container type throws here, before anything is changed.
  ThrowIfNil_(offered);
  const unsigned long* value = CAdvMain::sOnOffItems.GetValue(long(inPosition));
  StDisableDrawInfo drawOnce(CInfoWindow::GetInfoWindow());
  // The value must also be among those the capability offers. If position 1 stands for 1 and the
  // enumeration holds only 0, the store and CFImage keep their former mode, while the palette row
  // and controls are still refreshed.
  if (value && offered->ContainsItem(TW_UINT32(*value))) {
    {
      StStopListener quiet(this);
      SetControl(sPageAdvanced, Fcc("hiQu"), long(inPosition));
    }
    SetCapNow(kCapHighQualityMode, *value);
    CFImage::SetHQMode(*value != 0);
  }
  UpdateRow(Fcc("HihQ"));
  UpdateControls(sMainUI);
}

void CAdvImage::OnColorSetting(EColorSetting inSetting) {
  StDisableDrawInfo drawOnce(CInfoWindow::GetInfoWindow());
  // Read before the store is overwritten; afterwards the two would be equal and the tone reset
  // below would never run.
  const auto old = EColorSetting(CapNow(kCapColorSetting));
  SetCapNow(kCapColorSetting, CapValue(inSetting));
  UpdateRow(Fcc("ColS"));
  UpdateRow(Fcc("grcC"));
  UpdateControls(sMainUI);

  // The default threshold as a whole number, never below 0.
  const auto fixed = SInt32(CCapMgr::GetCapDefaultValue(ICAP_THRESHOLD, TWTY_INT32));
  const SInt32 threshold = fixed < 0 ? 0 : fixed;
  CAdvTone* tone = ToneModel(sPageAdvanced);
  const long count = sMainUI ? sMainUI->GetImageCount() : 0;
  CImage* current = sMainUI ? sMainUI->GetImage(false) : nullptr;

  // Tone corrections are dropped only on a real change to a setting other than ColorSync. Film
  // thumbnails have corrections per frame, so that branch resets every image; the other resets the
  // current one and the stored threshold.
  if (inSetting != old && inSetting != kColorSettingColorSync) {
    const bool thumbnails = CapNow(ICAP_LIGHTPATH) == 1 && CapNow(kCapThumbnail) != 0;
    if (thumbnails && current) {
      for (long n = 1; n <= count; ++n) {
        CImage* image = sMainUI->GetIndImage(n);
        if (!image) continue;
        image->ResetStadError();
        if (!tone) continue;
        // The tone model works on its target image, so each frame is made the target in turn and
        // the current image is put back after the loop.
        tone->SetTargetImage(image, nullptr);
        tone->ToneAllReset();
        tone->OnAutoToneReset();
      }
      if (tone) tone->SetTargetImage(current, nullptr);
    } else {
      if (current && current->GetStadError()) current->ResetStadError();
      // Lives to the end of this branch, so it also spans the threshold slider and tone resets.
      StDisableRefresh noRefresh(current);
      CCapMgr::SetCapValue(ICAP_THRESHOLD, CapValue(threshold), TWTY_INT32);
      if (CHalftoneWindow* slider = sMainUI ? sMainUI->GetHalftoneWindow() : nullptr)
        slider->SetThreshold(static_cast<unsigned long>(threshold), false);
      if (tone) {
        tone->ToneAllReset();
        tone->OnAutoToneReset();
      }
    }
  }

  CScanner* scanner = CIop::GetIop() ? CIop::GetIop()->GetScanner() : nullptr;
  const SCMMProfInfo* source = scanner ? scanner->GetCMProf(kProfileSource, true) : nullptr;
  const SCMMProfInfo* destination =
      scanner ? scanner->GetCMProf(kProfileDestination, true) : nullptr;
  CAdvMain* main = AdvMain(sPageAdvanced);
  // Runs even when the setting did not change, so each call also puts every image's threshold back
  // to the default. Without a scanner both profiles are passed as null.
  for (long n = 1; n <= count; ++n) {
    CImageView* view = sMainUI->GetIndImageView(n);
    CImage* image = view ? view->GetImage() : nullptr;
    if (!image) continue;
    {
      // Covers the two setters only; the inner block ends it before ApplyStadProcessing runs.
      StDisableRefresh noRefresh(image);
      image->SetColorSetting(inSetting, false, source, destination);
      image->SetThreshold(threshold, false);
    }
    if (main) main->ApplyStadProcessing(false, view, false, false);
  }
  if (InterfaceShown()) RequeueRender(kMsgImageChanged, 0, false);
}

void CAdvImage::AutoToneOnorReset(long inPosition) {
  StDisableDrawInfo drawOnce(CInfoWindow::GetInfoWindow());
  // The menu item's reference constant names the choice, so items may move without changing this
  // code. 'miOF' resets, 'miON' applies, and anything else, including 0 when there is no page,
  // leaves the tone alone.
  const unsigned long choice =
      sPageAdvanced ? UUI::GetMenuItemRefCon(sPageAdvanced, Fcc("auTs"), inPosition) : 0;
  if (CAdvTone* tone = ToneModel(sPageAdvanced)) {
    tone->SetTargetImage(nullptr, nullptr);
    if (choice == Fcc("miOF")) tone->OnAutoToneReset();
    if (choice == Fcc("miON")) tone->OnAutoTone();
  }
  UpdateRow(Fcc("AuTO"));
  // Held until return, so it is in force during the control update and the redraw below.
  StEnableAutoToneMenu rebuildMenu(sMainUI);
  UpdateControls(sMainUI);
  if (sMainUI) UUI::UpdatePort(sMainUI);
}

void CAdvImage::OnCalibration() {
  if (!sMainUI) return;
  CAdvMain* main = AdvMain(sPageAdvanced);
  if (sMainUI->GetImage(false) || sMainUI->IsPreviewPresent()) {
    // An answer of 0 cancels before anything has been changed.
    if (ShowMessage(kErrCalibrationClearsPreview) == 0) return;
  }
  TRect<double> keep;
  // The crop has to be taken before ResetPreviewArea. In zoom mode it is the crop as it will stand
  // once the zoom is undone, because the zoomed view is about to go.
  if (sMainUI->IsZoomInMode()) {
    sMainUI->GetCropAfterUndoZoom(keep);
  } else if (CImageView* view = sMainUI->GetImageView(false)) {
    view->GetCropRect(keep);
  }
  if (main) main->SetSavedCrop(keep);

  const CapValue afterPreview = CapNow(kCapPreviewCropType);
  // The last argument is false only for preview crop type 1, the type that keeps the crop; types 0
  // and 2 both give true.
  sMainUI->ResetPreviewArea(true, true, afterPreview != kCapNamedPreviewCrop);
  if (main) main->SetUnitsFlag(kSetUnitsOfCapability);
  // Only crop type 2 on the reflective light path with a fixed ratio takes the first form of the
  // reset. On film the crop saved above is discarded again.
  if (afterPreview == 2 && CapNow(ICAP_LIGHTPATH) == 0 && sMainUI->IsRatioFixedMode()) {
    sMainUI->ResetOutputSizeItem(true, false, false, true);
  } else {
    if (CapNow(ICAP_LIGHTPATH) == 1 && main) main->ResetSavedCrop();
    sMainUI->ResetOutputSizeItem(false, false, false, false);
  }
  sMainUI->UpdateControls();
  // Redrawn now, so the window shows the cleared preview while the scanner calibrates.
  sMainUI->UpdatePort();

  CScanner* scanner = CIop::GetIop() ? CIop::GetIop()->GetScanner() : nullptr;
  // With no scanner the result is 0 and no message appears. Mouse clicks that queued up during the
  // calibration are flushed right after it, so they do not act on the window late.
  const OSErr error = scanner ? scanner->DoCalibration() : OSErr(0);
  ::FlushEvents(mDownMask, 0);
  LCommander::SwitchTarget(LCommander::GetTarget());
  if (error != 0) {
    ShowMessage(error);
    CIop::SetExitDriverFlag(false);
  }
}

void CAdvImage::DoSetLampOffCount() {
  CScanner* scanner = CIop::GetIop() ? CIop::GetIop()->GetScanner() : nullptr;
  if (!scanner) return;
  // The result is cut to 16 bits before the test. A failure clears the exit flag as in
  // OnCalibration, but shows no message.
  if (SInt16(scanner->SetLampOffCount(SInt32(CapNow(kCapLampOffCount)))) != 0)
    CIop::SetExitDriverFlag(false);
}
