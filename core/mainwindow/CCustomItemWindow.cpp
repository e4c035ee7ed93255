// The custom output-size dialog's flow: set-up, destination and units
// popups, the list of sizes, and the Add, Delete, Save and Close buttons.
// The rules for values, limits and names are in CCustomItemWindowValues.cpp.

#include "core/mainwindow/CCustomItemWindow.h"

#include <algorithm>
#include <cstring>

#include "core/advanced/AdvItems.h"
#include "core/base/ShowMessage.h"
#include "core/mainwindow/CSimItem.h"
#include "core/uikit/BalloonTables.h"
#include "core/uikit/CSimpleList.h"
#include "core/uikit/CVXEditText.h"
#include "core/uikit/UIGuards.h"
#include "core/uikit/UUI.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LPopupButton.h"
#include "platform/classlib/UReanimator.h"
#include "platform/files/FullPath.h"
#include "platform/resources/Resources.h"

namespace {

// The pane codes reappear in upper case as the messages that ListenToMessage handles, such as Tuka
// and TUKA. A renamed pane needs both changed.
constexpr PaneIDT kListPane = Fcc("Sure");
constexpr PaneIDT kNameField = Fcc("Taru");
constexpr PaneIDT kWidthField = Fcc("Haba");
constexpr PaneIDT kHeightField = Fcc("Taka");
constexpr PaneIDT kDestinationPopup = Fcc("CusY");
constexpr PaneIDT kUnitsPopup = Fcc("Cont");
constexpr PaneIDT kAddButton = Fcc("Tuka");
constexpr PaneIDT kDeleteButton = Fcc("Saku");
constexpr PaneIDT kSaveButton = Fcc("Hozo");
constexpr PaneIDT kCloseButton = Fcc("Toji");

constexpr ResIDT kControlList = 138;
// These two menus serve a window without a destination popup; otherwise the units menu is built
// from sCtmPurItemDesc.
constexpr ResIDT kPrintUnitsMenu = 17003;
constexpr ResIDT kScreenUnitsMenu = 17004;

// The templates a new size starts from.
constexpr UInt32 kPrintTemplateID = 0x41000004;
// This template is accepted even when it is a free-crop item, unlike the other two.
constexpr UInt32 kPrintTemplateAltID = 0x42000010;
constexpr UInt32 kScreenTemplateID = 0x43004000;

// The limit holds for print and screen sizes separately. At ten, ResetItemScreen switches from
// entering a new size to showing the last one.
constexpr int kMaxSizes = 10;

// Positions in a TArray start at 1. The first match wins, so ids must be unique within a list; an
// id that is not there gives null.
COutputSizeItem* FindByID(TArray<COutputSizeItem*>& inItems, UInt32 inID) {
  for (ArrayIndexT i = 1; i <= inItems.GetCount(); ++i)
    if (inItems[i]->GetItemID() == inID) return inItems[i];
  return nullptr;
}

// The dialog owns its sizes alone: they stay off the registered items,
// which the driver may release while the dialog is still open.
COutputSizeItem* Unlisted(COutputSizeItem* inSize) {
  // This takes the pointer out of the shared list but does not delete the size, so the caller
  // becomes its owner.
  CSimItem::sSimItems.Remove(inSize);
  return inSize;
}

// A copy of a size as a fresh record: id, name, width, height and units.
COutputSizeItem* CopySize(COutputSizeItem* inSize) {
  SAdvItemDesc desc{};
  desc.itemID = inSize->GetItemID();
  inSize->GetItemName(desc.name);
  // The first byte of a Pascal string is its length, so lowering it to 63 shortens the name.
  if (desc.name[0] > 63) desc.name[0] = 63;
  desc.value1 = inSize->GetWidth();
  desc.value2 = inSize->GetHeight();
  desc.value3 = inSize->GetUnits();
  // The constructor takes the other record type, so the bytes are copied across. This relies on
  // both layouts agreeing over the size of record. The pour type is not carried over and has to be
  // set by the caller.
  SSimItemDesc record;
  std::memcpy(&record, &desc, sizeof record);
  return Unlisted(new COutputSizeItem(record));
}

}  // namespace

// The row order is also the menu order. CustomDestination stores the popup position directly as
// mDestination, so print and screen must keep the positions of PrintDestination and
// ScreenDestination. Centimetres come before inches because GetIndexToUnits reads position 1 as
// centimetres.
const SCtmPurItemDesc CCustomItemWindow::sCtmPurItemDesc[2] = {
    {{kPurposeNamesID, 7, kPourTypePrint},
     2,
     {{17087, 1, kUnitCentimeters}, {17087, 2, kUnitInches}, {}}},
    {{kPurposeNamesID, 6, kPourTypeScreen}, 1, {{17087, 3, kUnitPixels}, {}, {}}},
};

const SBalloonTip CCustomItemWindow::sBalloonCustom[10] = {
    {SInt32(Fcc("Taru")), 16110, 1}, {SInt32(Fcc("Haba")), 16110, 2},
    {SInt32(Fcc("Taka")), 16110, 3}, {SInt32(Fcc("Cont")), 16110, 4},
    {SInt32(Fcc("Sure")), 16110, 5}, {SInt32(Fcc("Hozo")), 16110, 6},
    {SInt32(Fcc("Saku")), 16110, 7}, {SInt32(Fcc("Tuka")), 16110, 8},
    {SInt32(Fcc("Toji")), 16110, 9}, {SInt32(Fcc("CusY")), 16110, 10},
};

CCustomItemWindow::CCustomItemWindow(LStream* inStream) : CVXWindow(inStream) {}

// The two arrays own their sizes. mResult points at these arrays, so whoever receives it must copy
// what it needs before the window goes.
CCustomItemWindow::~CCustomItemWindow() {
  for (TArray<COutputSizeItem*>* sizes : {&mPrintItems, &mScreenItems}) {
    COutputSizeItem* size = nullptr;
    for (ArrayIndexT i = 1; sizes->FetchItemAt(i, size); ++i) delete size;
    sizes->RemoveAllItemsAfter(0);
  }
  CloseBalloonHelp(mBalloon);
}

// Looks the panes up once, after the base class has finished. A missing pane, or one of another
// class, leaves a null pointer. A window without the destination popup is a supported layout, and
// Setup then fixes the destination from the units.
void CCustomItemWindow::FinishCreateSelf() {
  CVXWindow::FinishCreateSelf();
  mList = dynamic_cast<CSimpleList*>(FindPaneByID(kListPane));
  if (mList) mList->AddListener(this);
  UReanimator::LinkListenerToControls(this, this, kControlList);
  mNameField = dynamic_cast<CVXEditText*>(FindPaneByID(kNameField));
  mWidthField = dynamic_cast<CVXEditText*>(FindPaneByID(kWidthField));
  mHeightField = dynamic_cast<CVXEditText*>(FindPaneByID(kHeightField));
  mDestinationPopup = dynamic_cast<LPopupButton*>(FindPaneByID(kDestinationPopup));
  mUnitsPopup = dynamic_cast<LPopupButton*>(FindPaneByID(kUnitsPopup));
}

// Copies the purpose's custom sizes into the two arrays, then builds the menus, clears the result
// and brings up the editing screen. The copies must come first, because CustomDestination fills
// the list from the arrays. Edits touch only these copies until the receiver of the result acts on
// them.
void CCustomItemWindow::Setup(const SUISettingInfo& inInfo) {
  mPurpose = inInfo.purpose;
  mResolution = inInfo.resolution;
  const bool screenUnits = inInfo.units == kUnitPixels;
  if (!mDestinationPopup) {
    if (mUnitsPopup) mUnitsPopup->SetMenuID(screenUnits ? kScreenUnitsMenu : kPrintUnitsMenu);
    mDestination = screenUnits ? ScreenDestination : PrintDestination;
  }

  const UInt32 listedPour = screenUnits ? kPourTypeScreen : kPourTypePrint;
  if (CSimItem::SubItemList* items = mPurpose ? mPurpose->GetSubItems() : nullptr) {
    for (ArrayIndexT i = 1; i <= items->GetCount(); ++i) {
      auto* source = dynamic_cast<COutputSizeItem*>((*items)[i]);
      if (!source || !source->IsCustomItem()) continue;
      COutputSizeItem* copy = CopySize(source);
      const bool screen = source->GetPourType() == kPourTypeScreen;
      copy->SetPourType(screen ? kPourTypeScreen : kPourTypePrint);
      (screen ? mScreenItems : mPrintItems).AddItem(copy);
      // Without a destination popup the rows are added here, since CustomDestination is not called
      // to fill the list.
      if (!mDestinationPopup && mList && source->GetPourType() == listedPour) {
        TableIndexT rows = 0, cols = 0;
        mList->GetTableSize(rows, cols);
        Str255 name;
        copy->GetItemName(name);
        // Inserting after the current last row appends. The id kept with the cell is what
        // SelectedSize later uses to find the size.
        mList->InsertCell(rows, name, SInt32(copy->GetItemID()), false);
      }
    }
  }
  if (mDestinationPopup) BuildPurposeMenu();

  mResult.saved = 0;
  mResult.itemID = 0;
  mResult.printItems = &mPrintItems;
  mResult.screenItems = &mScreenItems;
  mResult.pourType = 0;
  mResult.sameNameIDs.RemoveAllItemsAfter(0);

  if (mDestinationPopup) {
    const SInt32 position = GetPurIndex(screenUnits ? kPourTypeScreen : kPourTypePrint);
    // If the value changes, the popup's message can already have run CustomDestination by the time
    // this returns. The check below avoids doing that twice.
    mDestinationPopup->SetValue(position);
    // An unchanged value broadcasts nothing.
    if (mDestination != UInt32(position)) CustomDestination(position);
  }
  // The menu has to be complete before ResetItemScreen selects a units position in it.
  ResetUnitsMenu();
  ResetItemScreen();

  if (mNameField) mNameField->SetKeyFilter(UUIKeyFilters::PrintingCharField);
  // There is nothing to save until a size has been added or deleted.
  UUI::Disable(this, kSaveButton);
  UUI::SwitchTarget(this, kNameField);
  if (!mBalloon) mBalloon = SetBalloonHelp(this, ::sBalloonCustom, kBalloonCustomCount, nullptr);
}

void CCustomItemWindow::ListenToMessage(MessageT inMessage, void* ioParam) {
  // Only the two popups use this number. Other messages may carry something else, such as an
  // SConfParam, and the value read is then ignored. Null gives 0.
  const SInt32 value = ioParam ? *static_cast<SInt32*>(ioParam) : 0;
  switch (inMessage) {
    case Fcc("TUKA"):
      AddB();
      break;
    case Fcc("SAKU"):
      DeleteB();
      break;
    case Fcc("HOZO"):
      SaveB();
      break;
    case Fcc("TOJI"):
      CloseB();
      break;
    case Fcc("CUSY"):
      CustomDestination(value);
      break;
    case Fcc("CONT"):
      OnUnitsControl(value);
      break;
    case msg_ListSelectionChanged:
      FlungB();
      break;
    case msg_ConfirmText:
      OnConfirmDescriptor(static_cast<SConfParam*>(ioParam));
      break;
    // Editing the name, width or height can change whether Add makes sense, so the three share one
    // check.
    case Fcc("TARU"):
    case Fcc("HABA"):
    case Fcc("TAKA"):
      CheckRegisterEntry();
      break;
    default:
      break;
  }
}

Boolean CCustomItemWindow::HandleKeyPress(const EventRecord& inKeyEvent) {
  if (UUI::FrontWindow() == GetMacWindow() &&
      (UKeyFilters::IsEscapeKey(inKeyEvent) || UKeyFilters::IsCmdPeriod(inKeyEvent))) {
    // Going through the button sends its usual message, so the keyboard takes the same path as a
    // click and ends in CloseB. The key counts as handled even if the button is missing.
    if (auto* close = dynamic_cast<LControl*>(FindPaneByID(kCloseButton)))
      close->SimulateHotSpotClick(10);
    return true;
  }
  return LCommander::HandleKeyPress(inKeyEvent);
}

// ---- Popups ----

void CCustomItemWindow::BuildPurposeMenu() {
  if (!mDestinationPopup) return;
  MenuRef menu = mDestinationPopup->GetMacMenuH();
  DeleteMenuItemAll(menu);
  for (const SCtmPurItemDesc& row : sCtmPurItemDesc) AppendMenuItem(menu, row.destination);
  // Setting the limits may change the popup's value, and a message at this point would switch the
  // destination while the menu is still being set up. The limits follow the items because they
  // depend on their number.
  StStopBroadcaster quiet(mDestinationPopup);
  mDestinationPopup->SetMenuMinMax();
}

void CCustomItemWindow::BuildUnitsMenu() {
  if (!mDestinationPopup || !mUnitsPopup) return;
  MenuRef menu = mUnitsPopup->GetMacMenuH();
  DeleteMenuItemAll(menu);
  // The destination's menu item carries its pour type as refCon, which selects the table row.
  // Print gives centimetres and inches, screen gives pixels alone.
  URefCon chosen = 0;
  ::GetMenuItemRefCon(mDestinationPopup->GetMacMenuH(),
                      MenuItemIndex(mDestinationPopup->GetValue()), &chosen);
  for (const SCtmPurItemDesc& row : sCtmPurItemDesc) {
    if (row.destination.refCon != chosen) continue;
    // The second test keeps the index inside the three entries of units, whatever unitsCount says.
    for (UInt32 i = 0; i < row.unitsCount && i < 3; ++i) AppendMenuItem(menu, row.units[i]);
    break;
  }
  StStopBroadcaster quiet(mUnitsPopup);
  mUnitsPopup->SetMenuMinMax();
}

// Rebuilds the units only if there is a destination popup, since otherwise the menu comes from a
// resource. Pixels are typed as whole numbers, other units with decimals.
void CCustomItemWindow::ResetUnitsMenu() {
  if (mDestinationPopup) BuildUnitsMenu();
  SetFieldKeyFilters(GetDefaultUnits() != kUnitPixels);
}

void CCustomItemWindow::DeleteMenuItemAll(MenuRef inMenu) {
  if (!inMenu) return;
  // Deleting from the end keeps the remaining item numbers valid. An empty menu starts at 0 and
  // skips the loop, and i stops at 0 without wrapping.
  for (UInt16 i = CountMenuItems(inMenu); i >= 1; --i) DeleteMenuItem(inMenu, i);
}

void CCustomItemWindow::AppendMenuItem(MenuRef inMenu, SBuldMenuParam inEntry) {
  if (!inMenu) return;
  // AppendMenu treats characters such as a slash or a semicolon as commands. Appending a plain
  // letter and setting the real text afterwards keeps them literal.
  static const unsigned char kPlaceholder[] = {1, 'X'};
  ::AppendMenu(inMenu, kPlaceholder);
  const UInt16 item = CountMenuItems(inMenu);
  Str255 text = {};
  GetIndString(text, inEntry.listID, inEntry.index);
  SetMenuItemText(inMenu, item, text);
  SetMenuItemRefCon(inMenu, item, inEntry.refCon);
}

// Turns a pour type into a menu position counted from 1. An unknown one falls back to 1, the print
// row.
SInt32 CCustomItemWindow::GetPurIndex(unsigned long inPurposeID) {
  for (SInt32 i = 0; i < SInt32(std::size(sCtmPurItemDesc)); ++i)
    if (sCtmPurItemDesc[i].destination.refCon == inPurposeID) return i + 1;
  return 1;
}

// A screen size is in pixels at whatever position. For print, 1 means centimetres and other
// positions mean inches.
UInt32 CCustomItemWindow::GetIndexToUnits(unsigned long inPosition) {
  if (mDestination == ScreenDestination) return kUnitPixels;
  return inPosition == 1 ? kUnitCentimeters : kUnitInches;
}

// Pixels and centimetres share position 1 because both come first in their own menu.
UInt32 CCustomItemWindow::GetUnitsToIndex(unsigned long inUnits) {
  return inUnits == kUnitPixels || inUnits == kUnitCentimeters ? 1 : 2;
}

// Changes nothing, despite its name: it translates the stored position into a unit.
UInt32 CCustomItemWindow::SetUnitsValue() { return GetIndexToUnits(mUnitsPosition); }

// ---- The editing screen ----

void CCustomItemWindow::ResetItemScreen() {
  // The changes below would otherwise come back as messages. Clearing the selection, for one,
  // would call FlungB, which calls this method again.
  StStopListener quiet(this);
  TArray<COutputSizeItem*>& sizes = DestinationItems();
  Str255 defaultName = {};
  COutputSizeItem* pattern = nullptr;
  // With fewer than ten sizes the screen offers a new one, prefilled from a template. At ten the
  // last row is selected, so it can be changed or deleted but nothing can be added.
  const bool newSize = sizes.GetCount() < kMaxSizes;
  if (newSize) {
    GetDefaultName(defaultName);
    if (CSimItem::SubItemList* items = mPurpose ? mPurpose->GetSubItems() : nullptr) {
      for (ArrayIndexT i = 1; i <= items->GetCount() && !pattern; ++i) {
        auto* size = dynamic_cast<COutputSizeItem*>((*items)[i]);
        if (!size) continue;
        const UInt32 id = size->GetItemID();
        if (mDestination == ScreenDestination)
          pattern = !size->IsFreeCropItem() && id == kScreenTemplateID ? size : nullptr;
        else
          pattern = (id == kPrintTemplateID && !size->IsFreeCropItem()) || id == kPrintTemplateAltID
                        ? size
                        : nullptr;
      }
      // Without a matching template the purpose's last item serves, provided it is an output size;
      // otherwise pattern stays null.
      if (!pattern && items->GetCount() > 0)
        pattern = dynamic_cast<COutputSizeItem*>((*items)[items->GetCount()]);
    }
    if (mList) mList->UnselectAllCells();
  } else if (mList) {
    const STableCell last(kMaxSizes, 1);
    mList->SelectCell(last);
    mList->ScrollCellIntoFrame(last);
  }
  if (mList) mList->AdjustCellSize();

  Str255 name = {}, widthText = {}, heightText = {};
  unsigned long units = GetDefaultUnits();
  // For a new size nothing is selected and the values come from pattern. At ten sizes pattern is
  // null and the selected row supplies them. The lengths are also stored in mWidthValue and
  // mHeightValue for later unit changes.
  GetSelectedCellData(name, widthText, heightText, units, &mWidthValue, &mHeightValue, pattern);
  UUI::SetDescriptor(this, kNameField, newSize ? defaultName : name, false);
  UUI::SetDescriptor(this, kWidthField, widthText, false);
  UUI::SetDescriptor(this, kHeightField, heightText, false);
  mUnitsPosition = GetUnitsToIndex(units);
  if (mUnitsPopup) mUnitsPopup->SetValue(SInt32(mUnitsPosition));
  // Add and Delete are opposites here: a new size can be added, an existing one deleted.
  UUI::Enable(this, kAddButton, newSize);
  UUI::Enable(this, kDeleteButton, !newSize);
}

void CCustomItemWindow::CustomDestination(long inPosition) {
  // This must come first, because DestinationItems and GetIndexToUnits both depend on it.
  mDestination = UInt32(inPosition);
  if (mList) {
    mList->RemoveAllRows(false);
    TArray<COutputSizeItem*>& sizes = DestinationItems();
    for (ArrayIndexT i = 1; i <= sizes.GetCount(); ++i) {
      Str255 name;
      sizes[i]->GetItemName(name);
      // i counts from 1 and InsertCell takes the row to insert after, so size 1 goes after row 0
      // and becomes row 1. Drawing is left to the single Refresh below.
      mList->InsertCell(TableIndexT(i - 1), name, SInt32(sizes[i]->GetItemID()), false);
    }
    mList->Refresh();
  }
  SetFieldKeyFilters(mDestination == PrintDestination);
  // ResetItemScreen sets the popup's value, so the new units must be in the menu before it runs.
  BuildUnitsMenu();
  ResetItemScreen();
  if (mUnitsPopup) mUnitsPopup->Refresh();
}

// Follows the list selection: a chosen size is loaded into the fields, and no selection brings
// back the new-size screen. Add goes off because the entry still equals the row;
// CheckRegisterEntry turns it on once something differs.
void CCustomItemWindow::FlungB() {
  if (SelectedSize()) {
    Str255 name = {}, widthText = {}, heightText = {};
    unsigned long units = 0;
    GetSelectedCellData(name, widthText, heightText, units, &mWidthValue, &mHeightValue, nullptr);
    UUI::Enable(this, kDeleteButton);
    UUI::Disable(this, kAddButton);
    UUI::SetDescriptor(this, kNameField, name, false);
    UUI::SetDescriptor(this, kWidthField, widthText, false);
    UUI::SetDescriptor(this, kHeightField, heightText, false);
    // The window is still listening here, so a changed position comes back to OnUnitsControl,
    // which updates mUnitsPosition.
    if (mUnitsPopup) mUnitsPopup->SetValue(SInt32(GetUnitsToIndex(units)));
  } else {
    ResetItemScreen();
  }
  UUI::UpdatePort(this);
}

void CCustomItemWindow::OnUnitsControl(long inPosition) {
  // Setting the popup and refilling the fields must not send messages back here. For the same
  // reason CheckRegisterEntry is called directly at the end.
  StStopListener quiet(this);
  mUnitsPosition = UInt32(inPosition);
  if (mUnitsPopup) mUnitsPopup->SetValue(SInt32(inPosition));
  const UInt32 units = SetUnitsValue();
  // The fields are refilled from the stored lengths rather than from their text. mUnitsPosition
  // has to be set before this, since SetUnitsValue reads it.
  SetValueToEditText(mWidthField, &mWidthValue, units);
  SetValueToEditText(mHeightField, &mHeightValue, units);
  CheckRegisterEntry();
}

void CCustomItemWindow::CheckRegisterEntry() {
  Str255 name = {}, widthText = {}, heightText = {};
  UUI::GetDescriptor(this, kNameField, name);
  // Savearia passes the name through the same adjustment, so the check sees the name that would be
  // stored.
  AdjustTitleString(name);
  UUI::GetDescriptor(this, kWidthField, widthText);
  UUI::GetDescriptor(this, kHeightField, heightText);
  bool enable = name[0] != 0 && widthText[0] != 0 && heightText[0] != 0;
  if (enable && SelectedSize()) {
    Str255 rowName = {}, rowWidth = {}, rowHeight = {};
    unsigned long rowUnits = 0;
    // The null pointers keep this comparison from overwriting the lengths being edited.
    GetSelectedCellData(rowName, rowWidth, rowHeight, rowUnits, nullptr, nullptr, nullptr);
    // Names are compared with case and accents, so changing Photo to photo is enough to enable
    // Add.
    enable =
        !(EqualString(rowName, name, true, true) && EqualString(rowWidth, widthText, true, true) &&
          EqualString(rowHeight, heightText, true, true) && rowUnits == SetUnitsValue());
  }
  UUI::Enable(this, kAddButton, enable);
}

// ---- Buttons ----

void CCustomItemWindow::AddB() {
  const UInt32 units = GetIndexToUnits(mUnitsPopup ? mUnitsPopup->GetValue() : mUnitsPosition);
  // A pair of lengths that fails the check is reported and nothing is stored. The focus goes to
  // the width so that it can be corrected.
  if (!CheckRatioLimitsValue(mWidthValue, mHeightValue, units)) {
    ShowMessage(-20060);
    UUI::SwitchTarget(this, kWidthField);
    return;
  }
  Savearia();
  UUI::Enable(this, kSaveButton);
}

// Stores the entry as a new size or over an existing one, as IsAddedTargetItem decides through id
// and replace. If it returns false, nothing changes and the focus moves to the list.
void CCustomItemWindow::Savearia() {
  const UInt32 units = SetUnitsValue();
  Str255 name = {};
  UUI::GetDescriptor(this, kNameField, name);
  AdjustTitleString(name);
  unsigned long id = 0;
  Boolean replace = false;
  if (!IsAddedTargetItem(name, id, replace)) {
    UUI::SwitchTarget(this, kListPane);
    return;
  }

  // Lengths are kept in 1/1200 inch, pixel sizes in whole pixels.
  const bool pixels = units == kUnitPixels;
  // A width of 2 inches is stored as 2400, and so is 5.08 cm, because lengths go through inches. A
  // screen width of 640 pixels stays 640.
  const double width = pixels ? mWidthValue.GetPx(0, true) : mWidthValue.GetIn(-1, false) * 1200;
  const double height = pixels ? mHeightValue.GetPx(0, true) : mHeightValue.GetIn(-1, false) * 1200;
  const UInt32 pourType = DestinationPourType();
  TArray<COutputSizeItem*>& sizes = DestinationItems();
  if (!replace) {
    SAdvItemDesc desc{};
    desc.itemID = UInt32(id);
    desc.nameIndex = 0;
    // The name is cut to 63 characters, and the list row and the comparison further down use this
    // shortened form.
    const UInt8 length = std::min<UInt8>(name[0], 63);
    desc.name[0] = length;
    std::memcpy(desc.name + 1, name + 1, length);
    desc.value1 = width;
    desc.value2 = height;
    desc.value3 = units;
    SSimItemDesc record;
    std::memcpy(&record, &desc, sizeof record);
    COutputSizeItem* size = Unlisted(new COutputSizeItem(record));
    size->SetPourType(pourType);
    sizes.AddItem(size);
    if (mList) {
      TableIndexT rows = 0, cols = 0;
      mList->GetTableSize(rows, cols);
      mList->InsertCell(rows, desc.name, SInt32(id), true);
      mList->AdjustCellSize();
    }
    mResult.pourType = pourType;
    UUI::Disable(this, kDeleteButton);
    // The new name is compared with the purpose's own items, not with the copies in this window.
    // The id recorded is that of the new size, and the break records it once even if several items
    // share the name.
    if (CSimItem::SubItemList* items = mPurpose ? mPurpose->GetSubItems() : nullptr) {
      for (ArrayIndexT i = 1; i <= items->GetCount(); ++i) {
        Str255 other;
        (*items)[i]->GetItemName(other);
        if (EqualString(other, desc.name, true, true)) {
          mResult.sameNameIDs.AddItem(id);
          break;
        }
      }
    }
  } else if (COutputSizeItem* size = FindByID(sizes, UInt32(id))) {
    // Replacing keeps the object, its id and its name, so the list row needs no change. The
    // lengths, units and pour type are set anew.
    size->SetPourType(pourType);
    size->SetWidth(width);
    size->SetHeight(height);
    size->SetUnits(units);
    UUI::Disable(this, kDeleteButton);
    mResult.pourType = pourType;
  }
  // The result names the size added or changed last; DeleteB clears it if that size is removed.
  mResult.itemID = UInt32(id);
  ResetItemScreen();
  UUI::SwitchTarget(this, kNameField);
  UUI::SelectAllText(this, kNameField);
}

void CCustomItemWindow::DeleteB() {
  COutputSizeItem* size = SelectedSize();
  if (!size) return;
  Str255 name;
  size->GetItemName(name);
  // An answer of 0 keeps the size and returns the focus to the list.
  if (ShowMessage(-20061, name) == 0) {
    UUI::SwitchTarget(this, kListPane);
    return;
  }
  TArray<COutputSizeItem*>& sizes = DestinationItems();
  // The row is read while the selection still exists. mList cannot be null here, since
  // SelectedSize would have returned null.
  const STableCell row = mList->GetFirstSelectedCell();
  sizes.Remove(size);
  // The id is compared before the delete, while size is still valid, so that the result does not
  // name a size that is gone.
  if (mResult.itemID == size->GetItemID()) mResult.itemID = 0;
  delete size;
  UUI::Enable(this, kSaveButton);
  mList->RemoveRows(1, row.row, true);
  mList->AdjustCellSize();
  // There is now room for a new size, so this returns to the new-size screen.
  ResetItemScreen();
  UUI::SwitchTarget(this, kNameField);
}

void CCustomItemWindow::SaveB() {
  mResult.saved = 1;
  Hide();
  // The result must go out before the window closes, because it points at arrays whose sizes the
  // destructor deletes.
  BroadcastMessage(kMsgCustomItemResult, &mResult);
  ProcessCommand(cmd_Close, nullptr);
}

void CCustomItemWindow::CloseB() {
  // The result is broadcast on this path too, with the edited arrays still attached, so the
  // receiver has to test saved before using them.
  mResult.saved = 0;
  Hide();
  BroadcastMessage(kMsgCustomItemResult, &mResult);
  ProcessCommand(cmd_Close, nullptr);
}

// ---- Helpers ----

TArray<COutputSizeItem*>& CCustomItemWindow::DestinationItems() {
  // Anything other than ScreenDestination counts as print, here and in the two methods below, so
  // the three agree.
  return mDestination == ScreenDestination ? mScreenItems : mPrintItems;
}

TArray<COutputSizeItem*>& CCustomItemWindow::OtherItems() {
  return mDestination == ScreenDestination ? mPrintItems : mScreenItems;
}

UInt32 CCustomItemWindow::DestinationPourType() const {
  return mDestination == ScreenDestination ? kPourTypeScreen : kPourTypePrint;
}

// Finds the size by the id kept in the cell, not by row number. The result is null without a list,
// without a valid selection or when the id is not among the current destination's sizes.
COutputSizeItem* CCustomItemWindow::SelectedSize() {
  if (!mList) return nullptr;
  const STableCell cell = mList->GetFirstSelectedCell();
  if (!mList->IsValidCell(cell)) return nullptr;
  SInt32 id = 0;
  mList->GetItemData(cell, &id);
  return FindByID(DestinationItems(), UInt32(id));
}

// Filters act on keys as they are typed, so they have to be set again when the destination
// changes. Screen sizes accept whole numbers, print sizes decimals.
void CCustomItemWindow::SetFieldKeyFilters(Boolean inDecimal) {
  const TEKeyFilterFunc filter =
      inDecimal ? UUIKeyFilters::DecimalField : UKeyFilters::IntegerField;
  if (mWidthField) mWidthField->SetKeyFilter(filter);
  if (mHeightField) mHeightField->SetKeyFilter(filter);
}
