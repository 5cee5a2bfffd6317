/*
 * Turns the parsed description into pixels and samples: still pictures, spinner frames, keyed
 * bitmaps, alarm clips and the contact sheet. DrawPicture layers a background, a shape and a glyph
 * on a transparent image, and its helpers read their settings through Opt and their colours
 * through Named and LookColor. A picture's options override those of its family, and a transparent
 * colour mostly means that the part is left out. FlattenOnKey takes a finished picture and
 * replaces its alpha with a key colour. The functions keep no state between calls, so the caller
 * decides the order and does the writing.
 */
#include "render.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>

#include "glyphs.h"

namespace skingen {
namespace {

QColor Q(const Rgba& c) { return QColor(c.r, c.g, c.b, c.a); }

// The default fallback is fully transparent, which FillBackground and DrawPlate take as "draw
// nothing".
QColor Named(const Description& d, const std::string& name, QColor fallback = Qt::transparent) {
    const Rgba* c = d.Color(name);
    return c ? Q(*c) : fallback;
}

// `def` stands in only for a missing key; a key that is present with an empty value returns the
// empty value.
std::string Opt(const std::map<std::string, std::string>& m, const std::string& key,
                const std::string& def = {}) {
    auto it = m.find(key);
    return it == m.end() ? def : it->second;
}

// Picture options win over family options.
std::string Opt(const Family& f, const Picture& p, const std::string& key, const std::string& def = {}) {
    // An empty picture option counts as unset, so a picture cannot blank out an option of its
    // family. `def` applies only when the family lacks the key too.
    std::string v = Opt(p.options, key);
    return v.empty() ? Opt(f.options, key, def) : v;
}

void FillBackground(QPainter& p, const Description& d, const Family& f, const Picture& pic, QRectF r) {
    QColor bg = Named(d, Opt(f, pic, "bg"));
    // Without a bg2 both gradient stops are equal and the fill is flat.
    QColor bg2 = Named(d, Opt(f, pic, "bg2"), bg);
    // Only bg decides whether anything is painted; a bg2 on its own has no effect.
    if (bg.alpha() == 0) return;
    QLinearGradient grad(r.topLeft(), r.bottomLeft());
    grad.setColorAt(0, bg);
    grad.setColorAt(1, bg2);
    p.fillRect(r, grad);
}

// The colour depends on the family's plate, the picture's state and the role, so pictures of one
// family can differ by state alone.
QColor LookColor(const Description& d, const Family& f, const Picture& pic, const std::string& role,
                 QColor fallback = Qt::transparent) {
    auto c = d.Look(f.plate, pic.state, role);
    return c ? Q(*c) : fallback;
}

void DrawPlate(QPainter& p, const Description& d, const Family& f, const Picture& pic, QRectF r,
               bool circle) {
    QColor fill = LookColor(d, f, pic, "fill");
    QColor fill2 = LookColor(d, f, pic, "fill2", fill);
    QColor edge = LookColor(d, f, pic, "edge");
    QColor mark = LookColor(d, f, pic, "mark");
    // A look with none of these three colours visible leaves the picture as it is.
    if (fill.alpha() == 0 && edge.alpha() == 0 && mark.alpha() == 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset puts the 1 pixel edge on pixel centres, which keeps it sharp and
    // inside the picture: a 24 wide plate has its edge lines at 0.5 and 23.5.
    QRectF inner = r.adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient grad(inner.topLeft(), inner.bottomLeft());
    grad.setColorAt(0, fill);
    grad.setColorAt(1, fill2);
    // The first colour alone decides whether the plate is filled; fill2 only shapes the gradient.
    p.setBrush(fill.alpha() ? QBrush(grad) : QBrush(Qt::NoBrush));
    p.setPen(edge.alpha() ? QPen(edge, 1) : QPen(Qt::NoPen));
    // The option must be numeric, as std::stod throws on other text; the same holds for the glyph
    // size, pad and inset.
    const double radius = std::stod(Opt(f, pic, "radius", "4"));
    if (circle) {
        p.drawEllipse(inner);
    } else {
        p.drawRoundedRect(inner, radius, radius);
    }
    if (mark.alpha()) {
        // Selected tabs and toggles carry an accent bar along the bottom.
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        // On a plate 24 high the bar runs from 21 to 23.5, held 3 in from both sides. It is
        // painted after the plate, so it covers the edge line there.
        p.drawRoundedRect(QRectF(r.left() + 3, r.bottom() - 3, r.width() - 6, 2.5), 1.2, 1.2);
    }
    p.restore();
}

// The box is always square. A glyph_size that is missing, zero or negative gives 70 percent of the
// shorter side, so a 30 x 20 picture gets a 14 x 14 box.
QRectF GlyphBox(const Family& f, const Picture& pic, QRectF r) {
    const std::string where = Opt(f, pic, "glyph", "center");
    double size = std::stod(Opt(f, pic, "glyph_size", "0"));
    if (size <= 0) size = std::min(r.width(), r.height()) * 0.7;
    if (where == "left") {
        const double pad = std::stod(Opt(f, pic, "glyph_pad", "12"));
        // Only the horizontal place changes; the glyph stays centred vertically.
        return QRectF(r.left() + pad, r.center().y() - size / 2, size, size);
    }
    return QRectF(r.center().x() - size / 2, r.center().y() - size / 2, size, size);
}

// Draws over the background that DrawPicture has already filled. An unknown or missing deco adds
// nothing.
void DrawBand(QPainter& p, const Description& d, const Family& f, const Picture& pic, QRectF r) {
    const std::string deco = Opt(f, pic, "deco");
    QColor accent = Named(d, "accent");
    QColor line = Named(d, "line");
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (deco == "topline") {
        p.fillRect(QRectF(r.left(), r.top(), r.width(), 2), accent);
    } else if (deco == "bottomline") {
        p.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), line);
    } else if (deco == "video") {
        // The empty video area: a faint lattice that reads as "no picture".
        QColor lattice = line;
        lattice.setAlpha(70);
        p.setPen(QPen(lattice, 1));
        // The half pixel keeps the antialiased lines one pixel wide. At a width of 100 they fall
        // at 0.5, 32.5, 64.5 and 96.5.
        for (double x = 0; x < r.width(); x += 32) p.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, r.height()));
        for (double y = 0; y < r.height(); y += 32) p.drawLine(QPointF(0, y + 0.5), QPointF(r.width(), y + 0.5));
        // Darkens towards the edges: clear at the centre, black with alpha 110 from 0.6 of the
        // width outwards.
        QRadialGradient vignette(r.center(), r.width() * 0.6);
        vignette.setColorAt(0, QColor(0, 0, 0, 0));
        vignette.setColorAt(1, QColor(0, 0, 0, 110));
        p.fillRect(r, vignette);
    } else if (deco == "login") {
        // Quiet contour lines under a soft glow of the accent.
        QRadialGradient glow(QPointF(r.width() * 0.22, r.height() * 0.35), r.height() * 0.9);
        QColor a = accent;
        a.setAlpha(60);
        glow.setColorAt(0, a);
        glow.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(r, glow);
        QColor contour = line;
        contour.setAlpha(90);
        p.setPen(QPen(contour, 1));
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 9; ++i) {
            QPainterPath path;
            // The nine lines start between 45 and 101 percent of the height, so the last one
            // begins just below the picture. The offsets in the curve shrink with i, which makes
            // the lower lines flatter.
            double y = r.height() * (0.45 + i * 0.07);
            path.moveTo(0, y);
            path.cubicTo(r.width() * 0.3, y - 40 + i * 3, r.width() * 0.6, y + 30 - i * 2, r.width(), y - 12);
            p.drawPath(path);
        }
        p.fillRect(QRectF(r.left(), r.top(), r.width(), 2), accent);
    } else if (deco == "channel") {
        p.setPen(Qt::NoPen);
        p.setBrush(Named(d, "line2"));
        // A radius of half the height gives round ends; the accent part then covers the left 45
        // percent in the same form.
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setBrush(accent);
        p.drawRoundedRect(QRectF(r.left(), r.top(), r.width() * 0.45, r.height()), r.height() / 2, r.height() / 2);
    }
    p.restore();
}

// In "emblem" mode the emblem stands alone in the middle at 90 percent of the shorter side.
// Otherwise it takes 72 percent at the left and the text follows.
void DrawLogo(QPainter& p, const Description& d, const Family& f, const Picture& pic, QRectF r) {
    QColor accent = Named(d, "accent");
    QColor text = Named(d, Opt(f, pic, "fg", "bright"));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double h = r.height();
    // A 200 x 50 logo with text gets an emblem of 36 at x = 7, and its text starts at 7 + 36 + 11
    // = 54.
    const double emblem = std::min(h, r.width()) * (Opt(f, pic, "mode") == "emblem" ? 0.9 : 0.72);
    QRectF e(r.left() + (Opt(f, pic, "mode") == "emblem" ? (r.width() - emblem) / 2 : h * 0.14),
             r.top() + (h - emblem) / 2, emblem, emblem);
    // The emblem: a rounded square in the accent with a route line through three stops.
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRoundedRect(e, emblem * 0.22, emblem * 0.22);
    QPainterPath route;
    // The two dots below repeat the start and end points of this path, so a change to either point
    // must be made in both places.
    route.moveTo(e.left() + emblem * 0.22, e.bottom() - emblem * 0.25);
    route.cubicTo(e.left() + emblem * 0.45, e.bottom() - emblem * 0.25, e.left() + emblem * 0.42,
                  e.top() + emblem * 0.3, e.right() - emblem * 0.22, e.top() + emblem * 0.28);
    // The lower limit of 1.5 applies to emblems under 18.75 pixels, where 8 percent would give too
    // thin a line.
    p.setPen(QPen(QColor(255, 255, 255), std::max(1.5, emblem * 0.08), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(route);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(QPointF(e.left() + emblem * 0.22, e.bottom() - emblem * 0.25), emblem * 0.09, emblem * 0.09);
    p.drawEllipse(QPointF(e.right() - emblem * 0.22, e.top() + emblem * 0.28), emblem * 0.09, emblem * 0.09);
    if (Opt(f, pic, "mode") != "emblem") {
        QFont font("DejaVu Sans");
        // A size in pixels ties the text to the picture height, independent of the screen
        // resolution.
        font.setPixelSize(static_cast<int>(h * 0.46));
        font.setWeight(QFont::DemiBold);
        font.setLetterSpacing(QFont::PercentageSpacing, 102);
        p.setFont(font);
        p.setPen(text);
        QRectF tr(e.right() + h * 0.22, r.top(), r.right() - e.right() - h * 0.22, h);
        p.drawText(tr, Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(Opt(f, pic, "text", "fleetdesk")));
    }
    p.restore();
}

// Check-box states side by side in square cells: none (empty), unchecked, partly
// checked, checked. Nothing is drawn in the first cell and around the boxes.
void DrawCheckStrip(QPainter& p, const Description& d, const Family& f, const Picture& pic) {
    // The family height is the cell size, and the loop stops at the first cell that does not fit
    // whole: 64 x 16 holds all four states, 48 x 16 ends after the partly checked one.
    const int cell = f.height;
    const QColor box = Named(d, Opt(f, pic, "box", "surface"));
    const QColor edge = Named(d, Opt(f, pic, "edge", "line2"));
    const QColor mark = Named(d, Opt(f, pic, "mark", "accent"));
    for (int i = 1; i < 4 && (i + 1) * cell <= f.width; ++i) {
        const QRectF b(i * cell + 0.5, 0.5, cell - 1.0, cell - 1.0);
        p.save();
        // Without antialiasing the box edges stay sharp; only the slanted tick turns it on again.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRectF(i * cell + 1, 1, cell - 2, cell - 2), box);
        p.setPen(QPen(edge, 1));
        p.drawRect(b.adjusted(0, 0, -0.0, -0.0));
        // In a 16 pixel cell the mark is a 10 x 10 square, 3 pixels in from each side.
        if (i == 2) p.fillRect(QRectF(i * cell + 3, 3, cell - 6, cell - 6), mark);
        if (i == 3) {
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(mark, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const double x = i * cell;
            p.drawPolyline(QPolygonF({QPointF(x + 3, cell * 0.52), QPointF(x + cell * 0.42, cell - 3.5),
                                      QPointF(x + cell - 3, 3)}));
        }
        // Restoring for each cell keeps the tick's pen and render hint from reaching later
        // drawing.
        p.restore();
    }
}

}  // namespace

// The result is empty or ends in a slash, and an unknown name falls back to the default skin
// folder. StylePath in main.cpp matches on the "Theme/Default/" prefix, so the two must change
// together.
std::string FolderPath(const std::string& folder) {
    if (folder == "common") return "Theme/Common/";
    if (folder == "logo") return "Theme/Logo/";
    if (folder == "picture") return "Theme/Default/picture/";
    if (folder == "res") return "resource/";
    if (folder == "app") return "";
    return "Theme/Default/";
}

// Paints background, then shape, then glyph, each over the one before. An unknown shape gets just
// the background and the glyph.
QImage DrawPicture(const Description& d, const Family& f, const Picture& pic) {
    QImage img(f.width, f.height, QImage::Format_ARGB32_Premultiplied);
    // Needed because new image memory is uninitialised, and whatever is not painted must come out
    // transparent.
    img.fill(Qt::transparent);
    QPainter p(&img);
    const QRectF r(0, 0, f.width, f.height);
    const std::string shape = Opt(f, pic, "shape", "rounded");
    FillBackground(p, d, f, pic, r);
    if (shape == "band") {
        DrawBand(p, d, f, pic, r);
    } else if (shape == "logo") {
        DrawLogo(p, d, f, pic, r);
    } else if (shape == "state") {
        QColor body = Named(d, Opt(f, pic, "tint", "text"));
        const std::string kind = Opt(f, pic, "vehicle");
        // A vehicle option takes precedence over the picture's glyph.
        if (!kind.empty()) {
            p.setRenderHint(QPainter::Antialiasing);
            Vehicle(p, kind, body);
        } else {
            DrawGlyph(p, pic.glyph, QRectF(1, 0, 16, 16), body);
        }
    } else if (shape == "checkstrip") {
        DrawCheckStrip(p, d, f, pic);
    } else if (shape == "rounded" || shape == "circle") {
        QRectF plate = r;
        // The inset shrinks the plate only; the glyph box further down is still taken from the
        // whole picture.
        if (const std::string inset = Opt(f, pic, "inset"); !inset.empty()) {
            const double i = std::stod(inset);
            plate = r.adjusted(i, i, -i, -i);
        }
        DrawPlate(p, d, f, pic, plate, shape == "circle");
    }
    // These three shapes draw their complete content themselves; a band still gets its glyph.
    if (shape != "logo" && shape != "state" && shape != "checkstrip") {
        QColor fg = LookColor(d, f, pic, "glyph", Named(d, Opt(f, pic, "fg", "text")));
        // A picture's own fg beats the glyph colour of the look, while an fg from the family is
        // used only when the look has none.
        if (!Opt(pic.options, "fg").empty()) fg = Named(d, Opt(pic.options, "fg"));
        DrawGlyph(p, pic.glyph, GlyphBox(f, pic, r), fg);
    }
    p.end();
    return img;
}

// Makes as many frames as there are dots. The head moves one dot per frame, so the last frame
// leads straight into the first. A count of 0 gives an empty list, which the caller checks for.
std::vector<GifFrame> DrawAnimation(const Description& d, const Family& f, const Picture& pic) {
    std::vector<GifFrame> frames;
    const int count = std::stoi(Opt(f, pic, "frames", "12"));
    const int delay = std::stoi(Opt(f, pic, "delay", "8"));
    QColor bg = Named(d, Opt(f, pic, "bg", "surface"), QColor(0, 0, 0));
    QColor dot = Named(d, "accent");
    const double cx = f.width / 2.0, cy = f.height / 2.0;
    const double radius = std::min(f.width, f.height) * 0.34;
    const double dotR = std::min(f.width, f.height) * 0.075;
    for (int i = 0; i < count; ++i) {
        QImage img(f.width, f.height, QImage::Format_RGB32);
        // The frames are opaque, so the antialiased dot edges blend into this colour.
        img.fill(bg);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int k = 0; k < count; ++k) {
            // The head is the brightest dot; the tail fades in eight steps so the
            // whole animation keeps a small colour table.
            int age = (i - k + count) % count;
            // Age counts how many frames ago the head was at dot k; adding count first keeps the
            // remainder from going negative. With 12 dots, frame 2 and dot 11 give age 3, step 5
            // and a mix of about 0.69. From age 8 on a dot rests at 0.18.
            int step = std::max(0, 8 - age);
            QColor c = Mix(bg, dot, 0.18 + 0.82 * step / 8.0);
            p.setBrush(c);
            // The quarter turn puts dot 0 at the top; as y grows downwards, the dots run
            // clockwise.
            double a = 2 * std::numbers::pi * k / count - std::numbers::pi / 2;
            p.drawEllipse(QPointF(cx + radius * std::cos(a), cy + radius * std::sin(a)), dotR, dotR);
        }
        p.end();
        RgbImage rgb;
        rgb.width = f.width;
        rgb.height = f.height;
        rgb.pixels.resize(static_cast<size_t>(f.width) * f.height);
        for (int y = 0; y < f.height; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            // Format_RGB32 keeps 0xFF in the top byte, and the mask removes it to leave plain
            // 0xRRGGBB.
            for (int x = 0; x < f.width; ++x) rgb.pixels[static_cast<size_t>(y) * f.width + x] = line[x] & 0xFFFFFF;
        }
        frames.push_back({std::move(rgb), delay});
    }
    return frames;
}

// Each pixel is either kept in full or replaced by the key, since the result has no alpha channel
// for anything in between.
RgbImage FlattenOnKey(const QImage& source, uint32_t keyRgb) {
    // DrawPicture returns premultiplied pixels. The conversion divides the alpha back out; without
    // it half-transparent edge pixels would be read too dark.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    RgbImage out;
    out.width = image.width();
    out.height = image.height();
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    const uint32_t nearKey = keyRgb == 0xFFFFFF ? 0xFEFEFE : keyRgb ^ 0x000001;
    for (int y = 0; y < out.height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < out.width; ++x) {
            QRgb px = line[x];
            uint32_t v = keyRgb;
            // The cut lies at about 43 percent: alpha 109 becomes the key, while 110 keeps its
            // full colour without blending.
            if (qAlpha(px) >= 110) {
                // Opaque enough to keep: the colour as drawn, never the key itself.
                v = static_cast<uint32_t>(qRed(px)) << 16 | static_cast<uint32_t>(qGreen(px)) << 8 |
                    static_cast<uint32_t>(qBlue(px));
                if (v == keyRgb) v = nearKey;
            }
            out.pixels[static_cast<size_t>(y) * out.width + x] = v;
        }
    }
    return out;
}

// Computes each sample from its time t and returns one channel; 1500 ms at 16000 Hz gives 24000
// samples.
std::vector<int16_t> SynthesizeSound(const Sound& s, int sampleRate) {
    const int n = sampleRate * s.milliseconds / 1000;
    std::vector<int16_t> out(static_cast<size_t>(n));
    const double twoPi = 2 * std::numbers::pi;
    // Used by the siren alone. Its frequency changes all the time, so the phase has to be summed
    // step by step; sin(2 pi f t) with a moving f would give the wrong pitch and jumps.
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        double v = 0;
        if (s.kind == "beep") {
            // Three short beeps, soft edges so the clip does not click.
            const double period = 0.25, on = 0.15;
            // Time within the current beep. At t = 0.145 the envelope is (0.15 - 0.145) / 0.01 =
            // 0.5, and from 0.75 s on the rest of the clip is silent.
            const double local = std::fmod(t, period);
            if (t < period * 3 && local < on) {
                const double env = std::min({1.0, local / 0.01, (on - local) / 0.01});
                v = env * (std::sin(twoPi * 880 * t) * 0.8 + std::sin(twoPi * 1760 * t) * 0.2);
            }
        } else if (s.kind == "siren") {
            // Sweeps between 400 and 1100 Hz once every 0.6 s.
            const double f = 750 + 350 * std::sin(twoPi * t / 0.6);
            phase += twoPi * f / sampleRate;
            const double total = s.milliseconds / 1000.0;
            // Fades in over 30 ms and out over the last 50 ms, so the clip ends close to silence
            // whatever its length.
            const double env = std::min({1.0, t / 0.03, (total - t) / 0.05});
            v = env * std::sin(phase);
        } else if (s.kind == "bell") {
            // Two strikes of a small bell: inharmonic partials with their own decay.
            for (double start : {0.0, 0.45}) {
                const double lt = t - start;
                // The second strike stays silent until 0.45 s and then adds to the fading first
                // one. The partials of one strike sum to at most 1, and the clamp below catches
                // what the overlap adds.
                if (lt < 0) continue;
                v += 0.5 * std::exp(-lt * 5) * std::sin(twoPi * 1244 * lt) +
                     0.3 * std::exp(-lt * 8) * std::sin(twoPi * 2637 * lt) +
                     0.2 * std::exp(-lt * 12) * std::sin(twoPi * 3729 * lt);
            }
        } else {  // chime: two falling tones
            // Any kind not named above also lands here. The time restarts at 0.35 s, so the second
            // tone has its own 5 ms attack and decay.
            const double f = t < 0.35 ? 784 : 523;
            const double lt = t < 0.35 ? t : t - 0.35;
            v = std::exp(-lt * 4) * std::min(1.0, lt / 0.005) * std::sin(twoPi * f * lt);
        }
        // Clamping before the scaling keeps the value within int16_t; the factor 0.6 limits the
        // peak to 19660.
        out[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(v, -1.0, 1.0) * 0.6 * 32767);
    }
    return out;
}

QImage DrawContactSheet(const Description& d, const std::vector<SheetEntry>& entries) {
    const int cellW = 200, imgH = 110, textH = 30, cols = 8;
    // Rounds up to whole rows: 17 entries give (17 + 7) / 8 = 3.
    const int rows = static_cast<int>((entries.size() + cols - 1) / cols);
    // Three rows make 3 * 140 + 40 = 460 pixels, the 40 being the title strip. An empty list still
    // gets the height of one row.
    QImage sheet(cols * cellW, std::max(1, rows) * (imgH + textH) + 40, QImage::Format_RGB32);
    QColor bg = Named(d, "sheet", QColor(40, 44, 52));
    sheet.fill(bg);
    QPainter p(&sheet);
    QFont font("DejaVu Sans");
    font.setPixelSize(10);
    p.setFont(font);
    p.setPen(Named(d, "text", Qt::white));
    QFont title = font;
    title.setPixelSize(16);
    p.setFont(title);
    p.drawText(QRectF(10, 0, sheet.width() - 20, 36), Qt::AlignVCenter, "skin contact sheet");
    p.setFont(font);
    for (size_t i = 0; i < entries.size(); ++i) {
        const int col = static_cast<int>(i % cols), row = static_cast<int>(i / cols);
        const QRect cell(col * cellW, 40 + row * (imgH + textH), cellW, imgH + textH);
        const QImage& img = entries[i].image;
        QSize size = img.size();
        if (size.width() <= 32 && size.height() <= 32) size *= 2;  // small ones at twice their size
        // Limits the size to 184 x 102, and the minimum of 1 x 1 covers a null image. A 400 x 100
        // picture is first cut to 184 x 100, and keeping its proportions then makes it 184 x 46.
        size = size.boundedTo(QSize(cellW - 16, imgH - 8)).expandedTo(QSize(1, 1));
        QSize fit = img.size().scaled(size, Qt::KeepAspectRatio);
        QRect target(cell.left() + (cellW - fit.width()) / 2, cell.top() + (imgH - fit.height()) / 2, fit.width(),
                     fit.height());
        // A checkerboard shows where a picture is transparent.
        for (int y = target.top(); y <= target.bottom(); y += 4)
            for (int x = target.left(); x <= target.right(); x += 4)
                p.fillRect(QRect(x, y, 4, 4).intersected(target),
                           ((x - target.left()) / 4 + (y - target.top()) / 4) % 2 ? QColor(90, 96, 106) : QColor(70, 76, 86));
        p.drawImage(target, img);
        p.drawText(QRect(cell.left() + 2, cell.top() + imgH, cellW - 4, textH), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere,
                   entries[i].name + QString(" %1x%2").arg(img.width()).arg(img.height()));
    }
    p.end();
    return sheet;
}

}  // namespace skingen
