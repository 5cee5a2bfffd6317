/*
 * Turns a channel group into a rotation on one video window. SetGroup copies the group's pairs and
 * starts a worker, whose loop picks an online pair, plays it, counts its time and closes it before
 * the next. The GUI thread steers that worker through the pair list under the list lock, the stop
 * and finished flags under the stop lock, and a few atomics. A new worker starts only after the
 * previous one has reported itself finished, so two rotations never share the decoder.
 */
#include "pv_polling.h"

#include <chrono>

#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"
#include "foundation/log_file.h"
#include "port/codepage.h"
#include "viddecoder/viddecoder.h"
#include "port/ui/portui.h"

namespace {
// Read again on each pass of the worker's timing loop, so a change also applies to a rotation
// already running.
std::atomic<int> g_secondMs{1000};
std::wstring Text(int id) { return CLanguage::GetInstance()->GetString(id); }
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
// Zero or a negative setting gives 30 seconds and anything above 300 is cut to 300, so 0 becomes
// 30 and 900 becomes 300.
int DwellSeconds() {
    const int s = COMMONINI_ReadIniInt(21);
    return s <= 0 ? 30 : std::min(s, 300);
}
}  // namespace

// Lengths of zero or less fall back to 1000, because Loop divides the elapsed time by this value.
void CPVPolling::SetSecondLength(int ms) { g_secondMs = ms > 0 ? ms : 1000; }

CPVPolling::CPVPolling(IPVPlayOwner* owner) : CPVPlay(owner) {}

// Unlike StopPolling, this waits for the worker without a time limit: the thread uses the members
// of this object, so it must have ended before they are destroyed.
CPVPolling::~CPVPolling() {
    {
        std::lock_guard g(m_stopLock);
        m_bStop = true;
    }
    m_stopCv.notify_all();
    if (m_thread.joinable()) m_thread.join();
    ClosePlay();
}

int CPVPolling::Stop() {
    StopPolling();
    return 1;
}

std::wstring CPVPolling::GroupName() const {
    std::lock_guard g(m_listLock);
    return m_group;
}

// An unknown or empty group returns 0 and leaves the present list and name as they were. The pairs
// are a copy, so later edits of the group reach the rotation through AddGroupChannel and
// RemoveGroupChannel.
int CPVPolling::SetGroup(const std::wstring& name) {
    std::vector<ChannelPair> pairs;
    if (!CMgrChannelGroup::Instance().FindGroup(name)) return 0;
    CMgrChannelGroup::Instance().CopyChannels(name, pairs);
    if (pairs.empty()) return 0;
    {
        std::lock_guard g(m_listLock);
        m_list = std::move(pairs);
        m_group = name.substr(0, 31);
    }
    StartPolling();
    return 1;
}

int CPVPolling::StartPolling() {
    if (m_bRunning) return 0;
    {
        std::lock_guard g(m_listLock);
        if (m_group.empty()) return 0;
        m_nCurrent = -1;  // the first pass starts at the group's first channel
        m_bAdvance = 0;
    }
    {
        std::lock_guard g(m_stopLock);
        // A worker still finishing from the last stop: refuse rather than wait for it.
        if (!m_bFinished) return 0;
    }
    // The join can't be left out: assigning a new thread to one that is still joinable ends the
    // program.
    if (m_thread.joinable()) m_thread.join();  // finished: returns at once
    {
        std::lock_guard g(m_stopLock);
        m_bStop = false;
        m_bFinished = false;
    }
    // Must be stored before the thread starts, since the worker opens decoders through PlayWnd and
    // may not ask the owner itself.
    m_nativeWnd = m_pOwner ? m_pOwner->VideoNativeWnd() : 0;
    m_bRunning = true;
    m_thread = std::thread([this] { Loop(); });
    return 1;
}

// Asks the worker to end and waits up to kStopWaitMs. After a timeout the player still counts as
// stopped, but StartPolling refuses until the old worker sets m_bFinished. The group name is
// cleared too, so a restart needs SetGroup.
int CPVPolling::StopPolling() {
    if (!m_bRunning) return 0;
    std::unique_lock g(m_stopLock);
    m_bStop = true;
    m_stopCv.notify_all();
    // The wait releases the stop lock, which the worker needs in order to set m_bFinished.
    const bool ended = m_stopCv.wait_for(g, std::chrono::milliseconds(kStopWaitMs), [this] { return m_bFinished; });
    g.unlock();
    if (ended) {
        if (m_thread.joinable()) m_thread.join();
    } else {
        fdlog::WriteModuleLog(1, "CPVPolling::StopPolling: the worker did not end within %d ms", kStopWaitMs);
    }
    m_bNoticeShown = 0;
    // After a timeout the decoder is left to the worker, which closes it itself on its way out of
    // Loop.
    if (ended) ClosePlay();
    m_bRunning = false;
    m_bPaused = false;
    {
        std::lock_guard l(m_listLock);
        m_group.clear();
    }
    m_shownVehicle = fleetbase::VehicleId();
    m_nShownChn = 0;
    return 1;
}

bool CPVPolling::IsGroup(const std::wstring& name) const {
    std::lock_guard g(m_listLock);
    return !m_group.empty() && m_group == name;
}

// Asks the group manager rather than the copied list; a group that can't be found counts as empty.
bool CPVPolling::IsGroupEmpty() const {
    const ChannelGroup* g = CMgrChannelGroup::Instance().FindGroup(GroupName());
    return !g || g->pairs.empty();
}

int CPVPolling::GetChannel(fleetbase::VehicleId& vehicleId, int& channel) {
    vehicleId = m_shownVehicle;
    channel = m_nShownChn;
    return 1;
}

int CPVPolling::CaptureBMP(const std::wstring& path) {
    CAutoLock g(&m_lockPlay);
    if (!m_hPlay) return 0;
    return VIDDEC_CaptureBMP(m_hPlay, port::WideToUtf8(path).c_str()) == 0 ? 1 : 0;
}

void CPVPolling::AddGroupChannel(fleetbase::VehicleId vehicleId, int channel) {
    std::lock_guard g(m_listLock);
    m_list.push_back(ChannelPair::Of(vehicleId, channel));
}

// The name guards against a position meant for another group. With slot 2 showing, removing slot 2
// sets the current slot to 1, so the search begins with the pair that moved into 2; removing slot
// 0 instead just makes the current slot 1.
void CPVPolling::RemoveGroupChannel(int position, const std::wstring& name) {
    std::lock_guard g(m_listLock);
    if (m_group != name || position < 0 || size_t(position) >= m_list.size()) return;
    m_list.erase(m_list.begin() + position);
    if (position == m_nCurrent) {
        // The channel being shown went away: move on at once (the search starts
        // from the slot before, so the pair that took its place comes next).
        m_nCurrent = position - 1;
        m_bAdvance = 1;
    } else if (position < m_nCurrent) {
        --m_nCurrent;  // the shown channel keeps playing
    }
}

// Looks at each slot once, with the current one last. With 4 pairs and slot 2 current the order is
// 3, 0, 1, 2; with no current slot it is 0, 1, 2, 3. Getting the current slot back therefore means
// that no other is online.
int CPVPolling::NextOnline() {
    const int n = int(m_list.size());
    if (n == 0) return -1;
    const int from = m_nCurrent;
    for (int i = 1; i <= n; ++i) {
        const int pos = from < 0 ? (i - 1) % n : (from + i) % n;
        const FleetHandle vehicle = fleetbase::VehicleHandle(m_list[size_t(pos)].Vehicle());
        if (vehicle && COMMONVEHICLE_GetDevInt(vehicle, 17)) return pos;
    }
    return -1;
}

// A sleep that a stop request cuts short; true means stop was asked for.
bool CPVPolling::WaitStop(int ms) {
    std::unique_lock g(m_stopLock);
    return m_stopCv.wait_for(g, std::chrono::milliseconds(ms), [this] { return m_bStop; });
}

// The text is stored before the message is posted, so the handler finds it. If two titles are made
// before the window handles the first message, both messages read the newer text.
void CPVPolling::PostTitle(const std::wstring& text) {
    {
        std::lock_guard g(m_titleLock);
        m_title = text;
    }
    if (m_pOwner) port::PostMessage(m_pOwner->OwnerHwnd(), kMsgPollingTitle, port::WPARAM(this), 0);
}

std::wstring CPVPolling::PollingTitle() {
    std::lock_guard g(m_titleLock);
    return m_title;
}

std::wstring CPVPolling::ChannelTitle(fleetbase::VehicleId vehicleId, int channel, const std::wstring& prefix) const {
    const FleetHandle vehicle = fleetbase::VehicleHandle(vehicleId);
    if (!vehicle) return L" " + prefix;
    return L" " + prefix + L" - " + COMMONVEHICLE_GetDevStr(vehicle, 1) + L" - " +
           COMMONVEHICLE_GetDevStr(vehicle, 3, channel);
}

void CPVPolling::Loop() {
    // Copied once for the titles, so they keep their name even after StopPolling clears m_group.
    const std::wstring group = GroupName();
    auto prefix = [&](int seconds) {
        return group + L"(" + std::to_wstring(seconds) + L" s/" + std::to_wstring(DwellSeconds()) + L" s)";
    };
    for (;;) {
        {
            std::lock_guard g(m_stopLock);
            if (m_bStop) break;
        }
        // Closing at the top covers each way of coming round again; the shown channel is reset
        // with it, so GetChannel reports none while nothing plays.
        ClosePlay();
        m_shownVehicle = fleetbase::VehicleId();
        m_nShownChn = 0;
        std::unique_lock list(m_listLock);
        if (m_list.empty()) {
            list.unlock();
            // The notice is posted once rather than on each 200 ms retry, and is armed again when
            // a channel plays.
            if (!m_bNoticeShown) {
                PostTitle(L" " + group + L" ");
                m_bNoticeShown = 1;
            }
            WaitStop(200);
            continue;
        }
        int pos = NextOnline();
        if (pos < 0) {
            list.unlock();
            if (!m_bNoticeShown) {
                PostTitle(group + L"[" + Text(16143) + L"]");
                m_bNoticeShown = 1;
            }
            WaitStop(200);
            continue;
        }
        if (pos >= int(m_list.size())) pos = 0;
        m_nCurrent = pos;
        // Cleared under the same lock as the slot is chosen, so a removal that comes later raises
        // it again and isn't lost.
        m_bAdvance = 0;
        // A copy, because the list may change once the lock is released for the slow work of
        // starting play.
        const ChannelPair pair = m_list[size_t(pos)];
        list.unlock();

        m_shownVehicle = pair.Vehicle();
        m_nShownChn = pair.channel;
        StartPlay(pair.Vehicle(), pair.channel, 1);
        m_bNoticeShown = 0;
        int64_t elapsed = 0, last = NowMs();
        PostTitle(ChannelTitle(pair.Vehicle(), pair.channel, prefix(0)));
        int shownSeconds = 0;
        while (!WaitStop(50)) {
            const int64_t now = NowMs();
            // Moving the last time along keeps the pause out of the count: paused at 12 s for a
            // minute, the channel resumes at 12 s.
            if (m_bPaused) {
                last = now;
                continue;
            }
            elapsed += now - last;
            last = now;
            const int unit = g_secondMs.load();
            bool end = false;
            {
                std::lock_guard l(m_listLock);
                if (m_bAdvance) end = true;
                // Without another online pair the channel stays on and its time keeps growing.
                // With a 30 s dwell, a second vehicle coming online at 45 s causes a switch on the
                // next pass.
                if (!end && m_list.size() > 1) {
                    const int next = NextOnline();
                    if (next >= 0 && next != m_nCurrent && elapsed > int64_t(DwellSeconds()) * unit) end = true;
                }
            }
            const int seconds = int(elapsed / unit);
            // The loop wakes about every 50 ms, but a title is posted only when the whole second
            // changes.
            if (seconds != shownSeconds) {
                shownSeconds = seconds;
                PostTitle(ChannelTitle(pair.Vehicle(), pair.channel, prefix(seconds)));
            }
            if (end) break;
        }
        WaitStop(500);
    }
    // The decoder is closed before m_bFinished is set, so whoever sees the flag knows the worker
    // is done with it.
    ClosePlay();
    {
        std::lock_guard g(m_stopLock);
        m_bFinished = true;
    }
    m_stopCv.notify_all();
}

// Inserts at the caller's position and moves it past the new items. Command 32823 serves both
// states; only its text differs.
void CPVPolling::AppendPollMenu(portui::CMenu& menu, int& position) {
    auto add = [&](portui::UINT id, int text) {
        menu.InsertMenu(portui::UINT(position++), portui::MF_BYPOSITION | portui::MF_STRING, id,
                        QString::fromStdWString(Text(text)));
    };
    if (m_bRunning) {
        add(33295, m_bPaused ? 16142 : 16141);
        add(32823, 16010);
        menu.InsertMenu(portui::UINT(position++), portui::MF_BYPOSITION | portui::MF_SEPARATOR);
    } else if (!GroupName().empty()) {
        add(32823, 16009);
    }
}

// Adds to the end of the menu, so the caller's position isn't moved.
void CPVPolling::AppendMenu(portui::CMenu& menu, int& position) {
    (void)position;
    if (m_bRunning) {
        menu.AppendMenu(portui::MF_STRING, 32823, QString::fromStdWString(Text(16010)));
        AppendSoundItem(menu);
        menu.AppendMenu(portui::MF_SEPARATOR);
        menu.AppendMenu(portui::MF_STRING, 32820, QString::fromStdWString(Text(16013)));
        menu.AppendMenu(portui::MF_SEPARATOR);
    } else if (!GroupName().empty()) {
        menu.AppendMenu(portui::MF_STRING, 32823, QString::fromStdWString(Text(16009)));
    }
}
