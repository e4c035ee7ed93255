// The custom output-size dialog on a private Xvfb: opened from the simple
// page by its queued message, a size typed in, added and saved, and the
// page's output-size menu then lists it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/base/MessageQueue.h"
#include "core/mainwindow/CCustomItemWindow.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/mainwindow/tests/OnDisplay.h"
#include "core/twain/CapabilityIds.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/classlib/UDesktop.h"
#include "platform/display/tests/FrontEndAccess.h"
#include "platform/display/tests/XServer.h"
#include "platform/events/Pump.h"

namespace {

using vx::xtest::PollUntil;

class CustomSizeOnDisplay : public OnDisplay<MainWindowTest> {
 protected:
  // Replaces a field's text as the user does: a click into it, the old
  // text selected and typed over.
  void TypeInto(LWindow* window, PaneIDT pane, const std::string& text) {
    ClickPane(window, pane);
    PumpUntil([] { return false; }, 200);
    UUI::SelectAllText(window, pane);
    server_->Type(text);
    PumpUntil([&] {
      Str255 shown{};
      window->FindPaneByID(pane)->GetDescriptor(shown);
      return std::string(reinterpret_cast<const char*>(shown + 1), shown[0]) == text;
    });
  }
  static std::string MenuText(LPopupButton* popup, long item) {
    Str255 text{};
    GetMenuItemText(popup->GetMacMenuH(), MenuItemIndex(item), text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  }
};

TEST_F(CustomSizeOnDisplay, ASizeTypedAddedAndSavedJoinsTheSimplePagesMenu) {
  SetCap(kCapCustomUnits, kUnitInches);
  CVellumixUI* ui = Build();
  ASSERT_NE(ui, nullptr);
  ui->Show();
  ASSERT_TRUE(Shown(ui));
  ASSERT_TRUE(ui->IsSimpleMode());

  CMessageSender* queue = CMessageSender::GetCurrentSender();
  ASSERT_NE(queue, nullptr);
  queue->PostMessage(nullptr, 3100, 0, 0, 0);
  CCustomItemWindow* dialog = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    dialog = dynamic_cast<CCustomItemWindow*>(UDesktop::FetchTopModal());
    return dialog != nullptr;
  }));
  ASSERT_EQ(dialog->FindPaneByID(Fcc("CusY")), nullptr) << "simple mode's layout";
  ASSERT_TRUE(Shown(dialog));

  TypeInto(dialog, Fcc("Taru"), "Card");
  TypeInto(dialog, Fcc("Haba"), "4");
  TypeInto(dialog, Fcc("Taka"), "3");
  ClickPane(dialog, Fcc("Tuka"));
  ASSERT_TRUE(PumpUntil([&] { return UUI::IsEnabled(dialog, Fcc("Hozo")); }));
  // Without a preview the new size may not fit the scan area: the page's
  // alert is answered.
  s->Answer(1);
  ClickPane(dialog, Fcc("Hozo"));
  ASSERT_TRUE(PumpUntil([] { return UDesktop::FetchTopModal() == nullptr; }));

  auto* sizes = dynamic_cast<LPopupButton*>(ui->FindPaneByID(Fcc("sOsz")));
  ASSERT_NE(sizes, nullptr);
  bool listed = false;
  EXPECT_TRUE(PumpUntil([&] {
    for (long i = 1, n = CountMenuItems(sizes->GetMacMenuH()); i <= n && !listed; ++i)
      listed = MenuText(sizes, i) == "Card";
    return listed;
  }));
}

}  // namespace
