#pragma once
// Where the library keeps secrets (passwords) instead of writing them to an ini
// file. The default keeps them in this process's memory only; the program plugs
// in the desktop's secret store with COMMONSECRET_SetStore.
#include <memory>
#include <optional>
#include <string>

#include "fleetbase/fleetbase_export.h"

class FLEETBASE_API ISecretStore {
public:
    virtual ~ISecretStore();
    // Keeps `secret` under `key`, replacing what was there; true when kept.
    virtual bool Store(const std::wstring& key, const std::wstring& secret) = 0;
    // The secret under `key`; nullopt when there is none.
    virtual std::optional<std::wstring> Find(const std::wstring& key) = 0;
    // Forgets `key`; true when nothing is kept under it afterwards.
    virtual bool Erase(const std::wstring& key) = 0;
    // True when what is kept outlives the process (a plugged-in store); the
    // in-memory default is not. A clear password found in a file is moved only
    // into a persistent store.
    virtual bool Persistent() const { return true; }
};

// Plugs in a secret store; null goes back to the in-memory default. Safe on any thread.
FLEETBASE_API void COMMONSECRET_SetStore(std::shared_ptr<ISecretStore> store);
// The store in use (never null).
FLEETBASE_API std::shared_ptr<ISecretStore> COMMONSECRET_GetStore();
