// The simple list: rows of texts and values, the column fitted to the
// texts, clicks, the arrow keys and what the list broadcasts.

#include <string>
#include <vector>

#include "core/base/MessageFormat.h"
#include "core/uikit/CSimpleList.h"
#include "core/uikit/UIKitClasses.h"
#include "core/uikit/tests/UIKitFixture.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/events/Input.h"

namespace {

// The character codes the classic Mac OS gives the arrow keys.
enum : char { kLeft = 28, kRight = 29, kUp = 30, kDown = 31 };

// Keeps the messages in the order they arrive, so a test can check both what was sent and that
// nothing else was. The parameter is ignored.
struct Heard : LListener {
  void ListenToMessage(MessageT message, void*) override { messages.push_back(message); }
  std::vector<MessageT> messages;
};

struct SimpleList {
  kit::TestSession s{"uikit_tests.rsrc"};
  SInt16 layouts = vx::OpenResourceFile(UIKIT_LAYOUTS, false);
  LWindow* w = nullptr;
  CSimpleList* list = nullptr;
  Heard heard;

  // Rows are named "Size 1" onwards with ten times their number as value, so row 2 holds 20. The
  // listener is added last, which keeps anything broadcast during set-up out of the record.
  explicit SimpleList(int rows) {
    s.HoldClock();
    RegisterUIKitClasses();
    w = LWindow::CreateWindow(2840, s.Top());
    w->Show();
    w->Activate();
    list = dynamic_cast<CSimpleList*>(w->FindPaneByID(kit::PaneID("List")));
    for (int i = 1; i <= rows; ++i) Insert("Size " + std::to_string(i), i * 10);
    list->AddListener(&heard);
  }
  ~SimpleList() {
    // The window goes first, while its resource file is still open and the listener, a member
    // destroyed later, still exists.
    delete w;
    if (layouts != -1) CloseResFile(layouts);
  }

  void Insert(const std::string& text, SInt32 value) {
    Str255 p;
    vx::SetPString(text, p);
    TableIndexT rows = 0, cols = 0;
    list->GetTableSize(rows, cols);
    // InsertCell puts the new row after the given one, so passing the current row count appends
    // it.
    list->InsertCell(rows, p, value, true);
  }
  void Press(char key) {
    s.Key(key, 0);
    s.Pump(1);
  }
  TableIndexT Selected() const { return list->GetFirstSelectedCell().row; }
  SPoint32 Scroll() const {
    SPoint32 p{};
    list->GetScrollPosition(p);
    return p;
  }
  void ClickAt(SInt16 h, SInt16 v) {
    Rect f{};
    list->CalcPortFrameRect(f);
    // Point takes the vertical coordinate first. The position is relative to the list's frame and
    // is turned into port and then global coordinates for the click.
    Point p{SInt16(f.top + v), SInt16(f.left + h)};
    w->PortToGlobalPoint(p);
    kit::Input::Click(p);
    s.Pump(3);
  }
};

}  // namespace

TEST(SimpleList, UpAndDownMoveTheSelectionAndStopAtTheEnds) {
  SimpleList t(10);
  LCommander::SwitchTarget(t.list);
  t.Press(kDown);
  EXPECT_EQ(t.Selected(), 1u) << "down with no selection";
  t.Press(kUp);
  EXPECT_EQ(t.Selected(), 1u);
  EXPECT_EQ(t.Scroll().v, 0);
  t.Press(kDown);
  EXPECT_EQ(t.Selected(), 2u);

  t.list->SelectCell(STableCell(10, 1));
  t.Press(kDown);
  EXPECT_EQ(t.Selected(), 10u) << "down on the last row";
  // Ten rows of 16 make an image of 160 in a frame 80 high, so showing the last row means
  // scrolling by 80.
  EXPECT_EQ(t.Scroll().v, 10 * 16 - 80) << "scrolled into view";
  t.list->ScrollImageBy(0, -t.Scroll().v, false);
  t.list->SelectCell(STableCell(1, 1));
  // Puts row 1 out of sight above the frame, so the key has to scroll even though the selection
  // cannot move.
  t.list->ScrollImageBy(0, 50, false);
  t.Press(kUp);
  EXPECT_EQ(t.Selected(), 1u) << "up on the first row";
  EXPECT_EQ(t.Scroll().v, 0) << "scrolled back into view";
}

TEST(SimpleList, LeftAndRightScrollWithinTheImageAndKeepTheSelection) {
  SimpleList t(3);
  LCommander::SwitchTarget(t.list);
  t.list->SelectCell(STableCell(2, 1));
  t.Press(kRight);
  EXPECT_EQ(t.Scroll().h, 0) << "the column is no wider than the frame";

  t.Insert(std::string(40, 'W'), 99);
  t.list->AdjustCellSize();
  // The frame is 100 wide, so this is how far the image can scroll sideways. It must exceed 20 so
  // that the first step of 10 is not cut short by the edge.
  const SInt32 room = t.list->GetColWidth(1) - 100;
  ASSERT_GT(room, 20);
  t.Press(kRight);
  EXPECT_EQ(t.Scroll().h, 10);
  EXPECT_EQ(t.Selected(), 2u);
  // Asks for 1,000 pixels more, far enough to run into the end of the image.
  for (int i = 0; i < 100; ++i) t.Press(kRight);
  EXPECT_EQ(t.Scroll().h, room) << "no further than the image";
  for (int i = 0; i < 100; ++i) t.Press(kLeft);
  EXPECT_EQ(t.Scroll().h, 0);
  EXPECT_EQ(t.Selected(), 2u);
}

TEST(SimpleList, AnArrowInAListWithoutRowsDoesNothing) {
  SimpleList t(0);
  LCommander::SwitchTarget(t.list);
  for (char key : {kDown, kUp, kLeft, kRight}) t.Press(key);
  EXPECT_TRUE(t.list->GetFirstSelectedCell().IsNullCell());
  // Whether the list reports becoming the target is left open; a selection message would fail the
  // test.
  EXPECT_TRUE(t.heard.messages.empty() ||
              t.heard.messages == std::vector<MessageT>{msg_ListBecameTarget});
}

TEST(SimpleList, RowsKeepTheirWholeTextAndValue) {
  SimpleList t(2);
  // 255 is the longest text a Pascal string's length byte can describe.
  const std::string longest(255, 'x');
  Str255 p;
  vx::SetPString(longest, p);
  // Goes in after row 1 and pushes the old row 2, with value 20, down to row 3. The negative value
  // shows that the sign is kept.
  t.list->InsertCell(1, p, -7, false);
  Str255 out{};
  t.list->GetItemStr(STableCell(2, 1), out);
  EXPECT_EQ(vx::TextOfPString(out), longest);
  SInt32 value = 0;
  t.list->GetItemData(STableCell(2, 1), &value);
  EXPECT_EQ(value, -7);
  t.list->GetItemData(STableCell(3, 1), &value);
  EXPECT_EQ(value, 20) << "inserted after row 1";
  t.list->GetItemStr(STableCell(1, 1), out);
  EXPECT_EQ(vx::TextOfPString(out), "Size 1");
}

TEST(SimpleList, TheColumnFitsTheTextsButNeverNarrowsBelowTheFrame) {
  SimpleList t(0);
  t.list->SetColWidth(300, 1, 1);
  EXPECT_EQ(t.list->GetColWidth(1), 300);
  t.list->AdjustCellSize();
  EXPECT_EQ(t.list->GetColWidth(1), 100) << "empty: the frame's width";
  // A width below the frame's 100 is raised to 100, while the 300 above was accepted as given.
  t.list->SetColWidth(30, 1, 1);
  EXPECT_EQ(t.list->GetColWidth(1), 100);
  SPoint32 unit{};
  t.list->GetScrollUnit(unit);
  EXPECT_EQ(unit.h, 10) << "the layout's scroll unit stays";
  EXPECT_EQ(unit.v, 16);
}

TEST(SimpleList, ClicksSelectRowsAndTheListBroadcasts) {
  SimpleList t(3);
  EXPECT_TRUE(t.list->IsTarget()) << "its window's latent target";
  // Moves the target away from the list, so that the click below can be seen to bring it back.
  LCommander::SwitchTarget(t.w);
  t.list->SelectCell(STableCell(2, 1));
  EXPECT_EQ(t.heard.messages, std::vector<MessageT>{msg_ListSelectionChanged});
  t.heard.messages.clear();

  // Three rows of 16 end at 48, so 70 is below them but still inside the frame of 80. Such a click
  // makes the list the target and leaves the selection alone.
  t.ClickAt(10, 70);
  EXPECT_EQ(t.Selected(), 2u) << "a click below the last row";
  EXPECT_TRUE(t.list->IsTarget()) << "but the list takes the keys";
  EXPECT_EQ(t.heard.messages, std::vector<MessageT>{msg_ListBecameTarget});
  t.heard.messages.clear();

  // Falls in row 1. The list is already the target, so only the change of selection is broadcast.
  t.ClickAt(10, 5);
  EXPECT_EQ(t.Selected(), 1u);
  EXPECT_EQ(t.heard.messages, std::vector<MessageT>{msg_ListSelectionChanged});
  t.Press(kDown);
  EXPECT_EQ(t.Selected(), 2u);
}

TEST(SimpleList, TabPassesOverAHiddenList) {
  SimpleList t(1);
  EXPECT_TRUE(t.list->ObeyCommand(msg_TabSelect, nullptr));
  t.list->Hide();
  // Refusing the command is how a hidden list lets the Tab key move on to another pane.
  EXPECT_FALSE(t.list->ObeyCommand(msg_TabSelect, nullptr));
}

TEST(SimpleList, ASelectedRowMatchesTheGolden) {
  SimpleList t(7);
  t.Insert("A size wider than the list", 80);
  t.list->AdjustCellSize();
  t.list->SelectCell(STableCell(3, 1));
  // Half of a 16-pixel row, so the picture also shows rows cut off at the frame's edges.
  t.list->ScrollImageBy(0, 8, true);
  t.s.Pump(1);
  EXPECT_TRUE(t.s.MatchesGolden(t.w, "core/uikit/tests/golden/simple-list-selection"))
      << "row 3 of 8 selected, scrolled down half a row";
}
