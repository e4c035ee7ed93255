// The preview pane in a window of the test layouts, the clock held, with a
// listener that keeps every message's parameter, and multi-crop trackers
// replaced by focusable doubles.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <set>
#include <vector>

#include "core/multicrop/CMultiRectTracker.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CRectTracker.h"
#include "core/uikit/UIKitClasses.h"
#include "core/uikit/tests/UIKitFixture.h"

namespace imageview {

// One message as heard, its parameter copied out.
struct Heard {
  MessageT message = 0;
  bool null = true;
  TRect<double> rect;
  Point point{0, 0};
  double factor = 0;
  SInt16 deltas[2] = {0, 0};
  Boolean flag = false;
};

class Listener : public LListener {
 public:
  void ListenToMessage(MessageT message, void* ioParam) override {
    Heard h;
    h.message = message;
    h.null = ioParam == nullptr;
    if (ioParam) {
      switch (message) {
        case msg_CropChanged:
        case msg_CropChanging:
        case msg_PointSelected:
        case msg_DeselectCrop:
          h.rect = *static_cast<TRect<double>*>(ioParam);
          break;
        case msg_TrackImageView:
        case msg_PixelPoint:
        case msg_PointChanging:
        case msg_DoubleClick:
          h.point = *static_cast<Point*>(ioParam);
          break;
        case msg_Zoom:
          h.factor = *static_cast<double*>(ioParam);
          break;
        case msg_ScrollImageView:
          std::memcpy(h.deltas, ioParam, sizeof h.deltas);
          break;
        case msg_NoRemoveCrop:
          h.flag = *static_cast<Boolean*>(ioParam);
          break;
        default:
          break;
      }
    }
    heard.push_back(h);
  }
  std::vector<Heard> Of(MessageT message) const {
    std::vector<Heard> out;
    for (const Heard& h : heard) {
      if (h.message == message) out.push_back(h);
    }
    return out;
  }
  size_t Count(MessageT message) const { return Of(message).size(); }
  void Clear() { heard.clear(); }

  std::vector<Heard> heard;
};

// A multi-crop tracker that can be focused, in the class-wide tracker list.
class FocusableTracker : public CRectTracker {
 public:
  explicit FocusableTracker(LView* view) : CRectTracker(view) {
    CMultiRectTracker::AddToTrackerList(this);
  }
  ~FocusableTracker() override { CMultiRectTracker::RemoveFromTrackerList(this); }
  bool IsFocus() override { return focus; }
  void SetFocus(bool on) override { focus = on; }
  bool focus = false;
};

// Rectangles at these indexes are refused as multi-crops.
inline std::set<SInt16>& Refused() {
  static std::set<SInt16> refused;
  return refused;
}

// The pane's multi-crop trackers are doubles while this lives.
struct StTrackerDoubles {
  StTrackerDoubles() {
    Refused().clear();
    auto& services = CImageView::MultiCropServices();
    services.makeTracker = [](SInt32, LView* view, LCommander*) -> CRectTracker* {
      return new FocusableTracker(view);
    };
    services.isValidCrop = [](const TArray<Rect>&, SInt16 index) -> Boolean {
      return Refused().count(index) == 0;
    };
  }
  ~StTrackerDoubles() { CImageView::MultiCropServices() = CImageView::kDefaultMultiCropServices; }
};

// Layouts: the pane in its scroller, a 160 x 160 pane alone, a 400 x 300
// pane alone.
enum : ResIDT { kScrolledPane = 2940, kSquarePane = 2941, kPlainPane = 2942 };

struct PaneWindow : UIKitWindow {
  StTrackerDoubles doubles;
  CImageView* view = nullptr;
  Listener heard;

  explicit PaneWindow(ResIDT layout = kPlainPane) : UIKitWindow(layout, RegisterUIKitClasses) {
    view = dynamic_cast<CImageView*>(Pane("ImgV"));
    view->AddListener(&heard);
  }

  // Multi-crop mode with these rectangles (frame units) as its crops.
  void MultiCrops(std::initializer_list<Rect> rects) {
    view->SetMultiCropMode(true, false);
    TArray<Rect> list;
    for (const Rect& r : rects) list.AddItem(r);
    view->SetCropTARect(list, false);
    heard.Clear();
  }
  // A port point of the view from one of its local points.
  Point Port(SInt16 h, SInt16 v) const {
    Point p{v, h};
    view->LocalToPortPoint(p);
    return p;
  }
  Point Global(SInt16 h, SInt16 v) const {
    Point p = Port(h, v);
    w->PortToGlobalPoint(p);
    return p;
  }
  // The tracker's selection.
  Rect Selection() const {
    Rect r;
    view->GetTracker()->GetSelRect(r);
    return r;
  }
  // The mouse rests over the start first, so the pane's cursor adjustment
  // finds what is under it, as it does for a person.
  void Drag(Point fromLocal, Point toLocal, int steps = 4) {
    Hover(fromLocal.h, fromLocal.v);
    s.Drag(w, Port(fromLocal.h, fromLocal.v), Port(toLocal.h, toLocal.v), steps);
    s.Pump(1);
  }
  void Hover(SInt16 h, SInt16 v, EventModifiers modifiers = 0) {
    s.MoveMouse(w, Port(h, v), modifiers);
    s.Pump(1);
  }
  void ClickAt(SInt16 h, SInt16 v) { Drag(Point{v, h}, Point{v, h}, 0); }
};

// Integer rectangles compared and printed as one value.
inline TRect<SInt32> R32(const Rect& r) { return TRect<SInt32>(r); }

inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace imageview
