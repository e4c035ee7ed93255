#include "core/advanced/CPageAdvanced.h"

#include <iterator>
#include <new>

#include "core/advanced/CAdvImage.h"
#include "core/advanced/CAdvMain.h"
#include "core/mainwindow/NotYetBuilt.h"
#include "core/tone/CAdvTone.h"
#include "core/uikit/CImageView.h"
#include "core/uikit/CInfoWindow.h"
#include "core/uikit/UUI.h"
#include "platform/Exception.h"
#include "platform/classlib/UReanimator.h"
#include "platform/memory/Memory.h"

CVellumixUI* CPageAdvanced::sMainUI = nullptr;

const CPageAdvanced::SAdvancedIcon CPageAdvanced::sAdvancedIcon[15] = {
    {Fcc("KPro"), 20003}, {Fcc("Cha1"), 20000}, {Fcc("TnBC"), 20104}, {Fcc("TnGm"), 20105},
    {Fcc("TnHg"), 20106}, {Fcc("TnCv"), 20107}, {Fcc("TnBW"), 30007}, {Fcc("ToSe"), 20118},
    {Fcc("OsIC"), 20400}, {Fcc("ToLo"), 20100}, {Fcc("ToSa"), 20101}, {Fcc("stHo"), 20202},
    {Fcc("icWi"), 20201}, {Fcc("stVe"), 20202}, {Fcc("icHe"), 20201},
};

namespace {

const short sFloatingWindows[] = {1003, 1004, 1005, 1006, 1008, 1007};

// A controller that cannot be had ends the page's creation.
template <class T>
T* MakeController(CPageAdvanced* inPage) {
  T* controller = new (std::nothrow) T(inPage);
  if (!controller) {
    OSErr err = MemError();
    ThrowOSErr_(err ? err : memFullErr);
  }
  return controller;
}

}  // namespace

LView* MainWindowViewOf(LView* inPage) {
  LView* view = inPage;
  while (view && view->GetSuperView()) view = view->GetSuperView();
  return view;
}

CPageAdvanced::CPageAdvanced(LStream* inStream) : LView(inStream) {}

CPageAdvanced::~CPageAdvanced() {
  delete mAdvMain;
  mAdvMain = nullptr;
  delete mAdvImage;
  mAdvImage = nullptr;
  delete mAdvTone;
  mAdvTone = nullptr;
  mSections.RemoveAllItemsAfter(0);
}

void CPageAdvanced::FinishCreateSelf() {
  LView* mainWindow = MainWindowViewOf(this);
  mAdvMain = MakeController<CAdvMain>(this);
  UReanimator::LinkListenerToControls(mAdvMain, this, kListenerList);
  UUI::AddListener(mainWindow, Fcc("ImgV"), mAdvMain);
  mAdvImage = MakeController<CAdvImage>(this);
  UReanimator::LinkListenerToControls(mAdvImage, this, kListenerList);
  UUI::AddListener(mainWindow, Fcc("ImgV"), mAdvImage);
  mAdvTone = MakeController<CAdvTone>(this);
  UReanimator::LinkListenerToControls(mAdvTone, this, kListenerList);
  UUI::AddListener(mainWindow, Fcc("ImgV"), mAdvTone);
  // The page's own links, the icons and the sections.
  ui::NotYetBuilt("CPageAdvanced::FinishCreateSelf");
}

long CPageAdvanced::GetFloatingWindowID(short** outIDs) {
  *outIDs = const_cast<short*>(sFloatingWindows);
  return long(std::size(sFloatingWindows));
}

// ---- Operations still to come ----

void CPageAdvanced::Initialize() { ui::NotYetBuilt("CPageAdvanced::Initialize"); }
void CPageAdvanced::ListenToMessage(MessageT, void*) {
  ui::NotYetBuilt("CPageAdvanced::ListenToMessage");
}
void CPageAdvanced::HandleMessage(SInt32, unsigned long, unsigned long) {
  ui::NotYetBuilt("CPageAdvanced::HandleMessage");
}
void CPageAdvanced::ShowToneWindow(short) { ui::NotYetBuilt("CPageAdvanced::ShowToneWindow"); }
void CPageAdvanced::AppendView(LView*, long) { ui::NotYetBuilt("CPageAdvanced::AppendView"); }
void CPageAdvanced::AdjustViews(LView*) { ui::NotYetBuilt("CPageAdvanced::AdjustViews"); }
void CPageAdvanced::OnExpandView(LView*, long) { ui::NotYetBuilt("CPageAdvanced::OnExpandView"); }
void CPageAdvanced::ShowHideView(LView*, long, bool, bool) {
  ui::NotYetBuilt("CPageAdvanced::ShowHideView");
}
void CPageAdvanced::HandleShowHideView() { ui::NotYetBuilt("CPageAdvanced::HandleShowHideView"); }

// ---- Guards ----

StDisableDrawSelf::StDisableDrawSelf(CImageView* inView)
    : StDisableOpr(inView ? inView->GetDrawSuspension() : nullptr) {}

StDisableDrawInfo::StDisableDrawInfo(CInfoWindow* inPalette) : mPalette(inPalette) {
  if (mPalette) mPalette->DisableDraw();
}

StDisableDrawInfo::~StDisableDrawInfo() {
  if (mPalette && mPalette->EnableDraw() == 0) mPalette->FlushInfo();
}
