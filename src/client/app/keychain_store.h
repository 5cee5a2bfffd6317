#pragma once
// The desktop's secret store (QtKeychain) as the common library's secret store.
// Each call runs the keychain job to its end in a short local loop with a time-out.
#include <QtCore/QString>

#include "fleetbase/settings/secret_store.h"

namespace fdapp {

class CKeychainStore : public ISecretStore {
public:
    explicit CKeychainStore(QString service = QStringLiteral("fleetdesk"));
    bool Store(const std::wstring& key, const std::wstring& secret) override;
    std::optional<std::wstring> Find(const std::wstring& key) override;
    bool Erase(const std::wstring& key) override;
    bool Persistent() const override { return true; }

    // True when a secret store answers on this desktop (a read of a key that is not
    // there comes back "not found" rather than "no back end").
    static bool Available(const QString& service = QStringLiteral("fleetdesk"));

private:
    QString service_;
};

// Plugs the keychain in when one answers; returns whether it did.
bool InstallKeychainStore();

}  // namespace fdapp
