/*
 * Checks the path of an icon from a resource file into a control. A CIconDB registers icons under
 * its signature from an already open file and becomes the current registry; UIcons::SetIcon then
 * looks the icon up by number in the current registry and sets it in the pane's control, so a
 * registry has to exist before SetIcon changes anything. The tests read the result back through
 * control data tags, and the last one checks that a CVXIconControl made from a layout sends no
 * message when clicked.
 */
#include "core/uikit/CIconDB.h"
#include "core/uikit/CVXIconControl.h"
#include "core/uikit/tests/UIKitFixture.h"
#include "platform/classlib/LBevelButton.h"
#include "platform/classlib/LGABevelButtonImp.h"
#include "platform/classlib/URegistrar.h"
#include "platform/windowmgr/Controls.h"

namespace {

const long kExpanderIDs[] = {30100, 30200};

struct Icons : UIKitWindow {
  Icons() : UIKitWindow(2810) {}
  ControlButtonContentInfo Content(const char* id) {
    ControlButtonContentInfo c{};
    static_cast<LControlPane*>(Pane(id))->GetDataTag(0, kControlIconContentTag, sizeof c, &c);
    return c;
  }
  SInt16 GraphicAlignment() {
    // Starts at a value that is neither expected alignment, so a read that set nothing cannot
    // pass.
    SInt16 a = -2;
    static_cast<LControlPane*>(Pane("Bevl"))
        ->GetDataTag(0, kControlBevelButtonGraphicAlignTag, sizeof a, &a);
    return a;
  }
};

TEST(IconRegistry, RegistersFromAnOpenFileAndAnswersNullForOtherIDs) {
  Icons t;
  CIconDB db(Fcc("UIof"), t.framework);
  EXPECT_EQ(CIconDB::GetIconDB(), &db);
  // The unknown 12345 stands between two good ids, so a count of 2 shows it is skipped without
  // stopping the rest.
  const long ids[] = {30100, 12345, 30200};
  db.RegisterIcons(3, ids);
  EXPECT_EQ(db.GetCount(), 2);
  EXPECT_NE(db.GetIcon(30100), nullptr);
  EXPECT_NE(db.GetIcon(30200), nullptr);
  EXPECT_EQ(db.GetIcon(12345), nullptr);
  // The framework's file stays open after registering from it.
  SInt16 saved = CurResFile();
  UseResFile(t.framework);
  EXPECT_EQ(ResError(), noErr);
  UseResFile(saved);
}

TEST(IconRegistry, TheLatestIsCurrentUntilItIsDestroyed) {
  Icons t;
  // On the heap so that the older one can go first: its end must not clear the current pointer,
  // which belongs to second.
  auto* first = new CIconDB(Fcc("UIof"), -1);
  auto* second = new CIconDB(Fcc("Orve"), -1);
  EXPECT_EQ(CIconDB::GetIconDB(), second);
  delete first;
  EXPECT_EQ(CIconDB::GetIconDB(), second);
  delete second;
  EXPECT_EQ(CIconDB::GetIconDB(), nullptr);
}

TEST(IconRegistry, AReferenceThatIsNoOpenFileRegistersNothing) {
  Icons t;
  CIconDB db(Fcc("UIof"), 999);
  EXPECT_EQ(db.GetFileSpec().name[0], 0);
  db.RegisterIcons(2, kExpanderIDs);
  EXPECT_EQ(db.GetCount(), 0);
  EXPECT_EQ(db.GetIcon(30100), nullptr);
}

TEST(IconRegistry, DestroyingItUnregistersItsIcons) {
  Icons t;
  IconRef ref = nullptr;
  {
    CIconDB db(Fcc("UIof"), t.framework);
    db.RegisterIcons(2, kExpanderIDs);
    // Found while db lives, so the noSuchIconErr below comes from its destruction.
    EXPECT_EQ(GetIconRef(0, Fcc("UIof"), 30100, &ref), noErr);
  }
  EXPECT_EQ(GetIconRef(0, Fcc("UIof"), 30100, &ref), noSuchIconErr);
}

TEST(SetIcon, PutsARegisteredIconIntoTheControlAndCentresABevelButton) {
  Icons t;
  CIconDB db(Fcc("UIof"), t.framework);
  db.RegisterIcons(2, kExpanderIDs);

  UIcons::SetIcon(t.w, Fcc("Expd"), 30100);
  ControlButtonContentInfo c = t.Content("Expd");
  EXPECT_EQ(c.contentType, kControlContentIconRef);
  EXPECT_EQ(c.u.iconRef, db.GetIcon(30100));

  // An unknown icon leaves the content but still centres a bevel button.
  UIcons::SetIcon(t.w, Fcc("Expd"), 4242);
  EXPECT_EQ(t.Content("Expd").u.iconRef, db.GetIcon(30100));
  // "Bevl" still has its right alignment here, so the centre seen next is SetIcon's doing.
  EXPECT_EQ(t.GraphicAlignment(), kControlBevelButtonAlignRight);
  UIcons::SetIcon(t.w, Fcc("Bevl"), 4242);
  EXPECT_EQ(t.GraphicAlignment(), kControlBevelButtonAlignCenter);
  EXPECT_NE(t.Content("Bevl").contentType, kControlContentIconRef);

  UIcons::SetIcon(t.w, Fcc("Bevl"), 30200);
  EXPECT_EQ(t.Content("Bevl").u.iconRef, db.GetIcon(30200));
  t.w->Draw(nullptr);
  EXPECT_TRUE(t.s.MatchesGolden(t.w, "core/uikit/tests/golden/icon-panes"));

  // Missing panes and no registry: nothing happens.
  UIcons::SetIcon(t.w, Fcc("None"), 30100);
  UIcons::SetIcon(nullptr, Fcc("Expd"), 30100);
}

TEST(SetIcon, WithoutACurrentRegistryNothingChanges) {
  Icons t;
  // Guards against a registry left current by an earlier test.
  ASSERT_EQ(CIconDB::GetIconDB(), nullptr);
  UIcons::SetIcon(t.w, Fcc("Bevl"), 30100);
  EXPECT_EQ(t.GraphicAlignment(), kControlBevelButtonAlignRight);
}

TEST(VXIconControl, FromALayoutItIsANonTrackingIconControlThatBroadcastsNothing) {
  Icons t;
  auto* icon = dynamic_cast<CVXIconControl*>(t.Pane("Expd"));
  ASSERT_NE(icon, nullptr);
  EXPECT_NE(dynamic_cast<CVXIconControlImp*>(icon->GetControlImp()), nullptr);
  EXPECT_EQ(kit::GetControlProcID(icon->GetMacControl()), kControlIconRefNoTrackProc);
  kit::Recorder heard(*t.w);
  // The click is taken, and three pumps give a message time to arrive before the list is checked.
  ASSERT_TRUE(t.s.Click(t.w, "Expd"));
  t.s.Pump(3);
  EXPECT_TRUE(heard.Messages().empty());
}

}  // namespace
