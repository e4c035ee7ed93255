// Scope guards: each changes one piece of interface state for the life of a
// local object and restores what it changed, and only that, when it ends.
#pragma once

#include "platform/classlib/LAttachment.h"
#include "platform/classlib/LBroadcaster.h"
#include "platform/classlib/LView.h"
#include "platform/classlib/UDrawingState.h"

class StStopListener {
 public:
  explicit StStopListener(LListener* inListener);
  ~StStopListener();
  StStopListener(const StStopListener&) = delete;
  StStopListener& operator=(const StStopListener&) = delete;

 private:
  LListener* mListener;
  Boolean mStopped = false;
};

class StStartListener {
 public:
  explicit StStartListener(LListener* inListener);
  ~StStartListener();
  StStartListener(const StStartListener&) = delete;
  StStartListener& operator=(const StStartListener&) = delete;

 private:
  LListener* mListener;
  Boolean mWasListening = true;
};

class StStopBroadcaster {
 public:
  explicit StStopBroadcaster(LBroadcaster* inBroadcaster);
  StStopBroadcaster(LView* inView, long inID);
  ~StStopBroadcaster();
  StStopBroadcaster(const StStopBroadcaster&) = delete;
  StStopBroadcaster& operator=(const StStopBroadcaster&) = delete;

 private:
  LBroadcaster* mBroadcaster;
  Boolean mStopped = false;
};

// Hides an exposed pane; shows it again at the end.
class StHideItem {
 public:
  explicit StHideItem(LPane* inPane);
  StHideItem(LView* inView, long inID);
  ~StHideItem();
  StHideItem(const StHideItem&) = delete;
  StHideItem& operator=(const StHideItem&) = delete;

 private:
  LPane* mPane = nullptr;
};

// Cuts an exposed sub-pane out of the clip while the view draws around it,
// and refreshes it at the end.
class StItemClipOut {
 public:
  StItemClipOut(LView* inView, long inID);
  ~StItemClipOut();
  StItemClipOut(const StItemClipOut&) = delete;
  StItemClipOut& operator=(const StItemClipOut&) = delete;

 private:
  LPane* mPane = nullptr;
  StRegion mSavedClip;
};

// Takes an attachment off its host; puts it back in front, owned by the host.
class StStopAttachment {
 public:
  StStopAttachment(LAttachable* inHost, LAttachment* inAttachment);
  ~StStopAttachment();
  StStopAttachment(const StStopAttachment&) = delete;
  StStopAttachment& operator=(const StStopAttachment&) = delete;

 private:
  LAttachable* mHost;
  LAttachment* mAttachment;
  Boolean mRemoved = false;
};
