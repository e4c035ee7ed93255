// Film frames other than the current one whose custom output size the
// custom-size dialog deleted or edited, on the window in film thumbnail
// mode with the grid double.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/advanced/AdvItems.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/film/tests/support/FilmTestSupport.h"
#include "core/mainwindow/tests/ThumbnailTestSupport.h"

namespace {

COutputSizeItem* Size(UInt32 inID, const char* inName, double inWidth, UInt32 inPour) {
  Str255 name;
  name[0] = UInt8(std::strlen(inName));
  std::memcpy(name + 1, inName, name[0]);
  auto* size = new COutputSizeItem(SSimItemDesc(inID, 0, name, inWidth, 3600.0, kUnitInches, 0));
  size->SetPourType(inPour);
  return size;
}

class CustomSizeFrames : public thumbtest::ThumbnailWindowTest {};

TEST_F(CustomSizeFrames, OtherFramesFollowTheirSizesEditedOrDeleted) {
  CVellumixUITestAccess::SetStartFlags(w, true, false, false);
  CAdvMain* main = w->GetPageAdvanced()->GetAdvMain();
  CPurposeItem* purpose = main->ReturnAdvPurposeSizeItem();
  ASSERT_NE(purpose, nullptr);
  purpose->AddSubItem(Size(0x47000001, "Kept", 4800, kPourTypePrint));
  purpose->AddSubItem(Size(0x47000002, "Edited", 4800, kPourTypePrint));
  purpose->AddSubItem(Size(0x47000004, "Gone", 4800, kPourTypePrint));
  purpose->AddSubItem(Size(0x47000008, "Replaced", 4800, kPourTypePrint));

  struct Case {
    UInt32 size;
    UInt32 expected;
    bool marked;
  };
  const Case frames[] = {
      {0x47000001, 0x47000001, true},   // the current frame is left alone
      {0x47000001, 0x47000001, false},  // unchanged
      {0x47000002, 0x47000002, true},   // its width changed
      {0x47000004, 0x4B000001, true},   // deleted: the free size
      {0x47000008, 0x47000008, true},   // replaced under the same name
  };
  CImage* images[std::size(frames)] = {};
  for (size_t i = 0; i < std::size(frames); ++i) {
    SThumbnail record;
    images[i] = new filmtest::TestFilmImage(Rect{0, 0, 240, 160});
    w->AddThumbnailImage(images[i], record, false);
    images[i]->SetOutItemID(frames[i].size, i == 0);
  }
  ASSERT_EQ(w->GetImage(false), images[0]);

  // The dialog's lists: "Edited" wider, "Gone" deleted, "Replaced" the same.
  TArray<COutputSizeItem*> print, screen;
  std::unique_ptr<COutputSizeItem> kept(Size(0x47000001, "Kept", 4800, kPourTypePrint));
  std::unique_ptr<COutputSizeItem> edited(Size(0x47000002, "Edited", 6000, kPourTypePrint));
  std::unique_ptr<COutputSizeItem> replaced(Size(0x47000008, "Replaced", 4800, kPourTypePrint));
  print.AddItem(kept.get());
  print.AddItem(edited.get());
  print.AddItem(replaced.get());
  TArray<UInt32> replacedIDs;
  replacedIDs.AddItem(0x47000008);
  main->CheckOtherImageforCustom(purpose, print, screen, replacedIDs);

  for (size_t i = 0; i < std::size(frames); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(images[i]->GetOutItemID(), frames[i].expected);
    EXPECT_EQ(bool(images[i]->IsDirty()), frames[i].marked);
  }
}

}  // namespace
