#pragma once
// Telling an OpenGL that draws on the processor from one that has graphics hardware
// behind it. A software OpenGL (Mesa's llvmpipe, softpipe or swrast, and the like)
// converts and scales every picture on the processor in a general-purpose rasteriser,
// which costs far more than our own conversion put on the window as an X image, so the
// back-end choice treats it as no OpenGL at all unless the settings force OpenGL.
#include <X11/Xlib.h>

#include <string>
#include <string_view>

namespace vidrender {

// True when a GL_RENDERER string names a renderer that runs on the processor. An empty
// or unknown string counts as hardware.
bool IsSoftwareRenderer(std::string_view renderer);

// The GL_RENDERER string of a context made on a small off-screen buffer (or a window
// never shown) of the display's default screen; empty when no context can be made. The calling
// thread's current context, if any, is current again afterwards.
std::string ReadGlRenderer(Display* display);

}  // namespace vidrender
