#pragma once
// Reading and writing the action files: bare sequences of fixed-size records
// without a header. A trailing partial record is ignored; writes replace the
// whole file atomically (temp file, sync, rename), so a crash leaves either the
// old or the new file.
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "alarm_plugin_api.h"

namespace alertplug {

// Calls `onRecord` with each whole record of `recordSize` bytes of the file.
// False when the file cannot be opened (a missing file is not an error).
bool ReadRecordFile(const std::string& path, size_t recordSize,
                    const std::function<void(const unsigned char* record)>& onRecord);

// Calls `onRecord` for each whole record of `bytes`.
void ParseRecords(std::string_view bytes, size_t recordSize,
                  const std::function<void(const unsigned char* record)>& onRecord);

// Replaces the file with `bytes`; false when it could not be written.
bool WriteRecordFile(const std::string& path, std::string_view bytes);

// True when a file exists at `path`.
bool ActionFileExists(const std::string& path);

// Removes a file; a missing file is fine.
void RemoveActionFile(const std::string& path);

// A sound name read from a file is kept only as a plain file name: the field is
// terminated within its 32 bytes, and a name with a path separator or ".." is
// cleared.
void CleanSoundName(_tagAlarmAction& action);

// Sets the values of a slot of a fresh default record.
inline void SetDefaultSlot(_tagAlarmAction& action) {
    action.nSoundCount = 3;
    action.nRecordSeconds = 30;
    action.nCloseSeconds = 30;
}

}  // namespace alertplug
