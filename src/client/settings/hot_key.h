#pragma once
// Hot keys: a key with modifiers that posts a stored message to a stored window. A hot
// key is handled inside the program (the application's key pre-translation asks the
// manager) or, when it is wanted system-wide, grabbed through the window layer's global
// hot keys; a grab that is refused (another program holds the key, no X server) leaves
// the key unregistered and the pre-translation serves it while the program has the
// focus. The bindings are kept in indexed settings item 122 ("HOTKEY_<id>").
#include <cstdint>
#include <vector>

#include "port/ui/portui.h"

namespace fdclient {

using portui::HWND;
using portui::LPARAM;
using portui::UINT;
using portui::WPARAM;

// The capture hot key of the video area: Ctrl+R, WM_COMMAND 32820.
inline constexpr int kHotKeyCapture = 4097;
inline constexpr UINT kCaptureCommand = 32820;
inline constexpr int kHotKeySettingItem = 122;

class CHotKey {
public:
    enum : int {
        kCtrl = 0x01, kAlt = 0x02, kShift = 0x04, kExtended = 0x08,
        kGlobal = 0x10, kRegistered = 0x20, kEnabled = 0x40,
    };

    explicit CHotKey(int id = -1);

    int GetId() const { return id_; }
    int GetFlags() const { return flags_; }
    uint16_t GetKey() const { return key_; }

    void SetKey(bool ctrl, bool alt, bool shift, bool extended, uint16_t key);
    void SetTarget(bool ctrl, bool alt, bool shift, bool extended, uint16_t key, HWND target, UINT message,
                   WPARAM wParam, LPARAM lParam);
    // The window the system registration is bound to (empty: the default window).
    void SetRegistrationWindow(HWND hwnd) { regWnd_ = hwnd; }
    // Key and modifiers in the hot-key control's flags (Shift 1, Ctrl 2, Alt 4, extended 8).
    void GetHotKey(uint16_t* key, uint16_t* modifiers) const;
    // The inverse of GetHotKey, then Register.
    int SetHotKey(uint16_t key, uint16_t modifiers);
    bool IsSameKey(uint16_t key, bool ctrl, bool alt, bool shift, bool extended) const;
    // IsSameKey with the live modifier states and the entry's own extended bit.
    bool IsPressed(uint16_t key) const;
    bool IsGlobal() const { return (flags_ & kGlobal) != 0; }
    bool IsRegistered() const { return (flags_ & kRegistered) != 0; }
    bool IsEnabled() const { return (flags_ & kEnabled) != 0; }
    int Unregister();
    int Register();
    int SetGlobal(bool global);
    int SetEnabled(bool enabled);
    int PostTargetMessage() const;

    HWND GetTarget() const { return target_; }
    UINT GetMessage() const { return message_; }

    // The window the main window records at its initialisation (the default
    // registration window).
    static void SetDefaultWindow(HWND hwnd);
    static HWND GetDefaultWindow();
    // The live modifier states (tests put their own in place; null restores the keyboard).
    using ModifierReader = bool (*)(UINT vk);
    static void SetModifierReaderForTesting(ModifierReader reader);

private:
    HWND RegistrationWindow() const;

    int id_ = -1;
    int flags_ = 0;
    uint16_t key_ = 0;
    HWND target_ = 0;
    UINT message_ = 0;
    WPARAM wParam_ = 0;
    LPARAM lParam_ = 0;
    HWND regWnd_ = 0;
};

class CHotKeyManager {
public:
    static CHotKeyManager& Get();
    ~CHotKeyManager();

    // -1 when the id exists; a key already used by another entry is cleared first.
    int Add(const CHotKey& entry);
    CHotKey* Find(int id);
    CHotKey* FindSameKey(const CHotKey& entry);
    // The first enabled, unregistered entry pressed with the message's key posts its
    // message; 1 then (the key message is consumed), else 0.
    int PreTranslateKey(const portui::MSG* msg);
    void RemoveAll();
    size_t GetCount() const { return entries_.size(); }

private:
    std::vector<CHotKey> entries_;
};

// Indexed item 122 for the id: "enabled_global_key_modifiers"; true only when the text
// holds all four numbers.
bool LoadHotKeySetting(int id, bool* enabled, bool* global, uint16_t* key, uint16_t* modifiers);
bool SaveHotKeySetting(int id, bool enabled, bool global, uint16_t key, uint16_t modifiers);

// The video area's start: entry 4097 (Ctrl+R to `target`, WM_COMMAND 32820), the stored
// setting applied, added to the manager.
void InstallCaptureHotKey(HWND target);

}  // namespace fdclient
