/*
 * Draws decoded YUV 4:2:0 frames into an existing X window through OpenGL, with mirroring, zoom,
 * mosaics and text on top. Initialise builds a context for one frame size; Draw then either
 * converts the frame on the processor or uploads its planes for the shader, and Present puts the
 * result and the texts on screen. AdjustWindow repeats the last picture from the textures when the
 * window has changed size. One mutex guards window, context and drawing, a second one the view
 * settings, of which a drawing call takes a copy. The context is current just for the duration of
 * a call.
 */
#include "vidrender/gl_displayer.h"

// Must come before the GL headers: it makes them declare the shader and program functions as
// ordinary prototypes.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "vidrender/view_picture.h"
#include "vidrender/x_display.h"

namespace vidrender {
namespace {

// Largest frame side that Create accepts. The shader multiplies window pixels by frame sides in
// 32-bit integers; 8191 * 8192 = 67100672 leaves ample room there.
constexpr int kMaxSide = 8192;
// Must equal the length of the mosaics array in the frame shader, because DrawPlanes uploads up to
// this many rectangles at once.
constexpr int kMosaicsPerPass = 16;

// Needs no vertex buffer. Vertex numbers 0, 1 and 2 become (-1,-1), (3,-1) and (-1,3), one
// triangle that covers the whole clip square, so there is no diagonal seam as with two triangles.
const char* kFullScreenVs = R"(#version 130
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Window pixel -> frame-sized picture pixel (nearest) -> source sample, then the
// 13-bit fixed-point BT.601 conversion. Integers stay exact in float (< 2^24).
const char* kFrameFs = R"(#version 130
uniform sampler2D texY;
uniform sampler2D texU;
uniform sampler2D texV;
uniform ivec2 frameSize;
uniform ivec2 winSize;
uniform int zoom;
uniform int mode;
uniform ivec4 src;
uniform int mosaicCount;
uniform ivec4 mosaics[16];
uniform int mosaicOnly;
out vec4 fragColor;

float fetch(sampler2D t, ivec2 p, ivec2 size) {
    p = clamp(p, ivec2(0), size - 1);
    return floor(texelFetch(t, p, 0).r * 255.0 + 0.5);
}

void main() {
    ivec2 w = ivec2(gl_FragCoord.xy);
    int wy = winSize.y - 1 - w.y;
    ivec2 s = ivec2(w.x * frameSize.x / winSize.x, wy * frameSize.y / winSize.y);
    ivec2 cs = frameSize / 2;
    ivec2 c = s / 2;
    bool zoomed = zoom >= 2 && zoom <= 8;
    int z = zoomed ? zoom : 1;
    ivec4 sw = zoomed ? src : ivec4(0, 0, frameSize);
    ivec4 h = sw / 2;
    ivec2 q = s / z;
    ivec2 qc = c / z;
    ivec2 ly = sw.xy + q;
    ivec2 lc = h.xy + qc;
    if (mode == 1 || mode == 2) { ly.x = sw.z - 1 - q.x; lc.x = h.z - 1 - qc.x; }
    if (mode == 2) { ly.y = sw.w - 1 - q.y; lc.y = h.w - 1 - qc.y; }

    bool inMosaic = false;
    for (int i = 0; i < mosaicCount; ++i) {
        ivec4 m = mosaics[i];
        if (s.x >= m.x && s.x < m.z && s.y >= m.y && s.y < m.w) { inMosaic = true; break; }
    }
    if (mosaicOnly != 0 && !inMosaic) discard;
    if (inMosaic) {
        ly = ivec2(16 * (sw.x / 16) + 16 * (q.x / 16), 16 * ((sw.y + q.y) / 16));
        if (mode == 1 || mode == 2) ly.x = sw.z - 1 - 16 * (q.x / 16);
        if (mode == 2) ly.y = sw.w - 1 - 16 * (q.y / 16);
    }

    float Y = fetch(texY, ly, frameSize);
    float U = fetch(texU, lc, cs) - 128.0;
    float V = fetch(texV, lc, cs) - 128.0;
    float yy = 9535.0 * (Y - 16.0);
    float b = floor((yy + 16531.0 * U) / 8192.0);
    float g = floor((yy - 3203.0 * U - 6660.0 * V) / 8192.0);
    float r = floor((yy + 13074.0 * V) / 8192.0);
    fragColor = vec4(clamp(vec3(r, g, b), 0.0, 255.0) / 255.0, 1.0);
}
)";

// A picture made at the window's size on the processor (rows top-down), shown as it
// is; a picture of another size (kept while the mirror mode is unknown) is scaled.
const char* kPictureFs = R"(#version 130
uniform sampler2D picture;
uniform ivec2 pictureSize;
uniform ivec2 winSize;
out vec4 fragColor;
void main() {
    ivec2 w = ivec2(gl_FragCoord.xy);
    ivec2 p = ivec2(w.x * pictureSize.x / winSize.x, (winSize.y - 1 - w.y) * pictureSize.y / winSize.y);
    fragColor = vec4(texelFetch(picture, p, 0).rgb, 1.0);
}
)";

// Vertex numbers 0 to 3 become the corners (0,0), (1,0), (0,1) and (1,1) of a strip. DrawTexts
// passes the top edge in rect.y, so texture row 0, the first mask row, lands at the top and the
// text stands upright.
const char* kTextVs = R"(#version 130
uniform vec4 rect;
out vec2 uv;
void main() {
    vec2 t = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    uv = t;
    gl_Position = vec4(mix(rect.x, rect.z, t.x), mix(rect.y, rect.w, t.y), 0.0, 1.0);
}
)";

const char* kTextFs = R"(#version 130
uniform sampler2D mask;
uniform vec3 colour;
in vec2 uv;
out vec4 fragColor;
void main() {
    if (texture(mask, uv).r < 0.5) discard;
    fragColor = vec4(colour, 1.0);
}
)";

// Returns 0 on failure, after deleting the shader. GL gives no shader the name 0, so Link can use
// it as the failure mark.
GLuint Compile(GLenum type, const char* source) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Builds a program from two sources and returns 0 if a compile or the link fails, with nothing
// left allocated.
GLuint Link(const char* vs, const char* fs) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs);
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs);
    // Both shaders are compiled before the test, so one may exist while the other failed; that one
    // has to be deleted here.
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Deleting an attached shader just marks it. It stays alive as long as the program does and
    // goes away with it.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Makes a one-channel, 8-bit texture whose content is undefined until the first Upload. A side of
// 0 is raised to 1 so that storage exists.
GLuint MakeTexture(int width, int height) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // The default minifying filter expects mipmaps, and without them the texture would be
    // incomplete and could not be sampled. Nearest also keeps the sample values exact.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, std::max(width, 1), std::max(height, 1), 0, GL_RED,
                 GL_UNSIGNED_BYTE, nullptr);
    return t;
}

// Replaces the whole content of a plane texture. The texture is bound to whichever unit is active,
// so the caller selects the unit first.
void Upload(GLuint texture, const uint8_t* plane, int stride, int width, int height) {
    glBindTexture(GL_TEXTURE_2D, texture);
    // Lets GL skip the padding at the end of a row: with stride 2048 and width 1920, 128 bytes are
    // passed over. The setting stays in the context, so uploads of tightly packed rows must set it
    // back to 0.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RED, GL_UNSIGNED_BYTE, plane);
}

}  // namespace

// Holds the names of the GL objects that belong to one context. The struct has no destructor that
// frees them: destroying the context does, and the names mean nothing afterwards.
struct D3DDisplayer::Gl {
    GLXContext context = nullptr;
    GLuint frameProgram = 0;
    GLuint textProgram = 0;
    GLuint pictureProgram = 0;
    GLuint planes[3] = {0, 0, 0};
    GLuint picture = 0;  // the window-sized picture, made on first use
    // Size of the storage behind the picture texture. Draw compares it with the window to decide
    // between new storage and overwriting, and Present scales from it.
    int pictureWidth = 0, pictureHeight = 0;
    // Uniform locations, looked up once in Create because they stay fixed after linking.
    // pictureWin is the winSize uniform of the picture program.
    struct Uniforms {
        GLint frameSize, winSize, zoom, mode, src, mosaicCount, mosaics, mosaicOnly;
        GLint rect, colour;
        GLint pictureSize, pictureWin;
    } u{};
    // Cached rendering of one text slot. It stays valid while the text and the pixel height are
    // unchanged; position and colour are applied at drawing time.
    struct Text {
        GLuint texture = 0;
        TextSlot slot;
        int fontPixels = -1;
        int width = 0, height = 0;
    };
    std::array<Text, TextSlots::kSlots> texts;
    uint64_t textVersion = ~0ull;
};

D3DDisplayer::D3DDisplayer() = default;

// The order matters: the context and the text raster both use the display connection, so it is
// closed last. No lock is taken, so no other call may still be running.
D3DDisplayer::~D3DDisplayer() {
    ReleaseLocked();
    raster_.reset();
    xdisplay::Close(display_);
}

// Sets the window, the frame size or both, and returns 0 or the failure code of Create. A 0 does
// not prove that drawing is possible: a call with size 0 by 0 stores the window and returns before
// a context exists.
int D3DDisplayer::Initialise(Window window, int width, int height) {
    std::lock_guard lock(drawMu_);
    if (window && window != window_) {
        window_ = window;
        // Drawing objects made for the old window draw on into the new one: follow it.
        XWindowAttributes wa{};
        if (display_) XSelectInput(display_, window_, StructureNotifyMask);  // before the size is read
        if (display_ && XGetWindowAttributes(display_, window_, &wa) && !xdisplay::TakeErrors(display_)) {
            winWidth_ = wa.width;
            winHeight_ = wa.height;
            windowGone_ = false;
        }
    }
    if (width == 0 || height == 0 || width == 16 || height == 16 ||
        (width == width_ && height == height_))
        return 0;
    // Texture storage and the frameSize uniform are fixed to one frame size, so a new size needs a
    // new context and not just new members.
    ReleaseLocked();
    width_ = width;
    height_ = height;
    return Create();
}

// Builds the context, programs and textures for the stored window and frame size; needs drawMu_
// held. Failures return 8196. The new objects stay in a local until the end, so gl_ is not set to
// something half built, but the exits after context creation must destroy the context themselves.
int D3DDisplayer::Create() {
    // A side below 2 would give chroma planes of size 0, since these have half the frame's sides.
    if (width_ < 2 || height_ < 2 || width_ > kMaxSide || height_ > kMaxSide || !window_)
        return 8196;
    if (!display_) display_ = xdisplay::Open();
    if (!display_) return 8196;
    // Configure events asked for before the size is read: no resize goes unreported.
    XSelectInput(display_, window_, StructureNotifyMask);
    XWindowAttributes wa{};
    // Reading the attributes waits for the server's answer, so an error caused by the event
    // request just before has arrived too when the errors are checked.
    if (!XGetWindowAttributes(display_, window_, &wa) || xdisplay::TakeErrors(display_)) return 8196;
    winWidth_ = wa.width;
    winHeight_ = wa.height;
    windowGone_ = false;

    // A framebuffer configuration that matches the window's own visual, so the
    // caller's window is drawn into directly.
    const VisualID visual = XVisualIDFromVisual(wa.visual);
    // Attribute pairs ended by None. Double buffering is required because Present finishes with a
    // buffer swap, and the colour sizes are minimums.
    const int attrs[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                         GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                         GLX_BLUE_SIZE, 8, None};
    int count = 0;
    GLXFBConfig* configs =
        glXChooseFBConfig(display_, XScreenNumberOfScreen(wa.screen), attrs, &count);
    GLXFBConfig chosen = nullptr;
    // Stops at the first configuration with the window's visual. A merely similar one would not
    // do, since a context and its window must be compatible.
    for (int i = 0; configs && i < count && !chosen; ++i) {
        int id = 0;
        if (glXGetFBConfigAttrib(display_, configs[i], GLX_VISUAL_ID, &id) == Success &&
            static_cast<VisualID>(id) == visual)
            chosen = configs[i];
    }
    // Frees the array that held the configurations; the chosen handle itself remains usable.
    if (configs) XFree(configs);
    if (!chosen) return 8196;

    auto gl = std::make_unique<Gl>();
    // No version is requested, which gives a context that still allows drawing without a vertex
    // array object, as the draw calls here do. The null argument means that no objects are shared
    // with another context.
    gl->context = glXCreateNewContext(display_, chosen, GLX_RGBA_TYPE, nullptr, True);
    if (!gl->context) return 8196;
    if (!glXMakeContextCurrent(display_, window_, window_, gl->context)) {
        glXDestroyContext(display_, gl->context);
        xdisplay::TakeErrors(display_);
        return 8196;
    }
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // atoi stops at the dot, so "3.1 ..." gives 3. The shaders are written in GLSL 1.30, which
    // needs OpenGL 3.0.
    const bool versionOk = version && std::atoi(version) >= 3;
    if (versionOk) {
        gl->frameProgram = Link(kFullScreenVs, kFrameFs);
        gl->textProgram = Link(kTextVs, kTextFs);
        gl->pictureProgram = Link(kFullScreenVs, kPictureFs);
    }
    // Covers an old GL version as well: in that case the programs were not built and are still 0.
    if (!gl->frameProgram || !gl->textProgram || !gl->pictureProgram) {
        glXMakeContextCurrent(display_, None, None, nullptr);
        glXDestroyContext(display_, gl->context);
        return 8196;
    }
    GLuint p = gl->frameProgram;
    glUseProgram(p);
    // Ties the three samplers to texture units 0, 1 and 2, the units where Draw and DrawPlanes put
    // the Y, U and V planes.
    glUniform1i(glGetUniformLocation(p, "texY"), 0);
    glUniform1i(glGetUniformLocation(p, "texU"), 1);
    glUniform1i(glGetUniformLocation(p, "texV"), 2);
    gl->u.frameSize = glGetUniformLocation(p, "frameSize");
    gl->u.winSize = glGetUniformLocation(p, "winSize");
    gl->u.zoom = glGetUniformLocation(p, "zoom");
    gl->u.mode = glGetUniformLocation(p, "mode");
    gl->u.src = glGetUniformLocation(p, "src");
    gl->u.mosaicCount = glGetUniformLocation(p, "mosaicCount");
    gl->u.mosaics = glGetUniformLocation(p, "mosaics");
    gl->u.mosaicOnly = glGetUniformLocation(p, "mosaicOnly");
    // Written once, because the frame size cannot change during the life of this context.
    // glUniform acts on the program in use, hence the glUseProgram before each group.
    glUniform2i(gl->u.frameSize, width_, height_);
    glUseProgram(gl->textProgram);
    glUniform1i(glGetUniformLocation(gl->textProgram, "mask"), 0);
    gl->u.rect = glGetUniformLocation(gl->textProgram, "rect");
    gl->u.colour = glGetUniformLocation(gl->textProgram, "colour");
    glUseProgram(gl->pictureProgram);
    glUniform1i(glGetUniformLocation(gl->pictureProgram, "picture"), 0);
    gl->u.pictureSize = glGetUniformLocation(gl->pictureProgram, "pictureSize");
    gl->u.pictureWin = glGetUniformLocation(gl->pictureProgram, "winSize");
    glUseProgram(0);

    gl->planes[0] = MakeTexture(width_, height_);
    // Integer halves, as in the shader's frameSize / 2: a frame 353 wide has chroma rows of 176
    // samples.
    gl->planes[1] = MakeTexture(width_ / 2, height_ / 2);
    gl->planes[2] = MakeTexture(width_ / 2, height_ / 2);
    // Rows start at any byte. With the default of 4, a row length such as 353 would be rounded up
    // to 356 and the picture would slant.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDisable(GL_DEPTH_TEST);
    // Later draws simply overwrite earlier ones, which is what the mosaic passes and the texts
    // rely on.
    glDisable(GL_BLEND);
    // A context can be current in one thread at a time, so it is let go here and a different
    // thread may call Draw.
    glXMakeContextCurrent(display_, None, None, nullptr);
    if (xdisplay::TakeErrors(display_)) {
        glXDestroyContext(display_, gl->context);
        return 8196;
    }
    gl_ = std::move(gl);
    // Kept when the context is rebuilt, because it depends on the display connection and not on
    // GL.
    if (!raster_) raster_ = std::make_unique<TextRaster>(display_);
    initialised_ = true;
    return 0;
}

void D3DDisplayer::Release() {
    std::lock_guard lock(drawMu_);
    ReleaseLocked();
}

// Expects drawMu_ to be held, or no other user to exist as in the destructor. It may be called
// when nothing was created.
void D3DDisplayer::ReleaseLocked() {
    // Tells AdjustWindow that there is no picture to repeat, since the textures are about to
    // disappear.
    drawnWidth_ = drawnHeight_ = 0;
    if (gl_ && display_) {
        // The context's objects go with it (nothing is shared between contexts).
        glXDestroyContext(display_, gl_->context);
        // Waits until the server has handled the destruction, so errors from it are collected here
        // and not blamed on a later call.
        XSync(display_, False);
        xdisplay::TakeErrors(display_);
    }
    gl_.reset();
    initialised_ = false;
}

// The height is a base value that DrawTexts multiplies according to the frame width. A face name
// longer than 63 bytes is cut.
void D3DDisplayer::SetFont(int baseHeight, int baseWidth, const std::string& face) {
    fontHeight_ = baseHeight;
    fontWidth_ = baseWidth;
    fontFace_ = face.substr(0, 63);
}

// The view calls take geometryMu_ and not drawMu_, so mouse and menu input need not wait for a
// frame being drawn.
void D3DDisplayer::SetMirrorMode(int mode) {
    std::lock_guard lock(geometryMu_);
    geometry_.SetMirrorMode(mode);
}
int D3DDisplayer::Zoom(int x, int y, int level) {
    std::lock_guard lock(geometryMu_);
    return geometry_.Zoom(x, y, level);
}
int D3DDisplayer::SetMosaic(int left, int top, int right, int bottom) {
    std::lock_guard lock(geometryMu_);
    return geometry_.SetPendingMosaic(left, top, right, bottom);
}
int D3DDisplayer::RightClick(int x, int y) {
    std::lock_guard lock(geometryMu_);
    return geometry_.RightClick(x, y);
}
int D3DDisplayer::UpdateMosaics(int add) {
    std::lock_guard lock(geometryMu_);
    return geometry_.UpdateMosaics(add);
}
int D3DDisplayer::DragStart(int start, int x, int y) {
    std::lock_guard lock(geometryMu_);
    return geometry_.DragStart(start, x, y);
}
int D3DDisplayer::DragMove(int x, int y) {
    std::lock_guard lock(geometryMu_);
    return geometry_.DragMove(x, y);
}
// Returns a copy, so a frame is drawn from one consistent view even if the settings change
// meanwhile. Draw calls this with drawMu_ held; taking drawMu_ while holding geometryMu_ would
// reverse that order and could deadlock.
ViewGeometry D3DDisplayer::Geometry() const {
    std::lock_guard lock(geometryMu_);
    return geometry_;
}

// Passes the frame size but no strides, so there is no way to tell the converter about padded rows
// as Draw allows.
int D3DDisplayer::SavePicture(const std::string& path, const uint8_t* y, const uint8_t* u,
                              const uint8_t* v) const {
    return converter_.SaveBitmap(path, y, u, v, width_, height_);
}

// Needs drawMu_ and an open display. When several resizes are waiting, the last one read wins.
void D3DDisplayer::FollowWindow() {
    // The window's size, followed through its configure events (whatever the server
    // has sent by now, read without waiting), so a frame asks the server nothing.
    while (XEventsQueued(display_, QueuedAfterReading) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type == ConfigureNotify && e.xconfigure.window == window_) {
            winWidth_ = e.xconfigure.width;
            winHeight_ = e.xconfigure.height;
        } else if (e.type == DestroyNotify && e.xdestroywindow.window == window_) {
            // Remembered until Initialise or Create reads the size of a window successfully;
            // meanwhile Draw returns 12287 and leaves the window alone.
            windowGone_ = true;
        }
    }
}

// Asks the server for the present size and, if it differs from the size last drawn, shows the last
// picture again without needing frame data. It returns silently when there is nothing to show.
void D3DDisplayer::AdjustWindow() {
    std::lock_guard lock(drawMu_);
    if (!initialised_ || !gl_ || !display_ || !window_) return;
    // Older configure events first, so none of them undoes the size read now.
    FollowWindow();
    if (windowGone_) return;
    Window root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(display_, window_, &root, &x, &y, &w, &h, &border, &depth) || xdisplay::TakeErrors(display_))
        return;
    winWidth_ = static_cast<int>(w);
    winHeight_ = static_cast<int>(h);
    // A window that changed its size between two frames shows the last picture at its
    // new size now, from the textures that frame left.
    if (drawnWidth_ == 0 || winWidth_ <= 0 || winHeight_ <= 0 ||
        (winWidth_ == drawnWidth_ && winHeight_ == drawnHeight_))
        return;
    if (lastScaled_ && gl_->picture == 0) return;
    if (!glXMakeContextCurrent(display_, window_, window_, gl_->context)) {
        xdisplay::TakeErrors(display_);
        return;
    }
    // In the scaled case the existing picture is stretched: one made 400 wide and shown 800 wide
    // has window column 799 read picture column 399. The next Draw converts again at the exact
    // size.
    Present(Geometry(), lastMode_, lastScaled_, winWidth_, winHeight_);
    glXMakeContextCurrent(display_, None, None, nullptr);
    XSync(display_, False);
    if (xdisplay::TakeErrors(display_)) return;
    // Stored after the errors were checked, so a failed attempt leaves the old size and the next
    // call tries again.
    drawnWidth_ = winWidth_;
    drawnHeight_ = winHeight_;
}

// Needs the context to be current and the textures to be filled. With scaled set, geometry and
// mode are not used, because the picture already contains zoom, mirroring and mosaics.
void D3DDisplayer::Present(const ViewGeometry& geometry, int mode, bool scaled, int winWidth, int winHeight) {
    glViewport(0, 0, static_cast<GLsizei>(winWidth), static_cast<GLsizei>(winHeight));
    if (scaled) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, gl_->picture);
        glUseProgram(gl_->pictureProgram);
        glUniform2i(gl_->u.pictureSize, gl_->pictureWidth, gl_->pictureHeight);
        glUniform2i(gl_->u.pictureWin, winWidth, winHeight);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    } else {
        DrawPlanes(geometry, mode, winWidth, winHeight);
    }
    // Texts come after the picture, since there is no depth test and the later draw covers the
    // earlier one.
    DrawTexts(winWidth, winHeight);
    // The content of the back buffer is undefined after a swap, which is why the whole picture is
    // drawn again for the next one.
    glXSwapBuffers(display_, window_);
}

// Shows one frame. Results are 0 for success, 8193 when there is no context, 1 for a null plane or
// a stride shorter than its row, and 12287 when the window is gone or X reported an error.
int D3DDisplayer::Draw(const uint8_t* y, int yStride, const uint8_t* u, int uStride,
                       const uint8_t* v, int vStride) {
    std::lock_guard lock(drawMu_);
    if (!initialised_ || !gl_) return 8193;
    if (!y || !u || !v || yStride < width_ || uStride < width_ / 2 || vStride < width_ / 2)
        return 1;

    FollowWindow();
    if (windowGone_) return 12287;
    const unsigned int winWidth = static_cast<unsigned int>(std::max(winWidth_, 0));
    const unsigned int winHeight = static_cast<unsigned int>(std::max(winHeight_, 0));
    // A window without area counts as success: there is nothing to show, and the caller need not
    // treat it as an error.
    if (winWidth == 0 || winHeight == 0) return 0;
    if (!glXMakeContextCurrent(display_, window_, window_, gl_->context)) {
        xdisplay::TakeErrors(display_);
        return 12287;
    }

    const ViewGeometry geometry = Geometry();
    int mode = geometry.mirror();
    const bool zoomed = geometry.zoom() >= 2 && geometry.zoom() <= ViewGeometry::kMaxZoom;
    const int ww = static_cast<int>(winWidth), wh = static_cast<int>(winHeight);
    // Unknown mirror modes keep the previous picture when not zoomed.
    const bool keepPicture = !zoomed && mode != 0 && mode != 1 && mode != 2;
    // A window smaller than the frame gets a picture converted at its own size on the
    // processor (only what it shows is converted and uploaded); a window at least as
    // large as the frame gets the planes, converted and scaled by the shader.
    bool scaled = false;
    if (keepPicture) {
        // The new frame is not uploaded on this path; the mode and route of the earlier frame are
        // used again with the textures it left.
        mode = lastMode_;
        scaled = lastScaled_ && gl_->picture != 0;
    } else {
        // While zoomed, an unknown mode ends up here and is drawn unmirrored: mode 5 becomes 0.
        // The result is stored for AdjustWindow and for later frames that keep the picture.
        lastMode_ = mode = (mode == 1 || mode == 2) ? mode : 0;
        // One smaller side is enough. For a 1920x1080 frame in a 960x540 window, 518400 pixels are
        // converted in place of 2073600; a 2000x500 window takes this route too.
        scaled = ww < width_ || wh < height_;
        lastScaled_ = scaled;
        if (scaled) {
            ViewParams view;
            view.frameWidth = width_;
            view.frameHeight = height_;
            view.winWidth = ww;
            view.winHeight = wh;
            view.zoom = geometry.zoom();
            view.mode = mode;
            view.source = geometry.SourceWindow(width_, height_);
            ViewSampleMap(map_, view);
            // Four bytes per pixel. The cast comes first so that the product is computed in size_t
            // and not in int.
            picture_.resize(static_cast<size_t>(ww) * wh * 4);
            const ptrdiff_t stride = static_cast<ptrdiff_t>(ww) * 4;
            Yv12ToBgrxMapped(picture_.data(), stride, y, u, v, yStride, uStride, map_);
            // Has to follow the conversion, which fills the same buffer and would otherwise wipe
            // the mosaics out.
            ViewMosaics(picture_.data(), stride, y, u, v, yStride, uStride, map_, view,
                        geometry.MosaicPixels(width_, height_));
            glActiveTexture(GL_TEXTURE0);
            if (gl_->picture == 0) {
                glGenTextures(1, &gl_->picture);
                glBindTexture(GL_TEXTURE_2D, gl_->picture);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            }
            glBindTexture(GL_TEXTURE_2D, gl_->picture);
            // A plane upload for an earlier frame may have left its stride in this setting; the
            // picture's rows have no padding.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            // New storage is made just when the window size changed; at a constant size the
            // existing texture is overwritten.
            if (gl_->pictureWidth != ww || gl_->pictureHeight != wh) {
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, ww, wh, 0, GL_BGRA, GL_UNSIGNED_BYTE, picture_.data());
                gl_->pictureWidth = ww;
                gl_->pictureHeight = wh;
            } else {
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, ww, wh, GL_BGRA, GL_UNSIGNED_BYTE, picture_.data());
            }
        } else {
            // Every plane gets its own unit, so the frame shader can read the three together.
            glActiveTexture(GL_TEXTURE0);
            Upload(gl_->planes[0], y, yStride, width_, height_);
            glActiveTexture(GL_TEXTURE1);
            Upload(gl_->planes[1], u, uStride, width_ / 2, height_ / 2);
            glActiveTexture(GL_TEXTURE2);
            Upload(gl_->planes[2], v, vStride, width_ / 2, height_ / 2);
        }
    }
    Present(geometry, mode, scaled, ww, wh);
    glXMakeContextCurrent(display_, None, None, nullptr);
    // Waits for the server, so errors from the swap show up in the check below and this frame can
    // report them.
    XSync(display_, False);
    if (xdisplay::TakeErrors(display_)) {
        // Forgets the drawn size, so AdjustWindow does not repeat a picture that may not have
        // reached the window.
        drawnWidth_ = drawnHeight_ = 0;
        return 12287;
    }
    drawnWidth_ = ww;
    drawnHeight_ = wh;
    return 0;
}

// Draws the plane textures through the frame shader, which scales, zooms, mirrors and converts to
// RGB. For mosaics it snaps the luma position to blocks of 16, so offset 37 reads 32, while chroma
// keeps its own position.
void D3DDisplayer::DrawPlanes(const ViewGeometry& geometry, int mode, int winWidth, int winHeight) {
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        // Bound again on each call, because text drawing leaves a text texture on unit 0.
        glBindTexture(GL_TEXTURE_2D, gl_->planes[i]);
    }
    glUseProgram(gl_->frameProgram);
    const PixelRect src = geometry.SourceWindow(width_, height_);
    glUniform2i(gl_->u.winSize, winWidth, winHeight);
    glUniform1i(gl_->u.zoom, geometry.zoom());
    glUniform1i(gl_->u.mode, mode);
    // Right and bottom are exclusive. Mirroring counts back from them: with right 1920, offset 0
    // reads column 1919.
    glUniform4i(gl_->u.src, src.left, src.top, src.right, src.bottom);

    // Mosaics in passes of 16 rectangles: the first pass draws the whole picture,
    // later ones only their rectangles.
    const std::vector<PixelRect> mosaics = geometry.MosaicPixels(width_, height_);
    size_t next = 0;
    bool first = true;
    // The first condition gives one pass even without mosaics. With 35 rectangles the passes take
    // 16, 16 and 3.
    while (first || next < mosaics.size()) {
        GLint packed[kMosaicsPerPass * 4];
        const int n = static_cast<int>(std::min<size_t>(kMosaicsPerPass, mosaics.size() - next));
        for (int i = 0; i < n; ++i) {
            const PixelRect& m = mosaics[next + i];
            packed[i * 4 + 0] = m.left;
            packed[i * 4 + 1] = m.top;
            packed[i * 4 + 2] = m.right;
            packed[i * 4 + 3] = m.bottom;
        }
        glUniform1i(gl_->u.mosaicCount, n);
        if (n > 0) glUniform4iv(gl_->u.mosaics, n, packed);
        // In later passes the shader discards pixels outside the rectangles, so the picture and
        // the mosaics already drawn remain.
        glUniform1i(gl_->u.mosaicOnly, first ? 0 : 1);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        next += n;
        first = false;
    }
}

// Draws the texts that are not empty, placed in frame pixels and not in window pixels, so they
// scale with the picture. The font factor is an integer division: a width of 1920 gives 6 times
// the base height, 1919 gives 5.
void D3DDisplayer::DrawTexts(int winWidth, int winHeight) {
    (void)winWidth;
    (void)winHeight;
    uint64_t version = 0;
    const auto slots = texts_.Snapshot(&version);
    bool any = false;
    for (const auto& s : slots) any = any || !s.text.empty();
    if (!any || !raster_) return;

    // Font height grows with the frame: (W / 320) times the base height.
    const int fontPixels = (width_ / 320) * fontHeight_;
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(gl_->textProgram);
    for (int i = 0; i < TextSlots::kSlots; ++i) {
        const TextSlot& slot = slots[i];
        Gl::Text& t = gl_->texts[i];
        if (slot.text.empty()) continue;
        // Rendering happens on first use or when text or height changed. Moving or recolouring a
        // text costs no new texture.
        if (t.texture == 0 || t.slot.text != slot.text || t.fontPixels != fontPixels) {
            const TextMask mask = raster_->Render(slot.text, fontPixels, fontFace_);
            if (t.texture == 0) glGenTextures(1, &t.texture);
            glBindTexture(GL_TEXTURE_2D, t.texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            // An empty mask still gets a texture of 1x1, for which GL reads one byte; this
            // variable supplies it.
            const uint8_t none = 0;
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, std::max(mask.width, 1), std::max(mask.height, 1),
                         0, GL_RED, GL_UNSIGNED_BYTE, mask.alpha.empty() ? &none : mask.alpha.data());
            t.width = mask.width;
            t.height = mask.height;
            t.fontPixels = fontPixels;
        }
        // Stored before the size test, so a text whose mask came out empty is remembered and not
        // rendered again for each frame.
        t.slot = slot;
        if (t.width == 0 || t.height == 0) continue;
        const int x = slot.x;
        // With bottom set to 1, y is the distance of the text's top from the lower frame edge:
        // height 1080 and y 100 give 980.
        const int top = slot.bottom == 1 ? height_ - slot.y : slot.y;
        // Maps frame pixels to clip coordinates from -1 to 1: in a frame 1920 wide, x 960 becomes
        // 0. The vertical version below is negated, because clip coordinates grow upwards and
        // frame rows downwards.
        auto nx = [&](int px) { return 2.0f * static_cast<float>(px) / static_cast<float>(width_) - 1.0f; };
        auto ny = [&](int py) { return 1.0f - 2.0f * static_cast<float>(py) / static_cast<float>(height_); };
        glBindTexture(GL_TEXTURE_2D, t.texture);
        glUniform4f(gl_->u.rect, nx(x), ny(top), nx(x + t.width), ny(top + t.height));
        // Red is in the lowest byte, so 0x0000FF is pure red and 0xFF0000 pure blue.
        glUniform3f(gl_->u.colour, static_cast<float>(slot.colour & 0xFF) / 255.0f,
                    static_cast<float>((slot.colour >> 8) & 0xFF) / 255.0f,
                    static_cast<float>((slot.colour >> 16) & 0xFF) / 255.0f);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
}

}  // namespace vidrender
