#pragma once
// The program's window: the SDL2/OpenGL front end behind the App's
// FrontEnd interface, set up from the command line's options.
#include "app.h"

namespace isle {

// Makes windows of the default portrait size (540 x 1170) that write
// options.screenshot, when set, a few frames after opening.
FrontEndFactory windowFrontEnd(const AppOptions& options);

}  // namespace isle
