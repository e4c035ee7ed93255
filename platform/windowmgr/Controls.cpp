/*
 * Keeps controls as heap records that hold a pane, a kind, a procedure number, tagged bytes and an
 * event target. NewPaneControl turns a procedure number into a kind once, and hit testing and
 * drawing then go by that kind. Frames and windows are asked of the class library's hooks at each
 * call, so no position is stored here that could go stale. Drawing reads its icon, transform and
 * alignment back through GetControlData, the same way a caller would.
 */
#include "platform/windowmgr/Controls.h"

#include <algorithm>
#include <cstring>

#include "platform/events/KitErrors.h"
#include "platform/events/Session.h"
#include "platform/windowmgr/ClassLibraryHooks.h"

OSStatus GetControlKind(ControlRef control, ControlKind* outKind) {
  if (!control || !outKind) return paramErr;
  *outKind = control->kind;
  return noErr;
}

WindowRef GetControlOwner(ControlRef control) {
  return control && control->pane ? kit::ClassLibrary().paneWindow(control->pane) : nullptr;
}

ControlPartCode TestControl(ControlRef control, Point local) {
  ControlPartCode part = kit::HotSpotOfKind(control);
  // Kinds without a hot spot answer 0 here, before the pane is asked for its frame.
  if (part == kControlNoPart || !control->pane) return kControlNoPart;
  Rect frame;
  kit::ClassLibrary().paneFrame(control->pane, frame);
  if (!PtInRect(local, &frame)) return kControlNoPart;
  // HotSpotOfKind gives little arrows the up button, so only the lower half needs changing. With a
  // frame from 10 to 31 the split is 10 + 21 / 2 = 20: rows 10 to 19 are up, 20 to 30 down.
  if (control->kind.kind == kControlKindLittleArrows &&
      local.v >= frame.top + (frame.bottom - frame.top) / 2)
    return kControlDownButtonPart;
  return part;
}

OSErr SetControlData(ControlRef control, ControlPartCode part, ResType tag, Size size,
                     const void* data) {
  // Null data is accepted with size 0. That stores an empty entry, which GetControlData then finds
  // and answers with noErr and size 0, unlike a tag never set.
  if (!control || size < 0 || (size > 0 && !data)) return paramErr;
  const auto* bytes = static_cast<const UInt8*>(data);
  control->data[{part, tag}].assign(bytes, bytes + size);
  return noErr;
}

OSErr GetControlData(ControlRef control, ControlPartCode part, ResType tag, Size bufferSize,
                     void* buffer, Size* actualSize) {
  if (!control || bufferSize < 0 || (bufferSize > 0 && !buffer)) return paramErr;
  auto it = control->data.find({part, tag});
  if (it == control->data.end()) return errDataNotSupported;
  Size stored = Size(it->second.size());
  // A short buffer is no error: with 16 bytes stored and room for 4, 4 are copied and actualSize
  // still says 16. Callers that need the whole value must compare the sizes.
  if (buffer && stored > 0)
    std::memcpy(buffer, it->second.data(), size_t(std::min(stored, bufferSize)));
  if (actualSize) *actualSize = stored;
  return noErr;
}

OSErr GetControlDataSize(ControlRef control, ControlPartCode part, ResType tag, Size* size) {
  if (!size) return paramErr;
  // A null buffer of size 0 passes the checks and copies nothing, so only the stored size comes
  // back.
  return GetControlData(control, part, tag, 0, nullptr, size);
}

MenuRef GetControlPopupMenuHandle(ControlRef control) {
  return control ? control->popupMenu : nullptr;
}

void SetControlPopupMenuHandle(ControlRef control, MenuRef menu) {
  if (control) control->popupMenu = menu;
}

void Draw1Control(ControlRef control) { kit::DrawPaneControl(control, false); }

namespace kit {

void DrawPaneControl(ControlRef control, bool dimmed) {
  if (!control || !control->pane || control->kind.kind != kControlKindIcon) return;
  ControlButtonContentInfo content;
  Size size = 0;
  // The size must match exactly, because GetControlData also succeeds on shorter or longer data,
  // and the union may only be read as an icon reference when the whole record was filled.
  if (GetControlData(control, kControlEntireControl, kControlIconContentTag, sizeof content,
                     &content, &size) != noErr ||
      size != Size(sizeof content) || content.contentType != kControlContentIconRef)
    return;
  // The stored transform is read only when not dimmed, so a dimmed icon keeps the disabled one.
  IconTransformType transform = kTransformDisabled;
  if (!dimmed) {
    transform = kTransformNone;
    // The result is ignored on purpose: if the tag was never set, transform keeps kTransformNone.
    // The alignment below falls back to 0 in the same way.
    GetControlData(control, kControlEntireControl, kControlIconTransformTag, sizeof transform,
                   &transform, nullptr);
  }
  IconAlignmentType align = 0;
  GetControlData(control, kControlEntireControl, kControlIconAlignmentTag, sizeof align, &align,
                 nullptr);
  Rect frame;
  kit::ClassLibrary().paneFrame(control->pane, frame);
  PlotIconRef(&frame, align, transform, 0, content.u.iconRef);
}

ControlRef NewPaneControl(LControlPane* pane, SInt16 procID) {
  OSType kind;
  switch (procID) {
    case kControlPushButtonProc:
      kind = kControlKindPushButton;
      break;
    case kControlCheckBoxProc:
      kind = kControlKindCheckBox;
      break;
    case kControlProgressBarProc:
      kind = kControlKindProgressBar;
      break;
    case kControlStaticTextProc:
      kind = kControlKindStaticText;
      break;
    case kControlBevelButtonSmallBevelProc:
    case kControlBevelButtonNormalBevelProc:
    case kControlBevelButtonLargeBevelProc:
      kind = kControlKindBevelButton;
      break;
    case kControlIconRefNoTrackProc:
      kind = kControlKindIcon;
      break;
    case kControlLittleArrowsProc:
      kind = kControlKindLittleArrows;
      break;
    case kControlPopupButtonProc:
      kind = kControlKindPopupButton;
      break;
    case kControlRadioButtonProc:
      kind = kControlKindRadioButton;
      break;
    case kControlEditTextProc:
      kind = kControlKindEditText;
      break;
    case kControlScrollBarLiveProc:
      kind = kControlKindScrollBar;
      break;
    default:
      if (procID >= kControlTabLargeProc && procID <= kControlTabLastProc) {
        kind = kControlKindTabs;
        break;
      }
      // Clearing the low four bits accepts 400 to 415 as popups: 409 (400 + 8 + 1) becomes 400,
      // while 416 stays 416 and throws.
      if ((procID & ~0x0F) != kControlPopupButtonProc)
        throw Unsupported("a control of kind " + std::to_string(procID));
      kind = kControlKindPopupButton;
      break;
  }
  // Allocated only after the switch, so the throw above leaves nothing to free. The caller ends
  // the record with DisposePaneControl.
  auto* c = new OpaqueControlRef;
  c->pane = pane;
  c->kind = {kControlKindSignatureApple, kind};
  // Kept as given, variation bits included, since the kind alone no longer tells 400 from 409.
  c->procID = procID;
  c->target.kind = OpaqueEventTargetRef::Control;
  // The target points back at its own control, so the record must stay at this address for as long
  // as it lives.
  c->target.object = c;
  return c;
}

void DisposePaneControl(ControlRef control) { delete control; }

LControlPane* GetControlPane(ControlRef control) { return control ? control->pane : nullptr; }

ControlPartCode HotSpotOfKind(ControlRef control) {
  if (!control) return kControlNoPart;
  switch (control->kind.kind) {
    case kControlKindPushButton:
    case kControlKindBevelButton:
      return kControlButtonPart;
    case kControlKindCheckBox:
      return kControlCheckBoxPart;
    case kControlKindRadioButton:
      return kControlRadioButtonPart;
    case kControlKindPopupButton:
      return kControlMenuPart;
    case kControlKindLittleArrows:
      return kControlUpButtonPart;
    // Icons, static text, progress bars, edit text, scroll bars and tabs end here, so TestControl
    // answers 0 for them wherever the point lies.
    default:
      return kControlNoPart;
  }
}

SInt16 GetControlProcID(ControlRef control) { return control ? control->procID : 0; }

}  // namespace kit
