/*
 * Keeps registered pictures in a map behind a mutex and turns picture names and numbers from
 * markup into real file paths. A number is first made into a file name under "res" and then passes
 * the same check as a written name. That check resolves the path on disk before comparing it with
 * the two permitted folders.
 */
#include "foundation/tooltip/picture_source.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <map>
#include <mutex>

#include "foundation/helpers.h"

namespace {

std::mutex g_mu;
std::map<int, QImage>& Pictures() {
    static std::map<int, QImage> pictures;
    return pictures;
}

QString AppDir() { return QString::fromStdString(GetAppDir()); }

bool UnderRoot(const QString& path, const QString& root) {
    const QString real = QFileInfo(root).canonicalFilePath();
    // The added slash keeps a sibling such as "res2/a.png" from passing as part of "res". A
    // missing root folder admits nothing.
    return !real.isEmpty() && path.startsWith(real + u'/');
}

}  // namespace

void RegisterMarkupPicture(int handle, const QImage& image) {
    std::lock_guard lock(g_mu);
    if (image.isNull()) Pictures().erase(handle);
    else Pictures()[handle] = image;
}

QImage FindMarkupPicture(int handle) {
    std::lock_guard lock(g_mu);
    const auto it = Pictures().find(handle);
    return it == Pictures().end() ? QImage() : it->second;
}

QString ResolveMarkupPicturePath(const QString& name) {
    if (name.isEmpty()) return {};
    QString path = name;
    path.replace(u'\\', u'/');
    if (QDir::isRelativePath(path)) path = AppDir() + path;
    const QFileInfo info(path);
    if (!info.isFile()) return {};
    // Resolves ".." and symbolic links, so the folder test sees where the file really lies.
    const QString real = info.canonicalFilePath();
    if (real.isEmpty()) return {};
    if (UnderRoot(real, AppDir() + QStringLiteral("res")) || UnderRoot(real, AppDir() + QStringLiteral("Theme"))) {
        return real;
    }
    return {};
}

QString MarkupResourcePath(int number, bool icon) {
    if (number <= 0) return {};
    const QString base = AppDir() + QStringLiteral("res/") + QString::number(number);
    for (const char* ext : {".ico", ".png", ".bmp"}) {
        if (!icon && QLatin1String(ext) == QLatin1String(".ico")) continue;
        const QString resolved = ResolveMarkupPicturePath(base + QLatin1String(ext));
        if (!resolved.isEmpty()) return resolved;
    }
    return {};
}
