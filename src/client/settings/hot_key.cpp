/*
 * Keeps key bindings and delivers their messages by one of two routes. An enabled global entry is
 * registered with the window layer; an enabled entry without a registration is matched in
 * PreTranslateKey, which posts the stored message itself. The kRegistered flag decides between the
 * routes, so a key is not served twice. Setters that affect the registration end in Register,
 * which drops the old one first. The manager holds copies of the entries, so later changes must go
 * through the pointer that Find returns.
 */
#include "hot_key.h"

#include <QtGui/QGuiApplication>

#include <cstdio>
#include <string>

#include "fleetbase/common_settings.h"

namespace fdclient {
namespace {

HWND g_defaultWindow = 0;
CHotKey::ModifierReader g_modifierReader = nullptr;

// A test reader replaces the keyboard state completely; without one, a key other than Ctrl, Alt or
// Shift counts as not held.
bool LiveModifier(UINT vk) {
    if (g_modifierReader) return g_modifierReader(vk);
    const Qt::KeyboardModifiers m = QGuiApplication::keyboardModifiers();
    switch (vk) {
    case portui::VK_CONTROL: return (m & Qt::ControlModifier) != 0;
    case portui::VK_MENU: return (m & Qt::AltModifier) != 0;
    case portui::VK_SHIFT: return (m & Qt::ShiftModifier) != 0;
    default: return false;
    }
}

}  // namespace

CHotKey::CHotKey(int id) : id_(id) {}

void CHotKey::SetDefaultWindow(HWND hwnd) { g_defaultWindow = hwnd; }
HWND CHotKey::GetDefaultWindow() { return g_defaultWindow; }
void CHotKey::SetModifierReaderForTesting(ModifierReader reader) { g_modifierReader = reader; }

// Register and Unregister both resolve the window here, in the order own window, default window,
// target. The result must stay the same while a registration is held, or the release would name
// another window than the grab did.
HWND CHotKey::RegistrationWindow() const {
    if (regWnd_) return regWnd_;
    if (g_defaultWindow) return g_defaultWindow;
    return target_;
}

// Replaces just the modifier and extended bits. kGlobal, kRegistered and kEnabled survive, so a
// following Register still knows that an old registration has to be released.
void CHotKey::SetKey(bool ctrl, bool alt, bool shift, bool extended, uint16_t key) {
    flags_ &= ~(kCtrl | kAlt | kShift | kExtended);
    if (ctrl) flags_ |= kCtrl;
    if (alt) flags_ |= kAlt;
    if (shift) flags_ |= kShift;
    if (extended) flags_ |= kExtended;
    key_ = key;
}

void CHotKey::SetTarget(bool ctrl, bool alt, bool shift, bool extended, uint16_t key, HWND target,
                        UINT message, WPARAM wParam, LPARAM lParam) {
    SetKey(ctrl, alt, shift, extended, key);
    target_ = target;
    message_ = message;
    wParam_ = wParam;
    lParam_ = lParam;
}

void CHotKey::GetHotKey(uint16_t* key, uint16_t* modifiers) const {
    uint16_t m = 0;
    if (flags_ & kShift) m |= portui::HOTKEYF_SHIFT;
    if (flags_ & kCtrl) m |= portui::HOTKEYF_CONTROL;
    if (flags_ & kAlt) m |= portui::HOTKEYF_ALT;
    if (flags_ & kExtended) m |= portui::HOTKEYF_EXT;
    if (key) *key = key_;
    if (modifiers) *modifiers = m;
}

int CHotKey::SetHotKey(uint16_t key, uint16_t modifiers) {
    SetKey((modifiers & portui::HOTKEYF_CONTROL) != 0, (modifiers & portui::HOTKEYF_ALT) != 0,
           (modifiers & portui::HOTKEYF_SHIFT) != 0, (modifiers & portui::HOTKEYF_EXT) != 0, key);
    return Register();
}

bool CHotKey::IsSameKey(uint16_t key, bool ctrl, bool alt, bool shift, bool extended) const {
    return key == key_ && ctrl == ((flags_ & kCtrl) != 0) && alt == ((flags_ & kAlt) != 0) &&
           shift == ((flags_ & kShift) != 0) && extended == ((flags_ & kExtended) != 0);
}

// Passing the entry's own extended bit makes that comparison always succeed, so extended and plain
// variants of a key both match. The modifiers must match exactly: Ctrl+Shift+R does not trigger a
// Ctrl+R entry.
bool CHotKey::IsPressed(uint16_t key) const {
    return IsSameKey(key, LiveModifier(portui::VK_CONTROL), LiveModifier(portui::VK_MENU),
                     LiveModifier(portui::VK_SHIFT), (flags_ & kExtended) != 0);
}

// Without a held registration there is nothing to release, which counts as success.
int CHotKey::Unregister() {
    if ((flags_ & (kGlobal | kRegistered)) != (kGlobal | kRegistered)) return 1;
    const int result = portui::UnregisterHotKey(RegistrationWindow(), id_);
    flags_ &= ~kRegistered;
    return result;
}

// Returns 1 only when the system registration is held. A 0 covers a disabled entry, one that is
// not global and a refused grab alike.
int CHotKey::Register() {
    Unregister();
    if ((flags_ & kEnabled) && (flags_ & kGlobal)) {
        UINT mods = 0;
        if (flags_ & kCtrl) mods |= portui::MOD_CONTROL;
        if (flags_ & kAlt) mods |= portui::MOD_ALT;
        if (flags_ & kShift) mods |= portui::MOD_SHIFT;
        // a refused grab leaves the key to the in-program pre-translation
        if (portui::RegisterHotKey(RegistrationWindow(), id_, mods, key_)) flags_ |= kRegistered;
        else flags_ &= ~kRegistered;
    }
    return IsRegistered() ? 1 : 0;
}

// Unregister must run before kGlobal is cleared, since it acts only while both kGlobal and
// kRegistered are set; in the other order the registration would remain held.
int CHotKey::SetGlobal(bool global) {
    Unregister();
    // Alt without Ctrl would reach the window's menu handling first: always system-wide
    const bool altOnly = (flags_ & kAlt) && !(flags_ & kCtrl);
    if (!global && !altOnly) {
        flags_ &= ~kGlobal;
        return 0;
    }
    flags_ |= kGlobal;
    return Register();
}

int CHotKey::SetEnabled(bool enabled) {
    if (enabled) flags_ |= kEnabled;
    else flags_ &= ~kEnabled;
    return Register();
}

int CHotKey::PostTargetMessage() const {
    if (!target_ || !message_) return 0;
    return port::PostMessage(target_, message_, wParam_, lParam_) ? 1 : 0;
}

// ---- manager ---------------------------------------------------------------------

CHotKeyManager& CHotKeyManager::Get() {
    static CHotKeyManager manager;
    return manager;
}

CHotKeyManager::~CHotKeyManager() = default;

// On a key conflict the earlier entry keeps its key and the new one is added with none, so its id
// can still be found and given a key later.
int CHotKeyManager::Add(const CHotKey& entry) {
    if (Find(entry.GetId())) return -1;
    CHotKey copy = entry;
    if (FindSameKey(entry)) copy.SetKey(false, false, false, false, 0);
    entries_.push_back(copy);
    return 0;
}

// The pointer leads into the vector: a later Add may move the entries and RemoveAll destroys them,
// so look it up again instead of keeping it. The id -1 marks an entry without an id and is never
// found.
CHotKey* CHotKeyManager::Find(int id) {
    if (id == -1) return nullptr;
    for (auto& e : entries_)
        if (e.GetId() == id) return &e;
    return nullptr;
}

CHotKey* CHotKeyManager::FindSameKey(const CHotKey& entry) {
    const int f = entry.GetFlags();
    for (auto& e : entries_)
        if (e.IsSameKey(entry.GetKey(), f & CHotKey::kCtrl, f & CHotKey::kAlt, f & CHotKey::kShift,
                        f & CHotKey::kExtended))
            return &e;
    return nullptr;
}

// WM_SYSKEYDOWN is accepted too because Windows-style key messages use it for keys pressed with
// Alt. The key is consumed even when posting the message fails.
int CHotKeyManager::PreTranslateKey(const portui::MSG* msg) {
    if (!msg || (msg->message != portui::WM_KEYDOWN && msg->message != portui::WM_SYSKEYDOWN)) return 0;
    const auto vk = static_cast<uint16_t>(msg->wParam);
    for (auto& e : entries_) {
        if (e.IsEnabled() && !e.IsRegistered() && e.IsPressed(vk)) {
            e.PostTargetMessage();
            return 1;
        }
    }
    return 0;
}

void CHotKeyManager::RemoveAll() {
    for (auto& e : entries_) e.Unregister();
    entries_.clear();
}

// ---- stored settings ---------------------------------------------------------------

bool LoadHotKeySetting(int id, bool* enabled, bool* global, uint16_t* key, uint16_t* modifiers) {
    const std::wstring text = COMMONINI_ReadIniStrEx(kHotKeySettingItem, id);
    if (text.empty()) return false;
    int e = 0, g = 0, k = 0, m = 0;
    // Parsing goes into locals, so a malformed text leaves the caller's values untouched. For
    // example, "1_0_82_2" means enabled, not global, key 82 (R) and modifier 2 (Ctrl).
    int n = std::swscanf(text.c_str(), L"%d_%d_%d_%d", &e, &g, &k, &m);
    if (n != 4) return false;
    if (enabled) *enabled = e != 0;
    if (global) *global = g != 0;
    if (key) *key = static_cast<uint16_t>(k);
    if (modifiers) *modifiers = static_cast<uint16_t>(m);
    return true;
}

bool SaveHotKeySetting(int id, bool enabled, bool global, uint16_t key, uint16_t modifiers) {
    wchar_t buf[64];
    std::swprintf(buf, 64, L"%d_%d_%d_%d", enabled ? 1 : 0, global ? 1 : 0, int(key), int(modifiers));
    return COMMONINI_WriteIniStrEx(kHotKeySettingItem, id, buf) != 0;
}

void InstallCaptureHotKey(HWND target) {
    CHotKey entry(kHotKeyCapture);
    // SetTarget does not enable the entry: without a readable stored setting it holds Ctrl+R but
    // stays disabled.
    entry.SetTarget(true, false, false, false, 0x52, target, portui::WM_COMMAND, kCaptureCommand, 0);
    bool enabled = false, global = false;
    uint16_t key = 0, mods = 0;
    if (LoadHotKeySetting(kHotKeyCapture, &enabled, &global, &key, &mods)) {
        entry.SetEnabled(enabled);
        entry.SetHotKey(key, mods);
        // Follows SetHotKey because the Alt-without-Ctrl rule needs the stored modifiers in place.
        entry.SetGlobal(global);
    }
    CHotKeyManager::Get().Add(entry);
}

}  // namespace fdclient
