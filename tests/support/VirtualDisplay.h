#pragma once

#include <string>

namespace testsupport {

// A real X server for the test program: Xvfb, on a display number it finds free itself, with
// openbox managing its windows (giving the keyboard to the window that comes up, as a desktop
// does); both started here, once openbox is running, and ended when the program ends. Qt is
// pointed at it (the xcb platform). Called after fixEnvironment(), before the application
// starts; ends the program when the display cannot be started.
void useVirtualDisplay(const std::string &size = "1366x768");

} // namespace testsupport
