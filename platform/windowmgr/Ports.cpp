/*
 * Goes between a window and the port held inside it; a null window leaves the current port alone.
 */
#include "platform/windowmgr/Ports.h"

#include "platform/events/Session.h"

CGrafPtr GetWindowPort(WindowRef window) { return window ? &window->port : nullptr; }
WindowRef GetWindowFromPort(CGrafPtr port) { return port ? port->window : nullptr; }

void SetPortWindowPort(WindowRef window) {
  if (window) SetPort(&window->port);
}
