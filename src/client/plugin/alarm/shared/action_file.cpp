/*
 * Moves fixed-size records between files and callers, handing each whole record to a callback, and
 * cleans the sound name in an action slot.
 */
#include "action_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "plugin_module.h"
#include "port/ini.h"

namespace alertplug {

bool ReadRecordFile(const std::string& path, size_t recordSize,
                    const std::function<void(const unsigned char* record)>& onRecord) {
    if (path.empty() || recordSize == 0) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // One buffer serves every record, so the callback must copy what it wants to keep.
    std::vector<unsigned char> record(recordSize);
    while (in.read(reinterpret_cast<char*>(record.data()), static_cast<std::streamsize>(recordSize)) &&
           static_cast<size_t>(in.gcount()) == recordSize) {
        onRecord(record.data());
    }
    return true;
}

void ParseRecords(std::string_view bytes, size_t recordSize,
                  const std::function<void(const unsigned char* record)>& onRecord) {
    if (recordSize == 0) return;
    // The offset grows only after a whole record fitted, so the subtraction can't wrap. With 10
    // bytes and size 4 it stops at 8, where 2 are left.
    for (size_t at = 0; bytes.size() - at >= recordSize; at += recordSize) {
        onRecord(reinterpret_cast<const unsigned char*>(bytes.data() + at));
    }
}

bool WriteRecordFile(const std::string& path, std::string_view bytes) {
    return !path.empty() && port::WriteFileAtomic(path, bytes);
}

bool ActionFileExists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

void RemoveActionFile(const std::string& path) {
    if (!path.empty()) unlink(path.c_str());
}

void CleanSoundName(_tagAlarmAction& action) {
    // Terminating first keeps strlen inside the 32 bytes; a name that fills them loses its last
    // byte.
    action.szSound[sizeof action.szSound - 1] = '\0';
    const std::string_view name(action.szSound, std::strlen(action.szSound));
    // Clears the full field, so no bytes of a rejected name reach a later save.
    if (!name.empty() && !IsPlainName(name)) std::memset(action.szSound, 0, sizeof action.szSound);
}

}  // namespace alertplug
