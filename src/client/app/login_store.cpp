/*
 * Keeps the login dialog's recent entries in the profile and its passwords in the secret store.
 * CRecentList edits a list in memory and hands the full list to a shared writer after each change;
 * Load therefore asks that writer for a pending save before it reads the profile. CLoginStore
 * combines such a list with the secret store. Its Load must run before Save, because Save rebuilds
 * the stored list from the entries in memory.
 */
#include "login_store.h"

#include "fleetbase/settings/secret_store.h"
#include "foundation/controls/mru_combo_box_writer.h"
#include "port/paths.h"
#include "port/profile.h"

namespace fdapp {

CRecentList::CRecentList(std::string section, int maxEntries) : section_(std::move(section)), max_(maxEntries) {}

void CRecentList::Load() {
    items_.clear();
    // a save still on its way to the disk is the list's current state
    if (auto pending = fdui::CMruListWriter::Instance().Pending(port::AppProfile::Path(), section_)) {
        for (const auto& [name, text] : *pending)
            if (int(items_.size()) < max_) items_.push_back(QString::fromStdString(text));
        return;
    }
    for (int i = 1; i <= max_; ++i) {
        std::string v = port::AppProfile::GetString(section_, "#" + std::to_string(i));
        // The first empty entry ends the list, so the numbering must have no gaps; Save always
        // numbers from 1 without any.
        if (v.empty()) break;
        items_.push_back(QString::fromStdString(v));
    }
}

void CRecentList::AddItem(const QString& text) {
    if (text.isEmpty()) return;
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i].compare(text, Qt::CaseInsensitive) == 0) {
            items_.removeAt(i);
            break;
        }
    items_.prepend(text);
    while (items_.size() > max_) items_.removeLast();
    Save();
}

void CRecentList::SetItems(const QStringList& items) {
    // Entries are newest first, so cutting at the maximum drops the oldest.
    items_ = items.mid(0, max_);
    Save();
}

void CRecentList::RemoveAt(int index) {
    if (index < 0 || index >= items_.size()) return;
    items_.removeAt(index);
    Save();
}

void CRecentList::Save() const {
    // the lists' writer merges saves and writes the section in one replace of the file
    fdui::CMruListWriter::Entries entries;
    for (int i = 0; i < items_.size(); ++i) entries.emplace_back("#" + std::to_string(i + 1), items_[i].toStdString());
    fdui::CMruListWriter::Instance().Post(port::AppProfile::Path(), section_, std::move(entries));
}

void FlushLoginStore() { fdui::CMruListWriter::Instance().Flush(); }

std::optional<StoredLogin> ParseStoredLogin(const QString& entry) {
    QStringList parts = entry.split(QLatin1Char(','));
    // "ann,,host" has three parts and is valid with an empty password. "ann,pw," loses its empty
    // last part, is left with two and is refused.
    if (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
    if (parts.size() != 3) return std::nullopt;
    return StoredLogin{parts[0], parts[1], parts[2]};
}

QString FormatStoredLogin(const QString& user, const QString& password, const QString& server) {
    // The three-argument arg() fills all places in one pass, so a "%1" inside a user name is not
    // replaced again.
    return QStringLiteral("%1,%2,%3").arg(user, password, server);
}

std::wstring SecretKey(const QString& user, const QString& server, int port) {
    // User ann on host with port 8000 gives "ann@host:8000". The list entry does not hold the
    // port, so a password is found only with the port it was saved under.
    return QStringLiteral("%1@%2:%3").arg(user, server).arg(port).toStdWString();
}

CLoginStore::CLoginStore() = default;

void CLoginStore::Load() { logins.Load(); }

bool CLoginStore::CanRemember() { return COMMONSECRET_GetStore()->Persistent(); }

std::optional<StoredLogin> CLoginStore::Find(const QString& user, int port) const {
    for (const QString& e : logins.Items()) {
        auto s = ParseStoredLogin(e);
        if (!s || s->user != user) continue;
        // A password still in the entry is used as it is. If the secret store has none either, the
        // login is returned with an empty password.
        if (s->password.isEmpty()) {
            if (auto p = COMMONSECRET_GetStore()->Find(SecretKey(s->user, s->server, port)))
                s->password = QString::fromStdWString(*p);
        }
        return s;
    }
    return std::nullopt;
}

void CLoginStore::Save(const QString& user, const QString& password, const QString& server, int port,
                       bool remember) {
    QStringList kept;
    for (const QString& e : logins.Items()) {
        auto s = ParseStoredLogin(e);
        // Only entries of the same user and server are dropped; those that do not parse are kept
        // unchanged.
        if (s && s->user == user && s->server == server) continue;
        kept.push_back(e);
    }
    auto store = COMMONSECRET_GetStore();
    const std::wstring key = SecretKey(user, server, port);
    if (remember && store->Persistent()) {
        store->Store(key, password.toStdWString());
        // The password part stays empty, so the profile does not hold the password in clear.
        kept.prepend(FormatStoredLogin(user, QString(), server));
    } else {
        // Also reached when the store is not persistent, even with remember set; the login then
        // leaves the list as well.
        store->Erase(key);
    }
    logins.SetItems(kept);
}

int CLoginStore::MigrateClearPasswords(int port) {
    auto store = COMMONSECRET_GetStore();
    QStringList items = logins.Items();
    int moved = 0;
    // Entries are edited in place in a copy of the list, which keeps their order.
    for (QString& e : items) {
        auto s = ParseStoredLogin(e);
        if (!s || s->password.isEmpty()) continue;
        if (store->Persistent() && store->Store(SecretKey(s->user, s->server, port), s->password.toStdWString())) {
            e = FormatStoredLogin(s->user, QString(), s->server);
        } else {
            // no place to keep it safely: the clear password is not kept either
            e = FormatStoredLogin(s->user, QString(), s->server);
        }
        ++moved;
    }
    // Nothing is written when no entry held a clear password, so repeated calls cost no save.
    if (moved) logins.SetItems(items);
    return moved;
}

std::string UserFolderPath(const std::string& base, const QString& user, const QString& server) {
    std::string name = port::CleanPathComponent(user.toStdString()) + "_" +
                       port::CleanPathComponent(server.toStdString());
    auto p = port::SafeJoin(base, {port::CleanPathComponent(name)});
    // An empty result means SafeJoin gave no path, so callers must test for it before using the
    // folder.
    return p ? *p : std::string();
}

}  // namespace fdapp
