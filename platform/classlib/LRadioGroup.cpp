#include "platform/classlib/LRadioGroup.h"

#include <vector>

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
  const RGBColor black{0, 0, 0}, grey{0x8888, 0x8888, 0x8888}, white{0xFFFF, 0xFFFF, 0xFFFF};
  bool live = IsEnabled() && IsActive();
  // A 12-pixel ring, centred on the frame's height, pixel by pixel from the
  // distance to its middle (in quarter pixels, so the ring stays whole).
  SInt16 top = static_cast<SInt16>(frame.top + (frame.bottom - frame.top - 12) / 2);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      int dx = 4 * x + 2 - 24, dy = 4 * y + 2 - 24;
      int d2 = dx * dx + dy * dy;
      const RGBColor* c = nullptr;
      if (d2 <= 24 * 24 && d2 > 19 * 19) {
        c = live ? &black : &grey;
      } else if (d2 <= 19 * 19) {
        c = mValue != 0 && d2 <= 10 * 10 ? (live ? &black : &grey) : &white;
      }
      if (c) SetCPixel(static_cast<SInt16>(frame.left + x), static_cast<SInt16>(top + y), c);
    }
  }
  Str255 title;
  GetDescriptor(title);
  FontInfo info;
  GetFontInfo(&info);
  RGBForeColor(live ? &black : &grey);
  MoveTo(static_cast<SInt16>(frame.left + 16),
         static_cast<SInt16>(top + 6 + (info.ascent - info.descent) / 2));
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
