// The class library's file dialogs on Navigation Services: LFileChooser
// opens a file or chooses a folder, LFileDesignator names a file to save.
// Each keeps its dialog options, default location and filter between asks,
// and the reply of the last ask. A cancel answers false; any other error
// of Navigation Services is thrown as an LException.
#pragma once

#include "platform/navigation/Navigation.h"

namespace UNavServicesDialogs {

// What both dialogs keep: the options, the default location and the reply.
class LNavDialog {
 public:
  LNavDialog();
  ~LNavDialog();
  LNavDialog(const LNavDialog&) = delete;
  LNavDialog& operator=(const LNavDialog&) = delete;

  NavDialogOptions* GetDialogOptions() { return &mNavOptions; }
  void SetEventProc(NavEventProcPtr eventProc) { mEventProc = eventProc; }
  // Opens in the item's folder with the item selected (selectIt) or in the
  // item itself when it is a folder.
  void SetDefaultLocation(const FSSpec& fileSpec, bool selectIt);
  bool IsValid() const { return mNavReply.validRecord; }
  const NavReplyRecord& GetNavReply() const { return mNavReply; }

 protected:
  AEDesc* DefaultLocation();
  // Takes the answer of a Navigation call into the reply: true when a
  // valid one came, false on a cancel; other errors are thrown.
  bool Answered(OSErr err) const;

  NavDialogOptions mNavOptions{};
  NavReplyRecord mNavReply{};
  AEDesc mDefaultLocation{};
  NavEventProcPtr mEventProc = nullptr;
};

class LFileChooser : public LNavDialog {
 public:
  void SetObjectFilterProc(NavObjectFilterProcPtr filterProc) { mObjectFilterProc = filterProc; }
  void SetCallBackData(void* userData) { mUserData = userData; }

  // True when the person chose a file.
  bool AskOpenFile(NavTypeListHandle fileTypes = nullptr);
  // True when the person chose a folder; its file record goes to outFolder.
  bool AskChooseFolder(const FSSpec& startingItem, FSSpec& outFolder);
  bool AskChooseFolder(FSSpec& outFolder);

  SInt32 GetNumberOfFiles() const;
  // index counts from 1.
  void GetFileSpec(SInt32 index, FSSpec& outFileSpec) const;

 private:
  NavObjectFilterProcPtr mObjectFilterProc = nullptr;
  void* mUserData = nullptr;
};

class LFileDesignator : public LNavDialog {
 public:
  void SetFileType(OSType fileType) { mFileType = fileType; }
  void SetFileCreator(OSType creator) { mFileCreator = creator; }

  // True when the person named a file; the file is not created.
  bool AskDesignateFile(ConstStr255Param defaultName);
  void GetFileSpec(FSSpec& outFileSpec) const;
  bool IsReplacing() const { return mNavReply.replacing; }

 private:
  OSType mFileType = 0;
  OSType mFileCreator = 0;
};

}  // namespace UNavServicesDialogs
