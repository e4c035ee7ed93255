// Navigation Services: the file chooser (open a file, save a file, choose
// a folder).
//
// With the display's front end open and the product's responder, the
// chooser is a modal kit dialog the person answers (platform/navigation/
// ChooserDialog.h). Otherwise the responder answers: the product's cancels
// (userCanceledErr), a test's may name a path. Either way the caller's
// object filter decides which entries are offered, and a chosen item comes
// back as a file record ('fss ') in the reply's selection.
#pragma once

#include "platform/MacTypes.h"
#include "platform/events/CarbonEvents.h"
#include "platform/events/EventRecord.h"
#include "platform/files/Files.h"
#include "platform/memory/Memory.h"
#include "platform/windowmgr/Windows.h"

using DescType = ResType;
using AEKeyword = ResType;

constexpr DescType typeNull = Fcc("null");
constexpr DescType typeFSS = Fcc("fss ");
constexpr DescType typeAEList = Fcc("list");

enum : OSErr {
  errAECoercionFail = -1700,
  errAEDescNotFound = -1701,
};

// A descriptor: a type and its data. A list ('list') holds items of one
// type one after another (the chooser's: file records).
struct AEDesc {
  DescType descriptorType = typeNull;
  Handle dataHandle = nullptr;
};
using AEDescList = AEDesc;

OSErr AEDisposeDesc(AEDesc* desc);
OSErr AECountItems(const AEDescList* list, long* count);
// The index-th item (from 1) of a list of file records, as typeFSS.
OSErr AEGetNthPtr(const AEDescList* list, long index, DescType desiredType, AEKeyword* keyword,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);

using NavDialogOptionFlags = UInt32;
enum : NavDialogOptionFlags {
  kNavNoTypePopup = 0x0001,
  kNavDontAddTranslateItems = 0x0004,
  kNavAllFilesInPopup = 0x0010,
  kNavAllowStationery = 0x0020,
  kNavAllowPreviews = 0x0040,
  kNavAllowMultipleFiles = 0x0080,
  kNavAllowInvisibleFiles = 0x0100,
  kNavSelectDefaultLocation = 0x0400,
  kNavDefaultNavDlogOptions = 0x00E4,
};

struct NavMenuItemSpec {
  UInt16 version;
  OSType menuCreator;
  OSType menuType;
  Str255 menuItemName;
  char reserved[245];
};
// A handle to NavMenuItemSpec records, one after another.
using NavMenuItemSpecArrayHandle = Handle;

struct NavDialogOptions {
  UInt16 version;
  NavDialogOptionFlags dialogOptionFlags;
  Point location;  // -1 -1: the default place
  Str255 clientName;
  Str255 windowTitle;
  Str255 actionButtonLabel;
  Str255 cancelButtonLabel;
  Str255 savedFileName;
  Str255 message;
  UInt32 preferenceKey;
  NavMenuItemSpecArrayHandle popupExtension;
  char reserved[494];
};

struct NavReplyRecord {
  UInt16 version;
  Boolean validRecord;
  Boolean replacing;
  Boolean isStationery;
  Boolean translationNeeded;
  AEDescList selection;
  SInt16 keyScript;
  Handle fileTranslation;
  UInt32 reservedFlags;
  char reserved[231];
};

// What the filter is told of an item besides its descriptor.
struct NavFileOrFolderInfo {
  UInt16 version;
  Boolean isFolder;
  Boolean visible;
  UInt32 creationDate;
  UInt32 modificationDate;
  union {
    struct {
      Boolean locked;
      Boolean resourceOpen;
      Boolean dataOpen;
      Boolean reserved1;
      UInt32 dataSize;
      UInt32 resourceSize;
      FInfo finderInfo;
    } fileInfo;
    struct {
      Boolean shareable;
      Boolean sharePoint;
      Boolean mounted;
      Boolean readable;
      Boolean writeable;
      Boolean reserved2;
      UInt32 numberOfFiles;
    } folderInfo;
  } fileAndFolder;
};

using NavFilterModes = SInt16;
enum : NavFilterModes {
  kNavFilteringBrowserList = 0,
  kNavFilteringFavorites = 1,
  kNavFilteringRecents = 2,
  kNavFilteringShortCutVolumes = 3,
  kNavFilteringLocationPopup = 4,
};

// True shows the item.
using NavObjectFilterProcPtr = Boolean (*)(AEDesc* theItem, void* info, void* callBackUD,
                                           NavFilterModes filterMode);
using NavObjectFilterUPP = NavObjectFilterProcPtr;

using NavEventCallbackMessage = SInt32;
enum : NavEventCallbackMessage {
  kNavCBEvent = 0,
  kNavCBStart = 3,
  kNavCBTerminate = 5,
  kNavCBPopupMenuSelect = 8,
};

struct NavCBRec {
  UInt16 version;
  void* context;
  WindowRef window;
  Rect customRect;
  Rect previewRect;
  struct {
    struct {
      EventRecord* event;
      void* param;  // kNavCBPopupMenuSelect: the chosen NavMenuItemSpec
    } eventDataParms;
    SInt16 itemHit;
  } eventData;
  SInt32 userAction;
};
using NavCBRecPtr = NavCBRec*;
using NavEventProcPtr = void (*)(NavEventCallbackMessage callBackSelector,
                                 NavCBRecPtr callBackParms, void* callBackUD);
using NavEventUPP = NavEventProcPtr;
using NavPreviewUPP = void*;
using NavTypeListHandle = Handle;

OSErr NavGetDefaultDialogOptions(NavDialogOptions* dialogOptions);
// The default location is a file record ('fss '): a folder to open in, or,
// with kNavSelectDefaultLocation or when it names a file, an item selected
// in its folder. Without one the chooser opens in the home folder.
OSErr NavGetFile(AEDesc* defaultLocation, NavReplyRecord* reply, NavDialogOptions* dialogOptions,
                 NavEventUPP eventProc, NavPreviewUPP previewProc, NavObjectFilterUPP filterProc,
                 NavTypeListHandle typeList, void* callBackUD);
// The reply names the new file (which is not created); replacing says that
// the person agreed to replace an existing one.
OSErr NavPutFile(AEDesc* defaultLocation, NavReplyRecord* reply, NavDialogOptions* dialogOptions,
                 NavEventUPP eventProc, OSType fileType, OSType fileCreator, void* callBackUD);
// The reply names the folder (a file record with an empty name).
OSErr NavChooseFolder(AEDesc* defaultLocation, NavReplyRecord* reply,
                      NavDialogOptions* dialogOptions, NavEventUPP eventProc,
                      NavObjectFilterUPP filterProc, void* callBackUD);
OSErr NavDisposeReply(NavReplyRecord* reply);

namespace kit::nav {
// A descriptor of a file record (its own handle; AEDisposeDesc frees it).
AEDesc MakeFSSDesc(const FSSpec& fss);
}  // namespace kit::nav
