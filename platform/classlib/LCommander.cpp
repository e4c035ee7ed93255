#include "platform/classlib/LCommander.h"

#include <algorithm>
#include <vector>

#include "platform/events/Session.h"

using kit::TheSession;

LCommander::LCommander() : LCommander(GetDefaultCommander()) {}

LCommander::LCommander(LCommander* super) { SetSuperCommander(super); }

LCommander::~LCommander() {
  while (mSubCommanders.GetCount() > 0) delete mSubCommanders[mSubCommanders.GetCount()];
  kit::Session& s = TheSession();
  if (mOnDuty == triState_On) {
    if (mSuperCommander) {
      SwitchTarget(mSuperCommander);
    } else {
      s.target = nullptr;
    }
  }
  if (mSuperCommander) {
    mSuperCommander->mSubCommanders.Remove(this);
    if (mSuperCommander->mLatentSub == this) mSuperCommander->mLatentSub = nullptr;
  }
  if (s.target == this) s.target = nullptr;
  if (s.topCommander == this) s.topCommander = nullptr;
  if (s.defaultCommander == this) s.defaultCommander = nullptr;
}

void LCommander::SetSuperCommander(LCommander* super) {
  if (super == mSuperCommander) return;
  if (mOnDuty == triState_On && mSuperCommander) SwitchTarget(mSuperCommander);
  if (mSuperCommander) {
    mSuperCommander->mSubCommanders.Remove(this);
    if (mSuperCommander->mLatentSub == this) mSuperCommander->mLatentSub = nullptr;
  }
  mSuperCommander = super;
  if (mOnDuty != triState_On) mOnDuty = triState_Off;
  if (super) super->mSubCommanders.AddItem(this);
}

LCommander* LCommander::GetTarget() { return TheSession().target; }

Boolean LCommander::SwitchTarget(LCommander* newTarget) {
  if (!newTarget) return false;
  kit::Session& s = TheSession();
  LCommander* old = s.target;
  if (old == newTarget) return true;

  std::vector<LCommander*> newChain;  // bottom up
  for (LCommander* c = newTarget; c; c = c->mSuperCommander) newChain.push_back(c);

  // A chain through a commander that cannot be on duty now (an inactive
  // window) is only remembered, below that commander.
  size_t blocked = newChain.size();
  for (size_t i = newChain.size(); i-- > 0;) {
    if (!newChain[i]->CanBeOnDuty()) {
      blocked = i;
      break;
    }
  }
  if (blocked < newChain.size()) {
    for (size_t i = 1; i <= blocked; ++i) newChain[i]->mLatentSub = newChain[i - 1];
    for (size_t i = 0; i < blocked; ++i)
      if (newChain[i]->mOnDuty != triState_On) newChain[i]->mOnDuty = triState_Latent;
    return true;
  }

  for (size_t i = 1; i < newChain.size(); ++i) newChain[i]->mLatentSub = newChain[i - 1];
  auto inNewChain = [&](LCommander* c) {
    return std::find(newChain.begin(), newChain.end(), c) != newChain.end();
  };
  std::vector<LCommander*> leaving;
  for (LCommander* c = old; c; c = c->mSuperCommander)
    if (!inNewChain(c)) leaving.push_back(c);
  for (LCommander* c : leaving) {
    c->DontBeTarget();
    LCommander* super = c->mSuperCommander;
    c->mOnDuty = super && super->mLatentSub == c ? triState_Latent : triState_Off;
  }
  s.target = newTarget;
  for (auto it = newChain.rbegin(); it != newChain.rend(); ++it) {
    if ((*it)->mOnDuty == triState_On) continue;
    (*it)->mOnDuty = triState_On;
    (*it)->BeTarget();
  }
  return true;
}

void LCommander::ForceTargetSwitch(LCommander* newTarget) { SwitchTarget(newTarget); }

void LCommander::RestoreTarget() {
  LCommander* c = this;
  while (c->mLatentSub && c->mLatentSub->mSuperCommander == c) c = c->mLatentSub;
  SwitchTarget(c);
}

Boolean LCommander::ProcessCommand(CommandT command, void* ioParam) {
  return ObeyCommand(command, ioParam);
}

Boolean LCommander::ObeyCommand(CommandT command, void* ioParam) {
  // Asked directly of a candidate by a Tab rotation: commanders take the
  // focus unless they say otherwise.
  if (command == msg_TabSelect) return true;
  return mSuperCommander ? mSuperCommander->ProcessCommand(command, ioParam) : false;
}

Boolean LCommander::ProcessKeyPress(const EventRecord& keyEvent) {
  if (!ExecuteAttachments(msg_KeyPress, const_cast<EventRecord*>(&keyEvent))) return true;
  return HandleKeyPress(keyEvent);
}

Boolean LCommander::HandleKeyPress(const EventRecord& keyEvent) {
  return mSuperCommander ? mSuperCommander->ProcessKeyPress(keyEvent) : false;
}

LCommander* LCommander::GetTopCommander() { return TheSession().topCommander; }
void LCommander::SetTopCommander(LCommander* top) { TheSession().topCommander = top; }
LCommander* LCommander::GetDefaultCommander() { return TheSession().defaultCommander; }
void LCommander::SetDefaultCommander(LCommander* c) { TheSession().defaultCommander = c; }
