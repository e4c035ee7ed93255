// The sound pane of the preferences window: "FinS" turns the scan-finished
// sound on or off, "FinB" chooses the file in a file dialog that offers
// only sound files, and "FinE" shows the file's path. It exchanges the play
// flag and the file with the preferences record.
#pragma once

#include "core/uikit/SPrefsData.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LView.h"
#include "platform/navigation/Navigation.h"

class CSoundSelectionWindow : public LView, public LBroadcaster, public LListener {
 public:
  static constexpr ClassIDT class_ID = Fcc("SndD");
  static constexpr ResIDT kLayoutID = 406;  // the panel and its listener list

  // A kind of sound file: its file type and its name's extension
  // (length-prefixed).
  struct SSupportFile {
    OSType fileType;
    unsigned char extension[8];
  };

  explicit CSoundSelectionWindow(LStream* inStream);
  ~CSoundSelectionWindow() override;

  void Setup(const SPrefsData& inData);
  void GetSoundData(SPrefsData& ioData) const;
  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  virtual void DrowFullPathName(FSSpec inFile);

  void OnCheckplayfinishScan(long inValue);
  // The file dialog; an error other than cancel is thrown.
  void OnPlayMusicAtfinishScan();
  void InitializeSetting() {}

  // Against the current kind of files: by file type, and by the text after
  // the name's last dot regardless of case.
  static Boolean IsSupportFile(unsigned long inFileType);
  static Boolean IsSupportFile(const unsigned char* inName);

  static void NavEventProc(NavEventCallbackMessage inSelector, NavCBRecPtr inParams, void* inUser);
  static Boolean SoundFilter(AEDesc* inItem, void* inInfo, void* inUser, NavFilterModes inMode);

  static const SSupportFile sSupporMediaFiles[7];
  static const SSupportFile sSupporMidiFile[3];
  static const SSupportFile sSupporAudioFile[2];
  static const SSupportFile sSupporMp3File[2];
  static const SSupportFile* sSupportFiles;
  static const long* sSupportFileCount;

 protected:
  void FinishCreateSelf() override;

 private:
  FSSpec mSoundFile{};
  Boolean mPlay = false;
};
