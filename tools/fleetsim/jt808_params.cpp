/*
 * Plays the parameter store of JT/T 808 terminals: it answers queries and sets sent as fixed-size
 * records and can spoil its query replies on purpose. The terminals sit in one table by device
 * identity, behind one mutex that the public functions take themselves, while the helpers take no
 * lock. A device must first be switched on with SetJt808Terminal; until then Jt808ParamReply gives
 * nullopt and faults or values set for it are ignored. A set changes the stored values that later
 * queries return. The console commands use the same public functions.
 */
#include "jt808_params.h"

#include <cstring>
#include <mutex>
#include <sstream>

#include "device_config.h"

namespace fleetsim {
namespace {

struct Terminal {
    // Sorted by id, so a query for all parameters is answered in ascending order.
    std::map<uint32_t, std::vector<uint8_t>> params;
    Jt808Faults faults;
};

struct Table {
    std::mutex lock;
    std::map<std::string, Terminal> terminals;
};

// Built at the first call, which the language makes thread-safe. Hold T().lock for as long as a
// reference into terminals is in use.
Table& T() {
    static Table t;
    return t;
}

// Values are stored as they travel, high byte first: Dword(30) is 00 00 00 1E. Word keeps only the
// low 16 bits.
std::vector<uint8_t> Dword(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
std::vector<uint8_t> Word(uint32_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

// A terminal as it leaves the factory.
std::map<uint32_t, std::vector<uint8_t>> Defaults() {
    // The helper chosen fixes the length of each value, and a query reports the stored length: 4
    // bytes for a Dword, 2 for a Word, 1 for 0x0084.
    std::map<uint32_t, std::vector<uint8_t>> p;
    p[0x0001] = Dword(30);
    p[0x0002] = Dword(10);
    p[0x0003] = Dword(3);
    p[0x0004] = Dword(10);
    p[0x0005] = Dword(3);
    p[0x0006] = Dword(30);
    p[0x0007] = Dword(3);
    p[0x0010] = Text("cmnet");
    p[0x0011] = Text("");
    p[0x0012] = Text("");
    p[0x0013] = Text("10.0.0.1");
    p[0x0014] = Text("");
    p[0x0015] = Text("");
    p[0x0016] = Text("");
    p[0x0017] = Text("backup.example.com");
    p[0x0018] = Dword(6608);
    p[0x0019] = Dword(6609);
    p[0x0020] = Dword(0);
    p[0x0021] = Dword(0);
    p[0x0022] = Dword(60);
    p[0x0027] = Dword(600);
    p[0x0028] = Dword(10);
    p[0x0029] = Dword(30);
    for (uint32_t id : {0x002Cu, 0x002Du, 0x002Eu, 0x002Fu}) p[id] = Dword(500);
    p[0x0030] = Dword(15);
    p[0x0031] = Word(500);
    p[0x0040] = Text("10086");  // the monitoring platform's numbers
    p[0x0041] = Text("10010");
    p[0x0042] = Text("");
    p[0x0043] = Text("10000");
    p[0x0044] = Text("");
    p[0x0045] = Dword(0);
    p[0x0046] = Dword(0);
    p[0x0047] = Dword(0);
    p[0x0048] = Text("13900000000");
    p[0x0049] = Text("");
    for (uint32_t id = 0x0050; id <= 0x0054; ++id) p[id] = Dword(0);
    p[0x0055] = Dword(120);
    p[0x0056] = Dword(10);
    p[0x0057] = Dword(14400);
    p[0x0058] = Dword(28800);
    p[0x0059] = Dword(1200);
    p[0x005A] = Dword(3600);
    p[0x005B] = Word(50);
    p[0x005C] = Word(1800);
    p[0x005D] = Word(0x0A05);
    p[0x005E] = Word(30);
    p[0x0064] = Dword(0);
    p[0x0065] = Dword(0);
    p[0x0070] = Dword(5);
    p[0x0071] = Dword(127);
    p[0x0072] = Dword(64);
    p[0x0073] = Dword(64);
    p[0x0074] = Dword(127);
    p[0x0080] = Dword(123456);
    p[0x0081] = Word(44);
    p[0x0082] = Word(300);
    p[0x0083] = Text("B12345");
    p[0x0084] = {1};
    return p;
}

// Needs at least 4 bytes. The length is in the host's byte order, unlike the ids inside the list,
// which are high byte first.
int32_t RecordLength(const std::vector<uint8_t>& r) {
    int32_t n = 0;
    std::memcpy(&n, r.data(), 4);
    return n;
}

// The length is written as given and not checked against the data, which lets the faults announce
// a false one. Data past 1024 bytes is cut and the rest of the record stays zero.
std::vector<uint8_t> Record(const std::vector<uint8_t>& data, int32_t length) {
    std::vector<uint8_t> r(kParamRecord, 0);
    std::memcpy(r.data(), &length, 4);
    std::memcpy(r.data() + 4, data.data(), std::min<size_t>(data.size(), 1024));
    return r;
}

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The query's ids; nullopt when the data is not a query list.
std::optional<std::vector<uint32_t>> QueryIds(const uint8_t* d, int32_t n) {
    if (n < 1) return std::nullopt;
    const int count = d[0];
    // The length must match exactly: two ids need 1 + 4 * 2 = 9 bytes. A single 0 byte is a valid
    // list without ids.
    if (n != 1 + 4 * count) return std::nullopt;
    std::vector<uint32_t> ids;
    for (int k = 0; k < count; ++k) ids.push_back(Be32(d + 1 + 4 * k));
    return ids;
}

// The set's items; nullopt when the data is not exactly a set list.
std::optional<std::vector<std::pair<uint32_t, std::vector<uint8_t>>>> SetItems(const uint8_t* d, int32_t n) {
    if (n < 1) return std::nullopt;
    const int count = d[0];
    size_t pos = 1;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> items;
    for (int k = 0; k < count; ++k) {
        // An item is a 4-byte id, a length byte and the value. The five header bytes are checked
        // before they are read, and the value before it is copied.
        if (pos + 5 > size_t(n)) return std::nullopt;
        const uint32_t id = Be32(d + pos);
        const size_t len = d[pos + 4];
        if (pos + 5 + len > size_t(n)) return std::nullopt;
        items.emplace_back(id, std::vector<uint8_t>(d + pos + 5, d + pos + 5 + len));
        pos += 5 + len;
    }
    // Bytes left over make the whole list invalid. One item with a 4-byte value must be exactly 1
    // + 5 + 4 = 10 bytes long.
    if (pos != size_t(n)) return std::nullopt;
    return items;
}

}  // namespace

std::optional<std::vector<uint8_t>> Jt808ParamReply(const std::string& device, int type,
                                                    const std::vector<uint8_t>& record) {
    // The helpers below read the length and the data without checking the record's size, so a
    // short record has to be turned away first.
    if (record.size() < kParamRecord) return std::nullopt;
    std::lock_guard g(T().lock);
    auto it = T().terminals.find(device);
    if (it == T().terminals.end()) return std::nullopt;
    Terminal& t = it->second;
    const int32_t n = RecordLength(record);
    if (n < 0 || n > 1024) return std::nullopt;
    const uint8_t* d = record.data() + 4;
    if (type == 1) {
        // The list is parsed in full before a value is stored, so a malformed set changes nothing.
        // Ids not yet known are added, and for a repeated id the last value wins.
        auto items = SetItems(d, n);
        if (!items) return std::nullopt;
        for (auto& [id, value] : *items) t.params[id] = value;
        return Record({0}, 1);  // the answer to a set: nothing to read
    }
    if (type != 0) return std::nullopt;
    auto ids = QueryIds(d, n);
    if (!ids) return std::nullopt;
    // A query without ids asks for every stored parameter.
    if (ids->empty())
        for (const auto& [id, value] : t.params) ids->push_back(id);
    // Byte 0 keeps the place of the item count, which is known only at the end.
    std::vector<uint8_t> out = {0};
    int count = 0;
    size_t lastValue = 0, lastLength = 0;
    for (uint32_t id : *ids) {
        auto p = t.params.find(id);
        // Ids the terminal lacks are left out of the reply and its count.
        if (p == t.params.end()) continue;
        const std::vector<uint8_t> value = t.faults.zeroLength ? std::vector<uint8_t>() : p->second;
        std::vector<std::vector<uint8_t>> copies;
        // The altered copy, with the lowest bit of each byte flipped (1E becomes 1F), goes first,
        // so the last copy holds the stored value.
        if (t.faults.duplicate) {
            std::vector<uint8_t> stale = value;
            for (uint8_t& b : stale) b ^= 0x01;
            copies.push_back(std::move(stale));
        }
        copies.push_back(value);
        bool full = false;
        for (const std::vector<uint8_t>& v : copies) {
            // The count has to fit one byte and the list 1024 bytes. A 4-byte value takes 9 bytes,
            // so 113 of them fit (1018 bytes). An item is never split: the first one that does not
            // fit ends the reply.
            if (out.size() + 5 + v.size() > 1024 || count >= 255) {
                full = true;
                break;
            }
            out.push_back(uint8_t(id >> 24));
            out.push_back(uint8_t(id >> 16));
            out.push_back(uint8_t(id >> 8));
            out.push_back(uint8_t(id));
            out.push_back(uint8_t(v.size()));
            lastValue = out.size();
            lastLength = v.size();
            out.insert(out.end(), v.begin(), v.end());
            ++count;
        }
        if (full) break;
    }
    // A fault count of 0 or more replaces the true one, while the items stay as they are.
    out[0] = uint8_t(t.faults.count >= 0 ? t.faults.count : count);
    int32_t length = int32_t(out.size());
    // Only the announced length shrinks; the bytes stay in the record. For a single 4-byte value,
    // which starts at offset 6, the length becomes 8 instead of 10.
    if (t.faults.truncateLast && count > 0) length = int32_t(lastValue + lastLength / 2);
    // More than the 1024 bytes a list can have. Set last, it overrides a truncated length.
    if (t.faults.overlong) length = 1100;
    return Record(out, length);
}

void ClearJt808Params() {
    std::lock_guard g(T().lock);
    T().terminals.clear();
}

// Switching on a terminal that is already on keeps its values and faults. Switching it off
// discards both, so the next start has the defaults again.
void SetJt808Terminal(const std::string& device, bool on) {
    std::lock_guard g(T().lock);
    if (!on) {
        T().terminals.erase(device);
        return;
    }
    if (!T().terminals.count(device)) T().terminals[device].params = Defaults();
}

bool IsJt808Terminal(const std::string& device) {
    std::lock_guard g(T().lock);
    return T().terminals.count(device) > 0;
}

// Replaces all faults at once and does nothing for an unknown device.
void SetJt808Faults(const std::string& device, const Jt808Faults& faults) {
    std::lock_guard g(T().lock);
    auto it = T().terminals.find(device);
    if (it != T().terminals.end()) it->second.faults = faults;
}

// Returns a copy, so the caller can read it without the lock; an unknown device gives an empty
// map.
std::map<uint32_t, std::vector<uint8_t>> Jt808Params(const std::string& device) {
    std::lock_guard g(T().lock);
    auto it = T().terminals.find(device);
    return it == T().terminals.end() ? std::map<uint32_t, std::vector<uint8_t>>() : it->second.params;
}

void SetJt808Param(const std::string& device, uint32_t id, const std::vector<uint8_t>& value) {
    std::lock_guard g(T().lock);
    auto it = T().terminals.find(device);
    if (it != T().terminals.end()) it->second.params[id] = value;
}

// Later queries skip the erased id until a set or SetJt808Param stores it again.
void EraseJt808Param(const std::string& device, uint32_t id) {
    std::lock_guard g(T().lock);
    auto it = T().terminals.find(device);
    if (it != T().terminals.end()) it->second.params.erase(id);
}

// False only when the first word is neither command; wrong values still give true, with the reason
// in the answer.
bool Jt808Console(const std::string& line, std::string& answer) {
    std::istringstream in(line);
    std::string cmd, idno, what;
    in >> cmd >> idno >> what;
    if (cmd == "jt808") {
        if (idno.empty() || (what != "on" && what != "off")) {
            answer = "usage: jt808 IDNO on|off";
            return true;
        }
        SetJt808Terminal(idno, what == "on");
        answer = idno + (what == "on" ? " answers as a JT/T 808 terminal" : " is no JT/T 808 terminal");
        return true;
    }
    if (cmd != "jt808fault") return false;
    if (!IsJt808Terminal(idno)) {
        answer = "no JT/T 808 terminal " + idno;
        return true;
    }
    // Starts from the default faults, so each command replaces the earlier fault instead of adding
    // to it, and "off" simply stores the defaults.
    Jt808Faults f;
    if (what == "count") {
        // Stays -1 when the number is missing, which leads to the usage text.
        int n = -1;
        in >> n;
        if (n < 0 || n > 255) {
            answer = "usage: jt808fault IDNO count 0..255";
            return true;
        }
        f.count = n;
    } else if (what == "zero") {
        f.zeroLength = true;
    } else if (what == "truncate") {
        f.truncateLast = true;
    } else if (what == "long") {
        f.overlong = true;
    } else if (what == "dup") {
        f.duplicate = true;
    } else if (what != "off") {
        answer = "usage: jt808fault IDNO count N|zero|truncate|long|dup|off";
        return true;
    }
    SetJt808Faults(idno, f);
    answer = "ok";
    return true;
}

// One command per line, with a tab between its form and its explanation.
std::string Jt808ConsoleHelp() {
    return "jt808 IDNO on|off\tthe device answers (or stops answering) parameter lists as a JT/T 808 terminal\n"
           "jt808fault IDNO count N|zero|truncate|long|dup|off\tfaults of its parameter replies\n";
}

}  // namespace fleetsim
