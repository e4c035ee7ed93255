// The bevel button and its grey-appearance implementation: behaviours,
// content kinds, data tags, rectangles, faces and the operations a driver
// overrides.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/classlib/LBevelButton.h"
#include "platform/classlib/LGABevelButtonImp.h"
#include "platform/classlib/LWindow.h"
#include "platform/classlib/URegistrar.h"
#include "platform/quickdraw/QuickDraw.h"
#include "platform/uitest/TestSession.h"
#include "platform/windowmgr/Menus.h"

using kit::PaneID;

namespace {

// Writes down the overridable steps it is asked to run.
class TracingBevelImp : public LGABevelButtonImp {
 public:
  // Static because the constructor takes only a stream, which leaves no way to hand an instance a
  // log of its own. Instances share it, so Fixture empties it before creating its window, and a
  // test that cares only about later steps clears it again.
  static inline std::vector<std::string> calls;
  explicit TracingBevelImp(LStream* s) : LGABevelButtonImp(s) {}
  // Like the other overrides here, it logs first and then calls the inherited step, so the button
  // still draws and tracks normally and a step called from within another is logged after its
  // caller.
  void DrawBevelButtonNormalColor() override {
    calls.push_back("normal");
    LGABevelButtonImp::DrawBevelButtonNormalColor();
  }
  void DrawBevelButtonPushedColor() override {
    calls.push_back("pushed");
    LGABevelButtonImp::DrawBevelButtonPushedColor();
  }
  // The depth becomes part of the entry, so comparing with "graphic 32" checks the argument as
  // well as the call.
  void DrawGraphic(SInt16 depth) override {
    calls.push_back("graphic " + std::to_string(depth));
    LGABevelButtonImp::DrawGraphic(depth);
  }
  // Only the inside flag is logged; two calls that differ just in redraw look the same in the log.
  void AdjustTransform(Boolean inside, Boolean redraw) override {
    calls.push_back(std::string("transform ") + (inside ? "in" : "out"));
    LGABevelButtonImp::AdjustTransform(inside, redraw);
  }
  void DoneTracking(SInt16 hotSpot, Boolean good) override {
    calls.push_back(good ? "done" : "done outside");
    LGABevelButtonImp::DoneTracking(hotSpot, good);
  }
};

// Colour components have 16 bits and the shift keeps the high byte, so 0xC8C8 reads as 200.
// Returning a vector lets one EXPECT_EQ compare and print all three channels.
std::vector<int> Px(LWindow* w, SInt16 h, SInt16 v) {
  RGBColor c = kit::PixelAt(w->GetMacPort(), h, v);
  return {c.red >> 8, c.green >> 8, c.blue >> 8};
}

// The session is the first member, so it exists before the constructor body creates the window and
// is destroyed only after the destructor body has unregistered the icon.
struct Fixture {
  kit::TestSession s{"kit_tests.rsrc"};
  LWindow* w = nullptr;
  IconRef icon = nullptr;
  Fixture() {
    // Registration has to precede CreateWindow, which can build panes of this class only once its
    // ID is known.
    RegisterClassID_(TracingBevelImp, Fcc("Tbbi"));
    TracingBevelImp::calls.clear();
    w = LWindow::CreateWindow(1220, s.Top());
    w->Show();
    RegisterIconRefFromResource('VXtk', 1100, nullptr, 1100, &icon);
  }
  ~Fixture() { UnregisterIconRef('VXtk', 1100); }
  // A missing pane or one of another class gives null, and the tests use the result directly, so
  // the id must name a bevel button in window 1220.
  LBevelButton* Button(const char* id) {
    return dynamic_cast<LBevelButton*>(w->FindPaneByID(PaneID(id)));
  }
  LGABevelButtonImp* Imp(const char* id) {
    return dynamic_cast<LGABevelButtonImp*>(Button(id)->GetControlImp());
  }
  // Hands over the icon reference registered by the constructor. The size passed must be that of
  // the whole record, since a content tag of another size is refused.
  void ShowIconRef(const char* id) {
    ControlButtonContentInfo content;
    content.contentType = kControlContentIconRef;
    content.u.iconRef = icon;
    Button(id)->SetDataTag(0, kControlBevelButtonContentTag, sizeof content, &content);
  }
};

}  // namespace

TEST(BevelButton, APushButtonBroadcastsAndKeepsItsValueAToggleFlipsAndBroadcastsOnce) {
  Fixture f;
  kit::Recorder heard(*f.w);
  ASSERT_TRUE(f.s.Click(f.w, "Push"));
  // One pass takes the mouse-down and the next the mouse-up queued by its release.
  f.s.Pump(2);
  EXPECT_EQ(f.Button("Push")->GetValue(), 0);
  ASSERT_TRUE(f.s.Click(f.w, "Togl"));
  f.s.Pump(2);
  EXPECT_EQ(f.Button("Togl")->GetValue(), 1);
  EXPECT_TRUE(f.Imp("Togl")->IsSelected());
  ASSERT_TRUE(f.s.Click(f.w, "Togl"));
  f.s.Pump(2);
  EXPECT_EQ(f.Button("Togl")->GetValue(), 0);
  EXPECT_FALSE(f.Imp("Togl")->IsSelected());
  ASSERT_TRUE(f.s.Click(f.w, "Stck"));
  f.s.Pump(2);
  ASSERT_TRUE(f.s.Click(f.w, "Stck"));
  f.s.Pump(2);
  EXPECT_EQ(f.Button("Stck")->GetValue(), 1) << "a sticky button stays on";
  // Five clicks but four messages: the second click on the sticky button changes no value and so
  // sends nothing.
  EXPECT_EQ(heard.Messages(),
            (std::vector<MessageT>{Fcc("Push"), Fcc("Togl"), Fcc("Togl"), Fcc("Stck")}));
}

TEST(BevelButton, ADriverImplementationSeesItsOverridesCalledWhileTracked) {
  Fixture f;
  f.ShowIconRef("Trac");
  f.w->UpdatePort();
  auto& calls = TracingBevelImp::calls;
  // Nothing has cleared the log since the fixture was built, so an exact match also proves that
  // the button has been drawn just once by now.
  EXPECT_EQ(calls, (std::vector<std::string>{"transform out", "normal", "graphic 32"}));
  // Drops the steps of the first drawing so that index 0 is the first step of the press.
  calls.clear();
  ASSERT_TRUE(f.s.Click(f.w, "Trac"));
  f.s.Pump(2);
  // Pressed: the pushed face is drawn at once; released inside: done.
  ASSERT_GE(calls.size(), 4u);
  // Only the first four steps are checked by position. How many follow before the release is left
  // open, which is why "done" is searched for instead.
  EXPECT_EQ(calls[0], "transform in");
  EXPECT_EQ(calls[1], "transform in");
  EXPECT_EQ(calls[2], "pushed");
  EXPECT_EQ(calls[3], "graphic 32");
  // The search compares whole strings, so "done outside" would not satisfy it.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "done"), calls.end());
  EXPECT_FALSE(f.Imp("Trac")->IsPushed());
}

TEST(BevelButton, AnIconReferenceIsCentredOrAlignedAndPlottedWithItsTransform) {
  Fixture f;
  f.ShowIconRef("Trac");
  // Starts at a value other than the expected one, so the check proves that GetDataTag wrote it.
  SInt16 align = -1;
  Size size = 0;
  f.Button("Trac")->GetDataTag(0, kControlBevelButtonGraphicAlignTag, sizeof align, &align, &size);
  EXPECT_EQ(align, kControlBevelButtonAlignCenter);
  EXPECT_EQ(size, 2);
  Rect r;
  // The face is 36 pixels across and the icon 32, so centring leaves 2 on either side: 112 + 2 =
  // 114 across and 12 + 2 = 14 down.
  f.Imp("Trac")->CalcLocalGraphicRect(r);
  // Frame 110,10 40 x 40; small bevel face 112..148: a 32-pixel icon at 114.
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}),
            (std::vector<int>{114, 14, 146, 46}));
  // The pixel can be read only after the button has been drawn into the port.
  f.w->UpdatePort();
  EXPECT_EQ(Px(f.w, 120, 30), (std::vector<int>{200, 40, 40})) << "the icon's red half";

  SInt16 topLeft = kControlBevelButtonAlignTopLeft;
  f.Button("Trac")->SetDataTag(0, kControlBevelButtonGraphicAlignTag, 2, &topLeft);
  Point offset{1, 2};  // v, h
  f.Button("Trac")->SetDataTag(0, kControlBevelButtonGraphicOffsetTag, sizeof offset, &offset);
  f.Imp("Trac")->CalcLocalGraphicRect(r);
  // Top left starts at the face's corner, 112 across and 12 down; the offset adds 2 and 1, giving
  // 114 and 13.
  EXPECT_EQ((std::vector<int>{r.left, r.top}), (std::vector<int>{114, 13}));
  SInt16 below = kControlBevelButtonPlaceBelowGraphic;
  f.Button("Trac")->SetDataTag(0, kControlBevelButtonTextPlaceTag, 2, &below);
  Rect title;
  f.Imp("Trac")->CalcTitleRect(title);
  // The icon now ends at 13 + 32 = 45, and the two-pixel gap puts the title's top at 47. The face
  // ends at 48, so one row is left, as wide as the face.
  EXPECT_EQ((std::vector<int>{title.left, title.top, title.right, title.bottom}),
            (std::vector<int>{112, 47, 148, 48}))
      << "the face below the graphic, two pixels down";

  // A smaller face takes the 16-pixel icon; a disabled button plots it dimmed.
  f.ShowIconRef("Smal");
  f.Imp("Smal")->CalcLocalGraphicRect(r);
  EXPECT_EQ(r.right - r.left, 16);
  f.Button("Smal")->Disable();
  f.w->UpdatePort();
  EXPECT_EQ(f.Imp("Smal")->GetIconTransform(), kTransformDisabled);
  // Halfway between the icon's red 200, 40, 40 and white, rounded down: (200 + 255) / 2 = 227 and
  // (40 + 255) / 2 = 147.
  EXPECT_EQ(Px(f.w, SInt16(r.left + 2), SInt16(r.top + 8)), (std::vector<int>{227, 147, 147}));
}

TEST(BevelButton, TheMenuTagsHoldAHandleAndAnswerTheItemAsTwoBytes) {
  Fixture f;
  LBevelButton* b = f.Button("Push");
  MenuHandle menu = nullptr;
  Size size = -1;
  b->GetDataTag(0, kControlBevelButtonMenuHandleTag, sizeof menu, &menu, &size);
  EXPECT_EQ(menu, nullptr);
  EXPECT_FALSE(f.Imp("Push")->HasPopup());
  SInt16 item = 3;
  // The item can be set although no menu is attached, and GetCurrentMenuItem reads the same value
  // back.
  b->SetDataTag(0, kControlBevelButtonMenuValueTag, sizeof item, &item);
  EXPECT_EQ(b->GetCurrentMenuItem(), 3);
  // The buffer is larger than the value and filled with a marker, so a write past the second byte
  // would show.
  UInt8 bytes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  b->GetDataTag(0, kControlBevelButtonMenuValueTag, sizeof bytes, bytes, &size);
  EXPECT_EQ(size, 2);
  SInt16 back;
  // Copied rather than cast, because a byte array need not be aligned for an SInt16.
  std::memcpy(&back, bytes, 2);
  EXPECT_EQ(back, 3);
  EXPECT_EQ(bytes[2], 0xEE) << "no more than two bytes are written";
}

TEST(BevelButton, AButtonWithAMenuPopsItUpAndBroadcastsTheChosenItem) {
  Fixture f;
  MenuHandle menu = GetMenu(1100);
  ASSERT_NE(menu, nullptr);
  LBevelButton* b = f.Button("Titl");
  b->SetDataTag(0, kControlBevelButtonMenuHandleTag, sizeof menu, &menu);
  // Keeps the parameter as well as the message: for a button with a menu it points to the chosen
  // item as an SInt32.
  struct : LListener {
    std::vector<std::pair<MessageT, SInt32>> heard;
    void ListenToMessage(MessageT message, void* param) override {
      heard.emplace_back(message, *static_cast<SInt32*>(param));
    }
  } listener;
  b->AddListener(&listener);

  // The choice is scripted before the click because the menu asks for it while the press is being
  // handled.
  f.s.ChoosePopupItem(2);
  ASSERT_TRUE(f.s.Click(f.w, "Titl"));
  f.s.Pump(2);
  EXPECT_EQ(b->GetCurrentMenuItem(), 2);
  EXPECT_EQ(b->GetValue(), 0) << "the value is not the menu's";
  ASSERT_EQ(f.s.Popups().size(), 1u);
  // A Point lists v before h, so this is 100 down and 160 across, in port coordinates until the
  // next line converts it.
  Point below{100, 160};  // the button's bottom left
  f.w->PortToGlobalPoint(below);
  EXPECT_EQ(f.s.Popups()[0].where.v, below.v);
  EXPECT_EQ(f.s.Popups()[0].where.h, below.h);
  // No item has been chosen yet, so the menu opens with item 0. The second time it opens at 2, the
  // item picked before.
  EXPECT_EQ(f.s.Popups()[0].popUpItem, 0);

  // No choice changes nothing and broadcasts nothing.
  f.s.ChoosePopupItem(0);
  ASSERT_TRUE(f.s.Click(f.w, "Titl"));
  f.s.Pump(2);
  EXPECT_EQ(b->GetCurrentMenuItem(), 2);
  EXPECT_EQ(f.s.Popups().back().popUpItem, 2);
  EXPECT_EQ(listener.heard, (std::vector<std::pair<MessageT, SInt32>>{{Fcc("Titl"), 2}}));
  EXPECT_FALSE(f.Imp("Titl")->IsPushed()) << "released once the menu is gone";

  MenuHandle none = nullptr;
  // Detaches the menu before it is disposed of, so the button is not left holding a dead handle.
  b->SetDataTag(0, kControlBevelButtonMenuHandleTag, sizeof none, &none);
  DisposeMenu(menu);
}

TEST(BevelButton, BadTagsAndSizesAreRefused) {
  Fixture f;
  LBevelButton* b = f.Button("Push");
  SInt16 two = 0;
  SInt32 four = 0;
  // Wrapping the call in a function delays it until the loop runs it inside the try block, where
  // the error code can be compared.
  struct Case {
    const char* what;
    std::function<void()> call;
    OSErr err;
  } cases[] = {
      {"unknown tag", [&] { b->SetDataTag(0, 'what', 2, &two); }, errDataNotSupported},
      {"unknown tag read", [&] { b->GetDataTag(0, 'what', 2, &two); }, errDataNotSupported},
      {"alignment of four bytes", [&] { b->SetDataTag(0, 'gali', 4, &four); }, errDataSizeMismatch},
      {"content of two bytes", [&] { b->SetDataTag(0, 'cont', 2, &two); }, errDataSizeMismatch},
      {"item into one byte", [&] { b->GetDataTag(0, 'mval', 1, &two); }, errDataSizeMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      // Reached only if the call did not throw. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "no error";
    } catch (const LException& e) {
      EXPECT_EQ(e.GetErrorCode(), c.err);
    }
  }
  ControlButtonContentInfo missing;
  missing.contentType = kControlContentPictRes;
  missing.u.resID = 999;
  EXPECT_THROW(b->SetDataTag(0, 'cont', sizeof missing, &missing), LException);
  // Read back after the refused picture: the button must look up the new content before giving up
  // the old one.
  ControlButtonContentInfo kept;
  b->GetDataTag(0, 'cont', sizeof kept, &kept);
  EXPECT_EQ(kept.contentType, kControlContentIconSuiteRes) << "a failed change keeps the content";
  ControlButtonContentInfo unknown;
  unknown.contentType = 7;
  // The size is correct here, so the refusal comes from the content type alone.
  EXPECT_THROW(b->SetDataTag(0, 'cont', sizeof unknown, &unknown), LException);
}

// Faces and content kinds side by side: an icon suite, a toggle on, the
// traced button with an icon reference, a sticky one off, a small disabled
// one, a picture, a colour icon and a title.
TEST(BevelButton, Golden) {
  Fixture f;
  f.ShowIconRef("Trac");
  f.ShowIconRef("Smal");
  // Set directly instead of clicked, so the picture does not depend on mouse tracking.
  f.Button("Togl")->SetValue(1);
  f.Button("Smal")->Disable();
  f.w->UpdatePort();
  EXPECT_TRUE(f.s.MatchesGolden(f.w, "bevel-buttons"));
}
