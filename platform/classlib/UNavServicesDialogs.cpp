#include "platform/classlib/UNavServicesDialogs.h"

#include <cstring>

#include "platform/classlib/LException.h"

namespace UNavServicesDialogs {
namespace {

void GetSpec(const NavReplyRecord& reply, SInt32 index, FSSpec& out) {
  Size size = 0;
  if (AEGetNthPtr(&reply.selection, index, typeFSS, nullptr, nullptr, &out, sizeof out, &size) !=
      noErr)
    out = FSSpec{};
}

}  // namespace

LNavDialog::LNavDialog() { NavGetDefaultDialogOptions(&mNavOptions); }

LNavDialog::~LNavDialog() {
  NavDisposeReply(&mNavReply);
  AEDisposeDesc(&mDefaultLocation);
}

void LNavDialog::SetDefaultLocation(const FSSpec& fileSpec, bool selectIt) {
  AEDisposeDesc(&mDefaultLocation);
  mDefaultLocation = kit::nav::MakeFSSDesc(fileSpec);
  if (selectIt) {
    mNavOptions.dialogOptionFlags |= kNavSelectDefaultLocation;
  } else {
    mNavOptions.dialogOptionFlags &= ~NavDialogOptionFlags{kNavSelectDefaultLocation};
  }
}

AEDesc* LNavDialog::DefaultLocation() {
  NavDisposeReply(&mNavReply);
  return mDefaultLocation.descriptorType == typeNull ? nullptr : &mDefaultLocation;
}

bool LNavDialog::Answered(OSErr err) const {
  if (err == userCanceledErr) return false;
  if (err != noErr) throw LException(err);
  return mNavReply.validRecord;
}

bool LFileChooser::AskOpenFile(NavTypeListHandle fileTypes) {
  return Answered(NavGetFile(DefaultLocation(), &mNavReply, &mNavOptions, mEventProc, nullptr,
                             mObjectFilterProc, fileTypes, mUserData));
}

bool LFileChooser::AskChooseFolder(const FSSpec& startingItem, FSSpec& outFolder) {
  SetDefaultLocation(startingItem, false);
  return AskChooseFolder(outFolder);
}

bool LFileChooser::AskChooseFolder(FSSpec& outFolder) {
  if (!Answered(NavChooseFolder(DefaultLocation(), &mNavReply, &mNavOptions, mEventProc,
                                mObjectFilterProc, mUserData)))
    return false;
  GetSpec(mNavReply, 1, outFolder);
  return true;
}

SInt32 LFileChooser::GetNumberOfFiles() const {
  long count = 0;
  if (!mNavReply.validRecord || AECountItems(&mNavReply.selection, &count) != noErr) return 0;
  return static_cast<SInt32>(count);
}

void LFileChooser::GetFileSpec(SInt32 index, FSSpec& outFileSpec) const {
  GetSpec(mNavReply, index, outFileSpec);
}

bool LFileDesignator::AskDesignateFile(ConstStr255Param defaultName) {
  if (defaultName) std::memcpy(mNavOptions.savedFileName, defaultName, size_t(defaultName[0]) + 1);
  return Answered(NavPutFile(DefaultLocation(), &mNavReply, &mNavOptions, mEventProc, mFileType,
                             mFileCreator, nullptr));
}

void LFileDesignator::GetFileSpec(FSSpec& outFileSpec) const { GetSpec(mNavReply, 1, outFileSpec); }

}  // namespace UNavServicesDialogs
