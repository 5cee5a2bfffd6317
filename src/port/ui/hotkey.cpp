// Global hot keys: key grabs on the X server's root window, delivered as WM_HOTKEY.
#include <QtCore/QSocketNotifier>
#include <QtGui/QGuiApplication>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "port/ui/wnd_internal.h"

// keysym names last: they are plain macros
#include <X11/keysym.h>

namespace portui {
namespace {

// Registered hot keys live in one table of these records, named by window and id together.
// RegisterHotKey adds a record only once the grabber holds the key; UnregisterHotKey removes it
// and releases the key. A press on the X connection reaches XcbGrabber::Read, which converts the
// records to keycode and modifier mask to find a match, and HotKeyPressed then posts WM_HOTKEY to
// the record's window. mods holds only kKnownMods bits, so it can be compared with ==.
struct HotKey {
    HWND hwnd;
    int id;
    UINT mods;
    UINT vk;
};
std::vector<HotKey>& Table() {
    static std::vector<HotKey> t;
    return t;
}

// Returns 0 for a key without a mapping, which RegisterHotKey refuses before it touches the table.
// Letters give the lowercase keysym, the one an unshifted key carries: 'C' becomes XK_a + 2, which
// is XK_c.
uint32_t KeysymOf(UINT vk) {
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    if (vk >= VK_F1 && vk < VK_F1 + 24) return XK_F1 + (vk - VK_F1);
    switch (vk) {
        case VK_BACK: return XK_BackSpace;
        case VK_TAB: return XK_Tab;
        case VK_RETURN: return XK_Return;
        case VK_ESCAPE: return XK_Escape;
        case VK_SPACE: return XK_space;
        case VK_PRIOR: return XK_Prior;
        case VK_NEXT: return XK_Next;
        case VK_END: return XK_End;
        case VK_HOME: return XK_Home;
        case VK_LEFT: return XK_Left;
        case VK_UP: return XK_Up;
        case VK_RIGHT: return XK_Right;
        case VK_DOWN: return XK_Down;
        case VK_INSERT: return XK_Insert;
        case VK_DELETE: return XK_Delete;
        default: return 0;
    }
}

// Alt is taken as Mod1 and the Windows key as Mod4, the usual X layout. MOD_CONTROL | MOD_SHIFT
// gives 4 | 1 = 5.
uint16_t XMods(UINT mods) {
    uint16_t m = 0;
    if (mods & MOD_SHIFT) m |= XCB_MOD_MASK_SHIFT;
    if (mods & MOD_CONTROL) m |= XCB_MOD_MASK_CONTROL;
    if (mods & MOD_ALT) m |= XCB_MOD_MASK_1;
    if (mods & MOD_WIN) m |= XCB_MOD_MASK_4;
    return m;
}

// The grabber of the X server: its own connection, read through a socket notifier on
// the GUI thread. Caps Lock and Num Lock do not matter: each key is grabbed with them.
class XcbGrabber : public HotKeyGrabber {
public:
    // The notifier watches the connection's descriptor, so it goes before the disconnect closes
    // that descriptor.
    ~XcbGrabber() override {
        delete notifier_;
        if (conn_) xcb_disconnect(conn_);
    }
    bool Grab(UINT mods, UINT vk) override {
        if (!Connect()) return false;
        xcb_keycode_t code = KeycodeOf(KeysymOf(vk));
        if (!code) return false;
        // The four requests are sent before the first reply is awaited; the checks below then
        // collect the errors. X refuses a combination that another client has already grabbed.
        std::vector<xcb_void_cookie_t> cookies;
        for (uint16_t extra : kLockVariants)
            cookies.push_back(xcb_grab_key_checked(conn_, 1, root_, XMods(mods) | extra, code,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        bool refused = false;
        for (auto c : cookies)
            if (xcb_generic_error_t* e = xcb_request_check(conn_, c)) {
                refused = true;
                std::free(e);
            }
        if (refused) Ungrab(mods, vk);  // the variants that went through
        return !refused;
    }
    void Ungrab(UINT mods, UINT vk) override {
        if (!conn_) return;
        xcb_keycode_t code = KeycodeOf(KeysymOf(vk));
        if (!code) return;
        for (uint16_t extra : kLockVariants) xcb_ungrab_key(conn_, code, root_, XMods(mods) | extra);
        // Ungrab requests are only buffered by xcb; without the flush the keys could stay grabbed
        // until something else is sent.
        xcb_flush(conn_);
    }

private:
    // A grab matches the exact modifier state, so a key needs one grab for each on/off combination
    // of Caps Lock (Lock) and Num Lock (Mod2).
    static constexpr uint16_t kLockVariants[4] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                                  XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
    // Opens the connection on the first grab. A failure is remembered in failed_, so later calls
    // return false at once and do not try again.
    bool Connect() {
        if (conn_) return true;
        if (failed_) return false;
        if (QGuiApplication::platformName() != QLatin1String("xcb") || !std::getenv("DISPLAY")) {
            failed_ = true;
            return false;
        }
        int screen = 0;
        conn_ = xcb_connect(nullptr, &screen);
        if (!conn_ || xcb_connection_has_error(conn_)) {
            if (conn_) xcb_disconnect(conn_);
            conn_ = nullptr;
            failed_ = true;
            return false;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
        // xcb_connect set screen from the display name: for ":0.1" it is 1, and one step leads to
        // the second screen's root.
        for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
        root_ = it.data->root;
        LoadKeyboard();
        notifier_ = new QSocketNotifier(xcb_get_file_descriptor(conn_), QSocketNotifier::Read);
        QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { Read(); });
        return true;
    }
    // Reads the whole keyboard mapping once, as a flat array with perCode_ keysyms for each
    // keycode. Without a reply perCode_ stays 0, and KeycodeOf then finds no key, so grabs are
    // refused.
    void LoadKeyboard() {
        const xcb_setup_t* setup = xcb_get_setup(conn_);
        minCode_ = setup->min_keycode;
        int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* r =
            xcb_get_keyboard_mapping_reply(conn_, xcb_get_keyboard_mapping(conn_, setup->min_keycode, count), nullptr);
        if (!r) return;
        perCode_ = r->keysyms_per_keycode;
        xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
        keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(r));
        std::free(r);
    }
    // The position in the flat array gives the keycode: with minCode_ 8 and perCode_ 7, index 210
    // is keycode 8 + 210 / 7 = 38. The first match wins; 0 means not found, as X keycodes start at
    // 8.
    xcb_keycode_t KeycodeOf(uint32_t keysym) const {
        if (!keysym || !perCode_) return 0;
        for (size_t i = 0; i < keysyms_.size(); ++i)
            if (keysyms_[i] == keysym) return static_cast<xcb_keycode_t>(minCode_ + i / perCode_);
        return 0;
    }
    // One wake-up of the notifier can stand for several events, so the queue is read until it is
    // empty. Each event is freed here, whatever its type.
    void Read() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
            // The top bit only marks events sent by another client, so it is masked off before the
            // type is compared.
            if ((e->response_type & 0x7F) == XCB_KEY_PRESS) {
                auto* kp = reinterpret_cast<xcb_key_press_event_t*>(e);
                // The lock bits come from the extra grabs and must go before the comparison with
                // XMods, which never sets them.
                uint16_t state = kp->state & ~(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
                for (const HotKey& hk : Table())
                    if (KeycodeOf(KeysymOf(hk.vk)) == kp->detail && XMods(hk.mods) == state) {
                        HotKeyPressed(hk.mods, hk.vk);
                        break;
                    }
            }
            std::free(e);
        }
    }

    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    bool failed_ = false;
    QSocketNotifier* notifier_ = nullptr;
    xcb_keycode_t minCode_ = 0;
    int perCode_ = 0;
    std::vector<xcb_keysym_t> keysyms_;
};

HotKeyGrabber* g_custom = nullptr;
// A grabber set by SetHotKeyGrabber takes precedence; the X grabber is created only when first
// needed without one.
HotKeyGrabber& Grabber() {
    if (g_custom) return *g_custom;
    static XcbGrabber* x = new XcbGrabber;  // its connection lives as long as the process
    return *x;
}

constexpr UINT kKnownMods = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;

}  // namespace

// Keeps the bare pointer, so the grabber must live as long as it is set; null returns to the X
// grabber. Keys already in the table are not grabbed again by the new one.
void SetHotKeyGrabber(HotKeyGrabber* grabber) {
    AssertGuiThread("SetHotKeyGrabber");
    g_custom = grabber;
}

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk) {
    AssertGuiThread("RegisterHotKey");
    // Other bits are dropped here, as HotKeyPressed drops them, so that both sides compare equal.
    modifiers &= kKnownMods;
    if (!CWnd::FromHandle(hwnd) || !KeysymOf(vk)) return FALSE;
    auto& t = Table();
    // the same key held by another registration of ours is refused, as the system does
    for (const HotKey& hk : t)
        if (hk.mods == modifiers && hk.vk == vk && !(hk.hwnd == hwnd && hk.id == id)) return FALSE;
    // The old key of this window and id is released before the new grab. In the other order,
    // registering the same key again would release the grabs just made.
    UnregisterHotKey(hwnd, id);
    if (!Grabber().Grab(modifiers, vk)) {
        std::fprintf(stderr, "portui: hot key %u (modifiers %u, key %02x) not registered: the grab was refused\n",
                     static_cast<unsigned>(id), modifiers, vk);
        return FALSE;
    }
    t.push_back({hwnd, id, modifiers, vk});
    return TRUE;
}

BOOL UnregisterHotKey(HWND hwnd, int id) {
    AssertGuiThread("UnregisterHotKey");
    auto& t = Table();
    for (auto it = t.begin(); it != t.end(); ++it)
        if (it->hwnd == hwnd && it->id == id) {
            HotKey gone = *it;
            t.erase(it);
            Grabber().Ungrab(gone.mods, gone.vk);
            return TRUE;
        }
    return FALSE;
}

void ForgetHotKeysOf(HWND hwnd) {
    if (!hwnd) return;
    // The ids are collected first because UnregisterHotKey erases from the table, which would
    // invalidate a loop over it.
    std::vector<int> ids;
    for (const HotKey& hk : Table())
        if (hk.hwnd == hwnd) ids.push_back(hk.id);
    for (int id : ids) UnregisterHotKey(hwnd, id);
}

void HotKeyPressed(UINT modifiers, UINT vk) {
    for (const HotKey& hk : Table())
        if (hk.mods == (modifiers & kKnownMods) && hk.vk == vk) {
            // The low word carries the modifiers and the high word the key: Ctrl+F5 (2 and 0x74)
            // gives 0x00740002. The message is posted, so the window handles it later and not
            // inside the grabber's read loop.
            port::PostMessage(hk.hwnd, WM_HOTKEY, static_cast<WPARAM>(hk.id),
                              MAKELPARAM(static_cast<int>(hk.mods), static_cast<int>(hk.vk)));
            return;
        }
}

}  // namespace portui
