// The icon registry: the icon families of a resource file registered once
// and handed out by icon id, and the call that puts one into a control.
//
// Module state: the current registry (sIconDB), the one constructed last,
// until it is destroyed. Main thread only.
#pragma once

#include "platform/classlib/LView.h"
#include "platform/classlib/TArray.h"
#include "platform/files/Files.h"
#include "platform/quickdraw/Icons.h"

struct SIconData {
  long iconID;
  IconRef iconRef;
};

class CIconDB {
 public:
  // inResFile -1 is the current resource file. A reference that names no
  // open file leaves the file record's name empty: nothing registers.
  CIconDB(OSType inCreator, SInt16 inResFile);
  ~CIconDB();
  CIconDB(const CIconDB&) = delete;
  CIconDB& operator=(const CIconDB&) = delete;

  // Registers the icon family of each id (the id is the icon type and the
  // resource id); ids that fail are left out without a word.
  void RegisterIcons(long inCount, const long* inIDs);
  // The icon registered under the id, or null.
  IconRef GetIcon(long inID) const;

  OSType GetCreator() const { return mCreator; }
  const FSSpec& GetFileSpec() const { return mFileSpec; }
  ArrayIndexT GetCount() const { return mIcons.GetCount(); }

  static CIconDB* GetIconDB() { return sIconDB; }

 private:
  TArray<SIconData> mIcons;
  OSType mCreator;
  FSSpec mFileSpec{};
  static CIconDB* sIconDB;
};

class UIcons {
 public:
  // Shows the registered icon in the control inPaneID of inView; a bevel
  // button's graphic is centred whether or not the icon is registered.
  // Nothing without a current registry or such a control.
  static void SetIcon(LView* inView, long inPaneID, long inIconID);
};
