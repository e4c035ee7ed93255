// The advanced output-size menu: the advanced purpose's sizes sorted into
// groups (no purpose, print, screen) with a separator after each and the
// custom-size command last, a choice applied to the views and images (the
// routine the simple page shares), and the purpose and units a size implies.

#include "core/advanced/AdvItems.h"
#include "core/advanced/CAdvMain.h"
#include "core/advanced/CPageAdvanced.h"
#include "core/base/ShowMessage.h"
#include "core/device/CScanner.h"
#include "core/mainwindow/CPageSimple.h"
#include "core/mainwindow/CSimItem.h"
#include "core/mainwindow/CVellumixUI.h"
#include "core/twain/CIop.h"
#include "core/twain/CapabilityIds.h"
#include "core/twain/CapabilityStore.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/resources/Resources.h"

namespace {

// String list whose first entry is the text of the custom-size command that BuildPurposeItem puts
// last in the menu.
constexpr SInt16 kCustomSizeCommandList = 17083;
constexpr SInt32 kMsgMakeCustomOutputSize = 3100;
// Keeps the top byte and bits 1 to 3 of the units word, so bit 0 plays no part when the word is
// compared with the kSetUnitsOf values.
constexpr UInt32 kUnitsFlagMask = 0xFF00000E;

// A Pascal string: the length byte 2, then "(-", which the Menu Manager draws as a disabled
// dividing line.
const unsigned char kSeparatorName[] = {2, '(', '-'};

bool IsUIShown() {
  CIop* iop = CIop::GetIop();
  return iop && iop->GetState() != 0;
}

UInt32 CapUnits() { return UInt32(CCapMgr::GetCapValue(kCapCustomUnits, -1)); }

// Compares eight bytes, the length byte included, so just the exact word "English" gives inches.
// The buffer starts zeroed, so a string that cannot be read leaves it empty and gives centimeters.
UInt32 LanguageUnits() {
  Str255 language = {};
  GetIndString(language, 17000, 1);
  static const unsigned char kEnglish[] = {7, 'E', 'n', 'g', 'l', 'i', 's', 'h'};
  return std::memcmp(language, kEnglish, sizeof kEnglish) == 0 ? kUnitInches : kUnitCentimeters;
}

// Menu positions count from 1. Each entry's reference constant is read as a CSimItem pointer, so
// an entry holding 0 yields null. That is how the custom-size command is told apart from a real
// size.
COutputSizeItem* ItemAt(LPopupButton* inPopup, long inPosition) {
  if (!inPopup || inPosition < 1) return nullptr;
  return dynamic_cast<COutputSizeItem*>(
      reinterpret_cast<CSimItem*>(UUI::GetMenuItemRefCon(inPopup, inPosition)));
}

// Units flags 1 and 2 leave a marked word as it is.
void SetPlainUnitsFlag(CAdvMain* inMain, ESetUnitsTypes inValue) {
  // A word counts as marked when its top byte is all ones. BuildPurposeItem and the rejected-size
  // branch write mUnitsFlags directly instead, so they replace it whether marked or not.
  if ((inMain->GetUnitsFlag() & 0xFF000000) != 0xFF000000) inMain->SetUnitsFlag(inValue);
}

}  // namespace

// Rebuilds the size popup from the advanced purpose, then runs the chosen size through
// OnCommonOutputSizeItem, the path a user's choice also takes. The current size is kept if the
// purpose still has it; otherwise the default size is chosen, with a fresh crop.
void CAdvMain::BuildPurposeItem(unsigned char inReset, unsigned char inRedraw,
                                unsigned char inResetCrop, unsigned char inRebuildResolution,
                                unsigned char inReread) {
  if (!mAdvPurposeItem) return;
  // Custom sizes are appended before the sort, so that they land in their own pour-type group and
  // not after the last separator.
  if (inReread && sMainUI) sMainUI->AppendCustomOutputSizeItem(mAdvPurposeItem);
  SortAdvOutputSize(mAdvPurposeItem);
  LPopupButton* popup = mAdvOutputSizePopup;
  if (!popup) return;
  MenuRef menu = popup->GetMacMenuH();
  mAdvPurposeItem->BuildMenu(menu, 0);
  if (mAdvPurposeItem->IsSupportCustomMenu() && CountMenuItems(menu) > 0) {
    // The entry is added under a placeholder and renamed afterwards, because AppendMenu interprets
    // characters such as "(" and "/" in its text while SetMenuItemText takes the text literally.
    static const unsigned char kPlaceholder[] = {1, 'X'};
    ::AppendMenu(menu, kPlaceholder);
    Str255 command = {};
    GetIndString(command, kCustomSizeCommandList, 1);
    SetMenuItemText(menu, CountMenuItems(menu), command);
    // The zero makes ItemAt return null for this entry, and OnCommonOutputSizeItem takes that as
    // the request for the custom-size dialog.
    SetMenuItemRefCon(menu, CountMenuItems(menu), 0);
  }
  {
    // Adjusting the popup's range can change its value, and that change must not be heard as a
    // choice of size.
    StStopListener quiet(this);
    popup->SetMenuMinMax();
  }
  UInt32 id = mCurrentOutputSizeID;
  bool resetCrop = inResetCrop;
  // An ID the purpose no longer holds, such as that of a removed custom size, is handled like a
  // reset.
  if (inReset || id == 0 || !mAdvPurposeItem->FindSubItem(long(id))) {
    id = kDefaultOutputSizeItemID;
    resetCrop = true;
    ResetSavedCrop();
    mUnitsFlags = kSetUnitsOfItem;
  }
  SetCurrentItemID(0, id, nullptr);
  const long position = sMainUI ? sMainUI->FindItemFromSimID(popup, id) : 0;
  OnCommonOutputSizeItem(position, resetCrop, inRedraw, nullptr, popup, false, inRebuildResolution,
                         inReset);
  popup->Refresh();
  // The units request holds for this rebuild only; left in place, it would steer the units of
  // later choices too.
  mUnitsFlags = kSetUnitsNone;
}

// Rebuilds the purpose's list in group order. For example, print size A, screen size B and size C
// with pour type 0 become C, separator, A, separator, B, separator. An empty group still adds its
// separator. The method can run again on its own result, since old separators are neither copied
// nor kept.
void CAdvMain::SortAdvOutputSize(CPurposeItem* inPurpose) {
  if (!inPurpose || !inPurpose->GetSubItems()) return;
  CSimItem::SubItemList& items = *inPurpose->GetSubItems();
  TArray<CSimItem*> sorted;
  for (UInt32 pourType : {0u, kPourTypePrint, kPourTypeScreen}) {
    ExtractOutputSizeItems(items, pourType, sorted);
    AppendSeparatorItem(sorted);
  }
  // Item ID 0 marks the separators of an earlier sort. They are deleted while the list still holds
  // their pointers; the new separators are so far only in sorted and are not touched.
  for (SInt32 i = 1; i <= items.GetCount(); ++i)
    if (items[i]->GetItemID() == 0) delete items[i];
  items.RemoveAllItemsAfter(0);
  for (SInt32 i = 1; i <= sorted.GetCount(); ++i) items.AddItem(sorted[i]);
}

// Copies pointers, not items, and keeps the order the sizes had within their group. Separators
// also have pour type 0, so the ID test is what keeps them out of the first group.
void CAdvMain::ExtractOutputSizeItems(const TArray<CSimItem*>& inItems, unsigned long inPourType,
                                      TArray<CSimItem*>& outItems) {
  for (SInt32 i = 1; i <= inItems.GetCount(); ++i) {
    auto* item = dynamic_cast<COutputSizeItem*>(inItems[i]);
    if (item && item->GetItemID() != 0 && item->GetPourType() == inPourType) outItems.AddItem(item);
  }
}

void CAdvMain::AppendSeparatorItem(TArray<CSimItem*>& ioItems) {
  ioItems.AddItem(new COutputSizeItem(SSimItemDesc(0, 0, kSeparatorName, 0U, 0U, 0U, 0)));
}

// A user's choice discards the saved crop, so the new size gets its own default crop. In any other
// case a saved crop survives and is put back by SetSimpleDefaultCrop.
void CAdvMain::OnAdvOutputSizeItem(long inPosition, unsigned char inFromUser) {
  StDisableDrawInfo noDraw(sMainUI ? sMainUI->GetInfoWindow() : nullptr);
  if (inFromUser) ResetSavedCrop();
  OnCommonOutputSizeItem(inPosition, inFromUser, true, nullptr, mAdvOutputSizePopup, false, false,
                         false);
}

// Applies the size at a menu position. If the crop must change, each view is handled in turn:
// check the fit, settle purpose and units, scale, then set the crop. Otherwise only the current
// image's item, units and scale are updated. Without a purpose popup the advanced purpose is used,
// which lets both pages share the routine.
void CAdvMain::OnCommonOutputSizeItem(long inPosition, unsigned char inResetCrop,
                                      unsigned char inRedraw, LPopupButton* inPurposePopup,
                                      LPopupButton* inSizePopup, unsigned char inAllViews,
                                      unsigned char inRebuildResolution,
                                      unsigned char inResetUnits) {
  if (!sMainUI) return;
  CPurposeItem* purpose =
      inPurposePopup ? dynamic_cast<CPurposeItem*>(reinterpret_cast<CSimItem*>(
                           UUI::GetMenuItemRefCon(inPurposePopup, inPurposePopup->GetValue())))
                     : mAdvPurposeItem;
  LPopupButton* popup = inSizePopup ? inSizePopup : mAdvOutputSizePopup;
  // Kept from before the change, so that a size that does not fit can be rolled back to the one in
  // use.
  const UInt32 before = mCurrentOutputSizeID;
  SetBeforeItemID(before);
  long position = inPosition;
  COutputSizeItem* item = nullptr;
  {
    StStopListener quiet(this);
    // Position -1 asks for the default size, or for the first entry if there is no purpose.
    if (position == -1)
      position = purpose ? sMainUI->FindItemFromSimID(popup, kDefaultOutputSizeItemID) : 1;
    if (popup) popup->SetValue(SInt32(position));
    item = ItemAt(popup, position);
  }
  if (!item) {
    // The custom-size command: its dialog opens from the queue.
    if (popup && popup->GetMaxValue() != 0) {
      if (CMessageSender* sender = CMessageSender::GetCurrentSender())
        sender->PostMessage(nullptr, kMsgMakeCustomOutputSize, 0, 0, 0);
    }
    return;
  }
  const long views = inAllViews ? sMainUI->GetImageViewCount() : 1;
  // A saved crop also needs this path, because SetSimpleDefaultCrop, which restores it, is called
  // only there. With no views the other branch still updates the units.
  const bool perView =
      (inResetCrop || IsForceResetCrop(item) || !GetSavedCrop().IsEmpty()) && views > 0;
  CImage* current = sMainUI->GetImage(false);
  if (perView) {
    SetPlainUnitsFlag(this, kSetUnitsItem);
    for (long i = 1; i <= views; ++i) {
      CImageView* view = inAllViews ? sMainUI->GetIndImageView(i) : sMainUI->GetImageView(false);
      if (!view) continue;
      CImage* image = view->GetImage();
      COutputSizeItem* chosen = item;
      const bool valid =
          CheckOutputSizeItem(purpose, &chosen, inRedraw, inPurposePopup, popup, view);
      if (!valid) {
        mUnitsFlags = kSetUnitsOfCapability;
        // Views other than the current one fall back to the default size silently; only the
        // current view shows the message and moves the popup back.
        if (view != sMainUI->GetImageView(false)) {
          chosen = purpose ? dynamic_cast<COutputSizeItem*>(
                                 purpose->FindSubItem(long(kDefaultOutputSizeItemID)))
                           : nullptr;
        } else {
          ShowMessage(-20064);
          long back = sMainUI->FindItemFromSimID(popup, before);
          COutputSizeItem* previous = ItemAt(popup, back);
          // Going back is pointless if the earlier size is the one just refused or does not fit
          // either. A free crop has no fixed size to fail, so it is accepted unchecked.
          if (!previous || previous == item ||
              (!previous->IsFreeCropItem() && IsInvalidOutputSizeItem(previous, false, view))) {
            back = sMainUI->FindItemFromSimID(popup, kDefaultOutputSizeItemID);
            previous = ItemAt(popup, back);
          }
          StStopListener quiet(this);
          if (popup) popup->SetValue(SInt32(back));
          chosen = previous;
        }
      }
      const UInt32 chosenID = chosen ? chosen->GetItemID() : kDefaultOutputSizeItemID;
      // The choice is recorded first because GetPurposeItemIDAndUnits looks purpose and size up
      // again through the image. Its answer may change the purpose, so the ID is then stored a
      // second time.
      SetCurrentItemID(purpose ? purpose->GetItemID() : 0, chosenID, image);
      unsigned long purposeID = 0;
      unsigned long units = CapUnits();
      GetPurposeItemIDAndUnits(&purposeID, &units, image, inResetUnits);
      SetCurrentItemID(purposeID, 0, image);
      if (image) image->SetUnits(long(units));
      // The units and resolution controls are shared by all views, so only the current image may
      // update them.
      if (image == current || !current) {
        StIgnoreDrawCropSize noCropSize(this);
        OnUnits(sUnitsItems.GetIndex(units));
        sMainUI->BuildItemResolution(inRebuildResolution, current);
      }
      ScaleAdjust(image, !(inResetCrop && valid));
      // A failure here ends the whole call, so any remaining views and the aspect control stay as
      // they are.
      if (!SetSimpleDefaultCrop(inRedraw, purpose, chosen, inPurposePopup, popup, view)) return;
      item = chosen;
    }
  } else {
    SetPlainUnitsFlag(this, kSetUnitsImage);
    SetCurrentItemID(purpose ? purpose->GetItemID() : 0, item->GetItemID(), current);
    unsigned long purposeID = 0;
    unsigned long units = CapUnits();
    GetPurposeItemIDAndUnits(&purposeID, &units, current, inResetUnits);
    SetCurrentItemID(purposeID, 0, current);
    if (current) current->SetUnits(long(units));
    OnUnits(sUnitsItems.GetIndex(units));
    ScaleAdjust(current, !inResetCrop);
    sMainUI->BuildItemResolution(inRebuildResolution, current);
  }
  // The control is enabled only for a fixed size that would also fit with width and height
  // exchanged, hence the true passed for the swap.
  const bool aspect = sMainUI->IsAvailableCropMode() && item && !item->IsFreeCropItem() &&
                      !IsInvalidOutputSizeItem(item, true, nullptr);
  if (CPageSimple* simple = sMainUI->GetPageSimple()) UUI::Enable(simple, Fcc("sAsp"), aspect);
  SetPlainUnitsFlag(this, kSetUnitsImage);
}

// Without a purpose or an item there is nothing to test, and the choice counts as valid.
Boolean CAdvMain::CheckOutputSizeItem(CPurposeItem* inPurpose, COutputSizeItem** ioItem,
                                      unsigned char, LPopupButton*, LPopupButton*,
                                      CImageView* inView) {
  if (!inPurpose || !ioItem) return true;
  return !IsInvalidOutputSizeItem(*ioItem, false, inView);
}

// Compares the size, converted to preview pixels, with the view's preview area. A width of 9600 at
// 1200 per inch is 8 inches, or 600 pixels at a preview of 75 dpi. A size exactly as large as the
// area still fits.
Boolean CAdvMain::IsInvalidOutputSizeItem(COutputSizeItem* inItem, unsigned char inSwap,
                                          CImageView* inView) {
  if (!inItem || inItem->IsFreeCropItem() || !sMainUI) return false;
  CImageView* view = inView ? inView : sMainUI->GetImageView(false);
  CImage* image = view ? view->GetImage() : nullptr;
  double width = inItem->GetWidth();
  double height = inItem->GetHeight();
  if (GetCurrentSwapMode(image, inSwap)) std::swap(width, height);
  const double from =
      inItem->GetUnits() == kUnitPixels ? CScanner::GetDPI(kResCustomSizeSource, 0) : 1200.0;
  const double to = sMainUI->GetPreviewDPI();
  const double sizeWidth = ConvertRes_(width, from, to);
  const double sizeHeight = ConvertRes_(height, from, to);
  const TRect<double> area = GetPreviewArea(view);
  // Fits when the size at 100 percent lies inside the preview area.
  return sizeWidth > area.Width() || sizeHeight > area.Height();
}

// Derives the purpose ID and units from the recorded choice, and falls back to the default purpose
// and centimeters if either item is missing. The units value passed in is overwritten, never read.
void CAdvMain::GetPurposeItemIDAndUnits(unsigned long* outPurposeID, unsigned long* outUnits,
                                        CImage* inImage, unsigned char inResetUnits) {
  unsigned long purposeID = kDefaultPurposeItemID;
  unsigned long units = kUnitCentimeters;
  CPurposeItem* purpose = sMainUI ? sMainUI->GetPurposeItem(inImage, false) : nullptr;
  COutputSizeItem* item = sMainUI ? sMainUI->GetOutputSizeItem(inImage, purpose) : nullptr;
  if (purpose && item) {
    const bool advanced = sMainUI->IsAdvancedMode();
    const UInt32 flags = mUnitsFlags & kUnitsFlagMask;
    const UInt32 imageUnits = inImage ? UInt32(inImage->GetUnits()) : CapUnits();
    if (advanced && item->IsFreeCropItem()) {
      units = flags == kSetUnitsOfItem ? item->GetUnits() : CapUnits();
    } else if (flags == kSetUnitsOfCapability) {
      units = CapUnits();
    } else if (flags == kSetUnitsOfItem) {
      units = item->GetUnits();
    } else if (flags == kSetUnitsOfImage) {
      units = imageUnits;
    } else {
      // With no matching kSetUnitsOf request the two low bits decide: 2 takes the item's units, 1
      // the image's, and 0 or 3 the capability's.
      const UInt32 low = mUnitsFlags & 3;
      units = low == 2 ? item->GetUnits() : low == 1 ? imageUnits : CapUnits();
    }
    if (!item->IsFreeCropItem()) {
      const bool either = inImage && (inImage->GetPurItemID() & 0x8);
      purposeID = advanced || either ? item->GetPourType() : purpose->GetItemID();
    } else if (advanced) {
      // A free crop belongs to no group, so its units decide: pixels mean screen, other units mean
      // print. This comes before the reset to language units, which therefore cannot change the
      // purpose.
      purposeID = units == kUnitPixels ? kPourTypeScreen : kPourTypePrint;
      if (inResetUnits && IsUIShown()) units = LanguageUnits();
    } else {
      purposeID = purpose->GetItemID();
      units = purposeID == kPourTypeScreen ? kUnitPixels : LanguageUnits();
    }
  }
  if (outPurposeID) *outPurposeID = purposeID;
  if (outUnits) *outUnits = units;
}
