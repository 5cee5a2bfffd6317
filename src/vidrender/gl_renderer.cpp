#include "vidrender/gl_renderer.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include <algorithm>
#include <cctype>

#include "vidrender/x_display.h"

namespace vidrender {

bool IsSoftwareRenderer(std::string_view renderer) {
    std::string lower(renderer);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Mesa's software rasterisers (also behind zink or a D3D12 layer), Mesa's off-screen
    // renderer, and the software renderers other systems name as such.
    static constexpr std::string_view kSoftware[] = {
        "llvmpipe", "softpipe", "swrast", "lavapipe", "software", "mesa offscreen",
        "gdi generic", "basic render driver",
    };
    return std::any_of(std::begin(kSoftware), std::end(kSoftware),
                       [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

std::string ReadGlRenderer(Display* display) {
    if (!display) return {};
    const int attrs[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attrs, &count);
    if (!configs || count == 0) {
        if (configs) XFree(configs);
        return {};
    }
    const GLXFBConfig config = configs[0];
    XFree(configs);

    ::Display* previousDisplay = glXGetCurrentDisplay();
    const GLXContext previous = glXGetCurrentContext();
    const GLXDrawable previousDraw = glXGetCurrentDrawable();
    const GLXDrawable previousRead = glXGetCurrentReadDrawable();

    const int size[] = {GLX_PBUFFER_WIDTH, 8, GLX_PBUFFER_HEIGHT, 8, None};
    const GLXPbuffer buffer = glXCreatePbuffer(display, config, size);
    const GLXContext context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
    std::string renderer;
    if (buffer && context && glXMakeContextCurrent(display, buffer, buffer, context)) {
        if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) renderer = name;
        glXMakeContextCurrent(display, None, None, nullptr);
    }
    if (context) glXDestroyContext(display, context);
    if (buffer) glXDestroyPbuffer(display, buffer);
    XSync(display, False);
    xdisplay::TakeErrors(display);
    if (previous && previousDisplay) glXMakeContextCurrent(previousDisplay, previousDraw, previousRead, previous);
    return renderer;
}

}  // namespace vidrender
