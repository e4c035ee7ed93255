/*
 * Makes the palette's caption and value panes in code, five groups of tags with a separator above
 * each group but the first, and keeps their texts, heights and visibility current. An update asks
 * the providers for a tag's texts, then either waits in the queue or goes straight to the line,
 * whose frames are refitted before all entries are stacked anew. The panes' user constants carry
 * the shared state: 1 or 0 on a line for shown or hidden, the number of shown lines on a
 * separator, and on a value the place of its separator in mLineViews. SetupInfo has to run before
 * updates can reach a line.
 */
#include "core/uikit/CInfoWindow.h"

#include <algorithm>
#include <cstring>

#include "core/twain/CIop.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LStdControls.h"
#include "platform/classlib/LStream.h"
#include "platform/classlib/UTextTraits.h"
#include "platform/events/Events.h"
#include "platform/quickdraw/Text.h"
#include "platform/windowmgr/Menus.h"

namespace {

constexpr EInfoTag kGroup1[] = {Fcc("dVer"), Fcc("lVer"), Fcc("Intf")};
constexpr EInfoTag kGroup2[] = {Fcc("iSrc"), Fcc("PSiz"), Fcc("iWid"), Fcc("iHei")};
constexpr EInfoTag kGroup3[] = {Fcc("Colr"), Fcc("Reso"), Fcc("OpSn"), Fcc("oWid"),
                                Fcc("oHei"), Fcc("Scle"), Fcc("dSiz")};
constexpr EInfoTag kGroup4[] = {Fcc("AuTO"), Fcc("Unsh"), Fcc("Desc"), Fcc("Dust"),
                                Fcc("grcC"), Fcc("grcG"), Fcc("AuGa"), Fcc("AuEt"),
                                Fcc("SaAu"), Fcc("HihQ"), Fcc("Cali")};
constexpr EInfoTag kGroup5[] = {Fcc("ColS"), Fcc("SiCK")};

constexpr PaneIDT kLineView = Fcc("infV");
constexpr PaneIDT kCaption = Fcc("titl");
constexpr PaneIDT kValue = Fcc("text");
constexpr PaneIDT kLastLine = Fcc("dumy");

// A pane's fields as a layout holds them, so that panes made here are made
// as the reanimator makes them.
class PaneFields {
 public:
  // The order and the integer sizes written here are those the pane's stream constructor reads
  // back, so a changed type or position shifts every field after it. View or StaticText appends
  // its own fields behind these.
  PaneFields(PaneIDT id, SInt32 left, SInt32 top, SInt16 width, SInt16 height, ResIDT traits) {
    mStream << SInt32(id) << left << top << width << height << UInt8{0} << true << true << SInt32{0}
            << SInt16(traits);
  }
  // A view's: image size taken from the frame, unit 1, no reconciling.
  PaneFields& View() {
    mStream << SInt32{0} << SInt32{0} << SInt32{1} << SInt32{1} << false;
    return *this;
  }
  // A static text's control fields.
  PaneFields& StaticText() {
    mStream << SInt32{0} << SInt32{0} << SInt32{0} << SInt32{0} << UInt32{Fcc("ictl")}
            << SInt16{kControlStaticTextProc} << UInt8{0};
    return *this;
  }
  // Makes the pane inside super.
  template <class T>
  T* Make(LView* super) {
    // Writing left the marker at the end; the constructor has to read from the first field.
    mStream.SetMarker(0, streamFrom_Start);
    // A pane made from a stream goes into the default view, which is global state. It is put back
    // on both ways out, or panes made later would land in this super.
    LView* saved = LPane::GetDefaultView();
    LPane::SetDefaultView(super);
    T* pane = nullptr;
    try {
      pane = new T(&mStream);
    } catch (...) {
      LPane::SetDefaultView(saved);
      throw;
    }
    LPane::SetDefaultView(saved);
    pane->FinishCreate();
    return pane;
  }

 private:
  LHandleStream mStream;
};

// The pane's top in its superview's image.
SInt32 ImageTop(const LPane* pane) {
  // Both locations are taken in the same coordinates, so their difference drops the scroll
  // position: an image at -40 and a pane at 10 give a top of 50. Without a superview the origin
  // stays 0.
  SPoint32 origin{0, 0}, at{0, 0};
  if (LView* super = pane->GetSuperView()) super->GetImageLocation(origin);
  pane->GetFrameLocation(at);
  return at.v - origin.v;
}

SInt16 FrameWidth(const LPane* pane) {
  SDimension16 size;
  pane->GetFrameSize(size);
  return size.width;
}

SInt16 FrameHeight(const LPane* pane) {
  SDimension16 size;
  pane->GetFrameSize(size);
  return size.height;
}

}  // namespace

// Each tag also serves as the pane ID of its line, so a tag may stand in one group only. A new
// group needs kInfoGroupCount raised as well.
const SInfoGroup sInfoTags[kInfoGroupCount] = {{SInt16(std::size(kGroup1)), kGroup1},
                                               {SInt16(std::size(kGroup2)), kGroup2},
                                               {SInt16(std::size(kGroup3)), kGroup3},
                                               {SInt16(std::size(kGroup4)), kGroup4},
                                               {SInt16(std::size(kGroup5)), kGroup5}};

CInfoWindow* CInfoWindow::sInfoWindow = nullptr;

// The two fields of its own follow the base window's in the layout, caption width first. The line
// height is the text size plus 4, so size 9 gives 13.
CInfoWindow::CInfoWindow(LStream* inStream) : CVXWindow(inStream) {
  *inStream >> mCaptionWidth >> mTextTraitsID;
  TextTraitsRecord traits;
  UTextTraits::LoadTextTraits(mTextTraitsID, traits);
  mLineHeight = SInt16(traits.size + 4);
  sInfoWindow = this;
}

CInfoWindow::~CInfoWindow() {
  if (sInfoWindow == this) sInfoWindow = nullptr;
}

// With a separator height of 3 the view is 7 high and the line inside starts at 2 and is 5 high,
// which fills the view to its bottom.
LView* CInfoWindow::MakeSeparator(LView* inSuper, SInt32 inTop) {
  auto* view = PaneFields(0, 0, inTop, mPaletteWidth, SInt16(mSeparatorHeight + 4), 0)
                   .View()
                   .Make<LView>(inSuper);
  PaneFields(0, 0, 2, mPaletteWidth, SInt16(mSeparatorHeight + 2), 0).Make<LSeparatorLine>(view);
  return view;
}

// The tag becomes the line's pane ID, by which SetInformation finds it. Caption and value have the
// same IDs in every line, so they must be looked up inside their line, not in the window. The
// caller advances mNextLine.
LView* CInfoWindow::MakeLine(PaneIDT inTag, ArrayIndexT inSeparator) {
  auto* line = PaneFields(inTag, 0, mNextLine, mPaletteWidth, SInt16(mValueLineHeight + 4), 0)
                   .View()
                   .Make<LView>(mLines);
  line->SetUserCon(1);
  PaneFields(kCaption, 0, 2, mCaptionWidth, mLineHeight, mTextTraitsID)
      .StaticText()
      .Make<LStaticText>(line);
  auto* value = PaneFields(kValue, mCaptionWidth, 2, mValueWidth, mValueLineHeight, mTextTraitsID)
                    .StaticText()
                    .Make<LStaticText>(line);
  // A pointer does not fit the user constant: the separator's place in the
  // lines stands for it (0 for none).
  value->SetUserCon(inSeparator);
  return line;
}

// Neither mNextLine nor mLineViews is reset here, so a second call would add another set of lines
// below the first. With a line height of 13, the 27 lines take 17 each and the four separators 7
// each, so grown ends at 459 + 28 = 487.
void CInfoWindow::SetupInfo() {
  mLines = dynamic_cast<LView*>(FindPaneByID(kLineView));
  if (!mLines) return;
  Rect frame;
  mLines->CalcLocalFrameRect(frame);
  mPaletteWidth = SInt16(frame.right - frame.left);
  mSeparatorHeight = 3;
  mValueWidth = SInt16(mPaletteWidth - mCaptionWidth);
  mValueLineHeight = mLineHeight;
  const SInt16 width = FrameWidth(this);
  ResizeWindowTo(width, 0);
  SInt32 grown = 0;
  for (SInt16 group = 0; group < kInfoGroupCount; ++group) {
    ArrayIndexT separator = 0;
    LView* separatorView = nullptr;
    if (group > 0) {
      separatorView = MakeSeparator(mLines, mNextLine);
      separatorView->SetUserCon(0);
      const SInt32 height = mSeparatorHeight + 4;
      mNextLine += height;
      // The place is kept in each value of the group, so entries of mLineViews must not be removed
      // or moved afterwards.
      separator = mLineViews.AddItem(separatorView);
      grown += height;
    }
    for (SInt16 k = 0; k < sInfoTags[group].count; ++k) {
      LView* line = MakeLine(sInfoTags[group].tags[k], separator);
      const SInt32 height = mValueLineHeight + 4;
      mNextLine += height;
      mLineViews.AddItem(line);
      if (separatorView) separatorView->SetUserCon(separatorView->GetUserCon() + 1);
      grown += height;
    }
  }
  mLineViews.AddItem(
      PaneFields(kLastLine, 0, mNextLine, mPaletteWidth, 0, 0).View().Make<LView>(mLines));
  ResizeWindowTo(width, SInt16(grown));
  mLines->CalcPortFrameRect(frame);
  ResizeWindowTo(width, SInt16(frame.bottom - frame.top));
}

// Only the pointer is kept and it is used at each update, so the provider has to outlive those
// calls. The order of adding counts: the first provider that knows a tag answers for it.
void CInfoWindow::AddInfoProvider(CInfoProvider* inProvider) { mProviders.AddItem(inProvider); }

void CInfoWindow::UpdateInfo(EInfoTag inTag) {
  // The provider is asked now even when the update is queued, so an entry holds the setting as it
  // was at this call. A tag queued twice gives two entries, and the later one wins because they
  // are applied in order. An unknown tag leaves its line as it is.
  auto one = [this](EInfoTag tag) {
    SInfoCache update;
    update.tag = tag;
    if (!GetInformation(tag, update.caption, update.value, &update.hide, &update.disable,
                        &update.truncate))
      return;
    if (mDrawDisable.Get() > 0) {
      mQueued.AddItem(update);
      return;
    }
    SetInformation(tag, update.caption, update.value, update.hide, update.disable, update.truncate);
  };
  if (inTag != kInfoAllTags) {
    one(inTag);
    return;
  }
  // Drawn lines are laid out and shown once, at the end.
  struct StRefreshingAll {
    explicit StRefreshingAll(CInfoWindow* inWindow) : window(inWindow) {
      if (!window) return;
      window->mLines->Hide();
      ++window->mRefreshingAll;
    }
    ~StRefreshingAll() {
      if (window) window->FinishRefreshingAll();
    }
    // Null when there are no lines or the updates will be queued; the constructor and destructor
    // then do nothing. Otherwise the destructor lays out and shows the lines even if the loop is
    // left by an exception.
    CInfoWindow* window;
  } refreshing(mLines && mDrawDisable.Get() <= 0 ? this : nullptr);
  for (const auto& group : sInfoTags)
    for (SInt16 k = 0; k < group.count; ++k) one(group.tags[k]);
}

void CInfoWindow::StartDisplay() { mReady = false; }

void CInfoWindow::FinishDisplay() {
  mReady = true;
  FlushInfo();
}

void CInfoWindow::FlushInfo() {
  // Only mReady is tested, not the disable count; mReady in turn holds back the flush alone, and
  // UpdateInfo does not look at it.
  if (!mReady || mQueued.GetCount() == 0) return;
  // Emptied before the updates run, so it never holds one already applied.
  TArray<SInfoCache> updates = mQueued;
  mQueued.RemoveItemsAt(mQueued.GetCount(), 1);
  for (ArrayIndexT i = 1; i <= updates.GetCount(); ++i) {
    const SInfoCache& u = updates[i];
    SetInformation(u.tag, u.caption, u.value, u.hide, u.disable, u.truncate);
  }
  if (mLines) {
    mLines->Refresh();
    UpdatePort();
  }
}

void CInfoWindow::DisableDraw() { mDrawDisable.AddRef(); }

SInt32 CInfoWindow::EnableDraw() {
  // An unmatched call answers 0 and leaves the count alone, so it cannot go below 0 and cancel out
  // a later DisableDraw.
  if (mDrawDisable.Get() <= 0) return 0;
  return mDrawDisable.Release();
}

Boolean CInfoWindow::GetInformation(EInfoTag inTag, unsigned char* outCaption,
                                    unsigned char* outValue, long* outHide, long* outDisable,
                                    long* outTruncate) {
  for (ArrayIndexT i = 1; i <= mProviders.GetCount(); ++i)
    if (mProviders[i]->GetInfo(inTag, outCaption, outValue, outHide, outDisable, outTruncate))
      return true;
  return false;
}

void CInfoWindow::SetInformation(EInfoTag inTag, ConstStringPtr inCaption, ConstStringPtr inValue,
                                 long inHide, long inDisable, long inTruncate) {
  if (!mLines) return;
  auto* line = dynamic_cast<LView*>(mLines->FindPaneByID(inTag));
  // The search can answer the view it starts from, so a tag equal to that view's own ID must not
  // be taken for a line.
  if (!line || line == mLines) return;
  auto* caption = dynamic_cast<LStaticText*>(line->FindPaneByID(kCaption));
  auto* value = dynamic_cast<LStaticText*>(line->FindPaneByID(kValue));
  if (!caption || !value) return;
  LPane* separator = nullptr;
  // Places start at 1, so the 0 kept by lines of the first group fails the test and leaves no
  // separator.
  if (mLineViews.ValidIndex(value->GetUserCon())) separator = mLineViews[value->GetUserCon()];

  Str255 shown;
  // The copy takes the length byte and the text; shortening works in place and the caller's string
  // is constant.
  std::memcpy(shown, inValue, size_t(inValue[0]) + 1);
  if (inTruncate == kInfoTruncate) {
    // TruncString measures in the port's current font, so the value's traits must be set first;
    // the saved state comes back at the end of the block.
    StTextState saved;
    UTextTraits::SetPortTextTraits(mTextTraitsID);
    TruncString(SInt16(FrameWidth(value) - 2), shown, truncEnd);
  }
  // Hidden while texts and frames change; LayOutAndShowLines shows the view again, here or at the
  // end of a full refresh.
  mLines->Hide();
  caption->SetDescriptor(inCaption);
  value->SetDescriptor(shown);
  AdjustTextFrame(line);
  if (inDisable == kInfoDisable) {
    caption->Disable();
    value->Disable();
  } else {
    caption->Enable();
    value->Enable();
  }
  // The line's constant still tells its former state, so the count moves only on a real change. In
  // a group of two, hiding one line gives 1, hiding it again still 1, and hiding the other gives
  // 0, which hides the separator too.
  SInt32 count = separator ? separator->GetUserCon() : 0;
  if (inHide == kInfoHide) {
    line->Hide();
    if (line->GetUserCon() != 0) --count;
    line->SetUserCon(0);
  } else {
    line->Show();
    if (line->GetUserCon() == 0) ++count;
    line->SetUserCon(1);
  }
  if (separator) {
    separator->SetUserCon(count);
    if (count > 0)
      separator->Show();
    else
      separator->Hide();
  }
  if (mRefreshingAll == 0) LayOutAndShowLines();
}

SInt32 CInfoWindow::AdjustSubViews(LView* /*inLines*/) {
  // A line's user constant says whether it is shown, a separator's how many
  // lines of its group are: both read the same way, and the empty last line
  // has no height to add.
  SInt32 position = 6, total = 12;
  for (ArrayIndexT i = 1; i <= mLineViews.GetCount(); ++i) {
    LPane* entry = mLineViews[i];
    entry->MoveBy(0, position - ImageTop(entry), false);
    if (entry->GetUserCon() <= 0) continue;
    position += FrameHeight(entry);
    total += FrameHeight(entry);
  }
  return total;
}

// Measures in the port's current font, which the caller has to set, and takes the width as a
// Fixed. An empty text counts as one line.
SInt32 CInfoWindow::GetLineCount(ConstStringPtr inText, long inWidth) const {
  const SInt32 length = inText[0];
  Ptr text = reinterpret_cast<Ptr>(const_cast<unsigned char*>(inText + 1));
  SInt32 lines = 1, start = 0;
  while (start < length) {
    // Set anew for each line, because the call changes both. An offset that is not 0 lets a word
    // wider than the line be broken inside.
    Fixed width = inWidth;
    SInt32 offset = 1;
    StyledLineBreak(text + start, length - start, 0, length - start, 0, &width, &offset);
    // Reaching the end means the rest fits; an offset of 0 or less would never advance and loop
    // for ever. For 30 characters with breaks after 12 and 22, the remaining 8 fit and the answer
    // is 3.
    if (offset >= length - start || offset <= 0) break;
    ++lines;
    start += offset;
  }
  return lines;
}

SInt32 CInfoWindow::AdjustTextFrame(LStaticText* inText, long& outHeight) {
  Str255 text;
  inText->GetDescriptor(text);
  SInt32 lines;
  {
    StTextState saved;
    UTextTraits::SetPortTextTraits(inText->GetTextTraitsID());
    // The shift turns whole pixels into a Fixed: 100 becomes 6553600.
    lines = GetLineCount(text, long(FrameWidth(inText)) << 16);
  }
  outHeight = long(mLineHeight) * lines;
  inText->ResizeFrameTo(FrameWidth(inText), SInt16(outHeight), false);
  return lines;
}

void CInfoWindow::AdjustTextFrame(LView* inLine) {
  auto* caption = dynamic_cast<LStaticText*>(inLine->FindPaneByID(kCaption));
  auto* value = dynamic_cast<LStaticText*>(inLine->FindPaneByID(kValue));
  if (!caption || !value) return;
  long captionHeight = 0, valueHeight = 0;
  AdjustTextFrame(caption, captionHeight);
  AdjustTextFrame(value, valueHeight);
  if (captionHeight > valueHeight) {
    value->ResizeFrameTo(FrameWidth(value), SInt16(captionHeight), false);
    valueHeight = captionHeight;
    // The value stands on the caption's last line.
    Str255 text;
    value->GetDescriptor(text);
    // A value that already starts with a return is left alone, so repeated fitting adds no second
    // one. An empty text needs none, and one of 255 bytes has no room for it.
    if (text[0] != 0 && text[1] != '\r' && text[0] < 255) {
      std::memmove(text + 2, text + 1, text[0]);
      text[1] = '\r';
      ++text[0];
      value->SetDescriptor(text);
    }
  }
  // The texts start 2 pixels down, so the extra 4 leaves 2 below the taller one.
  inLine->ResizeFrameTo(FrameWidth(inLine), SInt16(std::max(captionHeight, valueHeight) + 4),
                        false);
}

SInt32 CInfoWindow::GetLineImageHeight() const {
  if (!mLines) return 0;
  SDimension32 image;
  mLines->GetImageSize(image);
  return image.height;
}

// Only the bottom can differ from the current bounds, so the comparison really tests the height. A
// top of 100 and an image height of 46 give a bottom of 148.
Boolean CInfoWindow::CalcStandardBounds(Rect& outBounds) const {
  Rect now;
  GetGlobalBounds(now);
  outBounds = now;
  outBounds.bottom = SInt16(now.top + GetLineImageHeight() + 2);
  return std::memcmp(&outBounds, &now, sizeof(Rect)) == 0;
}

// The class library's attributes and the Window Manager's scope, class and group describe the same
// mode and have to change together; each branch undoes the other's attributes. As a floating
// window the palette is active along with the main window, while as an ordinary one it takes the
// activation over. Without a window as super commander, only the palette changes.
void CInfoWindow::SetAlwaysOnTop(Boolean inOnTop) {
  mAlwaysOnTop = inOnTop;
  LWindow* main = nullptr;
  if (LCommander* super = GetSuperCommander()) main = dynamic_cast<LWindow*>(super);
  if (inOnTop) {
    ClearAttribute(windAttr_Regular);
    ClearAttribute(windAttr_Targetable);
    SetAttribute(windAttr_Floating);
    SetAttribute(windAttr_HideOnSuspend);
    SetAttribute(windAttr_GetSelectClick);
    SetWindowActivationScope(mMacWindow, kWindowActivationScopeIndependent);
    HIWindowChangeClass(mMacWindow, kFloatingWindowClass);
    SetWindowGroup(mMacWindow, GetFloatingWindowGroup());
    Activate();
    if (main) main->Activate();
  } else {
    ClearAttribute(windAttr_Floating);
    ClearAttribute(windAttr_HideOnSuspend);
    ClearAttribute(windAttr_GetSelectClick);
    SetAttribute(windAttr_Regular);
    SetAttribute(windAttr_Targetable);
    SetWindowActivationScope(mMacWindow, kWindowActivationScopeAll);
    HIWindowChangeClass(mMacWindow, kDocumentWindowClass);
    SetWindowGroup(mMacWindow, GetMainWindowGroup());
    Select();
    Activate();
    if (main) main->Deactivate();
  }
}

void CInfoWindow::Click(SMouseDownEvent& inMouseDown) {
  if (!(inMouseDown.macEvent.modifiers & controlKey)) {
    CVXWindow::Click(inMouseDown);
    return;
  }
  MenuRef menu = GetMenu(kMenuID);
  if (!menu) return;
  // PopUpMenuSelect needs the menu in the menu list, and hierMenu puts it there without a title in
  // the menu bar. It is taken out again before it is disposed of.
  InsertMenu(menu, hierMenu);
  CheckMenuItem(menu, 1, mAlwaysOnTop);
  const Point where = inMouseDown.macEvent.where;
  const SInt32 choice = PopUpMenuSelect(menu, SInt16(where.v + 1), where.h, 0);
  DeleteMenu(GetMenuID(menu));
  DisposeMenu(menu);
  // The low word is the item and the high word the menu ID, so item 1 of menu 20000 comes back as
  // 0x4E200001. A dismissed menu gives 0 and changes nothing.
  if ((choice & 0xFFFF) == 1) SetAlwaysOnTop(!mAlwaysOnTop);
}

// Asks the base for a refresh whatever the caller passed.
void CInfoWindow::ResizeFrameBy(SInt16 widthDelta, SInt16 heightDelta, Boolean) {
  CVXWindow::ResizeFrameBy(widthDelta, heightDelta, true);
}

void CInfoWindow::DrawSelf() { CVXWindow::DrawSelf(); }

void CInfoWindow::Show() {
  // Before the window base pulls an unplaced window onto the screen.
  if (!mShownOnce && !IsVisible()) {
    mShownOnce = true;
    ResizeWindowTo(FrameWidth(this), SInt16(GetLineImageHeight() + 2));
    Rect bounds;
    GetGlobalBounds(bounds);
    // The layout's "not placed yet" spot: the middle of the kit's one screen.
    if (bounds.left == -30000 && bounds.top == -30000) {
      const SInt16 width = SInt16(bounds.right - bounds.left);
      const SInt16 height = SInt16(bounds.bottom - bounds.top);
      MoveWindowTo(SInt16((kit::kScreenWidth - width) / 2),
                   SInt16((kit::kScreenHeight - height) / 2));
    }
  }
  CVXWindow::Show();
}

// Closing normally just hides the palette, so its lines and providers stay in place for the next
// show. It goes through the base's closing only when the interface has failed.
void CInfoWindow::AttemptClose() {
  CIop* iop = CIop::GetIop();
  if (iop && iop->GetState() == kStateUIFailed) {
    CVXWindow::AttemptClose();
    return;
  }
  Hide();
}

// With a separator height of 3 the line starts 2 below the old bottom and is 5 high, so growing
// the window by 7 just takes it in.
void CInfoWindow::PutSeparator() {
  const SInt16 width = FrameWidth(this);
  const SInt16 height = FrameHeight(this);
  PaneFields(0, 0, height + 2, width, SInt16(mSeparatorHeight + 2), 0).Make<LSeparatorLine>(this);
  ResizeWindowBy(0, SInt16(mSeparatorHeight + 4));
}

// The pair goes into the window itself and not into mLineViews, so UpdateInfo and AdjustSubViews
// do not reach it. Both texts start one line high and are fitted once they are set; the window
// then grows by the taller one plus 4.
void CInfoWindow::PutInfoStr(ConstStringPtr inCaption, ConstStringPtr inValue) {
  const SInt16 top = SInt16(FrameHeight(this) + 2);
  auto* caption = PaneFields(kCaption, 0, top, mCaptionWidth, mLineHeight, mTextTraitsID)
                      .StaticText()
                      .Make<LStaticText>(this);
  auto* value = PaneFields(kValue, mCaptionWidth, top, SInt16(FrameWidth(this) - mCaptionWidth),
                           mLineHeight, mTextTraitsID)
                    .StaticText()
                    .Make<LStaticText>(this);
  caption->SetDescriptor(inCaption);
  value->SetDescriptor(inValue);
  long captionHeight = 0, valueHeight = 0;
  AdjustTextFrame(caption, captionHeight);
  AdjustTextFrame(value, valueHeight);
  ResizeWindowBy(0, SInt16(std::max(captionHeight, valueHeight) + 4));
}

void CInfoWindow::FinishRefreshingAll() {
  if (--mRefreshingAll == 0) LayOutAndShowLines();
}

// Callers make sure that mLines is set. The entries are moved while the arguments are worked out,
// so they stand in place before the image takes its new height; the width is kept.
void CInfoWindow::LayOutAndShowLines() {
  SDimension32 image;
  mLines->GetImageSize(image);
  mLines->ResizeImageTo(image.width, AdjustSubViews(mLines), true);
  mLines->Show();
}
