// The front end's entries as tests and benchmarks reach them: through the
// kit's table, as the kit does, once a pump pass has loaded the module.
#pragma once

#include "platform/events/FrontEnd.h"

namespace vx::xtest {

inline void CloseFrontEnd() {
  if (const kit::FrontEnd* front = kit::CurrentFrontEnd()) front->close();
}

// The real window that shows a kit window: its X11 id, 0 while none.
inline unsigned long NativeWindow(WindowRef window) {
  const kit::FrontEnd* front = kit::CurrentFrontEnd();
  return front ? front->nativeWindow(window) : 0;
}

// Where the kit's global (0, 0) lies on the real screen.
inline Point ScreenOrigin() {
  const kit::FrontEnd* front = kit::CurrentFrontEnd();
  return front ? front->screenOrigin() : Point{0, 0};
}

}  // namespace vx::xtest
