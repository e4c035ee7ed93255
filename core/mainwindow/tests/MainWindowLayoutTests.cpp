// The main window's layouts as the window builds them: the window (128)
// with both pages (129, 130) and the advanced page's nine sections. Every
// pane the window and its controllers look up is there, of the class they
// take it as, with the value message they answer to; each listener list
// links exactly its controls; panes fit their views and never cover each
// other, except those that take turns in one place.
//
// The window and page classes are not registered here: the nearest kit
// classes stand in under their ids, as their fields are their bases'.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/uikit/CFlatButton.h"
#include "core/uikit/CImageScroller.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CPreviewFrame.h"
#include "core/uikit/CVXEditText.h"
#include "core/uikit/CVXIconControl.h"
#include "core/uikit/CVXTabsControl.h"
#include "core/uikit/CVXWindow.h"
#include "core/uikit/UIKitClasses.h"
#include "platform/classlib/LBevelButton.h"
#include "platform/classlib/LLittleArrows.h"
#include "platform/classlib/LMultiPanelView.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/classlib/LScrollerView.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/UReanimator.h"
#include "platform/classlib/URegistrar.h"
#include "platform/uitest/TestSession.h"

namespace {

using kit::PaneID;

// What a pane must be usable as, by the classes the window and its controllers cast it to. A new
// value needs its case in IsKind, or the check for it fails on any pane.
enum class Kind {
  View,
  Caption,
  Text,
  Push,
  Check,
  Popup,
  Edit,
  Arrows,
  Flat,
  Bevel,
  Icon,
  Line,
  Tabs,
  Panels,
  Scroller,
  Frame,
  Preview
};

// The casts accept derived classes too, so View passes for any kind of view and a more exact kind
// has to be named where it matters. A null pane fails every kind, which lets a lookup be passed in
// without a check of its own.
bool IsKind(LPane* pane, Kind kind) {
  switch (kind) {
    case Kind::View:
      return dynamic_cast<LView*>(pane) != nullptr;
    case Kind::Caption:
      return dynamic_cast<LCaption*>(pane) != nullptr;
    case Kind::Text:
      return dynamic_cast<LStaticText*>(pane) != nullptr;
    case Kind::Push:
      return dynamic_cast<LPushButton*>(pane) != nullptr;
    case Kind::Check:
      return dynamic_cast<LCheckBox*>(pane) != nullptr;
    case Kind::Popup:
      return dynamic_cast<LPopupButton*>(pane) != nullptr;
    case Kind::Edit:
      return dynamic_cast<CVXEditText*>(pane) != nullptr;
    case Kind::Arrows:
      return dynamic_cast<LLittleArrows*>(pane) != nullptr;
    case Kind::Flat:
      return dynamic_cast<CFlatButton*>(pane) != nullptr;
    case Kind::Bevel:
      return dynamic_cast<LBevelButton*>(pane) != nullptr;
    case Kind::Icon:
      return dynamic_cast<CVXIconControl*>(pane) != nullptr;
    case Kind::Line:
      return dynamic_cast<LSeparatorLine*>(pane) != nullptr;
    case Kind::Tabs:
      return dynamic_cast<CVXTabsControl*>(pane) != nullptr;
    case Kind::Panels:
      return dynamic_cast<LMultiPanelView*>(pane) != nullptr;
    case Kind::Scroller:
      return dynamic_cast<CImageScroller*>(pane) != nullptr;
    case Kind::Frame:
      return dynamic_cast<CPreviewFrame*>(pane) != nullptr;
    case Kind::Preview:
      return dynamic_cast<CImageView*>(pane) != nullptr;
  }
  return false;
}

// Names for the last column of the table, where a bare true or false would not tell what it says.
constexpr bool kListed = true, kNotListed = false;

// One expected pane. With a message given, the pane must also be a control. The listed column is
// compared for controls alone; on a plain view it is not looked at.
struct Row {
  const char* id;
  Kind kind;
  const char* message;  // the value message; null where nothing fixes it
  bool listed;          // in the layout's listener list
};

struct Layout {
  ResIDT id;
  // Decides where the panes are looked for. With null the whole window is searched, which reaches
  // both pages as well. With an id the section is built first and searched by itself, as vExp and
  // vISt occur in three sections and a search of the window could find another section's.
  const char* root;  // the section's pane id; null for the window's layouts
  std::vector<Row> panes;
};

// Built once, at the first call, and shared by reference after that. The pane id and the message
// often differ on purpose: SAuC and AuCr both send AuCr, so the two tool bars' buttons reach the
// same handling, and Prev sends PrvB like the button of that id. A row must keep the two columns
// apart.
const std::vector<Layout>& Layouts() {
  static const std::vector<Layout> layouts = {
      {128,
       nullptr,
       {{"Tool", Kind::View, nullptr, kNotListed},    {"SToo", Kind::View, nullptr, kNotListed},
        {"Stol", Kind::View, nullptr, kNotListed},    {"tCrp", Kind::Flat, "tCrp", kListed},
        {"tMvI", Kind::Flat, "tMvI", kListed},        {"tZom", Kind::Flat, "tZom", kListed},
        {"tDmy", Kind::Flat, nullptr, kNotListed},    {"AuCr", Kind::Flat, "AuCr", kListed},
        {"NePo", Kind::Flat, "NePo", kListed},        {"Mirr", Kind::Flat, "Mirr", kListed},
        {"t270", Kind::Flat, "t270", kListed},        {"t 90", Kind::Flat, "t 90", kListed},
        {"tRlr", Kind::Flat, "tRlr", kListed},        {"tIfo", Kind::Flat, "tIfo", kListed},
        {"ThuB", Kind::Flat, "ThuB", kListed},        {"StIf", Kind::Flat, "tIfo", kListed},
        {"SMir", Kind::Flat, "Mirr", kListed},        {"St27", Kind::Flat, "t270", kListed},
        {"St90", Kind::Flat, "t 90", kListed},        {"SAuC", Kind::Flat, "AuCr", kListed},
        {"SThu", Kind::Flat, "ThuB", kListed},        {"PFrm", Kind::Frame, nullptr, kNotListed},
        {"Imge", Kind::View, nullptr, kNotListed},    {"ImgS", Kind::Scroller, nullptr, kNotListed},
        {"ImgV", Kind::Preview, nullptr, kNotListed}, {"PrvB", Kind::Push, "PrvB", kListed},
        {"Scan", Kind::Push, "Scan", kListed},        {"Cler", Kind::Push, "Cler", kListed},
        {"ZomB", Kind::Push, "ZomB", kListed},        {"stPl", Kind::View, nullptr, kNotListed},
        {"stCI", Kind::Icon, nullptr, kNotListed},    {"stCM", Kind::Text, nullptr, kNotListed},
        {"stPt", Kind::Text, nullptr, kNotListed},    {"stRe", Kind::Icon, nullptr, kNotListed},
        {"stRs", Kind::Text, nullptr, kNotListed},    {"stHo", Kind::Icon, nullptr, kNotListed},
        {"stHz", Kind::Text, nullptr, kNotListed},    {"stVe", Kind::Icon, nullptr, kNotListed},
        {"stVt", Kind::Text, nullptr, kNotListed},    {"DaSi", Kind::Text, nullptr, kNotListed},
        {"Pami", Kind::View, nullptr, kNotListed}}},
      {129,
       nullptr,
       {{"sIms", Kind::Popup, "sIms", kListed},
        {"sPps", Kind::Popup, "sPps", kListed},
        {"sOsz", Kind::Popup, "sOsz", kListed},
        {"sAsp", Kind::Flat, "sAsp", kListed},
        {"MuPh", Kind::Push, "MuPh", kListed},
        {"Sepl", Kind::Line, nullptr, kNotListed},
        {"Prev", Kind::Push, "PrvB", kNotListed},
        {"SScn", Kind::Push, "Scan", kNotListed}}},
      {130,
       nullptr,
       {{"aIms", Kind::Popup, "ImSr", kListed},    {"vaPr", Kind::View, nullptr, kNotListed},
        {"aPSz", Kind::Popup, "PSiz", kListed},    {"vaFT", Kind::Caption, nullptr, kNotListed},
        {"vaFm", Kind::View, nullptr, kNotListed}, {"aFSz", Kind::Popup, "FSiz", kListed},
        {"aCMd", Kind::Popup, "CrMd", kListed},    {"aRes", Kind::Popup, "Reso", kListed},
        {"aCRs", Kind::Edit, nullptr, kListed},    {"SOSz", Kind::Popup, "SOSz", kListed},
        {"OsIC", Kind::Flat, "mOSI", kListed},     {"icWi", Kind::Icon, nullptr, kNotListed},
        {"aWid", Kind::Edit, nullptr, kListed},    {"icHe", Kind::Icon, nullptr, kNotListed},
        {"aHei", Kind::Edit, nullptr, kListed},    {"KPro", Kind::Flat, "Prop", kListed},
        {"aUnt", Kind::Popup, "Unit", kListed},    {"Cha1", Kind::Icon, nullptr, kNotListed},
        {"aWiS", Kind::Edit, nullptr, kListed},    {"aHeS", Kind::Edit, nullptr, kListed},
        {"vScl", Kind::View, nullptr, kNotListed}, {"aSca", Kind::Edit, nullptr, kListed},
        {"arSc", Kind::Arrows, "ArrS", kListed},   {"ScaV", Kind::Caption, nullptr, kNotListed},
        {"aMul", Kind::Text, nullptr, kNotListed}, {"MuCp", Kind::Push, "MuCp", kListed},
        {"RsMc", Kind::Push, "RsMc", kListed},     {"TnVV", Kind::View, nullptr, kNotListed},
        {"coTv", Kind::View, nullptr, kNotListed}, {"bwTv", Kind::View, nullptr, kNotListed},
        {"TnBC", Kind::Flat, "TnBC", kListed},     {"TnGm", Kind::Flat, "TnGm", kListed},
        {"TnHg", Kind::Flat, "TnHg", kListed},     {"TnCv", Kind::Flat, "TnCv", kListed},
        {"ToSe", Kind::Flat, "ToSe", kListed},     {"TnBW", Kind::Flat, "TnBW", kListed},
        {"ToLo", Kind::Flat, "ToLo", kListed},     {"ToSa", Kind::Flat, "ToSa", kListed},
        {"reSe", Kind::Flat, "reSe", kListed},     {"imaP", Kind::View, nullptr, kNotListed}}},
      {2006, "Vie6", {{"auTs", Kind::Popup, "auTs", kListed}}},
      {2007, "Vie7", {{"unSh", Kind::Popup, "unSh", kListed}}},
      {2008, "Vie8", {{"moIr", Kind::Popup, "moIr", kListed}}},
      {2009,
       "Vie9",
       {{"reDu", Kind::Popup, "reDu", kListed},
        {"reDR", Kind::Caption, nullptr, kNotListed},
        {"reDT", Kind::Caption, nullptr, kNotListed}}},
      {2010, "Vi10", {{"gerC", Kind::Popup, "gerC", kListed}}},
      {2011, "Vi11", {{"gerG", Kind::Popup, "gerG", kListed}}},
      {2004,
       "Vie5",
       {{"vExp", Kind::Bevel, "Vie5", kListed},
        {"vISt", Kind::View, nullptr, kNotListed},
        {"maVi", Kind::View, nullptr, kNotListed},
        {"maCh", Kind::Check, "maCh", kListed},
        {"maSe", Kind::View, nullptr, kNotListed},
        {"maAr", Kind::Arrows, "maAr", kListed},
        {"maEd", Kind::Edit, "maEd", kListed},
        {"GEts", Kind::Push, "GEts", kListed},
        {"ReSe", Kind::Push, "ReSe", kListed}}},
      {2002,
       "Vie3",
       {{"vExp", Kind::Bevel, "Vie3", kListed},
        {"vISt", Kind::View, nullptr, kNotListed},
        {"hiQu", Kind::Popup, "hiQu", kListed}}},
      {2003,
       "Vie4",
       {{"vExp", Kind::Bevel, "Vie4", kListed},
        {"vISt", Kind::View, nullptr, kNotListed},
        {"scCa", Kind::Popup, "scCa", kListed},
        {"caLi", Kind::Push, "caLi", kListed},
        {"Pref", Kind::Push, "Pref", kListed}}},
  };
  return layouts;
}

// Panes that one mode, light path or colour mode shows while another hides
// them share a place; the page tabs surround the pages.
const std::set<std::pair<std::string, std::string>> kSharedPlaces = {
    {"SToo", "Tool"}, {"vaFT", "vaPr"}, {"vaFm", "vaPr"}, {"reDR", "reDT"}};

// Gives an id as it is written in the tables, for the failure texts and for the lookup in
// kSharedPlaces. 3001 lies below 0x10000 and becomes "3001"; 0x5046726D is taken apart from its
// highest byte down and becomes "PFrm". Ids outside the small positive range, negative ones
// included, are read as four characters.
std::string Name(PaneIDT id) {
  if (id == 0) return "(unnamed)";
  if (id > 0 && id < 0x10000) return std::to_string(id);
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((id >> shift) & 0xFF);
  return text;
}

// The comparisons are strict, so panes that share an edge do not overlap: one that ends at 100 and
// one that begins at 100 are neighbours.
bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Edges may coincide, so a pane that fills its view exactly is inside it.
bool Inside(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Every pane lies within its view, and no two panes of one view cover each
// other unless they take turns in one place.
void ExpectTidy(LView* view) {
  // Both the view's frame and its panes' frames are taken in port coordinates, so they can be
  // compared directly at any depth.
  Rect outer;
  view->CalcPortFrameRect(outer);
  // The panes of this view seen so far. A pane is compared with these and added afterwards, so a
  // pair is checked once and no pane meets itself.
  std::vector<std::pair<LPane*, Rect>> frames;
  TArray<LPane*>& panes = view->GetSubPanes();
  // The array counts from 1, so the last index is the count itself.
  for (ArrayIndexT i = 1; i <= panes.GetCount(); ++i) {
    LPane* pane = nullptr;
    panes.FetchItemAt(i, pane);
    Rect frame;
    pane->CalcPortFrameRect(frame);
    // The window's direct panes are exempt from this check. From the next level down it applies,
    // including to the pairs that may cover each other.
    if (!dynamic_cast<LWindow*>(view))
      EXPECT_TRUE(Inside(frame, outer))
          << Name(pane->GetPaneID()) << " reaches out of " << Name(view->GetPaneID());
    for (const auto& [other, otherFrame] : frames) {
      std::string a = Name(other->GetPaneID()), b = Name(pane->GetPaneID());
      // The set holds its pairs with the smaller name first, so the two names are put in that
      // order before the lookup. A pair entered the other way round, such as Tool before SToo,
      // would not be found and its panes would be reported.
      if (kSharedPlaces.count({std::min(a, b), std::max(a, b)})) continue;
      if (dynamic_cast<LMultiPanelView*>(view)) continue;  // the panels take turns
      if (dynamic_cast<LScrollerView*>(view)) continue;    // its bars beside the view
      // The tabs control encloses the pages, so covering them is its normal place. The exemption
      // holds against any neighbour of the tabs, not just the pages.
      if (dynamic_cast<CVXTabsControl*>(other) || dynamic_cast<CVXTabsControl*>(pane)) continue;
      EXPECT_FALSE(Overlap(frame, otherFrame)) << a << " and " << b << " cover each other";
    }
    frames.emplace_back(pane, frame);
    // Goes down after the pane's own checks. The expectations do not stop the walk, so one run
    // reports the untidy panes of the whole tree.
    if (auto* sub = dynamic_cast<LView*>(pane)) ExpectTidy(sub);
  }
}

// Does nothing with what it hears. It is needed as an address that the controls can be asked about
// after linking.
class Everything : public LListener {
 public:
  void ListenToMessage(MessageT, void*) override {}
};

class MainWindowLayouts : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterUIKitClasses();
    // These ids must be known before the first CreateWindow, as the window and its pages are built
    // from the classes registered at that time.
    RegisterClassID_(CVXWindow, Fcc("VxUI"));
    RegisterClassID_(LView, Fcc("PgSm"));
    RegisterClassID_(LView, Fcc("PgAd"));
    RegisterClassID_(LView, Fcc("AdSV"));
  }

  // Constructed with the fixture, before SetUp runs, so the session and its resources are there
  // when the classes are registered.
  kit::TestSession s{"mainwindow_layouts.rsrc"};
};

TEST_F(MainWindowLayouts, EveryNamedPaneHasItsClassMessageAndListenerLink) {
  LWindow* window = LWindow::CreateWindow(128, s.Top());
  ASSERT_NE(window, nullptr);
  auto* pages = dynamic_cast<LMultiPanelView*>(window->FindPaneByID(3001));
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(pages->GetPanelCount(), 2);
  EXPECT_EQ(pages->GetPanelResID(1), 129);
  EXPECT_EQ(pages->GetPanelResID(2), 130);
  // A page's panes can be found once the page has been switched to, so both are visited. Page 2
  // can still be searched after the switch back to 1, on which the lookup of imaP further down
  // depends.
  pages->SwitchToPanel(2, false);
  pages->SwitchToPanel(1, false);
  auto* tabs = dynamic_cast<CVXTabsControl*>(window->FindPaneByID(3000));
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->GetValueMessage(), 3000);
  // Done before sections are added. They are all put into one container, where they would cover
  // each other, so they are checked one by one as they are built.
  ExpectTidy(window);
  auto* container = dynamic_cast<LView*>(window->FindPaneByID(PaneID("imaP")));
  ASSERT_NE(container, nullptr);

  for (const Layout& layout : Layouts()) {
    SCOPED_TRACE("layout " + std::to_string(layout.id));
    LView* scope = window;
    if (layout.root) {
      // The section is built inside imaP as the advanced page does with its list, and the loop
      // then works on the section alone.
      scope = UReanimator::CreateView(layout.id, container, s.Top());
      ASSERT_NE(scope, nullptr);
      EXPECT_EQ(scope->GetPaneID(), PaneID(layout.root));
      // The separator is common to the nine sections, so it is checked here and left out of their
      // rows.
      ASSERT_TRUE(IsKind(scope->FindPaneByID(PaneID("Sepa")), Kind::Line));
      ExpectTidy(scope);
    }
    // A new listener for each layout, so a link made for an earlier layout cannot pass for one of
    // this layout. It unlinks itself from its controls when the round ends.
    Everything listener;
    // The listener list is found by the layout's own number. It links the controls named there, as
    // far as they are within the scope, and the listed column is checked against the result.
    UReanimator::LinkListenerToControls(&listener, scope, layout.id);
    for (const Row& row : layout.panes) {
      SCOPED_TRACE(row.id);
      LPane* pane = scope->FindPaneByID(PaneID(row.id));
      ASSERT_NE(pane, nullptr);
      EXPECT_TRUE(IsKind(pane, row.kind));
      auto* control = dynamic_cast<LControl*>(pane);
      // A message column of null skips the check, so such a control may have any message. With one
      // given, a pane that is no control ends the test here, before the pointer is used.
      if (row.message) {
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetValueMessage(), static_cast<MessageT>(PaneID(row.message)));
      }
      // Works in both directions: a listed control must be linked, and one such as Prev on page
      // 129 must not be, though it has a message.
      if (control) EXPECT_EQ(control->HasListener(&listener), row.listed);
    }
  }
}

TEST_F(MainWindowLayouts, SectionsFoldToTheirHeadAndThePreviewFrameSitsBelowBothToolBars) {
  LWindow* window = LWindow::CreateWindow(128, s.Top());
  ASSERT_NE(window, nullptr);
  Rect frame, simpleBar, advancedBar;
  window->FindPaneByID(PaneID("PFrm"))->CalcPortFrameRect(frame);
  window->FindPaneByID(PaneID("SToo"))->CalcPortFrameRect(simpleBar);
  window->FindPaneByID(PaneID("Tool"))->CalcPortFrameRect(advancedBar);
  // The same 522 by 352 that the frame tests take their pane numbers from; a change here calls for
  // new numbers there.
  EXPECT_EQ(frame.right - frame.left, 522);
  EXPECT_EQ(frame.bottom - frame.top, 352);
  // Both bars end at the same height, as they share a place, and the frame keeps 5 pixels below
  // whichever is shown.
  EXPECT_EQ(frame.top, simpleBar.bottom + 5);
  EXPECT_EQ(frame.top, advancedBar.bottom + 5);

  auto* pages = dynamic_cast<LMultiPanelView*>(window->FindPaneByID(3001));
  // The container of the sections is on page 2, so it cannot be found before this switch.
  pages->SwitchToPanel(2, false);
  auto* container = dynamic_cast<LView*>(window->FindPaneByID(PaneID("imaP")));
  ASSERT_NE(container, nullptr);
  // These are the sections with both a head, vExp, and an inner view, vISt. The others have
  // neither in the table and do not fold.
  for (ResIDT id : {2004, 2002, 2003}) {
    SCOPED_TRACE(id);
    // The sections pile up in the container, which does no harm here: the head and the inner view
    // are looked up in their own section and compared with its frame.
    LView* section = UReanimator::CreateView(id, container, s.Top());
    Rect whole, head, inner;
    section->CalcPortFrameRect(whole);
    section->FindPaneByID(PaneID("vExp"))->CalcPortFrameRect(head);
    section->FindPaneByID(PaneID("vISt"))->CalcPortFrameRect(inner);
    // Together the two checks mean that taking the inner view's height off the section's bottom
    // leaves the head whole. A gap below the inner view would remain after folding, and a head
    // reaching into it would be cut.
    EXPECT_EQ(inner.bottom, whole.bottom) << "the inner view reaches the section's bottom";
    EXPECT_LE(head.bottom, inner.top) << "the head stays when the inner view folds";
  }
}

}  // namespace
