// The framework's own window and pane classes, registered with the class
// registrar before any layout naming them is read.
#pragma once

void RegisterUIKitClasses();
