// The user's own output sizes on the advanced panel: the custom-size dialog
// opened from the output-size menus, the purpose's sizes rebuilt from what
// it hands back, and the film frames whose size was edited or deleted there.

#include <cstring>

#include "core/advanced/AdvItems.h"
#include "core/advanced/AdvMainShared.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/mainwindow/CCustomItemWindow.h"
#include "core/mainwindow/CPageSimple.h"
#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/twain/CIop.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LException.h"
#include "platform/classlib/LPopupButton.h"

namespace {

// Carries the result of the custom-size dialog into the current purpose and the other film frames.
// The dialog reports back to this object as its listener. The rebuild first checks the other
// frames against the new lists while the purpose still holds its old custom sizes, then swaps
// those for copies of the new ones. That check only assigns size ids; a separate pass gives the
// dirty frames their crop, units and scale. Custom sizes can also be passed on to purposes of the
// same kind.
constexpr ResIDT kAdvancedDialog = 138;
constexpr ResIDT kSimpleDialog = 139;

// The name is left out because CheckOtherImageforCustom has already matched on it; this asks
// whether anything else about the size was edited.
bool SameSize(COutputSizeItem* inA, COutputSizeItem* inB) {
  return inA->GetItemID() == inB->GetItemID() && inA->GetWidth() == inB->GetWidth() &&
         inA->GetHeight() == inB->GetHeight() && inA->GetUnits() == inB->GetUnits() &&
         inA->GetPourType() == inB->GetPourType();
}

// Names are Pascal strings with the length in byte 0, so lengths are compared before that many
// bytes. The first match wins and is the list's own item, not a copy.
COutputSizeItem* FindByName(TArray<COutputSizeItem*>& inItems, ConstStr255Param inName) {
  for (ArrayIndexT i = 1; i <= inItems.GetCount(); ++i) {
    Str255 name;
    inItems[i]->GetItemName(name);
    if (name[0] == inName[0] && std::memcmp(name + 1, inName + 1, name[0]) == 0) return inItems[i];
  }
  return nullptr;
}

// A size for a purpose: the same id, name, width, height, units and pour type.
COutputSizeItem* CopyForPurpose(COutputSizeItem* inSize) {
  Str255 name;
  inSize->GetItemName(name);
  // Lowering the length byte is enough to cut the name: one of 80 bytes keeps its first 63.
  if (name[0] > 63) name[0] = 63;
  auto* size = new COutputSizeItem(SSimItemDesc(inSize->GetItemID(), 0, name, inSize->GetWidth(),
                                                inSize->GetHeight(), inSize->GetUnits(), 0));
  size->SetPourType(inSize->GetPourType());
  return size;
}

void RemoveCustomSizes(CSimItem* ioPurpose) {
  CSimItem::SubItemList* items = ioPurpose ? ioPurpose->GetSubItems() : nullptr;
  if (!items) return;
  // Walks from the end because a removal moves later items down; going upwards would step over the
  // item after a removed one.
  for (ArrayIndexT i = items->GetCount(); i >= 1; --i) {
    auto* size = dynamic_cast<COutputSizeItem*>((*items)[i]);
    if (size && size->IsCustomItem()) ioPurpose->RemoveSubItem(size);
  }
}

}  // namespace

void CAdvMain::OnMakeCustomOutputSizeItem() {
  if (!mAdvPurposeItem) return;
  const bool simple = sMainUI && sMainUI->IsSimpleMode();
  LCommander* commander = CIop::GetIop();
  if (!commander) commander = sMainUI;
  auto* dialog = dynamic_cast<CCustomItemWindow*>(
      LWindow::CreateWindow(simple ? kSimpleDialog : kAdvancedDialog, commander));
  ThrowIfNil_(dialog);
  SetWindowKind(dialog->GetMacWindow(), kVXWindowKind);
  dialog->AddListener(this);

  UInt32 resolution = UInt32(adv::Cap(kCapPrintResolution));
  if (simple) {
    LView* page = sMainUI->GetPageSimple();
    auto* popup = page ? dynamic_cast<LPopupButton*>(page->FindPaneByID(Fcc("sPps"))) : nullptr;
    // The menu entry carries its item as an integer. It is read as a CSimItem and then cast at run
    // time, so an entry that is no purpose gives null and the capability's resolution stands.
    auto* purpose = popup ? dynamic_cast<CPurposeItem*>(reinterpret_cast<CSimItem*>(
                                UUI::GetMenuItemRefCon(popup, popup->GetValue())))
                          : nullptr;
    if (purpose) resolution = purpose->GetResolution();
  }
  const SUISettingInfo info{mAdvPurposeItem, UInt32(adv::Cap(kCapCustomUnits)), resolution};
  dialog->Setup(info);
  dialog->Show();
}

void CAdvMain::OnRebuildOutputSizeMenu(const SCustomItemData* inData) {
  if (!inData) return;
  // Nothing is rebuilt unless the dialog was saved and both lists came along, but
  // DistinguishPurpose is called either way.
  if (inData->saved && mAdvPurposeItem && inData->printItems && inData->screenItems) {
    TArray<UInt32> replaced;
    for (ArrayIndexT i = 1; i <= inData->sameNameIDs.GetCount(); ++i)
      replaced.AddItem(UInt32(inData->sameNameIDs[i]));
    // Must come before RemoveCustomSizes: it looks up the other frames' present sizes and compares
    // them with the new lists.
    CheckOtherImageforCustom(mAdvPurposeItem, *inData->printItems, *inData->screenItems, replaced);
    SetCurrentItemID(inData->pourType, inData->itemID, nullptr);
    RemoveCustomSizes(mAdvPurposeItem);
    for (TArray<COutputSizeItem*>* sizes : {inData->printItems, inData->screenItems}) {
      for (ArrayIndexT i = 1; i <= sizes->GetCount(); ++i)
        mAdvPurposeItem->AddSubItem(CopyForPurpose((*sizes)[i]));
    }
    if (sMainUI) sMainUI->OnSaveOutputSizeMenu(mAdvPurposeItem);
  }
  if (sMainUI) sMainUI->DistinguishPurpose(inData);
}

// Matches frames on custom sizes by name. If a frame's size had width 100 and that name now stands
// for width 120, the frame takes the id of the new entry; if the name is gone from both lists, it
// takes the default id. The current image is left to the caller.
void CAdvMain::CheckOtherImageforCustom(CPurposeItem* /*inPurpose*/,
                                        TArray<COutputSizeItem*>& inPrintItems,
                                        TArray<COutputSizeItem*>& inScreenItems,
                                        TArray<UInt32>& inReplacedIDs) {
  if (!sMainUI || !adv::IsFilmThumbnailMode()) return;
  CImage* current = sMainUI->GetImage(false);
  if (!current) return;
  for (long n = 1, count = sMainUI->GetImageCount(); n <= count; ++n) {
    CImage* image = sMainUI->GetIndImage(n);
    if (!image || image == current) continue;
    CPurposeItem* purpose = sMainUI->GetPurposeItem(image, false);
    COutputSizeItem* size = purpose ? sMainUI->GetOutputSizeItem(image, purpose) : nullptr;
    if (!size || !size->IsCustomItem()) continue;
    Str255 name;
    size->GetItemName(name);
    COutputSizeItem* found = FindByName(inPrintItems, name);
    if (!found) found = FindByName(inScreenItems, name);
    if (!found) {
      image->SetOutItemID(kDefaultOutputSizeItemID, true);
    } else if (!SameSize(found, size)) {
      image->SetOutItemID(found->GetItemID(), true);
    } else if (inReplacedIDs.FetchIndexOf(image->GetOutItemID()) != index_Bad) {
      image->SetOutItemID(image->GetOutItemID(), true);
    }
  }
}

void CAdvMain::ApplyOtherImageforCustom() {
  if (!sMainUI || !adv::IsFilmThumbnailMode()) return;
  CImage* current = sMainUI->GetImage(false);
  if (!current) return;
  for (long n = 1, count = sMainUI->GetImageViewCount(); n <= count; ++n) {
    CImageView* view = sMainUI->GetIndImageView(n);
    CImage* image = view ? view->GetImage() : nullptr;
    if (!image || image == current || !image->IsDirty()) continue;
    StStopBroadcaster quietView(view);
    StDisableUpdateControls noControls(sMainUI);
    CPurposeItem* purpose = sMainUI->GetPurposeItem(image, false);
    COutputSizeItem* size = purpose ? sMainUI->GetOutputSizeItem(image, purpose) : nullptr;
    LPopupButton* purposePopup = GetAdvPurposeMenuPtr();
    LPopupButton* sizePopup = GetAdvOutputSizeMenuPtr();
    const bool done = SetSimpleDefaultCrop(true, purpose, size, purposePopup, sizePopup, view);
    // The frame falls back to the default size, which must be looked up anew. The flag keeps the
    // first result, so ScaleAdjust learns that the fallback was taken.
    if (!done) {
      SetCurrentItemID(0, kDefaultOutputSizeItemID, image);
      size = purpose ? sMainUI->GetOutputSizeItem(image, purpose) : nullptr;
      SetSimpleDefaultCrop(true, purpose, size, purposePopup, sizePopup, view);
    }
    unsigned long purposeID = 0, units = kUnitPixels;
    GetPurposeItemIDAndUnits(&purposeID, &units, image, false);
    image->SetUnits(long(units));
    ScaleAdjust(image, !done);
    if (sMainUI->IsStadCropChanged(view, true)) {
      TRect<double> crop;
      view->GetCropRect(crop);
      // The crop is stored before the request goes out. The request is 65536, bit 16 set and bit 0
      // clear, with the view in its second value.
      image->SetSelectInfo(crop);
      if (CMessageSender* queue = CMessageSender::GetCurrentSender())
        queue->SendMessage(nullptr, adv::kMsgLivePreview, 1ul << 16,
                           reinterpret_cast<unsigned long>(view));
    }
  }
}

void CAdvMain::SyncOutputSizeItem(CSimItem* inPurpose) {
  auto* given = dynamic_cast<CPurposeItem*>(inPurpose);
  if (!given) return;
  CSimItem group;
  CSimItem::FindItemByCategory(kSimPurposeCategory, &group);
  CSimItem::SubItemList* purposes = group.GetSubItems();
  if (!purposes) return;
  for (ArrayIndexT i = 1; i <= purposes->GetCount(); ++i) {
    auto* purpose = dynamic_cast<CPurposeItem*>((*purposes)[i]);
    // The given purpose must be skipped, since clearing its custom sizes would empty the list that
    // is read below.
    if (!purpose || purpose == given) continue;
    // A custom size on one print purpose thus reaches the other print purposes, even under
    // different ids, and the same holds among screen purposes.
    const bool alike = purpose->GetItemID() == given->GetItemID() ||
                       (purpose->IsPrintItem() && given->IsPrintItem()) ||
                       (purpose->IsScreenItem() && given->IsScreenItem());
    if (!alike) continue;
    RemoveCustomSizes(purpose);
    CSimItem::SubItemList* sizes = given->GetSubItems();
    for (ArrayIndexT k = 1; sizes && k <= sizes->GetCount(); ++k) {
      auto* size = dynamic_cast<COutputSizeItem*>((*sizes)[k]);
      if (size && size->IsCustomItem()) purpose->AddSubItem(size);
    }
  }
}
