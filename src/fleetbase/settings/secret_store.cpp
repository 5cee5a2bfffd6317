/*
 * Holds the one store the process uses and hands it out as a shared pointer, so a caller can
 * finish with a store that has since been replaced. Secrets are not carried over to the new store.
 * One mutex guards the pointer, another the default store's map.
 */
#include "fleetbase/settings/secret_store.h"

#include <map>
#include <mutex>

ISecretStore::~ISecretStore() = default;

namespace {

// Overwrites a text's characters before it is released.
void Wipe(std::wstring& text) {
    // Volatile keeps the compiler from dropping writes to memory about to be released.
    volatile wchar_t* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

class MemorySecretStore final : public ISecretStore {
public:
    ~MemorySecretStore() override {
        for (auto& [key, value] : secrets_) Wipe(value);
    }
    bool Store(const std::wstring& key, const std::wstring& secret) override {
        std::lock_guard lock(mu_);
        auto& slot = secrets_[key];
        // Wiped before the assignment, which could otherwise release the old buffer or leave the
        // tail of a longer secret.
        Wipe(slot);
        slot = secret;
        return true;
    }
    std::optional<std::wstring> Find(const std::wstring& key) override {
        std::lock_guard lock(mu_);
        auto it = secrets_.find(key);
        if (it == secrets_.end()) return std::nullopt;
        // Returns a copy made under the lock; wiping it is up to the caller.
        return it->second;
    }
    bool Persistent() const override { return false; }
    bool Erase(const std::wstring& key) override {
        std::lock_guard lock(mu_);
        auto it = secrets_.find(key);
        if (it != secrets_.end()) {
            Wipe(it->second);
            secrets_.erase(it);
        }
        return true;
    }

private:
    std::mutex mu_;
    std::map<std::wstring, std::wstring> secrets_;
};

std::mutex g_storeMutex;

// Built at first use; callers hold g_storeMutex while using the reference.
std::shared_ptr<ISecretStore>& CurrentStore() {
    static std::shared_ptr<ISecretStore> store = std::make_shared<MemorySecretStore>();
    return store;
}

}  // namespace

void COMMONSECRET_SetStore(std::shared_ptr<ISecretStore> store) {
    if (!store) store = std::make_shared<MemorySecretStore>();
    std::lock_guard lock(g_storeMutex);
    CurrentStore() = std::move(store);
}

std::shared_ptr<ISecretStore> COMMONSECRET_GetStore() {
    std::lock_guard lock(g_storeMutex);
    return CurrentStore();
}
