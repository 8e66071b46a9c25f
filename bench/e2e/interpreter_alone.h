#pragma once

#include <string>

namespace e2ebench {

// Milliseconds this build's interpreter takes for `bytes`, handed over as the reader hands them: in
// passes of 8000 bytes, the screen's damage taken after each as the window takes it. A file of its
// own, as Qt's headers and X11's do not go together in one.
double interpreterAloneMs(const std::string& bytes);

} // namespace e2ebench
