#pragma once
// The numbered settings registry: every setting of the client is an item number
// that resolves to an ini file, a section, a key, a default, a range and flags.
// Numbered items are cached after their first read; indexed items (families of
// keys or sections that differ by a number) always go to the file.
//
// Files: config.ini and TreeInfo.ini live in the data folders. app.ini, ver.ini,
// UIStyle.ini, MapType.ini and MapMarker.ini are shipped in the program folder;
// the user's own copy of each lives in the data folder: a value found there wins,
// the shipped copy gives the value otherwise, and writes go to the user's copy.
//
// Items that hold secrets (the talkback password) never reach an ini file: they are
// kept in the secret store (secret_store.h).
//
// Thread-safety: any thread may read and write. Cached reads take a shared lock
// only; file loads and writes are serialised among themselves.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fleetbase {

enum ConfigFlag : uint32_t {
    kCfgInt = 0x01,           // integer item
    kCfgCached = 0x02,        // answered from memory once loaded
    kCfgLoaded = 0x04,        // read from its file (or fixed at registration)
    kCfgRanged = 0x08,        // integer reads outside minimum..maximum keep the old value
    kCfgLongText = 0x10,      // reads return up to 2598 characters instead of 258
    kCfgReadOnly = 0x20,      // writes are refused
    kCfgFolder = 0x40,        // the folder a read names is created
    kCfgSectionIndex = 0x80,  // indexed items: the index goes into the section
    kCfgSecret = 0x10000,     // kept in the secret store, never in a file
};

constexpr size_t kShortTextChars = 258;
constexpr size_t kLongTextChars = 2598;

struct ConfigItem {
    uint32_t flags = 0;
    std::wstring section;
    std::wstring key;
    std::wstring valueText;
    int32_t valueInt = 0;
    int file = -1;  // CConfigNuvixINI::File; the path follows later path changes
    int32_t minimum = 0;
    int32_t maximum = 0;
};

class CConfigNuvixINI {
public:
    enum File { kNoFile = -1, kAppIni = 0, kConfigIni, kVerIni, kUIStyleIni, kMapTypeIni, kMapMarkerIni,
                kTreeInfoIni, kFileCount };

    static CConfigNuvixINI& Instance();

    // Data folder without, program folder with a trailing '/'. Restores a missing
    // config.ini from "config.ini.bak" of the program folder.
    void SetPaths(const std::string& dataFolder, const std::string& programFolder);
    // Tree folder with a trailing '/'; registers path item 134 (first time only).
    void SetTreeInfoPath(const std::string& treeFolder);

    // Rebuilds the registry, makes the download and picture folders exist and
    // reloads the local privilege deny list.
    void Initialize();
    // Drops every item (the state before the first Initialize).
    void Clear();

    int ReadIniInt(int n);
    std::wstring ReadIniStr(int n);
    int WriteIniInt(int n, int value);
    // The range of a ranged integer item; false for an item without one.
    bool GetIniRange(int n, int32_t& minimum, int32_t& maximum) const;
    // WriteIniInt that refuses (0) a value outside the item's range.
    int WriteIniIntChecked(int n, int value);
    int WriteIniStr(int n, const std::wstring& text);
    // Several items as WriteIniStr writes each, those of one file in one write of it;
    // the number written (an item refused, read-only or unknown is not).
    int WriteIniStrs(const std::vector<std::pair<int, std::wstring>>& items);
    // Several items set at once for every read, and written to their files by the
    // settings' own writer thread, in order, those of one file in one write: the caller
    // never waits for the disk. A write that fails is logged. An item kept in the secret
    // store or never cached is written at once instead; read-only and unknown items are
    // refused. Returns the number taken.
    int QueueIniStrs(const std::vector<std::pair<int, std::wstring>>& items);
    // Waits until every queued item is written (or its write failed); false when one failed
    // since the last call.
    bool FlushQueued();
    // Items queued and not written yet.
    size_t QueuedCount() const;
    std::wstring ReadIniStrEx(int n, int index);
    int WriteIniStrEx(int n, int index, const std::wstring& text);

    // Where writes of a file go (the user's copy); empty until the paths are set.
    std::string GetFilePath(File file) const;
    // The shipped copy read under the user's copy; empty for the data-folder files.
    std::string GetShippedPath(File file) const;
    std::string GetDataFolder() const;

private:
    CConfigNuvixINI() = default;
    ~CConfigNuvixINI();
    // The writer thread's loop, and one batch of what is queued (caller holds io_).
    void WriterLoop();
    void WriteQueuedLocked();
    // Puts queued values over items a rebuild read again (caller holds io_ and mu_).
    void OverlayQueuedLocked();
    // The queued values of these items as they stand before a write made at once
    // (caller holds io_): the values that write replaces.
    std::map<int, uint64_t> QueuedMarksLocked(const std::vector<int>& items) const;
    // Items a write made at once put in their files take its value and lose the queued
    // values it replaced; an item queued again while the write was on the disk keeps
    // its newer value, which its file gets next (caller holds io_).
    void SetWrittenLocked(const std::vector<std::pair<int, const std::wstring*>>& written,
                          const std::map<int, uint64_t>& marks);

    struct ItemCopy {
        bool found = false;
        ConfigItem item;
    };
    ItemCopy CopyItem(const std::map<int, ConfigItem>& items, int n) const;
    void Register(std::map<int, ConfigItem>& items, int n, ConfigItem item);
    std::wstring ReadFromFile(int file, const std::wstring& section, const std::wstring& key,
                              const std::wstring& def, size_t maxChars) const;
    bool WriteToFile(int file, const std::wstring& section, const std::wstring& key,
                     const std::wstring& text) const;
    // Loads a numbered item from its file (or the secret store); returns its state.
    ConfigItem Load(int n);
    std::wstring ReadSecret(const ConfigItem& item) const;
    int WriteSecret(const ConfigItem& item, const std::wstring& text) const;
    void EnsureFolderItem(int n, const char* subFolder);

    mutable std::shared_mutex mu_;  // items and paths
    std::mutex io_;                 // serialises loads, writes and rebuilds
    std::array<std::string, kFileCount> paths_;    // user's copies
    std::array<std::string, kFileCount> shipped_;  // program folder copies
    std::string dataFolder_;
    std::string programFolder_;
    std::map<int, ConfigItem> items_;
    std::map<int, ConfigItem> indexed_;

    mutable std::mutex queueMu_;  // the queue, below
    std::condition_variable queueCv_;
    struct QueuedValue {
        std::wstring text;
        uint64_t mark = 0;  // which queueing set it
    };
    std::map<int, QueuedValue> queued_;  // item -> value its file is still to get
    uint64_t queueMarks_ = 0;
    bool writing_ = false;                // a batch is being written
    bool queueFailed_ = false;            // a queued write failed since FlushQueued
    bool stopWriter_ = false;
    std::thread writer_;
};

}  // namespace fleetbase
