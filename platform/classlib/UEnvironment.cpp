#include "platform/classlib/UEnvironment.h"

#include "platform/events/Session.h"

void UEnvironment::InitEnvironment() {
  kit::TheSession().environment =
      env_SupportsColor | env_HasAppearance | env_HasThreadsManager | env_HasNavServices;
}

Boolean UEnvironment::HasFeature(EnvironmentFeature inFeature) {
  return inFeature != 0 && (kit::TheSession().environment & inFeature) == inFeature;
}
