// Menus from 'MENU' resources, the menu controller and popup buttons: items,
// reference constants, marks, the responder's choice, and who disposes of a
// menu handed over.

#include <gtest/gtest.h>

#include "platform/classlib/LPopupButton.h"
#include "platform/resources/Resources.h"
#include "platform/uitest/TestSession.h"
#include "platform/windowmgr/MenuWindow.h"

using kit::PaneID;

namespace {

std::string ItemText(MenuRef menu, MenuItemIndex item) {
  Str255 text;
  GetMenuItemText(menu, item, text);
  return std::string(reinterpret_cast<char*>(text + 1), text[0]);
}

const unsigned char* P(const char* pascal) {
  return reinterpret_cast<const unsigned char*>(pascal);
}

class ValueListener : public LListener {
 public:
  std::vector<std::pair<MessageT, SInt32>> heard;
  void ListenToMessage(MessageT message, void* ioParam) override {
    heard.emplace_back(message, *static_cast<SInt32*>(ioParam));
  }
};

LPopupButton* Popup(LWindow* w, const char* id) {
  return dynamic_cast<LPopupButton*>(w->FindPaneByID(PaneID(id)));
}

}  // namespace

TEST(Menus, AMenuResourceReadsBackWithItsItems) {
  kit::TestSession s{"kit_tests.rsrc"};
  MenuRef menu = GetMenu(1100);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetMenuID(menu), 1100);
  Str255 title;
  GetMenuTitle(menu, title);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "Units");
  ASSERT_EQ(CountMenuItems(menu), 5);
  EXPECT_EQ(ItemText(menu, 1), "centimetres");
  CharParameter key = 0, mark = 0;
  GetItemCmd(menu, 2, &key);
  EXPECT_EQ(key, 'I');
  MenuItemAttributes attributes = 0;
  GetMenuItemAttributes(menu, 3, &attributes);
  EXPECT_TRUE(attributes & kMenuItemAttrSeparator);
  EXPECT_TRUE(IsMenuItemEnabled(menu, 1));
  EXPECT_FALSE(IsMenuItemEnabled(menu, 4));
  GetItemMark(menu, 5, &mark);
  EXPECT_EQ(mark, checkMark);
  // Each GetMenu is a copy of its own.
  MenuRef second = GetMenu(1100);
  EXPECT_NE(second, menu);
  DisposeMenu(second);
  DisposeMenu(menu);

  EXPECT_EQ(GetMenu(4242), nullptr);
  EXPECT_EQ(ResError(), resNotFound);
}

TEST(Menus, ItemsAreAppendedWithMetacharactersAndDeletedWithTheirReferenceConstants) {
  kit::TestSession s{"kit_tests.rsrc"};
  MenuRef menu = GetMenu(1101);
  ASSERT_NE(menu, nullptr);
  AppendMenu(menu, P("\x17(Grey;Marked!X;Keyed/K"));
  ASSERT_EQ(CountMenuItems(menu), 4);
  EXPECT_EQ(ItemText(menu, 2), "Grey");
  EXPECT_FALSE(IsMenuItemEnabled(menu, 2));
  CharParameter mark = 0, key = 0;
  GetItemMark(menu, 3, &mark);
  GetItemCmd(menu, 4, &key);
  EXPECT_EQ(mark, 'X');
  EXPECT_EQ(key, 'K');
  // Without metacharacters the text stays whole.
  AppendMenuItemText(menu, P("\x05"
                             "a;(/b"));
  EXPECT_EQ(ItemText(menu, 5), "a;(/b");

  for (MenuItemIndex i = 1; i <= 5; ++i) EXPECT_EQ(SetMenuItemRefCon(menu, i, 100 + i), noErr);
  URefCon refCon = 0;
  EXPECT_EQ(SetMenuItemRefCon(menu, 6, 1), menuItemNotFoundErr);
  DeleteMenuItem(menu, 2);
  ASSERT_EQ(CountMenuItems(menu), 4);
  ASSERT_EQ(GetMenuItemRefCon(menu, 2, &refCon), noErr);
  EXPECT_EQ(refCon, 103u) << "the items after a deleted one move up with their constants";
  EXPECT_EQ(ItemText(menu, 2), "Marked");
  DeleteMenuItem(menu, 9);  // outside: nothing
  EXPECT_EQ(DeleteMenuItems(menu, 1, 100), noErr);
  EXPECT_EQ(CountMenuItems(menu), 0);
  EXPECT_EQ(GetMenuItemRefCon(menu, 1, &refCon), menuItemNotFoundErr);
  DisposeMenu(menu);
}

TEST(Popups, TheValueIsTheItemTheResponderChose) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1100, s.Top());
  w->Show();
  LPopupButton* unit = Popup(w, "Unit");
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->GetValue(), 2);
  EXPECT_EQ(unit->GetMaxValue(), 5);
  EXPECT_EQ(GetControlPopupMenuHandle(unit->GetMacControl()), unit->GetMacMenuH());
  ValueListener heard;
  unit->AddListener(&heard);

  s.ChoosePopupItem(5);
  ASSERT_TRUE(s.Click(w, "Unit"));
  s.Pump(2);
  EXPECT_EQ(unit->GetValue(), 5);
  EXPECT_EQ(heard.heard, (std::vector<std::pair<MessageT, SInt32>>{{Fcc("Unit"), 5}}));
  ASSERT_EQ(s.Popups().size(), 1u);
  const kit::PopupRecord& shown = s.Popups()[0];
  EXPECT_EQ(shown.menuID, 1100);
  EXPECT_EQ(shown.popUpItem, 2);
  EXPECT_EQ(shown.items.size(), 5u);
  Point corner{20, 20};
  w->PortToGlobalPoint(corner);
  EXPECT_EQ(shown.where.v, corner.v);
  EXPECT_EQ(shown.where.h, corner.h);
  CharParameter mark = 0;
  GetItemMark(unit->GetMacMenuH(), 2, &mark);
  EXPECT_EQ(mark, noMark) << "the check mark follows the value";
  GetItemMark(unit->GetMacMenuH(), 5, &mark);
  EXPECT_EQ(mark, checkMark);

  // A disabled item, a separator, or no choice leave the value alone.
  for (UInt16 answer : {4, 3, 0, 9}) {
    s.ChoosePopupItem(answer);
    ASSERT_TRUE(s.Click(w, "Unit"));
    s.Pump(2);
    EXPECT_EQ(unit->GetValue(), 5) << answer;
    EXPECT_EQ(s.Popups().back().answer, 0) << answer;
  }
  EXPECT_EQ(heard.heard.size(), 1u);
  delete w;
}

TEST(Popups, AMenuHandedOverIsDisposedOfExactlyOnce) {
  kit::TestSession s{"kit_tests.rsrc"};
  LMenuController::GetEmptyMenuH();  // made on first use and kept for good
  long before = kit::LiveMenus();
  LWindow* w = LWindow::CreateWindow(1100, s.Top());
  LPopupButton* unit = Popup(w, "Unit");
  ASSERT_NE(unit, nullptr);
  EXPECT_TRUE(unit->OwnsMenu());

  // Detached and attached again, as a window swapping menus does.
  MenuHandle own = unit->GetMacMenuH();
  unit->SetMacMenuH(own, false);
  EXPECT_FALSE(unit->OwnsMenu());
  unit->SetUserCon(static_cast<SInt32>(GetMenuID(own)));
  unit->SetMacMenuH(LMenuController::GetEmptyMenuH(), false);
  EXPECT_EQ(unit->GetValue(), 0) << "a detached popup shows no items";
  EXPECT_EQ(kit::LiveMenus(), before + 1) << "a menu not owned outlives its replacement";
  unit->SetMacMenuH(own, true);
  unit->SetValue(3);
  EXPECT_EQ(unit->GetValue(), 3);

  // Replacing an owned menu disposes of it; one handed over without
  // ownership stays its giver's.
  LPopupButton* empty = Popup(w, "Empt");
  MenuHandle lent = GetMenu(1101);
  empty->SetMacMenuH(lent, false);
  EXPECT_EQ(empty->GetMaxValue(), 1);
  EXPECT_EQ(GetControlPopupMenuHandle(empty->GetMacControl()), lent);
  unit->SetMacMenuH(GetMenu(1101), true);
  EXPECT_EQ(kit::LiveMenus(), before + 2);

  delete w;
  EXPECT_EQ(kit::LiveMenus(), before + 1) << "the owned menus went with the window";
  DisposeMenu(lent);
  EXPECT_EQ(kit::LiveMenus(), before);
  EXPECT_EQ(CountMenuItems(LMenuController::GetEmptyMenuH()), 0);
}

TEST(Popups, TheEmptyMenuStaysEmptyWhenItemsAreAppended) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1100, s.Top());
  LPopupButton* empty = Popup(w, "Empt");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetMacMenuH(), LMenuController::GetEmptyMenuH());
  EXPECT_EQ(empty->GetMenuItemCount(), 0);
  EXPECT_EQ(empty->GetValue(), 0);

  empty->AppendMenu(P("\x06"
                      "sRGB;1"),
                    true);
  empty->AppendMenu(
      P("\x0A"
        "Adobe;Wide"));
  EXPECT_NE(empty->GetMacMenuH(), LMenuController::GetEmptyMenuH());
  EXPECT_EQ(CountMenuItems(LMenuController::GetEmptyMenuH()), 0);
  ASSERT_EQ(empty->GetMenuItemCount(), 3);
  Str255 text;
  empty->GetMenuItemText(1, text);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "sRGB;1");
  EXPECT_EQ(empty->GetValue(), 1);
  empty->InsertMenuItem(P("\x05"
                          "First"),
                        0, true);
  empty->GetMenuItemText(1, text);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "First");
  empty->SetValue(4);
  empty->DeleteMenuItem(4);
  EXPECT_EQ(empty->GetValue(), 3) << "the value stays within the items";
  empty->DeleteAllMenuItems();
  EXPECT_EQ(empty->GetValue(), 0);
  EXPECT_EQ(empty->GetMaxValue(), 0);
  delete w;
}

// The window a popup menu is shown in on a display, drawn headless.
TEST(MenuWindow, ItemsMarksTheSeparatorAndTheHighlightAreDrawn) {
  kit::TestSession s{"kit_tests.rsrc"};
  MenuRef menu = GetMenu(1100);
  ASSERT_NE(menu, nullptr);
  {
    kit::MenuWindow shown(menu, {200, 300}, 2, {205, 310});
    EXPECT_FALSE(shown.Highlight(4)) << "a disabled item is never lit";
    EXPECT_TRUE(shown.Highlight(2));
    shown.Draw();
    EXPECT_TRUE(s.MatchesGolden(GetWindowPort(shown.Window()), "popup-menu"));
  }
  DisposeMenu(menu);
}

TEST(MenuWindow, ThePopUpItemLiesUnderTheMouseAndTheMenuOnTheScreen) {
  kit::TestSession s{"kit_tests.rsrc"};
  MenuRef menu = GetMenu(1100);
  ASSERT_NE(menu, nullptr);
  struct Case {
    const char* what;
    Point topLeft;
    MenuItemIndex popUpItem;
    Point mouse;
  };
  const Case cases[] = {
      {"at the point asked for", {200, 300}, 2, {205, 310}},
      {"moved to the mouse", {200, 300}, 2, {260, 310}},
      {"the first item", {200, 300}, 1, {205, 310}},
      {"above the screen's bottom", {890, 300}, 5, {895, 310}},
      {"left of its right edge", {200, 1430}, 2, {205, 1435}},
      {"below the menu bar", {10, 300}, 2, {15, 310}},
  };
  for (const Case& c : cases) {
    kit::MenuWindow shown(menu, c.topLeft, c.popUpItem, c.mouse);
    const Rect& b = shown.Bounds();
    EXPECT_GE(b.top, kit::kMenuBarHeight) << c.what;
    EXPECT_LE(b.bottom, kit::kScreenHeight) << c.what;
    EXPECT_GE(b.left, 0) << c.what;
    EXPECT_LE(b.right, kit::kScreenWidth) << c.what;
    const bool onScreen = c.topLeft.v + 40 < kit::kScreenHeight && c.topLeft.v > 30 &&
                          c.topLeft.h + 200 < kit::kScreenWidth;
    if (onScreen) {
      EXPECT_EQ(shown.RowAt(c.mouse), c.popUpItem) << c.what;
      EXPECT_EQ(b.left, c.topLeft.h) << c.what;
    }
  }
  kit::MenuWindow asked(menu, {200, 300}, 2, {205, 310});
  EXPECT_EQ(asked.RowAt({200, 310}), 2) << "the item's row starts at the point";
  EXPECT_EQ(asked.RowAt({199, 310}), 1);
  DisposeMenu(menu);
}

TEST(MenuWindow, KeysStepOverWhatCannotBeChosenAndTypingFindsAnItem) {
  kit::TestSession s{"kit_tests.rsrc"};
  MenuRef menu = GetMenu(1100);  // 3 a separator, 4 disabled
  ASSERT_NE(menu, nullptr);
  {
    kit::MenuWindow shown(menu, {200, 300}, 1, {205, 310});
    EXPECT_EQ(shown.Step(0, 1), 1);
    EXPECT_EQ(shown.Step(0, -1), 5);
    EXPECT_EQ(shown.Step(2, 1), 5);
    EXPECT_EQ(shown.Step(5, -1), 2);
    EXPECT_EQ(shown.Step(5, 1), 5) << "the last stays";
    EXPECT_EQ(shown.Matching("IN"), 2);
    EXPECT_EQ(shown.Matching("p"), 5) << "the disabled \"pixels\" is passed over";
    EXPECT_EQ(shown.Matching("x"), 0);
  }
  DisposeMenu(menu);
}
