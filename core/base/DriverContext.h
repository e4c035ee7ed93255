// What the services below the controller know of the running driver: the
// scanner model it runs as and, while a controller exists, the few answers
// they need from it. The controller and the scanner fill this in, so no
// service looks the controller up.
//
// Module state of the framework (one per loaded framework), touched on the
// host's thread and by the cooperative workers, which never run at once.
#pragma once

#include "platform/MacTypes.h"

// Which of the two models the driver runs as: it picks the string lists that
// name the driver's folder, files and model.
bool IsSecondModel();
void SelectSecondModel(bool second);

// The controller's answers. Both members are set.
struct SControllerHooks {
  // The folder the user chose for image cache files: 0, or an error when
  // there is none to use (the caller then takes the per-user temporary one).
  SInt16 (*imageCacheFolder)(SInt16* volume, SInt32* directory);
  // Gives the host's events and the controller's idle work a turn while a
  // message window is up.
  void (*pollEvents)();
};

// The controller registers its answers when it is made and takes them back
// when it ends; null while no controller exists, and the services then
// behave as in a tool that loads none.
const SControllerHooks* ControllerHooks();
void SetControllerHooks(const SControllerHooks* hooks);
