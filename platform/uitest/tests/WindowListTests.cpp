// The window list: z-order through window groups, FindWindow, and which
// class-library windows are active.

#include <gtest/gtest.h>

#include "platform/classlib/UDesktop.h"
#include "platform/events/Events.h"
#include "platform/events/Input.h"
#include "platform/events/KitErrors.h"
#include "platform/uitest/TestSession.h"
#include "platform/uitest/tests/KitTestSupport.h"

namespace {

// Checks how windows are stacked, found under a point, activated, dragged, closed and hidden, both
// on bare toolbox windows and on class-library windows built from test resources. Stacking follows
// window groups: a group's own windows come first, then its child groups, so several tests hang
// two extra groups under the movable-modal one and read the list front to back. Mouse tests queue
// input first and then pump or call the tracking routine, which consumes it. Points and rectangles
// are written vertical coordinate first.
WindowRef NewWindow(WindowClass c, Rect r, WindowAttributes a = 0) {
  WindowRef w = nullptr;
  EXPECT_EQ(CreateNewWindow(c, a, &r, &w), noErr);
  ShowWindow(w);
  return w;
}

// Walks from the front window to the back, so the first element is the frontmost.
std::vector<WindowRef> Order() {
  std::vector<WindowRef> out;
  for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w)) out.push_back(w);
  return out;
}

}  // namespace

// The driver's groups: its regular and floating groups become children of
// the movable-modal group, the regular one behind the floating one.
TEST(WindowList, GroupsOrderWindowsDepthFirstOwnWindowsBeforeChildGroups) {
  kit::TestSession s;
  WindowGroupRef movableModal = GetWindowGroupOfClass(kMovableModalWindowClass);
  WindowGroupAttributes attrs = 0;
  GetWindowGroupAttributes(GetWindowGroupOfClass(kDocumentWindowClass), &attrs);
  WindowGroupRef mainGroup, floatingGroup;
  ASSERT_EQ(CreateWindowGroup(attrs, &mainGroup), noErr);
  ASSERT_EQ(SetWindowGroupParent(mainGroup, movableModal), noErr);
  ASSERT_EQ(CreateWindowGroup(attrs, &floatingGroup), noErr);
  ASSERT_EQ(SetWindowGroupParent(floatingGroup, movableModal), noErr);
  // Both groups already share a parent here, so this orders them as siblings: the floating group's
  // windows come before the main group's.
  ASSERT_EQ(SendWindowGroupBehind(mainGroup, floatingGroup), noErr);

  Rect r{100, 100, 200, 200};
  WindowRef hostBack = NewWindow(kDocumentWindowClass, r);
  WindowRef hostFront = NewWindow(kDocumentWindowClass, r);
  WindowRef driverMain = NewWindow(kDocumentWindowClass, r);
  SetWindowGroup(driverMain, mainGroup);
  WindowRef driverPalette = NewWindow(kFloatingWindowClass, r);
  SetWindowGroup(driverPalette, floatingGroup);
  WindowRef hostPalette = NewWindow(kFloatingWindowClass, r);
  WindowRef dialog = NewWindow(kMovableModalWindowClass, r);
  // The movable-modal group leads with its own window, the dialog, then its children: the floating
  // group's palette and the main group's document. The floating class group follows with
  // hostPalette, and the document class group comes last, newest window first.
  EXPECT_EQ(Order(), (std::vector<WindowRef>{dialog, driverPalette, driverMain, hostPalette,
                                             hostFront, hostBack}));
  EXPECT_EQ(FrontWindow(), dialog);
  HideWindow(dialog);
  EXPECT_EQ(FrontWindow(), driverPalette);
  // The palette is still in front but is passed over for its floating class, which leaves the
  // document behind it.
  EXPECT_EQ(FrontNonFloatingWindow(), driverMain);
  // The dialog is hidden, so the count of 2 comes entirely from the child groups, driverPalette
  // and driverMain; without the recurse flag they would not be reached.
  EXPECT_EQ(CountWindowGroupContents(movableModal, kWindowGroupContentsReturnWindows |
                                                       kWindowGroupContentsRecurse |
                                                       kWindowGroupContentsVisible),
            2u);
  EXPECT_EQ(SetWindowGroupParent(movableModal, mainGroup), paramErr) << "no cycles";
  // A null window means the back, but only within the window's own group: hostFront lands just
  // behind hostBack.
  SendBehind(hostFront, nullptr);
  EXPECT_EQ(GetNextWindow(hostBack), hostFront);
  EXPECT_THROW(CreateNewWindow(8, 0, &r, &dialog), kit::Unsupported);
}

TEST(WindowList, FindWindowReportsTheParts) {
  kit::TestSession s;
  WindowRef w = NewWindow(kDocumentWindowClass, {100, 100, 300, 400},
                          kWindowCloseBoxAttribute | kWindowFullZoomAttribute);
  WindowRef plain = NewWindow(kMovableModalWindowClass, {500, 500, 600, 600});
  WindowRef alert = NewWindow(kAlertWindowClass, {700, 700, 800, 800});
  // The title bar is the 22 rows above the content, so for w it spans rows 78 to 99. Row 90 at
  // column 300 drags, row 85 hits the close box at column 115 and the zoom box at column 155, and
  // {99, 99} misses by one column to the left.
  const struct {
    Point where;
    WindowPartCode part;
    WindowRef window;
  } cases[] = {
      {{150, 150}, inContent, w},     {{90, 300}, inDrag, w},        {{85, 115}, inGoAway, w},
      {{85, 155}, inZoomIn, w},       {{485, 515}, inDrag, plain},   {{10, 10}, inMenuBar, nullptr},
      {{99, 99}, inDesk, nullptr},    {{690, 750}, inDesk, nullptr},  // alerts have no title bar
      {{750, 750}, inContent, alert},
  };
  for (const auto& c : cases) {
    // Starts as a non-null dummy, so the null expected for the desktop and menu bar has to be
    // written by FindWindow itself.
    WindowRef hit = reinterpret_cast<WindowRef>(1);
    EXPECT_EQ(FindWindow(c.where, &hit), c.part) << c.where.v << "," << c.where.h;
    EXPECT_EQ(hit, c.window) << c.where.v << "," << c.where.h;
  }
}

TEST(WindowList, TheFrontWindowAndFloatersAreActiveUntilAModalWindowComes) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  LWindow* doc = LWindow::CreateWindow(1002, s.Top());
  LWindow* palette = LWindow::CreateWindow(1006, s.Top());
  doc->Show();
  palette->Show();
  EXPECT_TRUE(doc->IsActive());
  EXPECT_TRUE(palette->IsActive());
  EXPECT_EQ(UDesktop::FetchTopRegular(), doc);
  EXPECT_EQ(UDesktop::FetchTopFloater(), palette);

  LWindow* dialog = LWindow::CreateWindow(1000, s.Top());
  dialog->Show();
  EXPECT_TRUE(dialog->IsActive());
  EXPECT_FALSE(doc->IsActive());
  EXPECT_FALSE(palette->IsActive());
  EXPECT_EQ(UDesktop::FetchTopModal(), dialog);
  EXPECT_TRUE(UDesktop::FrontWindowIsModal());

  // A click in the document while the dialog is up does nothing.
  EXPECT_TRUE(s.Click(doc, "butn"));
  s.Pump(2);
  EXPECT_FALSE(doc->IsActive());
  EXPECT_TRUE(s.Top()->Commands().empty());

  dialog->DoClose();
  EXPECT_EQ(LWindow::FindWindowByID(1000), nullptr);
  // No pump stands between the close and these checks: DoClose itself has to bring the other
  // windows back to active.
  EXPECT_TRUE(doc->IsActive());
  EXPECT_TRUE(palette->IsActive());

  UDesktop::Deactivate();
  EXPECT_FALSE(doc->IsActive());
  EXPECT_FALSE(palette->IsActive());
  LWindow* again = LWindow::CreateWindow(1000, s.Top());
  again->Show();
  EXPECT_FALSE(again->IsActive()) << "the desktop stays inactive until Activate";
  UDesktop::Activate();
  EXPECT_TRUE(again->IsActive());
}

TEST(WindowList, TitleBarClicksDragAndClose) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  LWindow* doc = LWindow::CreateWindow(1002, s.Top());
  doc->Show();
  kit::Input::Drag({90, 300}, {140, 360}, 4);
  s.Pump(2);  // the drag and its mouse-up
  Rect r;
  doc->GetGlobalBounds(r);
  // The mouse moves 50 down and 60 right, which takes the content's corner from {100, 100} to
  // {150, 160}.
  EXPECT_EQ(r.left, 160);
  EXPECT_EQ(r.top, 150);
  // Read after the drag, because the box has moved along with the window.
  Rect box = kit::CloseBoxBounds(doc->GetMacWindow());
  kit::Input::Click({static_cast<SInt16>(box.top + 2), static_cast<SInt16>(box.left + 2)});
  s.Pump(1);
  EXPECT_EQ(LWindow::FindWindowByID(1002), nullptr) << "the close box closed it";
}

namespace {

// The driver's two groups, made as the window base makes them.
void DriverGroups(WindowGroupRef* mainGroup, WindowGroupRef* floatingGroup) {
  WindowGroupRef movableModal = GetWindowGroupOfClass(kMovableModalWindowClass);
  WindowGroupAttributes attrs = 0;
  GetWindowGroupAttributes(GetWindowGroupOfClass(kDocumentWindowClass), &attrs);
  CreateWindowGroup(attrs, mainGroup);
  SetWindowGroupParent(*mainGroup, movableModal);
  // attrs is reused: the main group copies the document class group's attributes, the floating
  // group those of the floating class group.
  GetWindowGroupAttributes(GetWindowGroupOfClass(kFloatingWindowClass), &attrs);
  CreateWindowGroup(attrs, floatingGroup);
  SetWindowGroupParent(*floatingGroup, movableModal);
  SendWindowGroupBehind(*mainGroup, *floatingGroup);
}

}  // namespace

TEST(WindowList, AMovableModalDialogShownLaterStandsInFrontOfTheDriversWindows) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  WindowGroupRef mainGroup, floatingGroup;
  DriverGroups(&mainGroup, &floatingGroup);
  // The dialog exists before the driver's windows and is shown after them.
  LWindow* dialog = LWindow::CreateWindow(1001, s.Top());
  LWindow* document = LWindow::CreateWindow(1002, s.Top());
  LWindow* palette = LWindow::CreateWindow(1006, s.Top());
  SetWindowGroup(document->GetMacWindow(), mainGroup);
  SetWindowGroup(palette->GetMacWindow(), floatingGroup);
  Rect bounds;
  GetWindowBounds(dialog->GetMacWindow(), kWindowContentRgn, &bounds);
  // Both windows are moved to overlap the dialog, one starting 20 above and left of its corner,
  // the other 10 below and right, so a hit test has to choose by order and not by position.
  MoveWindow(document->GetMacWindow(), bounds.left - 20, bounds.top - 20, false);
  MoveWindow(palette->GetMacWindow(), bounds.left + 10, bounds.top + 10, false);
  document->Show();
  palette->Show();
  // The dialog already exists but is hidden, so it does not count as the front window yet.
  ASSERT_EQ(FrontWindow(), palette->GetMacWindow());
  dialog->Show();
  EXPECT_EQ(Order(), (std::vector<WindowRef>{dialog->GetMacWindow(), palette->GetMacWindow(),
                                             document->GetMacWindow()}));
  WindowRef hit = nullptr;
  Point inAll{SInt16(bounds.top + 30), SInt16(bounds.left + 30)};
  EXPECT_EQ(FindWindow(inAll, &hit), inContent);
  EXPECT_EQ(hit, dialog->GetMacWindow()) << "a click there reaches the dialog";
  // The document can only rise within the main group, and that group's windows come after the
  // dialog, which belongs to the parent group itself.
  SelectWindow(document->GetMacWindow());
  EXPECT_EQ(FrontWindow(), dialog->GetMacWindow()) << "selecting stays inside the group";
}

// A palette made floating and back, as the information palette does it.
TEST(WindowList, AWindowChangesItsClassAndActivationScope) {
  kit::TestSession s;
  WindowGroupRef mainGroup, floatingGroup;
  DriverGroups(&mainGroup, &floatingGroup);
  Rect r{100, 100, 200, 200};
  WindowRef main = NewWindow(kDocumentWindowClass, r);
  SetWindowGroup(main, mainGroup);
  WindowRef palette = NewWindow(kDocumentWindowClass, r);
  SetWindowGroup(palette, mainGroup);
  // 99 is a dummy that the call has to overwrite for the next check to pass.
  WindowActivationScope scope = 99;
  ASSERT_EQ(GetWindowActivationScope(palette, &scope), noErr);
  EXPECT_EQ(scope, kWindowActivationScopeAll);

  EXPECT_EQ(SetWindowActivationScope(palette, kWindowActivationScopeIndependent), noErr);
  EXPECT_EQ(HIWindowChangeClass(palette, kFloatingWindowClass), noErr);
  EXPECT_EQ(GetWindowGroup(palette), mainGroup) << "a group of the driver's own is kept";
  // The class change left the palette in the main group, so moving it to the floating layer takes
  // this separate call.
  SetWindowGroup(palette, floatingGroup);
  WindowClass c = 0;
  GetWindowClass(palette, &c);
  EXPECT_EQ(c, kFloatingWindowClass);
  GetWindowActivationScope(palette, &scope);
  EXPECT_EQ(scope, kWindowActivationScopeIndependent) << "the class change keeps the scope";
  EXPECT_EQ(Order(), (std::vector<WindowRef>{palette, main}));
  // The palette stands in front, yet is skipped because its class is now floating.
  EXPECT_EQ(FrontNonFloatingWindow(), main);

  // Undoes scope, class and group, each with its own call; the palette then counts as non-floating
  // again and is in front of main.
  SetWindowActivationScope(palette, kWindowActivationScopeAll);
  HIWindowChangeClass(palette, kDocumentWindowClass);
  SetWindowGroup(palette, mainGroup);
  EXPECT_EQ(FrontNonFloatingWindow(), palette);

  // A window in its class's own group follows its class.
  WindowRef host = NewWindow(kDocumentWindowClass, r);
  HIWindowChangeClass(host, kFloatingWindowClass);
  EXPECT_EQ(GetWindowGroup(host), GetWindowGroupOfClass(kFloatingWindowClass));
  WindowRef floater = NewWindow(kFloatingWindowClass, r);
  GetWindowActivationScope(floater, &scope);
  EXPECT_EQ(scope, kWindowActivationScopeNone);

  // Failures come back in two ways: a bad scope or a null window returns an error code, while an
  // unsupported class throws.
  EXPECT_EQ(SetWindowActivationScope(palette, 7), paramErr);
  EXPECT_EQ(HIWindowChangeClass(nullptr, kFloatingWindowClass), errInvalidWindowRef);
  EXPECT_THROW(HIWindowChangeClass(palette, 9), kit::Unsupported);
}

// The title bar's height places windows below it; an alert has none.
TEST(WindowList, TheTitleBarRegionAndTrackingTheCloseBox) {
  kit::TestSession s;
  WindowRef doc = NewWindow(kDocumentWindowClass, {100, 100, 300, 400}, kWindowCloseBoxAttribute);
  // Asks for a close box on purpose: an alert has no title bar, so the attribute gives it nothing
  // to track, as the last check shows.
  WindowRef alert = NewWindow(kAlertWindowClass, {500, 500, 600, 600}, kWindowCloseBoxAttribute);
  Rect bar;
  ASSERT_EQ(GetWindowBounds(doc, kWindowTitleBarRgn, &bar), noErr);
  EXPECT_EQ((std::vector<SInt16>{bar.top, bar.left, bar.bottom, bar.right}),
            (std::vector<SInt16>{78, 100, 100, 400}));
  ASSERT_EQ(GetWindowBounds(alert, kWindowTitleBarRgn, &bar), noErr);
  EXPECT_EQ(bar.bottom - bar.top, 0);

  Rect box = kit::CloseBoxBounds(doc);
  const Point in{static_cast<SInt16>(box.top + 3), static_cast<SInt16>(box.left + 3)};
  const Point out{static_cast<SInt16>(box.top + 3), static_cast<SInt16>(box.right + 30)};
  const struct {
    const char* what;
    std::vector<Point> path;  // held down along it, released at its end
    bool closes;
  } cases[] = {
      {"released inside", {in, in}, true},
      {"dragged out", {in, out}, false},
      {"out and back in", {in, out, in}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One button-down sample for each point, then a release at the last one. For {in, out} that is
    // down inside, down outside, up outside, which must not close; coming back in before the
    // release closes again.
    std::vector<kit::MouseSample> samples;
    for (Point p : c.path) samples.push_back({p, true, 0, {}});
    samples.push_back({c.path.back(), false, 0, {}});
    kit::Input::Samples(samples);
    EXPECT_EQ(TrackGoAway(doc, in), c.closes);
    EXPECT_FALSE(Button()) << "tracked until the button is up";
  }
  kit::Input::Samples({{in, true, 0, {}}, {in, false, 0, {}}});
  EXPECT_FALSE(TrackGoAway(alert, in)) << "no close box there";
}

// The floating layer hides and comes back as one; a palette its owner hid or
// showed meanwhile no longer follows it.
TEST(WindowList, FloatingWindowsHideAndShowAsALayer) {
  kit::TestSession s{"kit_tests.rsrc"};
  RegisterTestClasses();
  LWindow* doc = LWindow::CreateWindow(1002, s.Top());
  LWindow* palette = LWindow::CreateWindow(1006, s.Top());
  // Stays hidden throughout, to show that bringing the layer back restores only what hiding it
  // took away.
  LWindow* neverShown = LWindow::CreateWindow(1006, s.Top());
  LWindow* hiddenMeanwhile = LWindow::CreateWindow(1006, s.Top());
  doc->Show();
  palette->Show();
  hiddenMeanwhile->Show();
  EXPECT_TRUE(AreFloatingWindowsVisible());

  ASSERT_EQ(HideFloatingWindows(), noErr);
  EXPECT_FALSE(AreFloatingWindowsVisible());
  EXPECT_FALSE(IsWindowVisible(palette->GetMacWindow()));
  EXPECT_FALSE(palette->IsActive());
  // Hiding the palettes leaves the document's activation alone.
  EXPECT_TRUE(doc->IsActive());
  EXPECT_EQ(FrontWindow(), doc->GetMacWindow());
  WindowRef hit = nullptr;
  Rect r;
  palette->GetGlobalBounds(r);
  // The part code is ignored, since only the window matters: the hidden palette still has its
  // bounds, but a point 5 inside them must not find it.
  FindWindow(Point{static_cast<SInt16>(r.top + 5), static_cast<SInt16>(r.left + 5)}, &hit);
  EXPECT_NE(hit, palette->GetMacWindow()) << "a click there does not reach it";
  // Has to happen while the layer is hidden: the window is already invisible, so the call only
  // changes whether ShowFloatingWindows brings it back.
  hiddenMeanwhile->Hide();

  ASSERT_EQ(ShowFloatingWindows(), noErr);
  EXPECT_TRUE(AreFloatingWindowsVisible());
  EXPECT_TRUE(IsWindowVisible(palette->GetMacWindow()));
  EXPECT_TRUE(palette->IsActive());
  EXPECT_EQ(FrontWindow(), palette->GetMacWindow()) << "in front of the document again";
  EXPECT_FALSE(IsWindowVisible(hiddenMeanwhile->GetMacWindow()));
  EXPECT_FALSE(IsWindowVisible(neverShown->GetMacWindow())) << "never shown, not shown now";
}
