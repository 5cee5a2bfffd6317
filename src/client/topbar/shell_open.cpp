/*
 * Decides whether a text is a web address the desktop may be handed, and opens links and folders
 * from the client. OpenWebLink passes only what IsWebLink accepts, while OpenFolderShowing first
 * tries the file manager on the session bus and otherwise opens a folder. Programs are started
 * through Run, which prefers the runner stored in g_runner over RunProcess. That runner is the
 * shared state, and g_mu guards each access to it.
 */
#include "shell_open.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>

#include <mutex>

#include "foundation/helpers.h"

namespace fdtopbar {

namespace {
std::mutex g_mu;
std::function<bool(const std::string&, const std::vector<std::string>&)> g_runner;

bool Run(const std::string& program, const std::vector<std::string>& args) {
    std::function<bool(const std::string&, const std::vector<std::string>&)> r;
    {
        // The runner is copied under the lock and called after its release, so a runner that sets
        // another one cannot deadlock on this non-recursive mutex.
        std::lock_guard g(g_mu);
        r = g_runner;
    }
    return r ? r(program, args) : RunProcess(program, args);
}

bool HaveRunner() {
    std::lock_guard g(g_mu);
    return bool(g_runner);
}
}  // namespace

bool IsWebLink(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    const QString host = url.host();
    if (host.isEmpty()) return false;
    for (QChar c : host)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char(':') ||
              c == QLatin1Char('[') || c == QLatin1Char(']')))
            return false;
    return true;
}

bool OpenWebLink(const QString& url) {
    if (!IsWebLink(url)) return false;
    return Run("xdg-open", {QUrl(url).toString(QUrl::FullyEncoded).toStdString()});
}

bool OpenFolderShowing(const QString& file, const QString& folder) {
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        if (!HaveRunner()) {
            QDBusMessage m = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
            m << QStringList{QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString()} << QString();
            QDBusConnection bus = QDBusConnection::sessionBus();
            if (bus.isConnected()) {
                // asked without waiting; a refusal falls back to the folder itself
                auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(m, 3000));
                // Copied by value into the handler, because the reply comes after this function
                // and its `file` reference are gone.
                const std::string dir = QFileInfo(file).absolutePath().toStdString();
                QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [dir](QDBusPendingCallWatcher* w) {
                    if (w->isError()) Run("xdg-open", {dir});
                    w->deleteLater();
                });
                // True means only that the request was sent. A refusal or the 3000 ms timeout
                // reaches the handler later through the event loop, and the result of its fallback
                // is not reported.
                return true;
            }
        }
        return Run("xdg-open", {QFileInfo(file).absolutePath().toStdString()});
    }
    if (folder.isEmpty()) return false;
    return Run("xdg-open", {folder.toStdString()});
}

void SetProcessRunnerForTesting(std::function<bool(const std::string&, const std::vector<std::string>&)> runner) {
    std::lock_guard g(g_mu);
    g_runner = std::move(runner);
}

}  // namespace fdtopbar
