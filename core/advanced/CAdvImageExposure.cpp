// The advanced panel's film exposure controls: manual or automatic exposure
// ("maCh"), the exposure ratio in percent ("maAr", "maEd", 50 to 200), and
// holding one image's exposure for every image ("GEts") or resetting it
// ("ReSe"). Each change re-exposes the preview through the live preview.
#include <cstdio>
#include <cstring>

#include "core/advanced/CAdvImage.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/MessageQueue.h"
#include "core/base/ShowMessage.h"
#include "core/film/CFImage.h"
#include "core/film/CFIop.h"
#include "core/image/CImage.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/tone/CAdvTone.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/CVXEditText.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"

namespace {

// The box counts as manual: 1 means manual exposure and 0 automatic, so its value is inverted
// wherever it meets kCapAutoGain.
constexpr PaneIDT kManualBox = Fcc("maCh");
constexpr PaneIDT kRatioArrows = Fcc("maAr");
constexpr PaneIDT kRatioField = Fcc("maEd");
constexpr MessageT kHoldButton = Fcc("GEts");
constexpr MessageT kResetButton = Fcc("ReSe");
constexpr MessageT kTargetChanged = Fcc("BTgt");
// Both ends are accepted. OnAutoGainEdit applies the limits to typed text; OnAutoGainSpin takes
// its ratio as given.
constexpr long kLeastRatio = 50;
constexpr long kMostRatio = 200;
constexpr SInt16 kErrRatioOutOfRange = -20011;
// The frames report their re-exposure every so many rows.
constexpr UInt32 kHoldProgressRows = 40;

// False without a CIop or while its state is 0. OnSaveAGData then still records the hold choice
// but skips the live preview, the saved exposure file and the restoring of controls.
bool InterfaceShown() {
  CIop* iop = CIop::GetIop();
  return iop && iop->GetState() != 0;
}

void UpdateRow(EInfoTag inTag) {
  if (CInfoWindow* palette = CInfoWindow::GetInfoWindow()) palette->UpdateInfo(inTag);
}

CFImage* FilmImageOf(CImageView* inView) {
  return inView ? dynamic_cast<CFImage*>(inView->GetImage()) : nullptr;
}

// Asked before posting so that a burst of edits leaves one message in the queue rather than one
// per change.
bool ExposurePending() {
  CMessageSender* queue = CMessageSender::GetCurrentSender();
  return queue && queue->ContainsMessage(CAdvImage::kMsgExposurePending, nullptr, nullptr);
}

// Every handler hears it at the next idle time; till then the window's
// shield holds the user's clicks and keys.
void PostExposurePending() {
  if (CMessageSender* queue = CMessageSender::GetCurrentSender())
    queue->PostMessage(nullptr, CAdvImage::kMsgExposurePending, 0, 0, 0);
}

// A whole number as the class library's string conversion reads it: an
// optional sign, then every character taken as a digit.
long TextToLong(const unsigned char* inText) {
  // The text is a length-prefixed string, so the first byte is the count and the characters start
  // at index 1.
  const int length = inText[0];
  int at = 1;
  bool negative = false;
  if (length >= 1 && (inText[1] == '-' || inText[1] == '+')) {
    negative = inText[1] == '-';
    at = 2;
  }
  long value = 0;
  // "120" builds up as 1, 12, 120. Empty text gives 0, which OnAutoGainEdit refuses as below the
  // least ratio.
  for (; at <= length; ++at) value = value * 10 + (long(inText[at]) - '0');
  return negative ? -value : value;
}

// The exposure section of the panel may not be built: a control that is
// not there is left alone, and reads as 0 or empty.
LPane* Control(PaneIDT inID) {
  return CAdvImage::sPageAdvanced ? CAdvImage::sPageAdvanced->FindPaneByID(inID) : nullptr;
}
void SetControlValue(PaneIDT inID, long inValue) {
  if (LPane* pane = Control(inID)) pane->SetValue(SInt32(inValue));
}
long ControlValue(PaneIDT inID) {
  LPane* pane = Control(inID);
  return pane ? pane->GetValue() : 0;
}

void SetNumberText(PaneIDT inID, long inValue) {
  LPane* pane = Control(inID);
  if (!pane) return;
  char digits[32];
  std::snprintf(digits, sizeof digits, "%ld", inValue);
  Str255 text{};
  text[0] = UInt8(std::strlen(digits));
  std::memcpy(text + 1, digits, text[0]);
  pane->SetDescriptor(text);
}

// The image's area in its own coordinates: the given rectangle when it is
// not empty, else the whole image.
Rect AreaInImage(const CImage* inImage, const TRect<double>& inArea) {
  // With bounds starting at left 100, top 50, an area starting at 120, 70 becomes one starting at
  // 20, 20. An empty area becomes the whole image with its corner at 0, 0.
  const Rect bounds = inImage->GetBounds();
  Rect area = inArea.IsEmpty() ? bounds : Rect(inArea);
  OffsetRect(&area, SInt16(-bounds.left), SInt16(-bounds.top));
  return area;
}

}  // namespace

// True means the message was claimed here, even when the handler then had nothing to do, as for a
// text confirmation from another field.
bool CAdvImage::ListenToExposure(MessageT inMessage, void* ioParam) {
  // A broadcast without a parameter reads as 0, which for the manual box means automatic exposure.
  const auto value = [ioParam] { return ioParam ? *static_cast<const SInt32*>(ioParam) : 0; };
  switch (inMessage) {
    case kManualBox:
      OnAutoGain(value() == 0, nullptr, true, true);
      return true;
    case kRatioArrows:
      OnAutoGainSpin(value(), nullptr, nullptr, true);
      return true;
    case msg_ConfirmText:
      OnConfirmDescriptor(static_cast<SConfParam*>(ioParam));
      return true;
    case kHoldButton:
      OnSaveAGData(true, true);
      return true;
    case kResetButton:
      OnSaveAGData(false, true);
      return true;
    case kRatioField:
      if (InterfaceShown() && !ExposurePending()) PostExposurePending();
      return true;
    case kTargetChanged:
      // Focus counts only when it lands on the ratio field, and not while the main window is in
      // the middle of activating.
      if (ioParam && *static_cast<const PaneIDT*>(ioParam) == kRatioField && sMainUI &&
          !sMainUI->TurnActivating() && InterfaceShown() && !ExposurePending())
        PostExposurePending();
      return true;
    default:
      return false;
  }
}

// Stores the mode, gives it to the film image unless an exposure is held, sets the box and arrows
// to match, then leaves the ratio and the preview to OnAutoGainSpin.
void CAdvImage::OnAutoGain(unsigned char inAutomatic, CImageView* inView,
                           unsigned char inLivePreview, unsigned char inUpdate) {
  StDisableDrawInfo quietPalette(CInfoWindow::GetInfoWindow());
  CImageView* view = inView ? inView : (sMainUI ? sMainUI->GetImageView(false) : nullptr);
  CFImage* film = FilmImageOf(view);
  const bool held = CapNow(kCapSavedAutoGain) != 0;
  SetCapNow(kCapAutoGain, inAutomatic);
  if (!held && film) film->SetAGMode(inAutomatic != 0);
  {
    // Setting the controls may broadcast; if this object were listening, the change would come
    // back through ListenToExposure and start a second exposure.
    StStopListener quietSelf(this);
    SetControlValue(kManualBox, inAutomatic == 0 ? 1 : 0);
    // Automatic shows 100. Manual shows the film's own ratio, say 130, but while an exposure is
    // held, or with no film image, the stored kCapMECount is used instead.
    const long ratio =
        inAutomatic ? 100 : (film && !held ? film->GetMERatio() : long(CapNow(kCapMECount)));
    SetControlValue(kRatioArrows, ratio);
  }
  if (inUpdate) {
    if (sMainUI) sMainUI->UpdateControls();
    if (sPageAdvanced) UUI::UpdatePort(sPageAdvanced);
  }
  // Passing the film image makes the spin handler run the preview at once and return its status;
  // with no film it goes through ExecuteLivePreview and the status stays 0.
  const short status = OnAutoGainSpin(ControlValue(kRatioArrows), film, inView, inLivePreview);
  if (!ExposurePending() && status == 0) PostExposurePending();
  UpdateRow(Fcc("AuEt"));
}

// Brings the field, arrows, capability and film image to one ratio and then re-exposes if asked.
// The result is the live preview's status, or 0 when none was run directly.
short CAdvImage::OnAutoGainSpin(long inRatio, CImage* inImage, CImageView* inView,
                                unsigned char inLivePreview) {
  // A held exposure must not be altered from the controls. The 0 returned looks like success to
  // OnAutoGain, which may still post its message.
  if (InterfaceShown() && CapNow(kCapSavedAutoGain) != 0) return 0;
  StDisableDrawInfo quietPalette(CInfoWindow::GetInfoWindow());
  const bool automatic = CapNow(kCapAutoGain) != 0;
  {
    StStopListener quietSelf(this);
    SetNumberText(kRatioField, inRatio);
    SetControlValue(kRatioArrows, inRatio);
    auto* field = dynamic_cast<CVXEditText*>(Control(kRatioField));
    if (field && field->IsEnabled()) {
      LCommander::SwitchTarget(field);
      field->Draw(nullptr);
    }
  }
  CImageView* view = inView ? inView : (sMainUI ? sMainUI->GetImageView(false) : nullptr);
  CFImage* film = FilmImageOf(view);
  // The ratio is stored in automatic mode too, but the film image receives it only in manual mode
  // with no exposure held.
  SetCapNow(kCapMECount, UInt32(inRatio));
  if (!automatic && film && CapNow(kCapSavedAutoGain) == 0) film->SetMERatio(inRatio);
  UpdateRow(Fcc("AuGa"));
  UpdateRow(Fcc("AuEt"));

  short status = 0;
  CAdvMain* advanced = sPageAdvanced ? sPageAdvanced->GetAdvMain() : nullptr;
  // Light path 1 is film; other sources are not re-exposed. inImage merely selects the direct
  // preview of the view, and its contents are not used here.
  if (inLivePreview && CapNow(ICAP_LIGHTPATH) == 1 && advanced) {
    if (inImage)
      status = short(advanced->DoLivePreview(view, false, true));
    else
      advanced->ExecuteLivePreview();
  }
  return status;
}

// Checks the typed ratio and returns 0 when accepted or 1 when refused, the value
// OnConfirmDescriptor hands back in the confirmation record.
UInt8 CAdvImage::OnAutoGainEdit(unsigned char inByUser) {
  StDisableDrawInfo quietPalette(CInfoWindow::GetInfoWindow());
  Str255 text{};
  if (LPane* pane = Control(kRatioField)) pane->GetDescriptor(text);
  const long value = TextToLong(text);
  if (value >= kLeastRatio && value <= kMostRatio) {
    // Confirming an unchanged ratio skips the new exposure, so leaving the field costs nothing.
    if (ControlValue(kRatioArrows) != value) {
      {
        StStopListener quietSelf(this);
        SetControlValue(kRatioArrows, value);
      }
      CImageView* view = sMainUI ? sMainUI->GetImageView(false) : nullptr;
      OnAutoGainSpin(value, view ? view->GetImage() : nullptr, view, true);
    }
    if (auto* field = dynamic_cast<CVXEditText*>(Control(kRatioField))) field->SelectAll();
    UpdateRow(Fcc("AuEt"));
    return 0;
  }
  // The message appears only for a confirmation by the user; otherwise the text is put back
  // silently. With 120 stored, typing 250 returns the field to 120.
  if (inByUser) ShowMessage(kErrRatioOutOfRange);
  {
    StStopListener quietSelf(this);
    SetNumberText(kRatioField, long(CapNow(kCapMECount)));
  }
  UpdateRow(Fcc("AuEt"));
  return 1;
}

void CAdvImage::OnConfirmDescriptor(SConfParam* ioParam) {
  if (!ioParam || !ioParam->editText || ioParam->editText->GetPaneID() != kRatioField) return;
  ioParam->refused = OnAutoGainEdit(ioParam->byUser);
}

// inAutoGain, when given, must point to a tagsAgParameter; null leaves each frame's exposure data
// as it is. Images that are not film are passed over.
void CAdvImage::SetAGToAllImage(const void* inAutoGain, unsigned char inLivePreview,
                                unsigned char inRedraw) {
  if (CapNow(ICAP_LIGHTPATH) != 1 || !sMainUI) return;
  StDisableDrawInfo quietPalette(CInfoWindow::GetInfoWindow());
  const bool held = CapNow(kCapSavedAutoGain) != 0;
  for (long n = 1, count = sMainUI->GetImageCount(); n <= count; ++n) {
    auto* film = dynamic_cast<CFImage*>(sMainUI->GetIndImage(n));
    if (!film) continue;
    // Held or finally zoomed frames take the given data and are reprocessed in full only if
    // inRedraw is set. Other frames get their own live preview when inLivePreview asks for it.
    if (held || sMainUI->IsFinalZoomMode(-1)) {
      film->SetFirstGamma(nullptr);
      if (inAutoGain) film->SetAGData(*static_cast<const tagsAgParameter*>(inAutoGain));
      if (inRedraw) film->ImageProcessing(0, film->GetImageHeight(), true, true);
    } else if (inLivePreview) {
      film->LivePreview(AreaInImage(film, film->GetSelectInfo()), inRedraw != 0, nullptr, false);
    }
  }
}

// Holding measures the current film image and copies its exposure to all film images; releasing
// deletes the saved file and brings back the image's own settings. Both then re-render the views
// one by one.
void CAdvImage::OnSaveAGData(unsigned char inHold, unsigned char inUpdate) {
  StDisableDrawInfo quietPalette(CInfoWindow::GetInfoWindow());
  CVellumixUI* ui = sMainUI;
  if (!ui) return;
  long count = 0;
  CImageView* view = nullptr;
  CFImage* film = nullptr;
  {
    StStopListener quietSelf(this);
    count = ui->GetImageCount();
    // Read before the new value is stored, so that holding again while already held does not
    // measure and save a second time.
    const UInt8 old = CapNow(kCapSavedAutoGain) != 0;
    // Must come before the calls below: SetAGToAllImage takes its held branch by this value, and
    // OnAutoGainSpin would return early on release if it were still set.
    SetCapNow(kCapSavedAutoGain, inHold);
    if (count != 0) view = ui->GetImageView(false);
    film = FilmImageOf(view);
    if (InterfaceShown()) {
      if (inHold && inHold != old) {
        if (film && view) {
          TRect<double> crop;
          view->GetCropRect(crop);
          CIop* iop = CIop::GetIop();
          if (auto* filmController = dynamic_cast<CFIop*>(iop))
            filmController->SetFilmScanInfo(nullptr);
          // The preview of the cropped area has to run before the exposure data is read, since
          // that data is what gets copied to the other frames.
          film->LivePreview(AreaInImage(film, crop),
                            iop ? iop->GetDownloadFirstGammaBuffer() : nullptr);
          UInt16 *red = nullptr, *green = nullptr, *blue = nullptr;
          film->GetFirstGamma(&red, &green, &blue);
          tagsAgParameter record{};
          film->GetAGData(record);
          // Copies the data without redrawing; the loop at the end does the rendering.
          SetAGToAllImage(&record, false, false);
          ui->SaveAGData(film);
        }
      } else if (!inHold) {
        CVellumixUI::DeleteSaveAGFile();
        if (film && view) {
          SThumbnail focused;
          if (CapNow(kCapThumbnail) != 0) {
            if (CThumbnailListView::GetFocusedThumbnail(focused, nullptr))
              ui->OnThumbnailFocusChanged(focused);
          } else {
            // The hold is already cleared, so this restores the image's own mode and ratio. Live
            // preview is off because the loop below previews each view.
            OnAutoGain(film->GetAGMode(), view, false, false);
          }
        } else {
          SetCapNow(kCapMECount, 100);
          OnAutoGain(true, nullptr, false, false);
        }
      }
    }
  }
  if (inUpdate) {
    UpdateRow(Fcc("SaAu"));
    ui->UpdateControls();
    if (sPageAdvanced) UUI::UpdatePort(sPageAdvanced);
  }
  if (!film) return;
  CAdvMain* advanced = sPageAdvanced ? sPageAdvanced->GetAdvMain() : nullptr;
  {
    // The high word is 1 and the low word the image count: 36 images give 65536 + 36 = 65572. The
    // callback keeps a pointer to it, so it is declared first and outlives the callback.
    UInt32 frames = (1u << 16) | UInt32(count & 0xFFFF);
    TIPCallback<CVellumixUI> progress(ui, &CVellumixUI::ImageProDlgCallBackSelf, &frames,
                                      kHoldProgressRows);
    for (long n = 1; n <= count; ++n) {
      CImageView* each = ui->GetIndImageView(n);
      if (advanced) {
        // Holding reprocesses with the shared exposure; releasing needs a fresh live preview,
        // which is skipped while the interface is not shown.
        if (inHold)
          advanced->ApplyStadProcessing(false, each, true, false);
        else if (InterfaceShown())
          advanced->DoLivePreview(each, false, true);
      }
      if (each) each->Refresh();
    }
  }
  SThumbnail focused;
  if (CapNow(kCapThumbnail) != 0 && CThumbnailListView::GetFocusedThumbnail(focused, nullptr)) {
    StDisableUpdateControls noControls(ui);
    StDisableUpdate noUpdate(ui);
    ui->OnThumbnailFocusChanging(focused);
  }
  // Left until last so that the histogram is taken from the re-rendered images.
  if (CAdvTone* tone = sPageAdvanced ? sPageAdvanced->GetAdvTone() : nullptr)
    tone->UpdateHistogram(false);
}
