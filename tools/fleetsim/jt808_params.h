#pragma once
// The JT/T 808 parameter table of each device, read and written through the transparent configuration command, with its fault switches.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fleetsim {

// The reply record (kParamRecord bytes) to a request record of `device` in this
// model's format; nullopt when the record is not in its format.
std::optional<std::vector<uint8_t>> Jt808ParamReply(const std::string& device, int type, const std::vector<uint8_t>& record);
// Forgets the devices' values and switches.
void ClearJt808Params();

// Makes `device` a JT/T 808 terminal with the default table (or leaves it one).
// Only terminals answer in this model: query lists (type 0: a count byte and
// big-endian ids; count 0 asks for all) get the values of the table, set lists
// (type 1: a count byte and items of id, length and value) replace them.
void SetJt808Terminal(const std::string& device, bool on = true);
bool IsJt808Terminal(const std::string& device);

// Faults of a terminal's query replies.
struct Jt808Faults {
    int count = -1;             // 0..255: the count byte sent whatever the items
    bool zeroLength = false;    // every item goes out with length 0 and no value
    bool truncateLast = false;  // the reply ends in the middle of the last value
    bool overlong = false;      // the reply's length field claims more than 1024 bytes
    bool duplicate = false;     // every item goes out twice: a stale copy (each value byte
                                // changed) first, then the value the terminal holds
};
void SetJt808Faults(const std::string& device, const Jt808Faults& faults);

// A terminal's table: id -> value bytes.
std::map<uint32_t, std::vector<uint8_t>> Jt808Params(const std::string& device);
void SetJt808Param(const std::string& device, uint32_t id, const std::vector<uint8_t>& value);
// The terminal stops keeping `id`: a query of it gets no item for it.
void EraseJt808Param(const std::string& device, uint32_t id);

// Console: "jt808 IDNO on|off", "jt808fault IDNO count N|zero|truncate|long|dup|off".
bool Jt808Console(const std::string& line, std::string& answer);
std::string Jt808ConsoleHelp();

}  // namespace fleetsim
