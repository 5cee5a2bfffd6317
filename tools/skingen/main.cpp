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

bool WriteFile(const fs::path& path, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const fs::path tmp = path.string() + ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
    }
    fs::rename(tmp, path, ec);
    return !ec;
}

bool SaveImage(const QImage& image, const fs::path& path, const char* format) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (std::string(format) == "JPG") {
        // No alpha in a JPEG: flatten onto black so stray transparency cannot turn white.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::black);
        {
            QPainter painter(&flat);
            painter.drawImage(0, 0, image);
        }
        return flat.save(QString::fromStdString(path.string()), format, 92);
    }
    return image.save(QString::fromStdString(path.string()), format);
}

std::string Extension(const std::string& name) {
    const size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

int Run(const std::string& descPath, const fs::path& root, const std::string& sheetPath) {
    std::ifstream in(descPath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "skingen: cannot read %s\n", descPath.c_str());
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = skingen::ParseDescription(text.str());
    if (!parsed.description) {
        std::fprintf(stderr, "%s: %s\n", descPath.c_str(), parsed.error.c_str());
        return 1;
    }
    const skingen::Description& d = *parsed.description;
    const uint32_t key = 0xFFFFFF;  // the state bitmaps' transparent colour

    std::vector<skingen::SheetEntry> sheet;
    int failures = 0;
    for (const auto& family : d.families) {
        for (const auto& pic : family.pictures) {
            const fs::path path = root / skingen::FolderPath(family.folder) / pic.file;
            const std::string ext = Extension(pic.file);
            QImage shown;
            bool ok = false;
            if (ext == "gif") {
                auto frames = skingen::DrawAnimation(d, family, pic);
                ok = WriteFile(path, skingen::EncodeGif(frames));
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
                // The sheet shows what was written, the key colour left out.
                shown = QImage(flat.width, flat.height, QImage::Format_ARGB32);
                for (int y = 0; y < flat.height; ++y)
                    for (int x = 0; x < flat.width; ++x) {
                        const uint32_t v = flat.pixels[static_cast<size_t>(y) * flat.width + x];
                        shown.setPixel(x, y, v == key ? 0u : (0xFF000000u | v));
                    }
            } else {
                shown = skingen::DrawPicture(d, family, pic);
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
        std::string bytes;
        for (const auto& line : ini.lines) bytes += *skingen::ExpandPalette(d, line) + "\r\n";
        if (!WriteFile(root / ini.path, bytes)) {
            std::fprintf(stderr, "skingen: cannot write %s\n", ini.path.c_str());
            ++failures;
        }
    }
    const int rate = 16000;
    for (const auto& sound : d.sounds) {
        if (!WriteFile(root / "AlarmWav" / sound.file,
                       skingen::EncodeWav16(skingen::SynthesizeSound(sound, rate), rate))) {
            std::fprintf(stderr, "skingen: cannot write %s\n", sound.file.c_str());
            ++failures;
        }
    }
    if (!sheetPath.empty() &&
        !SaveImage(skingen::DrawContactSheet(d, sheet), fs::path(sheetPath), "PNG")) {
        std::fprintf(stderr, "skingen: cannot write %s\n", sheetPath.c_str());
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: skingen <description> <program folder> [<contact sheet.png>]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    return Run(argv[1], argv[2], argc == 4 ? argv[3] : "");
}
