/*
 * Registers the test tone window's class, so that layouts can create it.
 */
#include "core/tone/tests/support/ToneTestSupport.h"

#include "platform/classlib/URegistrar.h"

void tonetest::TestToneWindow::Register() { RegisterClass_(TestToneWindow); }
