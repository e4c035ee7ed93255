// The crop tracker on a 200 x 100 picture: hit tests and cursors, drags
// scripted on the mouse timeline with the clock held, the XOR track
// rectangle and the frame, exact sizing, and the attachments' vetoes.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "UIKitFixture.h"
#include "core/uikit/CRectTracker.h"
#include "platform/classlib/LView.h"
#include "platform/classlib/UDrawingState.h"
#include "platform/events/Input.h"
#include "platform/quickdraw/Cursors.h"
#include "platform/quickdraw/Png.h"
#include "platform/quickdraw/Ports.h"

// Rectangles compare and print in the tests' own words (the global
// namespace, where lookup finds them for Rect).
static bool operator==(const Rect& a, const Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

[[maybe_unused]] static std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "(l " << r.left << ", t " << r.top << ", r " << r.right << ", b " << r.bottom << ")";
}

namespace {

Point P(SInt16 h, SInt16 v) { return Point{v, h}; }
Rect R(SInt16 left, SInt16 top, SInt16 right, SInt16 bottom) {
  return Rect{top, left, bottom, right};
}

// Reads what a hit test and a drag left behind.
class ProbeTracker : public CRectTracker {
 public:
  using CRectTracker::CRectTracker;
  ETrackEdges Edges() const { return mTrackEdges; }
  ETrackEdges LastEdges() const { return mLastTrackEdges; }
  const Rect& Handle(int i) const { return mHandles[i]; }
  void SetTrack(const Rect& r) { mTrackRect = r; }
  ResIDT GetTrackerPatID() override { return patID; }
  ResIDT patID = kTrackerPatID;
};

// Answers `answer` to one message and keeps the parameters it was given.
class Gate : public LAttachment {
 public:
  Gate(MessageT message, bool answer) : LAttachment(message, answer) {}
  std::vector<void*> params;

 protected:
  void ExecuteSelf(MessageT, void* ioParam) override { params.push_back(ioParam); }
};

const Rect kSel = R(50, 20, 150, 70);  // 100 x 50

struct TrackerWindow : UIKitWindow {
  LView* view = dynamic_cast<LView*>(Pane("Trak"));
  ProbeTracker tracker{view};
  std::vector<std::optional<Rect>> reports;

  TrackerWindow() : UIKitWindow(2920) {
    Rect sel = kSel;
    tracker.SetSelRect(&sel, false);
  }

  Point Port(Point image) const {
    view->LocalToPortPoint(image);
    return image;
  }
  Point Global(Point image) const {
    Point p = Port(image);
    w->PortToGlobalPoint(p);
    return p;
  }

  static void Report(const Rect* r, void* data) {
    static_cast<TrackerWindow*>(data)->reports.push_back(r ? std::optional<Rect>(*r)
                                                           : std::nullopt);
  }

  // Presses at `from` (image coordinates), moves through `path` with the
  // button down and releases at its last point; the hit test first, as the
  // pane's cursor tracking does before a click.
  void Drag(Point from, const std::vector<Point>& path, double ratio = 0, bool refresh = false) {
    std::vector<kit::MouseSample> samples{{Global(from), true, 0, {}}};
    for (Point p : path) samples.push_back({Global(p), true, 0, {}});
    samples.push_back({Global(path.empty() ? from : path.back()), false, 0, {}});
    kit::Input::Samples(samples);
    tracker.AdjustCursor(Port(from));
    tracker.DoTrack(Port(from), ratio, Report, this, refresh);
  }

  Rect Sel() const {
    Rect r;
    tracker.GetSelRect(r);
    return r;
  }

  // Fills the picture with colours that change from pixel to pixel, so XOR
  // drawing shows everywhere.
  void Paint() {
    view->FocusDraw();
    for (SInt16 v = 0; v < 100; ++v) {
      for (SInt16 h = 0; h < 200; ++h) {
        RGBColor c{UInt16(h * 300), UInt16(v * 600), UInt16((h + v) * 150)};
        SetCPixel(h, v, &c);
      }
    }
  }
  std::vector<UInt8> Pixels() const {
    SInt32 width, height;
    return kit::PortRGB(w->GetMacPort(), &width, &height);
  }
  int PortWidth() const {
    Rect port;
    GetPortBounds(w->GetMacPort(), &port);
    return port.right - port.left;
  }
  // A pixel of a dump as R, G, B, at a port point.
  std::tuple<UInt8, UInt8, UInt8> Colour(const std::vector<UInt8>& dump, Point p) const {
    size_t i = (size_t(p.v) * PortWidth() + p.h) * 3;
    return {dump[i], dump[i + 1], dump[i + 2]};
  }
  // Pixels that differ between two dumps, as port points.
  std::vector<Point> Changed(const std::vector<UInt8>& a, const std::vector<UInt8>& b) const {
    const int width = PortWidth();
    std::vector<Point> out;
    for (size_t i = 0; i < a.size(); i += 3) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2])
        out.push_back(P(SInt16((i / 3) % width), SInt16((i / 3) / width)));
    }
    return out;
  }
};

}  // namespace

TEST(CropTracker, HitTestsFindHandlesBeforeTheInsideAndShowTheirCursors) {
  TrackerWindow t;
  struct Row {
    Point at;
    bool hit;
    ETrackEdges edges;
    SInt32 cursor;
  };
  const Row rows[] = {
      {P(52, 22), true, kTrackTopLeft, 16007},  // corner handles win inside the selection
      {P(148, 68), true, kTrackBottomRight, 16007},
      {P(52, 68), true, kTrackBottomLeft, 16008},
      {P(148, 22), true, kTrackTopRight, 16008},
      {P(47, 17), true, kTrackTopLeft, 16007},  // outside, on the handle's outer corner
      {P(50, 45), true, kTrackLeft, 16006},
      {P(152, 45), true, kTrackRight, 16006},
      {P(100, 17), true, kTrackTop, 16005},
      {P(100, 72), true, kTrackBottom, 16005},
      {P(100, 45), true, kTrackMove, 16009},
      {P(46, 45), false, kTrackNothing, -1},
      {P(153, 45), false, kTrackNothing, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "at " << row.at.h << "," << row.at.v);
    SetThemeCursor(kThemeCrossCursor);
    EXPECT_EQ(t.tracker.AdjustCursor(t.Port(row.at)), row.hit);
    EXPECT_EQ(t.tracker.Edges(), row.edges);
    EXPECT_EQ(t.tracker.IsSelected(), row.hit);
    // A miss leaves the cursor as it was.
    EXPECT_EQ(t.s.Cursor(), row.hit ? row.cursor : kit::kThemeCursorBase + kThemeCrossCursor);
  }
}

TEST(CropTracker, EmptyAndNarrowSelectionsHaveNoEdgeHandles) {
  TrackerWindow t;
  Rect empty{0, 0, 0, 0};
  t.tracker.SetSelRect(&empty, false);
  for (int i = 0; i < CRectTracker::kHandleCount; ++i) EXPECT_TRUE(EmptyRect(&t.tracker.Handle(i)));
  EXPECT_FALSE(t.tracker.AdjustCursor(t.Port(P(0, 0))));

  Rect narrow = R(50, 20, 54, 70);  // 4 wide: the edge strips between the corners vanish
  t.tracker.SetSelRect(&narrow, false);
  EXPECT_TRUE(EmptyRect(&t.tracker.Handle(CRectTracker::kHandleTop)));
  EXPECT_TRUE(EmptyRect(&t.tracker.Handle(CRectTracker::kHandleBottom)));
  EXPECT_TRUE(t.tracker.AdjustCursor(t.Port(P(51, 68))));
  EXPECT_EQ(t.tracker.Edges(), kTrackBottomLeft);
}

TEST(CropTracker, NewRectanglesTakeTheStartAsTheCornerOppositeTheMouse) {
  struct Row {
    Point from, to;
    double ratio;
    Rect expected;
    ETrackEdges last;
  };
  const Row rows[] = {
      {P(20, 10), P(120, 60), 0, R(20, 10, 120, 60), kTrackBottomRight},
      {P(120, 60), P(20, 10), 0, R(20, 10, 120, 60), kTrackTopLeft},
      {P(20, 60), P(120, 10), 0, R(20, 10, 120, 60), kTrackTopRight},
      {P(120, 10), P(20, 60), 0, R(20, 10, 120, 60), kTrackBottomLeft},
      {P(20, 10), P(250, 150), 0, R(20, 10, 200, 100), kTrackBottomRight},  // cut by the picture
      // Height ÷ width 0.5: the height follows the horizontal movement.
      {P(20, 10), P(120, 95), 0.5, R(20, 10, 120, 60), kTrackBottomRight},
      {P(20, 80), P(120, 5), 0.5, R(20, 30, 120, 80), kTrackTopRight},
      {P(120, 60), P(20, 55), 0.5, R(20, 10, 120, 60), kTrackTopLeft},
      {P(120, 10), P(20, 11), 0.5, R(20, 10, 120, 60), kTrackBottomLeft},
      {P(20, 10), P(120, 10), 0.5, R(20, 10, 120, 60), kTrackBottomRight},  // level: the first case
      // Past the picture: the largest rectangle of the ratio from the start.
      {P(100, 40), P(300, 60), 0.5, R(100, 40, 200, 90), kTrackBottomRight},
      {P(20, 10), P(300, 95), 0.5, R(20, 10, 200, 100), kTrackBottomRight},
      // An absurd ratio leaves no rectangle, and no overflow on the way.
      {P(20, 10), P(120, 95), 1e12, R(0, 0, 0, 0), kTrackBottomRight},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "from " << row.from.h << "," << row.from.v << " to "
                                    << row.to.h << "," << row.to.v << " ratio " << row.ratio);
    TrackerWindow t;
    Rect empty{0, 0, 0, 0};
    t.tracker.SetSelRect(&empty, false);
    t.Drag(row.from, {P((row.from.h + row.to.h) / 2, (row.from.v + row.to.v) / 2), row.to},
           row.ratio);
    EXPECT_EQ(t.Sel(), row.expected);
    EXPECT_EQ(t.tracker.LastEdges(), row.last);
  }
}

TEST(CropTracker, HandlesResizeMovesKeepTheSizeAndEverythingStaysInThePicture) {
  struct Row {
    const char* what;
    Rect sel;
    Point from, to;
    double ratio;
    Rect expected;
  };
  const Rect big = R(-20, 10, 220, 90);  // wider than the picture
  const Rect s2 = R(50, 20, 150, 70);
  const Row rows[] = {
      {"left past right", kSel, P(50, 45), P(190, 45), 0, R(148, 20, 150, 70)},
      {"right past left", kSel, P(150, 45), P(10, 45), 0, R(50, 20, 52, 70)},
      {"top past bottom", kSel, P(100, 20), P(100, 95), 0, R(50, 68, 150, 70)},
      {"bottom past top", kSel, P(100, 70), P(100, 5), 0, R(50, 20, 150, 22)},
      {"bottom-right corner", kSel, P(150, 70), P(170, 90), 0, R(50, 20, 170, 90)},
      {"top-left past the picture", kSel, P(50, 20), P(10, -30), 0, R(10, 0, 150, 70)},
      {"moved past the bottom-right", kSel, P(100, 45), P(200, 120), 0, R(100, 50, 200, 100)},
      {"moved past the top-left", kSel, P(100, 45), P(-50, -50), 0, R(0, 0, 100, 50)},
      {"larger than the picture, moved", big, P(100, 45), P(105, 45), 0, R(0, 10, 200, 90)},
      {"right edge with a ratio", s2, P(150, 45), P(170, 45), 0.5, R(50, 20, 170, 80)},
      {"top edge with a ratio", s2, P(100, 20), P(100, 10), 0.5, R(50, 15, 160, 70)},
      {"left edge with a ratio", s2, P(50, 45), P(30, 45), 0.5, R(30, 20, 150, 80)},
      {"left edge with a ratio, held by the picture's bottom", R(50, 40, 150, 90), P(50, 65),
       P(20, 65), 0.5, R(30, 40, 150, 100)},
      // Height ÷ width 1 on a 100 x 50 selection: the picture cuts the base.
      {"left edge with a ratio the selection lacks", s2, P(50, 45), P(40, 45), 1,
       R(70, 20, 150, 100)},
      {"bottom-left corner with a ratio", s2, P(52, 68), P(42, 90), 0.5, R(40, 20, 150, 75)},
      {"top-left corner with a ratio", s2, P(52, 22), P(42, 12), 0.5, R(40, 15, 150, 70)},
      {"top-right corner with a ratio", s2, P(148, 22), P(158, 12), 0.5, R(50, 15, 160, 70)},
      {"bottom edge with a ratio", s2, P(100, 70), P(100, 80), 0.5, R(50, 20, 160, 75)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TrackerWindow t;
    Rect sel = row.sel;
    t.tracker.SetSelRect(&sel, false);
    t.Drag(row.from, {row.to}, row.ratio);
    EXPECT_EQ(t.Sel(), row.expected);
  }
}

TEST(CropTracker, AClickOutsideClearsTheSelectionOnlyInRemovalCropMode) {
  struct Row {
    Point at;
    bool removal;
    Rect expected;
    std::optional<Rect> reported;  // the one report of the click
  };
  const Rect none{0, 0, 0, 0};
  const Row rows[] = {
      {P(10, 10), true, none, none},
      {P(10, 10), false, kSel, kSel},
      {P(100, 45), true, kSel, std::nullopt},  // on the selection: a move reports nothing
      {P(100, 45), false, kSel, std::nullopt},
  };
  for (const Row& row : rows) {
    TrackerWindow t;
    if (!row.removal) t.tracker.SetRemovalCropMode(false);
    t.Drag(row.at, {});
    EXPECT_EQ(t.Sel(), row.expected);
    ASSERT_EQ(t.reports.size(), 1u);
    EXPECT_EQ(t.reports[0], row.reported);
  }
  // Once off, it stays off.
  TrackerWindow t;
  t.tracker.SetRemovalCropMode(false);
  t.tracker.SetRemovalCropMode(true);
  EXPECT_FALSE(t.tracker.GetRemovalCropMode());
}

TEST(CropTracker, TheDragReportsEachNewRectangleOnceAndNullWhileNothingChanges) {
  {
    TrackerWindow t;
    t.Drag(P(150, 70), {P(150, 70), P(160, 75), P(160, 75), P(170, 80)}, 0, true);
    // The press and each move is one pass; the first reports the selection.
    std::vector<std::optional<Rect>> want{kSel, std::nullopt, R(50, 20, 160, 75), std::nullopt,
                                          R(50, 20, 170, 80)};
    EXPECT_EQ(t.reports, want);
    EXPECT_EQ(t.Sel(), R(50, 20, 170, 80));
  }
  {
    TrackerWindow t;  // moving reports nothing new
    t.Drag(P(100, 45), {P(110, 45), P(120, 50)});
    EXPECT_EQ(t.reports, std::vector<std::optional<Rect>>(3, std::nullopt));
    EXPECT_EQ(t.Sel(), R(70, 25, 170, 75));
  }
}

TEST(CropTracker, SetCropSizeKeepsTheCornerTheLastDragDidNotMove) {
  struct Row {
    const char* what;
    Point from, to;  // the drag that sets the edges
    long width, height;
    Rect expected;
  };
  const Row rows[] = {
      {"after a bottom-right drag", P(150, 70), P(160, 75), 60, 30, R(50, 20, 110, 50)},
      {"after a top-left drag", P(50, 20), P(40, 10), 60, 30, R(90, 40, 150, 70)},
      {"after a move, pushed back up and left", P(100, 45), P(145, 75), 80, 60,
       R(95, 40, 175, 100)},
      {"after a top-left drag, pushed back down and right", P(50, 20), P(5, 3), 160, 80,
       R(0, 0, 160, 80)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TrackerWindow t;
    t.Drag(row.from, {row.to});
    Rect before = t.Sel(), sized;
    t.tracker.SetCropSize(row.width, row.height, sized);
    EXPECT_EQ(sized, row.expected);
    EXPECT_EQ(t.Sel(), before);  // the selection itself stays
  }
  TrackerWindow fresh;  // no drag yet: the size stays
  Rect sized;
  fresh.tracker.SetCropSize(10, 10, sized);
  EXPECT_EQ(sized, kSel);
}

TEST(CropTracker, TheTrackRectangleIsGreyXorAndDrawnTwiceLeavesEveryPixel) {
  TrackerWindow t;
  t.Paint();
  const std::vector<UInt8> before = t.Pixels();
  t.tracker.SetTrack(R(10, 10, 60, 40));
  t.tracker.DrawTrackRect();
  const std::vector<Point> once = t.Changed(before, t.Pixels());
  // Every other pixel of the one-pixel outline, nothing else.
  EXPECT_EQ(once.size(), size_t(50 + 50 + 28 + 28) / 2);
  for (Point p : once) {
    Point image = p;
    t.view->PortToLocalPoint(image);
    bool onOutline = image.h == 10 || image.h == 59 || image.v == 10 || image.v == 39;
    EXPECT_TRUE(onOutline) << image.h << "," << image.v;
  }
  t.tracker.DrawTrackRect();
  EXPECT_TRUE(t.Changed(before, t.Pixels()).empty());
}

TEST(CropTracker, DragsWithoutRefreshLeaveThePixelsAsTheyWere) {
  struct Row {
    const char* what;
    Point from;
    std::vector<Point> path;
  };
  const Row rows[] = {
      {"new rectangle", P(10, 10), {P(30, 30), P(60, 50), P(40, 20)}},
      {"corner handle", P(150, 70), {P(150, 70), P(160, 80), P(170, 85)}},
      {"edge handle, the first pass reporting the selection", P(50, 45), {P(40, 45), P(30, 45)}},
      {"move", P(100, 45), {P(110, 50), P(120, 55)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TrackerWindow t;
    t.Paint();
    const std::vector<UInt8> before = t.Pixels();
    t.Drag(row.from, row.path);
    EXPECT_TRUE(t.Changed(before, t.Pixels()).empty());
  }
}

TEST(CropTracker, SelectionChangesRefreshTheOldAndNewSelectionGrownByOnePixel) {
  TrackerWindow t;
  t.w->UpdatePort();
  Rect next = R(100, 60, 180, 90);
  t.tracker.SetSelRect(&next, true);
  StRegion expected, part;
  for (Rect r : {kSel, next}) {
    InsetRect(&r, -1, -1);
    Point tl = t.Port(P(r.left, r.top)), br = t.Port(P(r.right, r.bottom));
    Rect port{tl.v, tl.h, br.v, br.h};
    RectRgn(part, &port);
    expected += part;
  }
  EXPECT_TRUE(EqualRgn(kit::PortInvalidRgn(t.w->GetMacPort()), expected));

  t.w->UpdatePort();  // nothing to refresh without the flag
  t.tracker.SetSelRect(&next, false);
  EXPECT_FALSE(kit::PortNeedsUpdate(t.w->GetMacPort()));
}

TEST(CropTracker, TheFrameIsTheSelectionsOutlineWithinThePictureInItsPattern) {
  struct Row {
    const char* what;
    Rect sel;
    Rect outline;  // where the frame's pixels may be, image coordinates
    ResIDT pattern;
    bool solid;  // every pixel of the outline in the fore colour
  };
  const Row rows[] = {
      {"inside", kSel, kSel, CRectTracker::kTrackerPatID, false},
      {"past the right and top", R(150, -10, 250, 50), R(150, 0, 200, 50),
       CRectTracker::kTrackerPatID, false},
      {"without its pattern resource", kSel, kSel, 2939, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TrackerWindow t;
    t.tracker.patID = row.pattern;
    t.Paint();
    const std::vector<UInt8> before = t.Pixels();
    Rect sel = row.sel;
    t.tracker.SetSelRect(&sel, false);
    t.tracker.Draw();
    const Rect& o = row.outline;
    const size_t outline = 2 * (o.right - o.left) + 2 * (o.bottom - o.top - 2);
    bool left = false, top = false, right = false, bottom = false;
    const std::vector<UInt8> after = t.Pixels();
    const std::vector<Point> changed = t.Changed(before, after);
    std::set<std::tuple<UInt8, UInt8, UInt8>> colours;
    for (Point p : changed) {
      colours.insert(t.Colour(after, p));
      t.view->PortToLocalPoint(p);
      ASSERT_TRUE(PtInRect(p, &o)) << p.h << "," << p.v;
      Rect inner = o;
      InsetRect(&inner, 1, 1);
      ASSERT_FALSE(PtInRect(p, &inner)) << p.h << "," << p.v;
      left |= p.h == o.left;
      right |= p.h == o.right - 1;
      top |= p.v == o.top;
      bottom |= p.v == o.bottom - 1;
    }
    EXPECT_TRUE(left && top && right && bottom);
    EXPECT_EQ(changed.size(), outline);
    // The pattern's gaps take the back colour.
    EXPECT_EQ(colours.size(), row.solid ? 1u : 2u);
  }
}

TEST(CropTracker, AttachmentsRefusingStopTheFrameOrTheDrag) {
  {
    TrackerWindow t;
    Gate gate(CRectTracker::msg_DrawTrackerFrame, false);
    t.tracker.AddAttachment(&gate, nullptr, false);
    t.Paint();
    const std::vector<UInt8> before = t.Pixels();
    t.tracker.Draw();
    EXPECT_TRUE(t.Changed(before, t.Pixels()).empty());
    EXPECT_EQ(gate.params, std::vector<void*>{&t.tracker});
    t.Drag(P(150, 70), {P(170, 90)});  // the drag is not the frame's message
    EXPECT_EQ(t.Sel(), R(50, 20, 170, 90));
    t.tracker.RemoveAttachment(&gate);
  }
  {
    TrackerWindow t;
    Gate gate(CRectTracker::msg_TrackCrop, false);
    t.tracker.AddAttachment(&gate, nullptr, false);
    t.Drag(P(150, 70), {P(170, 90)});
    EXPECT_EQ(t.Sel(), kSel);
    EXPECT_TRUE(t.reports.empty());
    EXPECT_EQ(gate.params, std::vector<void*>{&t.tracker});
    t.Paint();
    const std::vector<UInt8> before = t.Pixels();
    t.tracker.Draw();  // the frame is not the drag's message
    EXPECT_FALSE(t.Changed(before, t.Pixels()).empty());
    t.tracker.RemoveAttachment(&gate);
  }
}

TEST(CropTracker, ImageAndLocalRectanglesConvertBothWaysPastSixteenBits) {
  TrackerWindow t;
  auto* wide = dynamic_cast<LView*>(t.Pane("Wide"));
  ASSERT_TRUE(wide);
  wide->ScrollImageTo(35000, 0, false);
  CRectTracker tracker(wide);
  // Scrolled past 16-bit coordinates, local ones are shifted from the image's.
  const Rect image = R(1000, 2, 1090, 12);
  Rect local = image;
  tracker.ImageRectToLocalRect(local);
  EXPECT_NE(local.left, image.left);
  Rect back = local;
  tracker.LocalRectToImageRect(back);
  EXPECT_EQ(back, image);
  EXPECT_EQ(local.top, 2);
  EXPECT_EQ(local.bottom, 12);
  EXPECT_EQ(local.right - local.left, 90);
}
