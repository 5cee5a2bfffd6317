// skingen: draws the skin pictures, the alarm sounds and the style files of the
// program folder from one description file.
//
//   skingen <description> <program folder> [<contact sheet.png>]
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "desc.h"
#include "render.h"
#include "writers.h"

namespace {

namespace fs = std::filesystem;

// The bytes go to a sibling file with ".part" added to its name, which is then renamed over the
// target. A write that fails the stream test returns before the rename, so an earlier file at the
// path stays as it was.
bool WriteFile(const fs::path& path, const std::string& bytes) {
    std::error_code ec;
    // The result is not looked at here: if the folder could not be made, the open below fails and
    // the stream test reports it.
    fs::create_directories(path.parent_path(), ec);
    const fs::path tmp = path.string() + ".part";
    {
        // The inner scope closes the stream, and so flushes its buffer, before the rename moves
        // the file.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    fs::rename(tmp, path, ec);
    return !ec;
}

// Only the exact format string "JPG" takes the flattening path; another format goes to Qt with its
// alpha and the default quality.
bool SaveImage(const QImage& image, const fs::path& path, const char* format) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (std::string(format) == "JPG") {
        // No alpha in a JPEG: flatten onto black so stray transparency cannot turn white.
        QImage flat(image.size(), QImage::Format_RGB32);
        // A new QImage holds uninitialised pixels, so the fill has to come before the painting.
        flat.fill(Qt::black);
        {
            // The scope ends the painter before the image is saved.
            QPainter painter(&flat);
            painter.drawImage(0, 0, image);
        }
        return flat.save(QString::fromStdString(path.string()), format, 92);
    }
    return image.save(QString::fromStdString(path.string()), format);
}

// Gives the lower-cased text after the last dot, so "Btn.PNG" yields "png"; a name without a dot
// yields an empty string.
std::string Extension(const std::string& name) {
    const size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    // std::tolower is undefined for negative values, hence the step through unsigned char.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// On failure the message is already printed and `out` is left alone, so callers just return. An
// empty file counts as success.
bool ReadText(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "skingen: cannot read %s\n", path.c_str());
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

// A style other than the default: its folder under Theme/ and the palette file read
// after the description.
struct Style {
    // Becomes one path component below Theme/; main rejects values that would not fit there.
    std::string folder;
    std::string palettePath;
};

// Where a file of the default skin folder goes for a style (others stay put).
std::string StylePath(const std::string& path, const std::string& folder) {
    // With folder "Dark", "Theme/Default/picture/" becomes "Theme/Dark/picture/", while
    // "Theme/Logo/" comes back unchanged. RenderStyle relies on that: an unchanged path tells it
    // that the file is not part of the skin folder.
    const std::string prefix = "Theme/Default/";
    if (folder.empty() || path.rfind(prefix, 0) != 0) return path;
    return "Theme/" + folder + "/" + path.substr(prefix.size());
}

// Draws one style. The default style (empty folder) writes everything; another
// style writes only the files of the skin folder, into its own folder.
int RenderStyle(const skingen::Description& d, const fs::path& root, const std::string& folder,
                const std::string& sheetPath) {
    const uint32_t key = 0xFFFFFF;  // the state bitmaps' transparent colour
    const bool isDefault = folder.empty();

    std::vector<skingen::SheetEntry> sheet;
    // A file that cannot be written is reported and counted, and the loops go on, so one run shows
    // every such file.
    int failures = 0;
    for (const auto& family : d.families) {
        const std::string base = skingen::FolderPath(family.folder);
        const std::string target = StylePath(base, folder);
        // The default pass has written these files already; drawing them again would replace them
        // with this style's colours.
        if (!isDefault && target == base) continue;
        for (const auto& pic : family.pictures) {
            const fs::path path = root / target / pic.file;
            const std::string ext = Extension(pic.file);
            // What the contact sheet will show. For gif and bmp it is rebuilt from the pixels
            // handed to the encoder, so the sheet shows the flattened result and not the smooth
            // drawing.
            QImage shown;
            bool ok = false;
            if (ext == "gif") {
                auto frames = skingen::DrawAnimation(d, family, pic);
                ok = WriteFile(path, skingen::EncodeGif(frames));
                // Without frames `shown` stays a null image, which the contact sheet still accepts
                // as an entry.
                if (!frames.empty()) {
                    const auto& f = frames.front().image;
                    shown = QImage(f.width, f.height, QImage::Format_RGB32);
                    for (int y = 0; y < f.height; ++y)
                        for (int x = 0; x < f.width; ++x) shown.setPixel(x, y, f.pixels[static_cast<size_t>(y) * f.width + x]);
                }
            } else if (ext == "bmp") {
                QImage drawn = skingen::DrawPicture(d, family, pic);
                skingen::RgbImage flat = skingen::FlattenOnKey(drawn, key);
                ok = WriteFile(path, skingen::EncodeBmp24(flat));
                shown = QImage(flat.width, flat.height, QImage::Format_ARGB32);
                for (int y = 0; y < flat.height; ++y)
                    for (int x = 0; x < flat.width; ++x) {
                        const uint32_t v = flat.pixels[static_cast<size_t>(y) * flat.width + x];
                        // The key turns fully transparent and other values get an opaque alpha
                        // byte: 0xFFFFFF becomes 0, 0xFEFEFE becomes 0xFFFEFEFE.
                        shown.setPixel(x, y, v == key ? 0u : (0xFF000000u | v));
                    }
            } else {
                shown = skingen::DrawPicture(d, family, pic);
                // Every extension other than gif, bmp and png ends up here as a JPEG.
                ok = SaveImage(shown, path, ext == "png" ? "PNG" : "JPG");
            }
            if (!ok) {
                std::fprintf(stderr, "skingen: cannot write %s\n", path.c_str());
                ++failures;
            }
            sheet.push_back({QString::fromStdString(family.folder + "/" + pic.file), shown});
        }
    }
    for (const auto& ini : d.inis) {
        const std::string target = StylePath(ini.path, folder);
        if (!isDefault && target == ini.path) continue;
        std::string bytes;
        // The CR LF ends survive on each platform because WriteFile opens its stream in binary
        // mode.
        for (const auto& line : ini.lines) bytes += *skingen::ExpandPalette(d, line) + "\r\n";
        if (!WriteFile(root / target, bytes)) {
            std::fprintf(stderr, "skingen: cannot write %s\n", target.c_str());
            ++failures;
        }
    }
    // Synthesis and encoding must use the same rate, or the pitch and length of the clips would
    // change.
    const int rate = 16000;
    // Sounds do not depend on the palette, so other styles loop over an empty list.
    for (const auto& sound : isDefault ? d.sounds : std::vector<skingen::Sound>{}) {
        if (!WriteFile(root / "AlarmWav" / sound.file,
                       skingen::EncodeWav16(skingen::SynthesizeSound(sound, rate), rate))) {
            std::fprintf(stderr, "skingen: cannot write %s\n", sound.file.c_str());
            ++failures;
        }
    }
    // Comes last because it needs the entries gathered by the picture loop.
    if (!sheetPath.empty() &&
        !SaveImage(skingen::DrawContactSheet(d, sheet), fs::path(sheetPath), "PNG")) {
        std::fprintf(stderr, "skingen: cannot write %s\n", sheetPath.c_str());
        ++failures;
    }
    return failures;
}

// Returns the exit status: 0 when everything was written, otherwise 1. The default style is drawn
// before the first palette file is read, so a bad palette stops the run with the default files,
// and those of earlier styles, already on disk.
int Run(const std::string& descPath, const std::vector<std::string>& morePaths, const fs::path& root,
        const std::string& sheetPath, const std::vector<Style>& styles) {
    std::string text;
    if (!ReadText(descPath, text)) return 1;
    // further description files (one per window family) follow the main one and
    // see its palette
    for (const std::string& more : morePaths) {
        std::string extra;
        if (!ReadText(more, extra)) return 1;
        // The newline keeps the last line of one file from joining the first line of the next when
        // the former lacks a line end.
        text += "\n" + extra;
    }
    auto parsed = skingen::ParseDescription(text);
    if (!parsed.description) {
        std::fprintf(stderr, "%s: %s\n", descPath.c_str(), parsed.error.c_str());
        return 1;
    }
    int failures = RenderStyle(*parsed.description, root, "", sheetPath);
    for (const Style& style : styles) {
        std::string palette;
        if (!ReadText(style.palettePath, palette)) return 1;
        // the style's palette lines come last and replace the default colours
        auto styled = skingen::ParseDescription(text + "\n" + palette);
        if (!styled.description) {
            std::fprintf(stderr, "%s: %s\n", style.palettePath.c_str(), styled.error.c_str());
            return 1;
        }
        std::string sheet;
        // Each style gets a sheet of its own beside the default one: "out/sheet.png" with style
        // "Dark" gives "out/sheet_dark.png".
        if (!sheetPath.empty()) {
            fs::path sp(sheetPath);
            std::string lower = style.folder;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            sheet = (sp.parent_path() / (sp.stem().string() + "_" + lower + sp.extension().string())).string();
        }
        failures += RenderStyle(*styled.description, root, style.folder, sheet);
    }
    // The count is reduced to 0 or 1, since a large number may be cut to its low bits as an exit
    // status.
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // skingen <description> <program folder> [<contact sheet.png>] [--style <folder> <palette>]...
    //         [--more <description>]...
    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<Style> styles;
    std::vector<std::string> more;
    std::vector<std::string> plain;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--style" && i + 2 < args.size()) {
            styles.push_back({args[i + 1], args[i + 2]});
            // Skips the two values; the loop's own increment passes the flag.
            i += 2;
        } else if (args[i] == "--more" && i + 1 < args.size()) {
            more.push_back(args[++i]);
        } else {
            plain.push_back(args[i]);
        }
    }
    bool badFolder = false;
    // An empty name means the default style to RenderStyle, "Default" would overwrite the default
    // files, and separators or dots could lead out of Theme/.
    for (const Style& s : styles)
        badFolder |= s.folder.empty() || s.folder == "Default" || s.folder.find_first_of("/\\.") != std::string::npos;
    if (plain.size() < 2 || plain.size() > 3 || badFolder) {
        std::fprintf(stderr,
                     "usage: skingen <description> <program folder> [<contact sheet.png>] "
                     "[--style <folder> <palette file>]... [--more <description>]...\n");
        // 2 marks a usage error, apart from the 1 that Run returns for failed work.
        return 2;
    }
    // Qt needs the application object before fonts can be used, and the contact sheet and the logo
    // draw text. The arguments were copied beforehand, so options that Qt removes from argv do not
    // disturb the parsing.
    QGuiApplication app(argc, argv);
    return Run(plain[0], more, plain[1], plain.size() == 3 ? plain[2] : "", styles);
}
