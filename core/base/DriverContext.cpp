/*
 * Keeps the model choice and the controller's answers for services that must not depend on the
 * controller.
 */
#include "core/base/DriverContext.h"

namespace {

// The driver's context, in one record.
struct {
  bool secondModel = false;
  // Only the pointer is kept, so the record must outlive its registration.
  const SControllerHooks* hooks = nullptr;
} sContext;

}  // namespace

bool IsSecondModel() { return sContext.secondModel; }
void SelectSecondModel(bool second) { sContext.secondModel = second; }

const SControllerHooks* ControllerHooks() { return sContext.hooks; }
void SetControllerHooks(const SControllerHooks* hooks) { sContext.hooks = hooks; }
