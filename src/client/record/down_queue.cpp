/*
 * Keeps the download items in list order next to a multiset of their paths, and turns the list
 * into the queue file's bytes and back. Add, Remove and Load change both containers together,
 * since HasPath answers from the multiset alone. Load runs the bytes through Parse, then sorts the
 * good items by InsideFolder into the list or the held ones. Save writes both groups, so held
 * items survive a restart.
 */
#include "down_queue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "port/paths.h"

namespace fdrecord {

namespace {
constexpr char kMagic[8] = {'F', 'D', 'D', 'Q', 'U', 'E', '1', '\n'};
constexpr uint32_t kMaxItems = 1000000, kMaxPath = 4096;

// Low byte first on any machine, as Reader::U32 expects: 0x0102 is written as 02 01 00 00.
void PutU32(std::string& out, uint32_t v) {
    const char b[4] = {char(uint8_t(v)), char(uint8_t(v >> 8)), char(uint8_t(v >> 16)), char(uint8_t(v >> 24))};
    out.append(b, sizeof b);
}
// pos never passes in.size(), so the subtractions in the length checks cannot wrap; a read that
// fails leaves pos where it was.
struct Reader {
    std::string_view in;
    size_t pos = 0;
    bool U32(uint32_t& v) {
        if (in.size() - pos < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(in[pos + size_t(i)])) << (8 * i);
        pos += 4;
        return true;
    }
    bool Bytes(void* out, size_t n) {
        if (in.size() - pos < n) return false;
        std::memcpy(out, in.data() + pos, n);
        pos += n;
        return true;
    }
};
}  // namespace

// The path goes into the set before the item is moved away. The returned pointer survives growth
// of the list, because the vector moves only the owning pointers; it ends with Remove or Load.
DownItem* CDownQueue::Add(std::unique_ptr<DownItem> item) {
    paths_.insert(item->localPath);
    items_.push_back(std::move(item));
    return items_.back().get();
}

bool CDownQueue::HasPath(const std::string& path) const { return paths_.count(path) != 0; }

int CDownQueue::IndexOf(const DownItem* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return int(i);
    return -1;
}

void CDownQueue::Remove(int row) {
    if (row < 0 || row >= size()) return;
    // Erasing through the iterator drops one copy of the path. Erasing by value would drop the
    // copies of other items with the same path, and HasPath would then miss them.
    if (auto at = paths_.find(items_[size_t(row)]->localPath); at != paths_.end()) paths_.erase(at);
    items_.erase(items_.begin() + row);
}

int CDownQueue::NextWaiting() const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->state == kDownWaiting) return int(i);
    return -1;
}

// Layout: magic, count, then per item the raw record, six 32-bit fields, the path length and the
// path without a terminator.
std::string CDownQueue::Serialize() const {
    std::string out(kMagic, sizeof kMagic);
    size_t room = sizeof kMagic + 4;
    for (const auto* list : {&items_, &held_})
        for (const auto& i : *list) room += sizeof(CRecResult) + 7 * 4 + i->localPath.size();
    out.reserve(room);
    PutU32(out, uint32_t(items_.size() + held_.size()));
    for (const auto* list : {&items_, &held_}) {
        for (const auto& i : *list) {
            // The record is stored as its memory image, so a change to the layout of CRecResult
            // changes the file format and calls for a new magic.
            out.append(reinterpret_cast<const char*>(&i->rec), sizeof(CRecResult));
            // This order must match v[0] to v[5] in Parse. A channelEntry of -1 is written as
            // 0xFFFFFFFF and cast back to -1.
            for (int32_t v : {i->state, i->showWhenFinished, i->spanBegin, i->spanEnd, i->kind, i->channelEntry})
                PutU32(out, uint32_t(v));
            PutU32(out, uint32_t(i->localPath.size()));
            out += i->localPath;
        }
    }
    return out;
}

std::optional<CDownQueue::Parsed> CDownQueue::Parse(std::string_view bytes) {
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
    Reader r{bytes, sizeof kMagic};
    Parsed out;
    uint32_t count = 0;
    if (!r.U32(count)) {
        out.damaged = 1;
        return out;
    }
    // Items are read while the file holds them, whatever the count says: a wrong
    // count costs no whole item.
    uint32_t read = 0;
    for (; r.pos < bytes.size() && read < kMaxItems; ++read) {
        auto item = std::make_unique<DownItem>();
        uint32_t v[6], len = 0;
        bool framed = r.Bytes(&item->rec, sizeof item->rec);
        for (uint32_t& x : v) framed = framed && r.U32(x);
        // The length is checked against the limit and the remaining bytes before the path is
        // copied.
        framed = framed && r.U32(len) && len <= kMaxPath && r.in.size() - r.pos >= len;
        if (!framed) {
            // cut short or a length that cannot be: nothing after it can be read
            ++out.damaged;
            return out;
        }
        item->localPath.assign(r.in.data() + r.pos, len);
        r.pos += len;
        item->state = int32_t(v[0]);
        item->showWhenFinished = int32_t(v[1]) != 0;
        item->spanBegin = int32_t(v[2]);
        item->spanEnd = int32_t(v[3]);
        item->kind = int32_t(v[4]);
        item->channelEntry = int32_t(v[5]);
        const bool good = !item->localPath.empty() && item->localPath.find('\0') == std::string::npos &&
                          item->state >= kDownFinished && item->state <= kDownFailed &&
                          (item->kind == kKindSpan || item->kind == kKindFile);
        // The item's frame was sound, so reading goes on at the next one, and the item still
        // counts in `read`.
        if (!good) {
            ++out.damaged;
            continue;
        }
        // the name fields stay terminated whatever the file held
        item->rec.file.szFileName[sizeof item->rec.file.szFileName - 1] = 0;
        item->rec.file.szVehiIDNO[sizeof item->rec.file.szVehiIDNO - 1] = 0;
        out.items.push_back(std::move(item));
    }
    if (r.pos != bytes.size()) ++out.damaged;  // more items than may be read
    // A count of 3 before two whole items sets this without adding to damaged.
    out.countWrong = read != count;
    return out;
}

// The old file stays untouched until the rename. The inner block closes the stream first, and the
// flush brings out write errors while they can still be returned.
bool CDownQueue::Save(const std::string& path) const {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) return false;
        const std::string bytes = Serialize();
        f.write(bytes.data(), std::streamsize(bytes.size()));
        if (!f.flush()) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

CDownQueue::LoadReport CDownQueue::Load(const std::string& path, const std::string& folder) {
    items_.clear();
    held_.clear();
    paths_.clear();
    LoadReport report;
    std::ifstream f(path, std::ios::binary);
    if (!f) return report;
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto parsed = Parse(bytes);
    if (!parsed) return report;
    report.read = true;
    report.damaged = parsed->damaged;
    for (auto& i : parsed->items) {
        if (!InsideFolder(folder, i->localPath)) {
            // saved under another download folder: held as it is and saved again,
            // never run, written or deleted from here
            report.outside.push_back(i->localPath);
            // Held items bypass Add, so HasPath does not know their paths.
            held_.push_back(std::move(i));
            continue;
        }
        if (i->state == kDownRunning) i->state = kDownWaiting;
        Add(std::move(i));
    }
    return report;
}

// Splits at each slash: "/dl/../x" gives "", "dl" and "..", and is refused at the third part.
bool InsideFolder(const std::string& folder, const std::string& path) {
    if (folder.empty() || folder.front() != '/' || path.empty() || path.front() != '/') return false;
    if (path.find('\0') != std::string::npos) return false;
    // no component may climb, and the file is below the folder, not the folder itself
    size_t at = 0;
    while (at <= path.size()) {
        const size_t next = std::min(path.find('/', at), path.size());
        const std::string_view part(path.data() + at, next - at);
        if (part == ".." || part == ".") return false;
        at = next + 1;
    }
    return port::IsUnder(folder, path) && !port::IsUnder(path, folder);
}

}  // namespace fdrecord
