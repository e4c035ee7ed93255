// Table views: rows and columns from 1, cells stored by value, one
// selected cell, clicks, scrolling a cell into the frame and the page keys.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/classlib/LKeyScrollAttachment.h"
#include "platform/classlib/LTableParts.h"
#include "platform/classlib/URegistrar.h"
#include "platform/events/Input.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/uitest/TestSession.h"
#include "platform/uitest/tests/KitTestSupport.h"

using kit::PaneID;

namespace {

// 260 bytes, as the driver's lists keep them: a text and a value.
struct Item {
  Str255 text;
  // The text takes 256 bytes, a length byte and up to 255 characters, so the value starts at
  // offset 256 with no padding and the struct ends at 260.
  SInt32 value;
};
static_assert(sizeof(Item) == 260);

// Counts what the table tells its subclasses, and draws each cell's value
// as that many 2-pixel bars.
class TestTable : public LTableView {
 public:
  static constexpr ClassIDT class_ID = Fcc("Ttbl");
  explicit TestTable(LStream* s) : LTableView(s) {
    // One column as wide as the frame and rows 16 pixels high: row n covers image pixels 16 * (n -
    // 1) up to 16 * n, and the tests' click and scroll numbers rest on this.
    SetTableGeometry(new LTableMonoGeometry(this, static_cast<UInt16>(mFrameSize.width), 16));
    SetTableSelector(new LTableSingleSelector(this));
    SetTableStorage(new LTableArrayStorage(this, sizeof(Item)));
    // The single column goes in here, after column 0, because AddRows only adds rows and every
    // cell the tests use is in column 1.
    InsertCols(1, 0);
  }
  int selectionChanges = 0;
  std::vector<STableCell> clicked;
  void SelectionChanged() override { ++selectionChanges; }
  // Only records the cell, so a test can tell a click that hit a cell from one that hit none.
  void ClickCell(const STableCell& cell, const SMouseDownEvent&) override {
    clicked.push_back(cell);
  }

 protected:
  void DrawCell(const STableCell& cell, const Rect& r) override {
    // Zeroed first, so a cell that yields no data has value 0 and draws no bars.
    Item item{};
    UInt32 size = sizeof item;
    GetCellData(cell, &item, size);
    // At most 20 bars, the last ending 6 + 4 * 19 = 82 pixels from the cell's left. The pixel
    // checks read at 100, where there is only background, whatever the value.
    for (SInt32 k = 0; k < item.value && k < 20; ++k) {
      Rect bar{SInt16(r.top + 4), SInt16(r.left + 4 + 4 * k), SInt16(r.bottom - 4),
               SInt16(r.left + 6 + 4 * k)};
      PaintRect(&bar);
    }
  }
};

// Builds the Pascal string by hand. The text may have at most 255 characters, since its length
// must fit the first byte; the zeroed rest makes two items comparable with memcmp.
Item MakeItem(const char* text, SInt32 value) {
  Item item{};
  item.text[0] = static_cast<UInt8>(std::strlen(text));
  std::memcpy(item.text + 1, text, item.text[0]);
  item.value = value;
  return item;
}

struct TableWindow {
  explicit TableWindow(kit::TestSession& s) : session(s) {
    // The class must be registered before the window is created, since its panes are built from
    // the resource by class ID.
    RegisterClass_(TestTable);
    window = LWindow::CreateWindow(1050, s.Top());
    window->Show();
    table = dynamic_cast<TestTable*>(window->FindPaneByID(PaneID("TABL")));
  }
  void AddRows(int count) {
    for (int i = 1; i <= count; ++i) {
      Item item = MakeItem(("row " + std::to_string(i)).c_str(), i);
      TableIndexT rows, cols;
      // The size is read again for each row, so every insert goes after the current last row. In
      // an empty table row i gets the text "row i" and the value i.
      table->GetTableSize(rows, cols);
      table->InsertRows(1, rows, &item, sizeof item);
    }
  }
  // A click at a point of the table's frame (pixels from its top left).
  void ClickAt(SInt16 h, SInt16 v) {
    // The frame's location is in port coordinates and ignores the scroll position, so the same v
    // hits a different row once the table has scrolled.
    SPoint32 at;
    table->GetFrameLocation(at);
    Point p{SInt16(at.v + v), SInt16(at.h + h)};
    window->PortToGlobalPoint(p);
    kit::Input::Click(p);
    session.Pump(2);
  }
  SInt32 ScrollV() const {
    SPoint32 pos;
    table->GetScrollPosition(pos);
    return pos.v;
  }
  kit::TestSession& session;
  LWindow* window;
  TestTable* table;
};

}  // namespace

TEST(TableView, CellsAreKeptByValueAndCountedFromOne) {
  kit::TestSession s{"kit_tests.rsrc"};
  TableWindow w(s);
  ASSERT_NE(w.table, nullptr);
  w.AddRows(3);
  TableIndexT rows, cols;
  w.table->GetTableSize(rows, cols);
  EXPECT_EQ(rows, 3u);
  EXPECT_EQ(cols, 1u);
  EXPECT_TRUE(w.table->IsValidCell({3, 1}));
  EXPECT_FALSE(w.table->IsValidCell({0, 1}));
  EXPECT_FALSE(w.table->IsValidCell({4, 1}));
  EXPECT_FALSE(w.table->IsValidCell({1, 2}));

  // A cell of 260 bytes comes back whole, a 255-character text included.
  Item full = MakeItem(std::string(255, 'x').c_str(), -7);
  w.table->SetCellData({2, 1}, &full, sizeof full);
  Item back{};
  // The size goes in as the buffer's capacity and comes out as the cell's size, so it is set again
  // before each read.
  UInt32 size = sizeof back;
  w.table->GetCellData({2, 1}, &back, size);
  EXPECT_EQ(size, 260u);
  EXPECT_EQ(std::memcmp(&back, &full, sizeof full), 0);
  size = 0;
  w.table->GetCellData({2, 1}, nullptr, size);
  EXPECT_EQ(size, 260u) << "a null buffer asks the size";
  size = sizeof back;
  w.table->GetCellData({9, 1}, &back, size);
  EXPECT_EQ(size, 0u) << "no cell: no data";

  // Inserting in the middle moves the later rows down; walking visits all.
  Item middle = MakeItem("middle", 42);
  // Inserted after row 1, the new item becomes row 2, and the 260-byte item that was there moves
  // to row 3.
  w.table->InsertRows(1, 1, &middle, sizeof middle);
  size = sizeof back;
  w.table->GetCellData({2, 1}, &back, size);
  EXPECT_EQ(back.value, 42);
  // A default cell stands before the first one, so the walk starts at row 1; GetNextCell returns
  // false after the last.
  STableCell cell;
  std::vector<TableIndexT> seen;
  while (w.table->GetNextCell(cell)) seen.push_back(cell.row);
  EXPECT_EQ(seen, (std::vector<TableIndexT>{1, 2, 3, 4}));
  SDimension32 image;
  w.table->GetImageSize(image);
  EXPECT_EQ(image.height, 4 * 16) << "the image follows the rows";
}

TEST(TableView, AClickSelectsItsRowOnceAndAClickBelowTheRowsHitsNoCell) {
  kit::TestSession s{"kit_tests.rsrc"};
  TableWindow w(s);
  w.AddRows(3);
  w.ClickAt(50, 16 + 8);  // row 2
  EXPECT_EQ(w.table->GetFirstSelectedCell(), (STableCell{2, 1}));
  EXPECT_EQ(w.table->selectionChanges, 1);
  EXPECT_EQ(w.table->clicked, (std::vector<STableCell>{{2, 1}}));

  STableCell hit;
  // The point is given as h, v, unlike a Point. Three rows end at 48, so 50 is below them but
  // still inside the 60-pixel frame.
  EXPECT_FALSE(w.table->GetCellHitBy({50, 3 * 16 + 2}, hit));
  w.ClickAt(50, 3 * 16 + 2);  // below the last row
  EXPECT_EQ(w.table->clicked.size(), 1u) << "no cell, no ClickCell";
  EXPECT_TRUE(w.table->GetFirstSelectedCell().IsNullCell()) << "a click beside the cells clears";
  // Clearing counts as a change too: one for selecting row 2, one for losing it.
  EXPECT_EQ(w.table->selectionChanges, 2);

  // Drag select: pressed on row 1, released on row 3.
  w.table->SetUseDragSelect(true);
  SPoint32 at;
  w.table->GetFrameLocation(at);
  // The drag takes port points as v, h: 4 lies in row 1 and 40 in row 3, which covers 32 to 47.
  s.Drag(w.window, {SInt16(at.v + 4), SInt16(at.h + 50)}, {SInt16(at.v + 40), SInt16(at.h + 50)},
         3);
  s.Pump(2);
  EXPECT_EQ(w.table->GetFirstSelectedCell(), (STableCell{3, 1}));

  // The selection is filled while the table is active, outlined while not.
  w.window->UpdatePort();
  const RGBColor hilite{0xAAAA, 0xCCCC, 0xFFFF}, white{0xFFFF, 0xFFFF, 0xFFFF};
  // The middle of row 3, at 2 * 16 + 8 = 40, and right of its bars, so the pixel shows the row's
  // background.
  SInt16 h = SInt16(at.h + 100), v = SInt16(at.v + 2 * 16 + 8);
  EXPECT_TRUE(SameColor(PortPixel(w.window, h, v), hilite));
  w.table->Deactivate();
  w.window->UpdatePort();
  EXPECT_TRUE(SameColor(PortPixel(w.window, h, v), white));
  EXPECT_TRUE(SameColor(PortPixel(w.window, h, SInt16(at.v + 2 * 16)), hilite)) << "the outline";
}

TEST(TableView, RemovingTheSelectedRowLeavesNoSelectionAndLaterRowsMoveUp) {
  kit::TestSession s{"kit_tests.rsrc"};
  TableWindow w(s);
  w.AddRows(5);
  w.table->SelectCell({4, 1});
  // The arguments are the count and the first row: one row goes, row 2, and the selected row 4
  // becomes row 3.
  w.table->RemoveRows(1, 2, true);
  EXPECT_EQ(w.table->GetFirstSelectedCell(), (STableCell{3, 1})) << "it moved up with its row";
  int before = w.table->selectionChanges;
  w.table->RemoveRows(1, 3, true);
  EXPECT_TRUE(w.table->GetFirstSelectedCell().IsNullCell());
  EXPECT_EQ(w.table->selectionChanges, before + 1);
  STableCell none;
  EXPECT_FALSE(w.table->GetNextSelectedCell(none));
  // Three of the five rows are left, so a count of 9 runs past the end; it removes what there is.
  w.table->RemoveRows(9, 1, false);
  TableIndexT rows, cols;
  w.table->GetTableSize(rows, cols);
  EXPECT_EQ(rows, 0u);
}

TEST(TableView, ScrollCellIntoFrameAndThePageKeysScrollTheTable) {
  kit::TestSession s{"kit_tests.rsrc"};
  TableWindow w(s);
  w.AddRows(10);
  // The frame shows 60 pixels: rows 1 to 3 and part of 4.
  w.table->ScrollCellIntoFrame({8, 1});
  // Row 8 ends at 128, so the scroll is 128 - 60 = 68.
  EXPECT_EQ(w.ScrollV(), 8 * 16 - 60) << "the least scroll: row 8 at the bottom";
  w.table->ScrollCellIntoFrame({2, 1});
  EXPECT_EQ(w.ScrollV(), 16) << "row 2 at the top";
  w.table->ScrollCellIntoFrame({3, 1});
  // At 16 the frame shows 16 to 75, and row 3 covers 32 to 47.
  EXPECT_EQ(w.ScrollV(), 16) << "already shown: no scroll";

  w.window->AddAttachment(new LKeyScrollAttachment(w.table));
  // The attachment sits on the window, so the window must be the target for the keys to reach it.
  LCommander::SwitchTarget(w.window);
  s.Top()->Clear();
  s.Key(char_PageDown, 0x79);
  s.Pump(1);
  EXPECT_EQ(w.ScrollV(), 16 + 60);
  s.Key(char_PageDown, 0x79);
  s.Pump(1);
  // A full page would give 76 + 60 = 136, but ten rows make an image 160 high, which allows 100 at
  // most.
  EXPECT_EQ(w.ScrollV(), 160 - 60) << "held at the image's end";
  s.Key(char_Home, 0x73);
  s.Pump(1);
  EXPECT_EQ(w.ScrollV(), 0);
  s.Key(char_End, 0x77);
  s.Pump(1);
  EXPECT_EQ(w.ScrollV(), 100);
  s.Key('a', 0);
  s.Pump(1);
  EXPECT_EQ(w.ScrollV(), 100) << "other keys pass";
}

TEST(TableView, ATallTableIsScrolledClickedAndDrawnPastSixteenBitCoordinates) {
  kit::TestSession s{"kit_tests.rsrc"};
  TableWindow w(s);
  w.AddRows(10000);
  w.table->ScrollCellIntoFrame({9000, 1});
  // Row 9000 ends at pixel 144000, far beyond the 32767 a 16-bit coordinate holds, so the local
  // rectangle must be taken relative to the scrolled frame.
  EXPECT_EQ(w.ScrollV(), 9000 * 16 - 60);
  Rect r;
  ASSERT_TRUE(w.table->GetLocalCellRect({9000, 1}, r));
  EXPECT_EQ(r.bottom - r.top, 16);
  // Scrolled this way, row 9000 covers 44 to 59 of the frame, so both this click at 58 and the
  // pixel read at 50 fall in it.
  w.ClickAt(50, 58);  // the bottom of the frame: row 9000
  EXPECT_EQ(w.table->GetFirstSelectedCell(), (STableCell{9000, 1}));
  w.window->UpdatePort();
  SPoint32 at;
  w.table->GetFrameLocation(at);
  EXPECT_TRUE(SameColor(PortPixel(w.window, SInt16(at.h + 100), SInt16(at.v + 50)),
                        RGBColor{0xAAAA, 0xCCCC, 0xFFFF}));
}

TEST(TableView, TheLookOfASelectedRowActiveAndInactive) {
  kit::TestSession s{"kit_tests.rsrc"};
  TableWindow w(s);
  ASSERT_NE(w.table, nullptr);
  w.AddRows(5);
  w.ClickAt(20, 20);  // row 2
  w.window->UpdatePort();
  EXPECT_TRUE(s.MatchesGolden(w.window, "table-selection-active"));
  w.window->Deactivate();
  // The whole window is drawn again, so the second image does not depend on what deactivating
  // alone redraws.
  w.window->Refresh();
  w.window->UpdatePort();
  EXPECT_TRUE(s.MatchesGolden(w.window, "table-selection-inactive"));
}
