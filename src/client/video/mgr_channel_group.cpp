/*
 * Keeps named lists of vehicle and channel pairs in memory and mirrors them to one binary file.
 * Name lookups outside DelGroup go through FindGroup; edits change m_groups first and then call
 * Saved, which turns the result of Save into the return code. Load fills the same store but checks
 * pairs against the vehicles known at that moment, so vehicle data must be there first. The tree
 * and menu builders only read the store, and the menu also asks the linked polling object which
 * caption fits.
 */
#include "mgr_channel_group.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "foundation/language.h"
#include "foundation/log_file.h"
#include "port/bytes.h"
#include "port/codepage.h"
#include "port/ini.h"
#include "port/ui/treectrl.h"

namespace {

constexpr int kLastCommand = 60300;

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// strnlen stops at 32, so a name that fills the whole field without a terminating zero is still
// read within bounds.
std::wstring WideName(const ChannelGroup& g) { return port::AnsiToWide(std::string(g.name, strnlen(g.name, 32))); }

}  // namespace

// at() throws for an n outside the pairs; a negative n becomes a huge size_t and throws too.
ChannelPair ChannelGroupGetAt(const ChannelGroup& group, int n) { return group.pairs.at(size_t(n)); }

CMgrChannelGroup& CMgrChannelGroup::Instance() {
    static CMgrChannelGroup instance;
    return instance;
}

std::string CMgrChannelGroup::StoredName(const std::wstring& name) {
    std::string ansi = port::WideToAnsi(name);
    if (ansi.size() > 31) ansi.resize(31);
    return ansi;
}

std::string CMgrChannelGroup::FilePath() const {
    return port::WideToUtf8(COMMONCONFIG_GetUserAppDataPath()) + "/VideoPollGroup/GroupInfo.ini";
}

// The pointer leads into m_groups, so adding, deleting or loading groups can leave it dangling.
const ChannelGroup* CMgrChannelGroup::FindGroup(const std::wstring& name) const {
    for (const ChannelGroup& g : m_groups)
        if (WideName(g) == name) return &g;
    return nullptr;
}

ChannelGroup* CMgrChannelGroup::Find(const std::wstring& name) {
    return const_cast<ChannelGroup*>(static_cast<const CMgrChannelGroup*>(this)->FindGroup(name));
}

bool CMgrChannelGroup::HasChannel(const std::wstring& name, fleetbase::VehicleId vehicleId, int channel) const {
    const ChannelGroup* g = FindGroup(name);
    if (!g) return false;
    for (const ChannelPair& p : g->pairs)
        if (p.Vehicle() == vehicleId && p.channel == channel) return true;
    return false;
}

// Returns the pair count when the channel is absent, such as 3 for a group of three, and 0 for an
// unknown group, so 0 alone does not prove a match; HasChannel does.
int CMgrChannelGroup::GetChannelIndex(const std::wstring& name, fleetbase::VehicleId vehicleId, int channel) const {
    const ChannelGroup* g = FindGroup(name);
    if (!g) return 0;
    int i = 0;
    for (const ChannelPair& p : g->pairs) {
        if (p.Vehicle() == vehicleId && p.channel == channel) return i;
        ++i;
    }
    return i;
}

void CMgrChannelGroup::CopyChannels(const std::wstring& name, std::vector<ChannelPair>& out) const {
    if (const ChannelGroup* g = FindGroup(name)) out.insert(out.end(), g->pairs.begin(), g->pairs.end());
}

std::wstring CMgrChannelGroup::GetGroupNameAt(int n) const {
    if (n < 0 || size_t(n) >= m_groups.size()) return {};
    return WideName(m_groups[size_t(n)]);
}

int CMgrChannelGroup::AddGroup(const std::wstring& name) {
    if (FindGroup(name)) return 0;
    ChannelGroup g;
    const std::string ansi = StoredName(name);
    // Copies no terminating zero: StoredName leaves at least one of the 32 bytes free, and the
    // name ends properly only if ChannelGroup starts out with that byte zero.
    std::memcpy(g.name, ansi.data(), ansi.size());
    m_groups.push_back(std::move(g));
    return Saved();
}

int CMgrChannelGroup::DelGroup(const std::wstring& name) {
    const std::string ansi = port::WideToAnsi(name);
    for (auto it = m_groups.begin(); it != m_groups.end(); ++it) {
        // Matches on ANSI bytes and removes only the first hit; the loop must end here because
        // erase invalidates the iterator.
        if (std::string(it->name, strnlen(it->name, 32)) == ansi) {
            m_groups.erase(it);
            return Saved();
        }
    }
    return 0;
}

int CMgrChannelGroup::AddChannel(const std::wstring& name, fleetbase::VehicleId vehicleId, int channel) {
    ChannelGroup* g = Find(name);
    if (!g || HasChannel(name, vehicleId, channel)) return 0;
    g->pairs.push_back(ChannelPair::Of(vehicleId, channel));
    return Saved();
}

int CMgrChannelGroup::DelChannel(const std::wstring& name, fleetbase::VehicleId vehicleId, int channel) {
    ChannelGroup* g = Find(name);
    if (!g) return 0;
    for (auto it = g->pairs.begin(); it != g->pairs.end(); ++it) {
        if (it->Vehicle() == vehicleId && it->channel == channel) {
            g->pairs.erase(it);
            return Saved();
        }
    }
    return 0;
}

// position counts stored pairs from 0. GroupFillTree skips some pairs, so a row number in the tree
// can differ from it.
int CMgrChannelGroup::DelChannelAt(const std::wstring& name, int position) {
    ChannelGroup* g = Find(name);
    if (!g || position < 0 || size_t(position) >= g->pairs.size()) return 0;
    g->pairs.erase(g->pairs.begin() + position);
    return Saved();
}

int CMgrChannelGroup::Saved() const { return Save() ? kSaved : kNotSaved; }

bool CMgrChannelGroup::Save() const {
    // Written beside the file and renamed over it: a save that fails leaves the last
    // good file as it was.
    const std::string path = FilePath();
    const std::vector<uint8_t> bytes = WriteChannelGroups(m_groups);
    // Cleared so that a failure which sets no errno is not logged with a stale reason.
    errno = 0;
    if (port::WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return true;
    // Taken before the log call, whose own work may overwrite errno.
    const int error = errno;
    fdlog::WriteModuleLog(1, "CMgrChannelGroup::Save %s failed: %s", path.c_str(), std::strerror(error));
    return false;
}

void CMgrChannelGroup::Load() {
    FilePtr f(std::fopen(FilePath().c_str(), "rb"));
    if (!f) return;
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    // The file is small (36 bytes a group, 8 a pair); a limit keeps a damaged one bounded.
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0 && bytes.size() < (64u << 20))
        bytes.insert(bytes.end(), buf, buf + n);
    for (ChannelGroup& g : ParseChannelGroups(bytes.data(), bytes.size())) {
        // Drops pairs whose vehicle has no handle now or whose channel is negative or not below
        // the vehicle's limit; with a limit of 4, channel 3 stays and 4 goes. The file keeps them
        // until the next successful save writes the shortened list.
        std::erase_if(g.pairs, [](const ChannelPair& p) {
            const FleetHandle vehicle = fleetbase::VehicleHandle(p.Vehicle());
            return !vehicle || p.channel < 0 || p.channel >= COMMONVEHICLE_GetDevInt(vehicle, 2);
        });
        // A group left without pairs is still kept: FillTree shows it, but AppendGroupMenu skips
        // it.
        m_groups.push_back(std::move(g));
    }
}

void CMgrChannelGroup::FillTree(portui::CTreeCtrl& tree) const {
    tree.DeleteAllItems();
    for (const ChannelGroup& g : m_groups) {
        portui::HTREEITEM root = tree.InsertItem(QString::fromStdWString(WideName(g)));
        GroupFillTree(tree, root, g);
    }
}

void CMgrChannelGroup::GroupFillTree(portui::CTreeCtrl& tree, portui::HTREEITEM parent,
                                     const ChannelGroup& group) const {
    for (const ChannelPair& p : group.pairs) {
        const FleetHandle vehicle = fleetbase::VehicleHandle(p.Vehicle());
        if (!vehicle) continue;
        const std::wstring chn = COMMONVEHICLE_GetDevStr(vehicle, 3, p.channel);
        if (chn.empty()) continue;
        const std::wstring text = COMMONVEHICLE_GetDevStr(vehicle, 1) + L" - " + chn;
        tree.InsertItem(QString::fromStdWString(text), 5, 5, parent);
    }
}

void CMgrChannelGroup::AppendGroupMenu(portui::CMenu& menu, int& position, int firstId) const {
    for (size_t i = 0; i < m_groups.size(); ++i) {
        // The id follows the store position, not the menu position: with firstId 60200 and an
        // empty second group, the first and third get 60200 and 60202. A handler can thus find the
        // group again as id - firstId.
        const int id = firstId + int(i);
        if (id > kLastCommand) break;
        const ChannelGroup& g = m_groups[i];
        if (g.pairs.empty()) continue;
        const std::wstring name = WideName(g);
        const bool polling = m_polling && m_polling->IsGroupPolled(name);
        const std::wstring caption = CLanguage::GetInstance()->GetString(polling ? 16010 : 16009) + L":" + name;
        menu.InsertMenu(portui::UINT(position), portui::MF_BYPOSITION | portui::MF_STRING, portui::UINT_PTR(id),
                        QString::fromStdWString(caption));
        ++position;
    }
}
