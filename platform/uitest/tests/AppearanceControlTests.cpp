// Control objects of the appearance controls, the Appearance control
// implementation and the icon control.

#include <gtest/gtest.h>

#include "platform/classlib/LIconControl.h"
#include "platform/classlib/LWindow.h"
#include "platform/events/KitErrors.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/uitest/TestSession.h"

using kit::PaneID;

namespace {

std::vector<int> Px(LWindow* w, SInt16 h, SInt16 v) {
  RGBColor c = kit::PixelAt(w->GetMacPort(), h, v);
  return {c.red >> 8, c.green >> 8, c.blue >> 8};
}

}  // namespace

TEST(ControlObjects, EachKindHasItsHotSpotAndUnknownKindsThrow) {
  struct Case {
    SInt16 proc;
    OSType kind;
    ControlPartCode hotSpot;
  } cases[] = {
      {kControlIconRefNoTrackProc, kControlKindIcon, kControlNoPart},
      {kControlBevelButtonSmallBevelProc, kControlKindBevelButton, kControlButtonPart},
      {kControlBevelButtonLargeBevelProc, kControlKindBevelButton, kControlButtonPart},
      {kControlPopupButtonProc, kControlKindPopupButton, kControlMenuPart},
      {kControlPopupButtonProc + 9, kControlKindPopupButton, kControlMenuPart},
      {kControlLittleArrowsProc, kControlKindLittleArrows, kControlUpButtonPart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proc);
    ControlRef control = kit::NewPaneControl(nullptr, c.proc);
    ControlKind kind;
    ASSERT_EQ(GetControlKind(control, &kind), noErr);
    EXPECT_EQ(kind.kind, c.kind);
    EXPECT_EQ(kit::HotSpotOfKind(control), c.hotSpot);
    EXPECT_EQ(kit::GetControlProcID(control), c.proc);
    EXPECT_NE(GetControlEventTarget(control), nullptr);
    kit::DisposePaneControl(control);
  }
  EXPECT_THROW(kit::NewPaneControl(nullptr, 416), kit::Unsupported);
  EXPECT_THROW(kit::NewPaneControl(nullptr, 35), kit::Unsupported);
}

TEST(ControlObjects, DataByPartAndTagAndAPopupMenuThatIsOnlyHeld) {
  ControlRef control = kit::NewPaneControl(nullptr, kControlPopupButtonProc);
  SInt16 value = 7, back = 0;
  Size size = -1;
  EXPECT_EQ(GetControlData(control, 0, 'mval', sizeof back, &back, &size), errDataNotSupported);
  ASSERT_EQ(SetControlData(control, 0, 'mval', sizeof value, &value), noErr);
  EXPECT_EQ(GetControlData(control, 1, 'mval', sizeof back, &back, &size), errDataNotSupported)
      << "data is kept per part";
  ASSERT_EQ(GetControlData(control, 0, 'mval', sizeof back, &back, &size), noErr);
  EXPECT_EQ(back, 7);
  EXPECT_EQ(size, 2);
  UInt8 one = 0;
  ASSERT_EQ(GetControlData(control, 0, 'mval', 1, &one, &size), noErr);
  EXPECT_EQ(size, 2) << "a short buffer gets what fits and learns the whole size";
  EXPECT_EQ(SetControlData(control, 0, 'mval', 4, nullptr), paramErr);

  auto* menu = reinterpret_cast<MenuRef>(&value);  // never dereferenced
  EXPECT_EQ(GetControlPopupMenuHandle(control), nullptr);
  SetControlPopupMenuHandle(control, menu);
  EXPECT_EQ(GetControlPopupMenuHandle(control), menu);
  kit::DisposePaneControl(control);  // leaves the menu alone
}

TEST(IconControl, FromALayoutItDrawsItsIconReferenceAndIgnoresClicks) {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = LWindow::CreateWindow(1200, s.Top());
  w->Show();
  auto* icon = dynamic_cast<LIconControl*>(w->FindPaneByID(PaneID("Icon")));
  ASSERT_NE(icon, nullptr);
  EXPECT_NE(dynamic_cast<LAMControlImp*>(icon->GetControlImp()), nullptr);
  EXPECT_EQ(kit::GetControlProcID(icon->GetMacControl()), kControlIconRefNoTrackProc);
  EXPECT_EQ(GetControlOwner(icon->GetMacControl()), w->GetMacWindow());

  IconRef ref = nullptr;
  ASSERT_EQ(RegisterIconRefFromResource('VXtk', 1100, nullptr, 1100, &ref), noErr);
  ControlButtonContentInfo content;
  content.contentType = kControlContentIconRef;
  content.u.iconRef = ref;
  icon->SetDataTag(0, kControlIconContentTag, sizeof content, &content);
  ControlButtonContentInfo back;
  Size size = 0;
  icon->GetDataTag(0, kControlIconContentTag, sizeof back, &back, &size);
  EXPECT_EQ(size, Size(sizeof back));
  EXPECT_EQ(back.u.iconRef, ref);
  EXPECT_THROW(icon->GetDataTag(0, 'none', 0, nullptr), LException);

  w->UpdatePort();
  // The 4 x 4 icon fills the 32 x 32 frame: its left half is red.
  EXPECT_EQ(Px(w, 14, 30), (std::vector<int>{200, 40, 40}));
  EXPECT_EQ(Px(w, 35, 30), (std::vector<int>{255, 255, 255}));

  SInt16 disabled = kTransformDisabled;
  icon->SetDataTag(0, kControlIconTransformTag, sizeof disabled, &disabled);
  icon->Refresh();
  w->UpdatePort();
  EXPECT_EQ(Px(w, 14, 30), (std::vector<int>{227, 147, 147}));

  kit::Recorder heard(*w);
  ASSERT_TRUE(s.Click(w, "Icon"));
  s.Pump(2);
  EXPECT_TRUE(heard.Messages().empty());
  EXPECT_EQ(icon->GetValue(), 0);
  UnregisterIconRef('VXtk', 1100);
}
