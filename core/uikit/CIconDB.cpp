/*
 * Registers icon families with Icon Services under one creator code and keeps the returned
 * references in a list searched by id. The constructor resolves the resource file and makes the
 * registry current; RegisterIcons must run before UIcons::SetIcon can find an icon, and the
 * destructor undoes the registrations. GetIcon hands out its reference without acquiring it for
 * the caller.
 */
#include "core/uikit/CIconDB.h"

#include <algorithm>

#include "platform/classlib/LBevelButton.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LGABevelButtonImp.h"
#include "platform/resources/Resources.h"
#include "platform/windowmgr/Controls.h"

CIconDB* CIconDB::sIconDB = nullptr;

CIconDB::CIconDB(OSType inCreator, SInt16 inResFile) : mCreator(inCreator) {
  SInt16 file = inResFile == -1 ? CurResFile() : inResFile;
  if (vx::GetResFileSpec(file, &mFileSpec) != noErr) mFileSpec.name[0] = 0;
  sIconDB = this;
}

CIconDB::~CIconDB() {
  // A registry built later may have become the current one, and its pointer must survive this
  // destructor.
  if (sIconDB == this) sIconDB = nullptr;
  for (ArrayIndexT i = 1; i <= mIcons.GetCount(); ++i)
    UnregisterIconRef(mCreator, static_cast<OSType>(mIcons[i].iconID));
}

void CIconDB::RegisterIcons(long inCount, const long* inIDs) {
  if (mFileSpec.name[0] == 0 || !inIDs) return;  // no file, nothing to register
  for (long i = 0; i < inCount; ++i) {
    long id = inIDs[i];
    IconRef ref = nullptr;
    // Resource ids are 16 bits wide, so an id must lie within -32768 to 32767 to name the intended
    // family.
    if (RegisterIconRefFromResource(mCreator, static_cast<OSType>(id), &mFileSpec,
                                    static_cast<SInt16>(id), &ref) == noErr &&
        ref) {
      mIcons.AddItem({id, ref});
    }
  }
}

IconRef CIconDB::GetIcon(long inID) const {
  for (ArrayIndexT i = 1; i <= mIcons.GetCount(); ++i) {
    // If an id was registered twice, the earlier entry wins.
    if (mIcons[i].iconID == inID) return mIcons[i].iconRef;
  }
  return nullptr;
}

void UIcons::SetIcon(LView* inView, long inPaneID, long inIconID) {
  CIconDB* db = CIconDB::GetIconDB();
  if (!inView || !db) return;
  auto* control = dynamic_cast<LControlPane*>(inView->FindPaneByID(static_cast<PaneIDT>(inPaneID)));
  if (!control) return;
  if (IconRef icon = db->GetIcon(inIconID)) {
    ControlButtonContentInfo content{};
    content.contentType = kControlContentIconRef;
    content.u.iconRef = icon;
    control->SetDataTag(0, kControlIconContentTag, sizeof content, &content);
  }
  if (auto* bevel = dynamic_cast<LBevelButton*>(control)) {
    SInt16 centred = kControlBevelButtonAlignCenter;
    bevel->SetDataTag(0, kControlBevelButtonGraphicAlignTag, sizeof centred, &centred);
  }
}
