#pragma once
// What the login dialog remembers between runs: three recent-entry lists in the
// application profile (servers, user names, stored logins "user,password,server"
// with the password part left empty) and passwords in the secret store under
// "user@server:port"; plus the per-user folder.
#include <optional>
#include <string>
#include <vector>

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace fdapp {

// A recent-entry list kept in one profile section as "#1", "#2" ... newest first; its
// saves go to the recent lists' writer thread (the stored logins, which the dialog
// never shows; servers and user names are the dialog's recent-entry combo boxes).
class CRecentList {
public:
    explicit CRecentList(std::string section, int maxEntries = 30);
    void Load();
    // The text becomes the first entry; an equal older entry (letter case ignored) moves
    // to the top instead of repeating; beyond the maximum the oldest goes. Saved (handed
    // to the writer) at once.
    void AddItem(const QString& text);
    void RemoveAt(int index);
    // Replaces every entry (newest first) and saves once.
    void SetItems(const QStringList& items);
    void Save() const;
    const QStringList& Items() const { return items_; }

private:
    std::string section_;
    int max_;
    QStringList items_;
};

// Waits until the lists' writes have reached the profile.
void FlushLoginStore();

struct StoredLogin {
    QString user, password, server;
};
// A valid entry splits at commas into exactly three parts (an empty last part does
// not count); anything else gives nothing.
std::optional<StoredLogin> ParseStoredLogin(const QString& entry);
QString FormatStoredLogin(const QString& user, const QString& password, const QString& server);

// The secret store's key of a login.
std::wstring SecretKey(const QString& user, const QString& server, int port);

class CLoginStore {
public:
    CLoginStore();
    CRecentList logins{"user-psw-ip"};

    void Load();
    // True when a persistent secret store takes passwords (else "remember" is off).
    static bool CanRemember();
    // The first valid stored login of `user` (exact match) with its password from the
    // secret store (or the clear one of an old entry).
    std::optional<StoredLogin> Find(const QString& user, int port) const;
    // Replaces the user's entries for `server`; with `remember` adds one and keeps the
    // password in the secret store, else forgets it there.
    void Save(const QString& user, const QString& password, const QString& server, int port, bool remember);
    // Entries of an older build hold the password in clear: move each into the secret
    // store and blank it (only with a persistent store). Returns how many moved.
    int MigrateClearPasswords(int port);
};

// "<base>/<user>_<server>" with each part cleaned so that it stays a single folder
// under the base; empty when that cannot be made.
std::string UserFolderPath(const std::string& base, const QString& user, const QString& server);

}  // namespace fdapp
