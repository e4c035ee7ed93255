// The scan-finished sound: a cooperative worker that plays one sound file
// through movie services for at most a given number of ticks per pass, then
// suspends until it is resumed for the next pass. The main window keeps one
// for the previews; the controller makes one for the end of a scan and
// waits for it.
#pragma once

#include "core/base/CThread.h"
#include "core/base/Values.h"
#include "platform/files/Files.h"

class CSoundThread : public CThread {
 public:
  CSoundThread();
  CSoundThread(const FSSpec& file, long limitTicks);
  ~CSoundThread() override;

  // Stops a pass in progress at its next step and waits, yielding, until
  // the thread has suspended; then takes the next file and limit. The
  // caller resumes the thread.
  void SetPlayInfo(const FSSpec& file, long limitTicks);
  void Run() override;

  // Players inside movie services: the first entering enters them, the
  // last leaving leaves them, so several may play at once.
  static CRefCount sReference;

 private:
  void Play(UInt32 deadline);

  FSSpec mFile{};
  Boolean mStop = false;
  SInt32 mLimit = 0;
};
