#pragma once
// X server connections of the display library. Every displayer opens its own
// connection, so drawing threads never share Xlib state; Xlib is put in thread mode
// when the library loads. X errors on our connections (a window destroyed by its
// owner while a decoding thread still draws, a refused shared-memory attach) are
// counted per connection instead of ending the process.
#include <X11/Xlib.h>

namespace vidrender::xdisplay {

// A new connection to $DISPLAY, or null.
Display* Open();
void Close(Display* display);
// The number of X errors seen on the connection since the last call (then cleared).
int TakeErrors(Display* display);
// True when $DISPLAY names a server on this machine (shared memory can work).
bool IsLocal();

}  // namespace vidrender::xdisplay
