/*
 * Finds out what OpenGL renderer a display offers and whether its name belongs to one that runs on
 * the processor. ReadGlRenderer puts the thread's current context aside, has MakeProbeDrawable
 * supply a drawable with its configuration, makes a throwaway context on it and copies the name,
 * then takes everything down and puts the old context back. IsSoftwareRenderer judges such a name
 * by its text alone and needs neither a display nor a context.
 */
#include "vidrender/gl_renderer.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include <algorithm>
#include <cctype>

#include "vidrender/x_display.h"

namespace vidrender {

// The name is lowered first, so the words in the table must be written in lower case: "GDI
// Generic" becomes "gdi generic" and matches.
bool IsSoftwareRenderer(std::string_view renderer) {
    std::string lower(renderer);
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 may have.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Mesa's software rasterisers (also behind zink or a D3D12 layer), Mesa's off-screen
    // renderer, and the software renderers other systems name as such.
    static constexpr std::string_view kSoftware[] = {
        "llvmpipe", "softpipe", "swrast", "lavapipe", "software", "mesa offscreen",
        "gdi generic", "basic render driver",
    };
    // The words are looked for anywhere in the name, since a renderer usually adds details around
    // them.
    return std::any_of(std::begin(kSoftware), std::end(kSoftware),
                       [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

namespace {

// A drawable for the probe's context: a small off-screen buffer, or where the server
// offers no such configuration, a small window that is never shown.
struct ProbeDrawable {
    GLXFBConfig config = nullptr;
    // Equal to buffer or glxWindow, and 0 when neither could be made, even if config is set. The
    // separate fields tell DropProbeDrawable what has to be destroyed.
    GLXDrawable drawable = 0;
    Window window = 0;
    GLXWindow glxWindow = 0;
    GLXPbuffer buffer = 0;
};

GLXFBConfig FirstConfig(Display* display, int drawableType) {
    const int attrs[] = {GLX_DRAWABLE_TYPE, drawableType, GLX_RENDER_TYPE, GLX_RGBA_BIT, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attrs, &count);
    GLXFBConfig config = configs && count > 0 ? configs[0] : nullptr;
    // Frees only the list; the configuration handle taken from it stays valid.
    if (configs) XFree(configs);
    return config;
}

ProbeDrawable MakeProbeDrawable(Display* display) {
    ProbeDrawable p;
    if ((p.config = FirstConfig(display, GLX_PBUFFER_BIT))) {
        const int size[] = {GLX_PBUFFER_WIDTH, 8, GLX_PBUFFER_HEIGHT, 8, None};
        p.drawable = p.buffer = glXCreatePbuffer(display, p.config, size);
        return p;
    }
    if (!(p.config = FirstConfig(display, GLX_WINDOW_BIT))) return p;
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, p.config);
    if (!visual) return p;
    XSetWindowAttributes wa{};
    // A window whose visual differs from its parent's needs a colormap of that visual, or the
    // server refuses to create it.
    wa.colormap = XCreateColormap(display, RootWindow(display, visual->screen), visual->visual, AllocNone);
    p.window = XCreateWindow(display, RootWindow(display, visual->screen), 0, 0, 8, 8, 0, visual->depth,
                             InputOutput, visual->visual, CWColormap, &wa);
    XFree(visual);
    if (p.window) p.drawable = p.glxWindow = glXCreateWindow(display, p.config, p.window, nullptr);
    XFreeColormap(display, wa.colormap);
    return p;
}

void DropProbeDrawable(Display* display, const ProbeDrawable& p) {
    if (p.buffer) glXDestroyPbuffer(display, p.buffer);
    // The GLX window goes before the X window it was made on.
    if (p.glxWindow) glXDestroyWindow(display, p.glxWindow);
    if (p.window) XDestroyWindow(display, p.window);
}

}  // namespace

std::string ReadGlRenderer(Display* display) {
    if (!display) return {};
    ::Display* previousDisplay = glXGetCurrentDisplay();
    // The context, its display and both drawables are needed to restore the thread's state
    // exactly.
    const GLXContext previous = glXGetCurrentContext();
    const GLXDrawable previousDraw = glXGetCurrentDrawable();
    const GLXDrawable previousRead = glXGetCurrentReadDrawable();

    const ProbeDrawable probe = MakeProbeDrawable(display);
    const GLXContext context =
        probe.drawable ? glXCreateNewContext(display, probe.config, GLX_RGBA_TYPE, nullptr, True) : nullptr;
    std::string renderer;
    if (context && glXMakeContextCurrent(display, probe.drawable, probe.drawable, context)) {
        // The string belongs to the context, so it is copied before the context is destroyed; a
        // null answer leaves the result empty.
        if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) renderer = name;
        // A context that is still current would not be destroyed at once, so it is let go first.
        glXMakeContextCurrent(display, None, None, nullptr);
    }
    if (context) glXDestroyContext(display, context);
    DropProbeDrawable(display, probe);
    // Waits for the server's answers, so errors raised by the probe are collected here and not in
    // a later caller's check.
    XSync(display, False);
    xdisplay::TakeErrors(display);
    if (previous && previousDisplay) glXMakeContextCurrent(previousDisplay, previousDraw, previousRead, previous);
    return renderer;
}

}  // namespace vidrender
