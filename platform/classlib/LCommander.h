// Commanders: the chain that commands and keys climb.
//
// Each commander has a super-commander (windows without one get the top
// commander). One commander is the target; it and its super-commanders are
// on duty. SwitchTarget calls DontBeTarget on each commander that leaves the
// chain, up to the commander both chains share, then BeTarget on each that
// joins it, down to the new target. A commander remembers which of its
// sub-commanders was on duty (its latent sub-commander), so a window keeps
// its target while it is inactive and gives it back when it is activated; a
// commander in a chain that cannot be on duty now (an inactive window's) is
// only made latent.
//
// ProcessCommand climbs until an ObeyCommand handles the command: the
// default ObeyCommand passes it to the super-commander. Keys go to the
// target's ProcessKeyPress: its attachments first (814), then HandleKeyPress,
// whose default passes the key up. A commander deletes its sub-commanders.
#pragma once

#include "platform/classlib/ClassLibTypes.h"
#include "platform/classlib/LAttachment.h"
#include "platform/classlib/TArray.h"

class LCommander : public virtual LAttachable {
 public:
  LCommander();  // under the default commander
  explicit LCommander(LCommander* super);
  ~LCommander() override;

  LCommander* GetSuperCommander() const { return mSuperCommander; }
  virtual void SetSuperCommander(LCommander* super);
  TArray<LCommander*>& GetSubCommanders() { return mSubCommanders; }

  static LCommander* GetTarget();
  // False (and nothing changes) for a null commander.
  static Boolean SwitchTarget(LCommander* newTarget);
  // Makes newTarget the target whatever the commanders on duty now; the
  // kit's commanders never refuse to give up the target, so this is
  // SwitchTarget without its answer. Nothing for a null commander.
  static void ForceTargetSwitch(LCommander* newTarget);
  Boolean IsTarget() const { return GetTarget() == this; }
  Boolean IsOnDuty() const { return mOnDuty == triState_On; }
  ETriState GetOnDutyState() const { return mOnDuty; }
  LCommander* GetLatentSub() const { return mLatentSub; }
  // The sub-commander that becomes the target when this one does; one that
  // is not a sub-commander of this one is ignored.
  void SetLatentSub(LCommander* sub) {
    if (!sub || sub->mSuperCommander == this) mLatentSub = sub;
  }
  // Makes the deepest remembered sub-commander the target.
  void RestoreTarget();

  virtual Boolean ProcessCommand(CommandT command, void* ioParam = nullptr);
  virtual Boolean ObeyCommand(CommandT command, void* ioParam);
  virtual Boolean ProcessKeyPress(const EventRecord& keyEvent);
  virtual Boolean HandleKeyPress(const EventRecord& keyEvent);
  // Whether a sub-commander may go (a window asks before it closes).
  virtual Boolean AllowSubRemoval(LCommander* /*sub*/) { return true; }

  static LCommander* GetTopCommander();
  static void SetTopCommander(LCommander* top);
  static LCommander* GetDefaultCommander();
  static void SetDefaultCommander(LCommander* commander);

 protected:
  virtual void BeTarget() {}
  virtual void DontBeTarget() {}
  // Whether this commander may be on duty now (an inactive window may not).
  virtual Boolean CanBeOnDuty() const { return true; }

 private:
  LCommander* mSuperCommander = nullptr;
  TArray<LCommander*> mSubCommanders;
  LCommander* mLatentSub = nullptr;
  ETriState mOnDuty = triState_Off;
};
