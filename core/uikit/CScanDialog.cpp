/*
 * Fits the scan progress dialog to the current settings, fills in their texts and handles its
 * expander and Cancel. Creation on the film light path either cuts the window down for a scan
 * without user interface or measures the settings area and closes up rows that do not apply. The
 * set-up calls then restore the saved fold state and write the texts, which come from the
 * capability store, the scan parameters and the scanner. Folding only resizes the window by
 * mDetailsHeight, so that height has to match the rows left showing.
 */
#include "core/uikit/CScanDialog.h"

#include <string>

#include "core/base/BundleResources.h"
#include "core/base/ColorModes.h"
#include "core/base/DriverFiles.h"
#include "core/base/InterfaceLanguage.h"
#include "core/base/MessageFormat.h"
#include "core/device/CScanner.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/twain/Twain.h"
#include "core/uikit/CIconDB.h"
#include "core/uikit/UUI.h"
#include "platform/Exception.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/UReanimator.h"
#include "platform/resources/Resources.h"

namespace {

constexpr PaneIDT kExpander = Fcc("vExp");
constexpr PaneIDT kSeparator = Fcc("SepL");
constexpr PaneIDT kLowestProgressPane = Fcc("MlnD");
constexpr MessageT kMsgExpander = Fcc("mExp");
constexpr MessageT kMsgCancel = -1000;

// The settings rows, top to bottom, and their value texts.
enum ERow { kFilmTypeRow, kColorRow, kResolutionRow, kUnsharpRow, kDustRow, kGercCRow, kGercGRow };
// ERow indexes this table and kValues alike, so the three must keep the same order. FitRows also
// relies on it running from top to bottom.
constexpr PaneIDT kRows[] = {Fcc("Mimv"), Fcc("Mclv"), Fcc("Mrev"), Fcc("Musv"),
                             Fcc("Mmuv"), Fcc("Mgcv"), Fcc("Mggv")};
constexpr PaneIDT kValues[] = {Fcc("Mimg"), Fcc("Mclr"), Fcc("Mres"), Fcc("Musm"),
                               Fcc("Mmur"), Fcc("Mgec"), Fcc("Mgeg")};

constexpr ResIDT kResolutionUnitList = 17008;
constexpr ResIDT kLevelList = 17010;  // high, medium, low, off
constexpr SInt16 kLevelOff = 4;
constexpr ResIDT kOnOffList = 17012;
constexpr ResIDT kFilmTypeListAdvanced = 17015;
constexpr ResIDT kColorModeList = 17021;
constexpr ResIDT kFilmTypeListSimple = 17022;

constexpr ResIDT kUnfoldedIcon = 30100;
constexpr ResIDT kFoldedIcon = 30200;

constexpr ResType kStateType = Fcc("Info");
constexpr ResID kStateID = 210;

// The settings area when window 210 is not there to measure.
constexpr SInt32 kDetailsHeight = 218;
constexpr SInt32 kDetailsHeightJapanese = 170;
// The cut-down window's height when it has no lowest progress pane.
constexpr SInt16 kUIOffHeight = 155;
// Colour film names take one text line of the film-type row's two in the
// layouts other than the Japanese one.
constexpr SInt16 kFilmTypeSecondLine = 18;

constexpr UInt32 kLightPathFilm = 1;

// The value comes back unsigned; callers that compare it with signed tables cast it back to
// SInt32.
UInt32 Cap(TW_UINT32 id) { return static_cast<UInt32>(CCapMgr::GetCapValue(id, -1)); }

bool IsFilmLightPath() { return Cap(ICAP_LIGHTPATH) == kLightPathFilm; }
bool IsUIOff() { return Cap(kCapUIOffMode) != 0; }

// The item of a value among the list's values in item order, or 0.
template <size_t N>
SInt16 ItemOf(SInt32 value, const SInt32 (&values)[N]) {
  // String list items count from 1, hence the i + 1, which leaves 0 free for a value that is not
  // in the table.
  for (size_t i = 0; i < N; ++i) {
    if (values[i] == value) return static_cast<SInt16>(i + 1);
  }
  return 0;
}

constexpr SInt32 kFilmTypes[] = {0, 1, 2, 3};
constexpr SInt32 kColorModes[] = {kColorModeGray8, kColorModeGray16, kColorModeColor8,
                                  kColorModeColor16};
constexpr SInt32 kDustLevels[] = {0, 1, 2, 3};  // strongest first; 3 off
// The order follows the items of kLevelList: level 3 becomes item 1, high, and level 0 becomes
// item 4, the same as kLevelOff.
constexpr SInt32 kGercLevels[] = {3, 2, 1, 0};  // strongest first; 0 off

SInt16 Height(LPane* pane) {
  SDimension16 size;
  pane->GetFrameSize(size);
  return size.height;
}

}  // namespace

CScanDialog::CScanDialog(LStream* inStream) : LDialogBox(inStream) {}

CScanDialog::~CScanDialog() = default;

void CScanDialog::FinishCreateSelf() {
  LDialogBox::FinishCreateSelf();
  if (!IsFilmLightPath()) return;
  if (IsUIOff()) {
    SetUIOffFilmScanDialog();
    return;
  }
  // The area is measured while all rows are in place, and FitRows then subtracts what it removes.
  // The fixed fallback heights also describe the area before fitting.
  mDetailsHeight = GetSeparatlocation();
  FitRows();
}

// Rows that do not apply to the scan go and the rows below close up; the
// window and the folded difference shrink by what went.
void CScanDialog::FitRows() {
  SInt32 colorMode = static_cast<SInt32>(Cap(kCapColorMode));
  UInt32 filmType = Cap(kCapFilmType);
  bool monochrome = filmType == 2 || filmType == 3;
  bool hideGercC = IsGrayMode(colorMode) || Cap(kCapColorSetting) != 0;

  SInt16 removed = 0;
  // The film-type row itself always stays; here it only loses its second line, and removed starts
  // at 18 so that every row below moves up by that much.
  if (!monochrome && !vx::IsJapaneseInterface()) {
    removed = kFilmTypeSecondLine;
    if (LPane* value = FindPaneByID(kValues[kFilmTypeRow]))
      value->ResizeFrameBy(0, -kFilmTypeSecondLine, false);
    if (LPane* row = FindPaneByID(kRows[kFilmTypeRow]))
      row->ResizeFrameBy(0, -kFilmTypeSecondLine, false);
  }
  for (int i = kColorRow; i <= kGercGRow; ++i) {
    LPane* row = FindPaneByID(kRows[i]);
    if (!row) continue;
    bool hide = (i == kDustRow && monochrome) || (i == kGercCRow && hideGercC);
    if (hide) {
      row->Hide();
      // A hidden row adds its own height to the shift of the rows after it. If 18 is already gone
      // and a row 16 high is hidden, the next rows move up by 34 and the window shrinks by 34.
      removed = static_cast<SInt16>(removed + Height(row));
    } else {
      row->Show();
      row->MoveBy(0, -removed, false);
    }
  }
  if (removed) ResizeWindowBy(0, static_cast<SInt16>(-removed));
  // Fold must take away only what is left, or a folded window would lose part of its progress
  // area.
  mDetailsHeight -= removed;
}

SInt32 CScanDialog::GetSeparatlocation() {
  // Measured on this dialog, whichever other window 210 is open.
  LPane* separator = FindPaneByID(kSeparator);
  // Without a separator there is nothing to measure, so the fixed height for the interface
  // language is used.
  if (!separator) return vx::IsJapaneseInterface() ? kDetailsHeightJapanese : kDetailsHeight;
  Rect frame;
  separator->CalcPortFrameRect(frame);
  // The 2 makes the folded window end above the separator. In a window 400 high with the separator
  // at 180 the area is 222, and folding leaves 178.
  return Height(this) - frame.top + 2;
}

void CScanDialog::SetAdvancedMode(UInt8 inAdvanced) { mAdvancedMode = inAdvanced; }

void CScanDialog::InitialProgressForm() {
  if (!IsFilmLightPath() || IsUIOff()) return;
  // This connects the dialog's controls to ListenToMessage, which is how expander clicks and
  // Cancel arrive.
  UReanimator::LinkListenerToControls(this, this, kLayoutID);
  // Any saved value but 0 is unfolded; the expander holds 1 for it.
  SInt32 state = GetProgressState() != 0 ? 1 : 0;
  SetExpander(state);
  // The window is still unfolded here, so only the folded state needs a resize. Fold works by
  // difference, so a second call in the folded state would shrink the window again.
  if (state == 0) Fold(true);
}

void CScanDialog::InitialProgressText() {
  CIop* iop = CIop::GetIop();
  // The scanner is fetched before the texts are written because both GERC rows read it and show
  // off without one.
  mScanner = iop ? iop->GetScanner() : nullptr;
  if (!IsUIOff()) DrowProgressText();
}

void CScanDialog::DrowProgressText() {
  for (PaneIDT id : kValues) {
    Str255 text;
    if (GetFScanprogInfo(id, text)) SetFScanprogInfo(id, text);
  }
}

Boolean CScanDialog::GetFScanprogInfo(PaneIDT inPaneID, Str255 outText) {
  outText[0] = 0;
  SScanParam param;
  if (CIop* iop = CIop::GetIop()) iop->GetScanParam(&param);
  SInt32 colorMode = static_cast<SInt32>(Cap(kCapColorMode));
  auto item = [&](ResIDT list, SInt16 index) { GetIndString(outText, list, index); };

  if (inPaneID == kValues[kFilmTypeRow]) {
    // The list depends on mAdvancedMode, so SetAdvancedMode has to come before the texts are
    // filled in.
    item(mAdvancedMode ? kFilmTypeListAdvanced : kFilmTypeListSimple,
         ItemOf(static_cast<SInt32>(Cap(kCapFilmType)), kFilmTypes));
  } else if (inPaneID == kValues[kColorRow]) {
    item(kColorModeList, ItemOf(colorMode, kColorModes));
  } else if (inPaneID == kValues[kResolutionRow]) {
    Str255 unit;
    GetIndString(unit, kResolutionUnitList, 1);
    auto dpi = static_cast<SInt32>(CCapMgr::GetCapValue(ICAP_XRESOLUTION, TWTY_INT32));
    vx::SetPString(std::to_string(dpi) + " " + vx::TextOfPString(unit), outText);
  } else if (inPaneID == kValues[kUnsharpRow]) {
    item(kOnOffList, param.unsharpMask ? 1 : 2);
  } else if (inPaneID == kValues[kDustRow]) {
    item(kLevelList, ItemOf(param.removeDust, kDustLevels));
  } else if (inPaneID == kValues[kGercCRow]) {
    // The level shows only for a colour mode with the colour setting at 0 and a scanner that
    // reports the function on; in every other case the row reads off, whatever level is stored.
    bool applies =
        mScanner && mScanner->GetGercC() && IsColorMode(colorMode) && Cap(kCapColorSetting) == 0;
    item(kLevelList,
         applies ? ItemOf(static_cast<SInt32>(Cap(kCapGercC)), kGercLevels) : kLevelOff);
  } else if (inPaneID == kValues[kGercGRow]) {
    item(kLevelList, mScanner ? ItemOf(mScanner->GetGercG(), kGercLevels) : kLevelOff);
  } else {
    return false;
  }
  return true;
}

void CScanDialog::SetFScanprogInfo(PaneIDT inPaneID, ConstStr255Param inText) {
  // Being static, this finds the dialog by its layout number. With no such window open, or no pane
  // of that id, it does nothing.
  LWindow* window = LWindow::FindWindowByID(kLayoutID);
  if (LPane* text = window ? window->FindPaneByID(inPaneID) : nullptr) text->SetDescriptor(inText);
}

SInt32 CScanDialog::GetProgressState() {
  FSSpec file;
  // A settings file that cannot be found must not stop the scan: the
  // dialog then starts folded, as for a new user.
  if (GetPrefFileSpec(&file, true) != noErr) return 0;
  UInt8 bytes[4] = {};
  if (!GetResource(file, kStateType, kStateID, bytes, sizeof bytes)) {
    // The result of this write is ignored: the zero bytes already mean folded, and a failed write
    // must not disturb the scan.
    SetResource(file, kStateType, kStateID, bytes, sizeof bytes);
    return 0;
  }
  // The state is stored with its highest byte first, whatever the processor's byte order; 1 is
  // kept as 0, 0, 0, 1. Widening to UInt32 before the shift keeps a high first byte out of the
  // sign bit of an int.
  return static_cast<SInt32>(UInt32(bytes[0]) << 24 | UInt32(bytes[1]) << 16 |
                             UInt32(bytes[2]) << 8 | bytes[3]);
}

void CScanDialog::SetProgressState(SInt32 inState) {
  FSSpec file;
  ThrowIfOSErr_(GetPrefFileSpec(&file, true));
  auto value = static_cast<UInt32>(inState);
  const UInt8 bytes[4] = {UInt8(value >> 24), UInt8(value >> 16), UInt8(value >> 8), UInt8(value)};
  if (!SetResource(file, kStateType, kStateID, bytes, sizeof bytes)) ThrowOSErr_(Fcc("asrt"));
}

void CScanDialog::SetExpander(SInt32 inState) {
  // The expander's user constant is the live record of the fold state, which OnTransformProgDialog
  // reads back to decide which way to go.
  if (LPane* expander = FindPaneByID(kExpander)) expander->SetUserCon(inState);
  UIcons::SetIcon(this, kExpander, inState ? kUnfoldedIcon : kFoldedIcon);
}

void CScanDialog::Fold(bool inFold) {
  auto delta = static_cast<SInt16>(inFold ? -mDetailsHeight : mDetailsHeight);
  ResizeWindowBy(0, delta);
}

void CScanDialog::OnTransformProgDialog() {
  if (!IsFilmLightPath()) return;
  StCurResAndSetVXResFile resources;
  LPane* expander = FindPaneByID(kExpander);
  if (!expander) return;
  SInt32 state = expander->GetUserCon() == 0 ? 1 : 0;
  SetExpander(state);
  Fold(state == 0);
  // Saving can throw, so it comes last, when the icon, the user constant and the window height
  // already agree.
  SetProgressState(expander->GetUserCon());
}

void CScanDialog::SetUIOffFilmScanDialog() {
  SInt16 height = 0;
  if (LPane* lowest = FindPaneByID(kLowestProgressPane)) {
    Rect frame;
    lowest->CalcPortFrameRect(frame);
    height = static_cast<SInt16>(frame.bottom + 2);
  }
  // A height of 2 means the pane's bottom was at 0, which is no usable measurement, so the fixed
  // height is taken.
  if (height == 2) height = 0;
  SDimension16 size;
  GetFrameSize(size);
  ResizeWindowTo(size.width, height ? height : kUIOffHeight);
  UUI::UpdatePort(this);
}

void CScanDialog::ListenToMessage(MessageT inMessage, void* ioParam) {
  if (inMessage == kMsgCancel) {
    // mScanner is null until InitialProgressText has run, so an earlier Cancel asks CIop for the
    // scanner directly.
    CScanner* scanner = mScanner;
    if (!scanner) {
      CIop* iop = CIop::GetIop();
      scanner = iop ? iop->GetScanner() : nullptr;
    }
    // Cancel only records the error on the scanner. It is not passed on to LDialogBox, and the
    // dialog is not closed here.
    if (scanner) scanner->SetScanError(userCanceledErr);
  } else if (inMessage == kMsgExpander) {
    OnTransformProgDialog();
  } else {
    LDialogBox::ListenToMessage(inMessage, ioParam);
  }
}
