// The maker of the model's controller: the framework's own controller until
// the film model's controller takes its place.

#include "core/twain/CIop.h"
#include "core/twain/TwainProtocol.h"

CIop* tpm::MakeModelController(CIop::NotifyProcPtr notify) { return new CIop(notify); }
