// What the class library knows of the system it runs on, learnt once by
// InitEnvironment and asked for by feature.
//
// The answers live in the kit session: a reset session knows no feature
// until InitEnvironment runs again.
#pragma once

#include "platform/MacTypes.h"

using EnvironmentFeature = UInt32;
enum : EnvironmentFeature {
  env_SupportsColor = 1u << 0,
  env_HasAppearance = 1u << 1,
  env_HasThreadsManager = 1u << 2,
  env_HasNavServices = 1u << 3,
};

class UEnvironment {
 public:
  // Records the features of the kit: colour ports, the Appearance Manager,
  // cooperative threads and the file dialogs.
  static void InitEnvironment();
  static Boolean HasFeature(EnvironmentFeature inFeature);
};
