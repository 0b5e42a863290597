#include <X11/Xlib.h>

namespace kqhost
{

namespace
{
    int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

// A JUCE console program installs no X error handler, and Xlib's default one
// ends the process on the first failed request (an atom lookup without a
// window manager, say). The plug-in's copy of JUCE shares this Xlib.
void installXErrorHandler() { XSetErrorHandler (ignoreXError); }

} // namespace kqhost
