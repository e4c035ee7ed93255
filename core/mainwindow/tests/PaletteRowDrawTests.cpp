// How often the information palette draws its rows when the scale row is
// updated: the rows that depend on the scale are queued, some more than once,
// and the palette draws each row once on screen when drawing resumes.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/MessageFormat.h"
#include "core/mainwindow/tests/MainWindowFixture.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LAttachment.h"
#include "platform/classlib/LView.h"

namespace {

// Counts the drawings of the pane it is attached to.
class DrawCounter : public LAttachment {
 public:
  explicit DrawCounter(int* ioCount) : LAttachment(msg_DrawOrPrint, true), count_(ioCount) {}

 protected:
  void ExecuteSelf(MessageT, void*) override { ++*count_; }

 private:
  int* count_;
};

// The scale row and the six rows its answer updates.
const char* const kScaleAndDependents[] = {"Scle", "dSiz", "OpSn", "iWid", "iHei", "oWid", "oHei"};

class PaletteRowDraw : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_NE(Build(), nullptr);
    palette = w->GetInfoWindow();
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(CInfoWindow::GetInfoWindow(), palette);
    // Every row of the scale's group shown: a data size to show.
    Str255 size;
    vx::SetPString("12.3 MB", size);
    UUI::SetDescriptor(w, Fcc("DaSi"), size, false);
    palette->UpdateInfo(kInfoAllTags);
    palette->Show();
    s->Pump(2);
    for (const char* tag : kScaleAndDependents) {
      LPane* row = palette->FindPaneByID(kit::PaneID(tag));
      ASSERT_NE(row, nullptr) << tag;
      row->AddAttachment(new DrawCounter(&drawings[tag]));
    }
  }
  // The rows drawn, and how often, since the counters were cleared.
  std::map<std::string, int> Drawn() const {
    std::map<std::string, int> drawn;
    for (const auto& [tag, count] : drawings)
      if (count) drawn[tag] = count;
    return drawn;
  }
  std::map<std::string, int> Visible() const {
    std::map<std::string, int> visible;
    for (const char* tag : kScaleAndDependents)
      if (palette->FindPaneByID(kit::PaneID(tag))->IsVisible()) visible[tag] = 1;
    return visible;
  }
  void ClearCounts() {
    for (auto& entry : drawings) entry.second = 0;
  }

  CInfoWindow* palette = nullptr;
  std::map<std::string, int> drawings;
};

TEST_F(PaletteRowDraw, AScaleUpdateDrawsEachRowOnceWhenDrawingResumes) {
  ASSERT_EQ(Visible().size(), 7u) << "every row is shown";
  // On its own, the scale row's answer holds drawing until its dependent
  // rows are queued, and they are drawn together as its guard ends.
  ClearCounts();
  palette->UpdateInfo(Fcc("Scle"));
  for (const char* tag : kScaleAndDependents)
    if (std::string(tag) != "Scle") EXPECT_EQ(drawings[tag], 1) << tag;

  // Under a caller's guard, as every setting change holds one, the scale
  // row and its dependents are drawn once, as that guard ends.
  s->Pump(2);
  ClearCounts();
  {
    StDisableDrawInfo noDraw(palette);
    palette->UpdateInfo(Fcc("Scle"));
    s->Pump(2);
    EXPECT_TRUE(Drawn().empty()) << "nothing is drawn while the guard holds";
  }
  EXPECT_EQ(Drawn(), Visible()) << "drawn once, when the guard ends";
  s->Pump(2);
  EXPECT_EQ(Drawn(), Visible()) << "and not again";
}

}  // namespace
