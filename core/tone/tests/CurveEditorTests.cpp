// The curve editor: its default curves, clicks, control-click removals and
// drags scripted on a test window, with what its listeners hear.
#include <gtest/gtest.h>

#include <vector>

#include "core/tone/CCurveEditView.h"
#include "core/tone/tests/TonePaneFixture.h"

namespace {

using tonetest::PaneWindow;

// An edit that goes through is heard as kBegin and then kEnd, one refused for a full channel as
// kEnd alone.
constexpr MessageT kBegin = CCurveEditView::msg_CurveChanging;
constexpr MessageT kEnd = CCurveEditView::msg_CurveChanged;

// The base is constructed first, so view and heard can both be initialised from it.
struct Editor : PaneWindow {
  CCurveEditView* view;
  kit::Recorder heard{*w};
  explicit Editor(ResIDT layout = 3910) : PaneWindow(layout), view(Find<CCurveEditView>("CvEV")) {}

  Rect Area() const {
    Rect r = PortFrame("CvEV");
    InsetRect(&r, 2, 2);
    return r;
  }
  // The port point of a level pair as the editor maps it.
  Point At(int input, int output) const {
    const Rect a = Area();
    const long width = a.right - a.left, height = a.bottom - a.top;
    // Rows count down from the top, so output is turned over: at a height of 148, output 0 gives
    // top + 147 and output 255 gives 147 - 147, the top row. Input 255 gives left + width, one
    // column past the plot, which is why tests grab the last point at 254.
    return Point{SInt16(a.top + height - 1 - output * height / 256),
                 SInt16(a.left + input * width / 255)};
  }
  // (input, output) pairs of the active channel.
  std::vector<std::pair<int, int>> Points(short channel = 0) {
    Point* points = nullptr;
    const short count = view->GetPoints(channel, &points);
    std::vector<std::pair<int, int>> out;
    // A Point keeps the output in v and the input in h; the pairs put the input first, so they
    // compare and sort by input.
    for (short i = 0; i < count; ++i) out.emplace_back(points[i].h, points[i].v);
    return out;
  }
  void Set(std::vector<std::pair<int, int>> pairs) {
    std::vector<Point> points;
    for (auto [input, output] : pairs) points.push_back(Point{SInt16(output), SInt16(input)});
    view->SetPoints(0, points.data(), short(points.size()));
    // SetPoints alone leaves the tables as they were. The recorder is cleared last, so a test
    // hears only what its own clicks and drags cause.
    view->GenerateCurve(0, true);
    heard.Clear();
  }
};

using Pairs = std::vector<std::pair<int, int>>;

TEST(CurveEditor, NewViewHasTheEndPointsAndIdentityTablesInEveryChannel) {
  Editor e;
  for (short c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(e.Points(c), (Pairs{{0, 0}, {255, 255}}));
    const UInt8* t8 = e.view->GetGraphData(c);
    const UInt16* t16 = e.view->GetGraphData16(c);
    // ASSERT stops at the first wrong entry instead of reporting up to 65536 of them.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t8[i], i);
    for (long i = 0; i < 0x10000; ++i) ASSERT_EQ(t16[i], i);
  }
  EXPECT_EQ(e.view->GetActiveChannel(), 0);
  EXPECT_EQ(e.view->GetSelectedPoint(), -1);
}

TEST(CurveEditor, AClickInAPointsColumnMovesItAndAddsNone) {
  Editor e;
  e.Set({{0, 0}, {128, 128}, {255, 255}});
  // The click lies 72 output levels above the point, so only its column can make it a hit.
  Point p = e.At(128, 200);
  p.h = SInt16(p.h + 2);  // within 2 pixels of the column
  e.Click(p);
  const Pairs points = e.Points();
  ASSERT_EQ(points.size(), 3u);
  // In a plot 148 pixels wide a column spans about 1.7 inputs, so the 2-pixel offset moves the
  // point by up to 3.5; the tolerance of 4 covers that.
  EXPECT_NEAR(points[1].first, 128, 4);
  EXPECT_NEAR(points[1].second, 200, 2);
  EXPECT_EQ(e.view->GetSelectedPoint(), 1);
  EXPECT_EQ(e.heard.Messages(), (std::vector<MessageT>{kBegin, kEnd}));
  EXPECT_GT(e.view->GetGraphData(0)[128], 190);
}

TEST(CurveEditor, AFullChannelRefusesANewPointAndOnlyEndsTheEdit) {
  Editor e;
  Pairs full;
  // The inputs run 0, 18, 36 and so on to 255, which fills all 15 slots.
  for (int i = 0; i < 15; ++i) full.emplace_back(i * 255 / 14, i * 255 / 14);
  e.Set(full);
  // Between the columns of the first two points.
  const Point between = e.At(9, 100);
  e.Click(between);
  EXPECT_EQ(e.Points(), full);
  EXPECT_EQ(e.view->GetSelectedPoint(), -1);
  EXPECT_EQ(e.heard.Messages(), (std::vector<MessageT>{kEnd}));
}

TEST(CurveEditor, ControlClickRemovesOnlyAMiddlePoint) {
  struct Case {
    const char* name;
    int input;  // where the click falls: the last point's column lies at the area's edge
    bool byKeyMap;
    bool removed;
  };
  for (const Case& c :
       {Case{"first, modifier", 0, false, false}, Case{"last, key map", 254, true, false},
        Case{"middle, modifier", 128, false, true}, Case{"middle, key map", 128, true, true}}) {
    SCOPED_TRACE(c.name);
    Editor e;
    e.Set({{0, 0}, {128, 100}, {255, 255}});
    // The same click is made in two ways, with a key held down or with the modifier on the event,
    // and both must act alike. Output 40 is well away from the middle point's 100, so the column
    // alone picks the point.
    if (c.byKeyMap)
      e.ClickHolding(e.At(c.input, 40), 0x3B);
    else
      e.Click(e.At(c.input, 40), controlKey);
    if (c.removed) {
      EXPECT_EQ(e.Points(), (Pairs{{0, 0}, {255, 255}}));
      EXPECT_EQ(e.heard.Messages(), (std::vector<MessageT>{kBegin, kEnd}));
      // Without the middle point the curve is the straight line again, so 128 gives 128 instead of
      // 100.
      EXPECT_EQ(e.view->GetGraphData(0)[128], 128);
    } else {
      EXPECT_EQ(e.Points(), (Pairs{{0, 0}, {128, 100}, {255, 255}}));
      EXPECT_TRUE(e.heard.Messages().empty());
    }
    EXPECT_EQ(e.view->GetSelectedPoint(), -1);
  }
}

TEST(CurveEditor, WithTwoPointsADraggedPointStaysShortOfTheOther) {
  struct Case {
    const char* name;
    Pairs points;
    int grab;        // input where the drag starts
    int outH, outV;  // where it ends: -1 left of or above the area, 1 right of or below it
    Pairs after;
  };
  // The dragged point stops one input short of its neighbour: 101 beside 100, and 199 beside 200.
  // The top row of a plot 148 high gives 147 * 256 / 148 = 254, so 255 is not reached.
  const Case cases[] = {
      // The last point's column lies at the area's edge: grabbed just inside.
      // Pinned to the top row: the highest output the mouse reaches.
      {"the last point out on the left, past the first",
       {{100, 0}, {255, 255}},
       254,
       -1,
       -1,
       {{100, 0}, {101, 147 * 256 / 148}}},
      {"the first point out on the right", {{0, 0}, {200, 255}}, 0, 1, 1, {{199, 0}, {200, 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e;
    e.Set(c.points);
    const Rect a = e.Area();
    // The release lies well outside the plot both ways, so input and output are both held at their
    // limits.
    const Point to{SInt16(c.outV < 0 ? a.top - 20 : a.bottom + 20),
                   SInt16(c.outH < 0 ? a.left - 30 : a.right + 30)};
    e.Drag(e.At(c.grab, 128), to, 3);
    EXPECT_EQ(e.Points(), c.after);
  }
}

TEST(CurveEditor, WithThreePointsADraggedOutPointDropsOutUnlessItComesBack) {
  struct Case {
    const char* name;
    int toInput;  // -1: out of the area below
    bool back;    // dragged back to input 150 before the release
    Pairs after;
  };
  const Case cases[] = {
      {"out", -1, false, {{0, 0}, {255, 255}}},
      {"out and back", -1, true, {{0, 0}, {150, 100}, {255, 255}}},
      {"onto another point's input", 0, false, {{0, 0}, {255, 255}}},
      {"the first point out", -2, false, {{128, 100}, {255, 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e;
    e.Set({{0, 0}, {128, 100}, {255, 255}});
    const Rect a = e.Area();
    // A toInput of -2 grabs the first point instead of the middle one; being negative, it also
    // goes out below the area.
    const Point from = c.toInput == -2 ? e.At(0, 0) : e.At(128, 100);
    Point out = c.toInput >= 0 ? e.At(c.toInput, 100) : Point{SInt16(a.bottom + 20), from.h};
    const Point back = e.At(150, 100);
    const Point g = e.Global(from);
    std::vector<kit::MouseSample> samples = {tonetest::Sample(g, true),
                                             tonetest::Sample(e.Global(out), true)};
    if (c.back) samples.push_back(tonetest::Sample(e.Global(back), true));
    // The release repeats the last position, so it adds no movement of its own.
    samples.push_back(tonetest::Sample(samples.back().where, false));
    kit::Input::MouseDown(g);
    // The press and all its samples are scripted before Pump runs the click.
    kit::Input::Samples(samples);
    e.s.Pump(1);
    const Pairs points = e.Points();
    // The loop below indexes both lists, so a wrong count has to stop the case here.
    ASSERT_EQ(points.size(), c.after.size());
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_NEAR(points[i].first, c.after[i].first, 2) << i;
      EXPECT_NEAR(points[i].second, c.after[i].second, 2) << i;
    }
    // Even a drag that ends by dropping the point is one edit, with one begin and one end.
    EXPECT_EQ(e.heard.Messages(), (std::vector<MessageT>{kBegin, kEnd}));
  }
}

TEST(CurveEditor, TheRightEdgeGivesTheLastInputTheMouseReaches) {
  // The last column of a plot w pixels wide gives (w - 1) * 255 / w: 253 at a width of 148, and
  // 254 only from a width of 255 on.
  for (auto [layout, input] : {std::pair<ResIDT, int>{3910, 253}, {3911, 254}}) {
    SCOPED_TRACE(layout);
    Editor e(layout);
    e.Set({{0, 0}, {128, 100}, {255, 255}});
    const Rect a = e.Area();
    // The last pixel column inside the area; the end point at 255 lies
    // one pixel right of it.
    e.Drag(e.At(128, 100), Point{e.At(128, 100).v, SInt16(a.right - 1)}, 4);
    const Pairs points = e.Points();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[1].first, input);
  }
}

TEST(CurveEditor, AfterADragThePointsAreSortedAndTheDraggedOneStaysSelected) {
  Editor e;
  e.Set({{0, 0}, {64, 64}, {192, 192}, {255, 255}});
  // The point passes the one at 192 and moves from index 1 to 2. With inner points on both sides
  // of the move it is kept, not dropped, and the selection has to follow the point, not the index.
  e.Drag(e.At(64, 64), e.At(220, 120), 5);
  const Pairs points = e.Points();
  ASSERT_EQ(points.size(), 4u);
  EXPECT_TRUE(std::is_sorted(points.begin(), points.end()));
  EXPECT_EQ(points[1].first, 192);
  EXPECT_NEAR(points[2].first, 220, 2);
  EXPECT_EQ(e.view->GetSelectedPoint(), 2);
  e.view->DeselectHandle();
  EXPECT_EQ(e.view->GetSelectedPoint(), -1);
}

TEST(CurveEditor, SetPointsStoresSortedAndTablesWaitForGenerateCurve) {
  Editor e;
  const Point unsorted[] = {{255, 255}, {200, 64}, {0, 0}};  // (output, input)
  e.view->SetPoints(2, unsorted, 3);
  EXPECT_EQ(e.Points(2), (Pairs{{0, 0}, {64, 200}, {255, 255}}));
  // The table still holds the identity here, although the stored points already ask for 200 at
  // input 64.
  EXPECT_EQ(e.view->GetGraphData(2)[64], 64);
  // Multiplying by 257 takes an 8-bit level to 16 bits exactly: 255 * 257 is 65535, and 64 * 257
  // is 16448.
  EXPECT_EQ(e.view->GetGraphData16(2)[64 * 257], 64 * 257);
  e.view->GenerateCurve(2, false);
  EXPECT_EQ(e.view->GetGraphData(2)[64], 200);
  EXPECT_EQ(e.view->GetGraphData16(2)[64 * 257], 200 * 257);
  // The class-level form fills a table from points alone.
  std::vector<UInt16> table(0x10000);
  // The points go in unsorted, and the table must still match the one made from the sorted
  // channel.
  CCurveEditView::GenerateCurve16(table.data(), unsorted, 3);
  EXPECT_EQ(table[64 * 257], 200 * 257);
}

TEST(CurveEditor, TheMoveCursorShowsOverAPointsColumn) {
  Editor e;
  e.Set({{0, 0}, {128, 100}, {255, 255}});
  // Output 30 is far from the point's 100, so the cursor can depend only on the column; input 64
  // below is far from every column that holds a point.
  e.s.MoveMouse(e.w, e.At(128, 30));
  e.s.Pump(1);
  EXPECT_EQ(e.s.Cursor(), CCurveEditView::kMoveCursorID);
  e.s.MoveMouse(e.w, e.At(64, 30));
  e.s.Pump(1);
  EXPECT_NE(e.s.Cursor(), CCurveEditView::kMoveCursorID);
}

TEST(CurveEditor, ARedCurveOfThreePoints) {
  Editor e;
  // The points belong to channel 1, so that channel is made active before the view is drawn.
  e.view->SetActiveChannel(1);
  const Point points[] = {{0, 0}, {170, 90}, {255, 255}};  // (output, input)
  e.view->SetPoints(1, points, 3);
  e.view->GenerateCurve(1, true);
  e.s.Pump(1);
  // The whole window is compared with a stored picture, so an intended change to the drawing needs
  // a new picture as well.
  EXPECT_TRUE(e.s.MatchesGolden(e.w, "core/tone/tests/golden/curve-editor-red"));
}

}  // namespace
