#include "platform/classlib/LRadioGroup.h"

#include <vector>

#include "platform/appearance/ThemeLook.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/quickdraw/Text.h"

namespace {

// The radio buttons inside a view, depth first, except those of groups
// nested in it.
void CollectRadios(const LView* view, std::vector<LRadioButton*>& out) {
  TArrayIterator<LPane*> it(const_cast<LView*>(view)->GetSubPanes());
  LPane* pane;
  while (it.Next(pane)) {
    if (auto* radio = dynamic_cast<LRadioButton*>(pane)) {
      out.push_back(radio);
    } else if (auto* sub = dynamic_cast<LView*>(pane); sub && !dynamic_cast<LRadioGroup*>(sub)) {
      CollectRadios(sub, out);
    }
  }
}

}  // namespace

void LRadioButton::SetValue(SInt32 value) {
  // The other button goes off first, so listeners hear the new choice with
  // the group already consistent.
  if (value != 0 && mValue == 0)
    if (LRadioGroup* group = FindGroup()) group->RadioTurnedOn(this);
  LControlPane::SetValue(value != 0 ? 1 : 0);
}

void LRadioButton::HotSpotResult(SInt16) { SetValue(1); }

void LRadioButton::DrawSelf() {
  Rect frame;
  CalcLocalFrameRect(frame);
  const RGBColor grey{0x8888, 0x8888, 0x8888};
  bool live = IsEnabled() && IsActive();
  // A 12-pixel round box, centred on the frame's height.
  constexpr SInt16 kBox = 12;
  SInt16 top = static_cast<SInt16>(frame.top + (frame.bottom - frame.top - kBox) / 2);
  Rect box{top, frame.left, static_cast<SInt16>(top + kBox),
           static_cast<SInt16>(frame.left + kBox)};
  kit::look::DrawRadioMark(box, mValue, {live, false});
  Str255 title;
  GetDescriptor(title);
  FontInfo info;
  GetFontInfo(&info);
  RGBForeColor(live ? &kit::look::kBlack : &grey);
  MoveTo(static_cast<SInt16>(frame.left + kBox + 5),
         static_cast<SInt16>(top + kBox / 2 + (info.ascent - info.descent) / 2));
  DrawString(title);
}

LRadioGroup* LRadioButton::FindGroup() const {
  for (LView* v = GetSuperView(); v; v = v->GetSuperView())
    if (auto* group = dynamic_cast<LRadioGroup*>(v)) return group;
  return nullptr;
}

LControl* LRadioGroup::GetCurrentRadio() const {
  std::vector<LRadioButton*> radios;
  CollectRadios(this, radios);
  for (LRadioButton* r : radios)
    if (r->GetValue() != 0) return r;
  return nullptr;
}

PaneIDT LRadioGroup::GetCurrentRadioID() const {
  LControl* current = GetCurrentRadio();
  return current ? current->GetPaneID() : 0;
}

void LRadioGroup::SetCurrentRadioID(PaneIDT id) {
  std::vector<LRadioButton*> radios;
  CollectRadios(this, radios);
  for (LRadioButton* r : radios)
    if (r->GetPaneID() == id) r->SetValue(1);
}

void LRadioGroup::RadioTurnedOn(LControl* radio) {
  std::vector<LRadioButton*> radios;
  CollectRadios(this, radios);
  for (LRadioButton* r : radios) {
    if (r == radio || r->GetValue() == 0) continue;
    bool was = r->IsBroadcasting();
    r->StopBroadcasting();
    r->SetValue(0);
    if (was) r->StartBroadcasting();
  }
}

void LRadioGroup::FinishCreateSelf() {
  LView::FinishCreateSelf();
  if (LControl* first = GetCurrentRadio()) RadioTurnedOn(first);
}
