/*
 * Serves numbered settings that are defined by the tables below and stored in ini files.
 * Initialize fills the registry from the tables; the first read of an item goes through Load to
 * the files, later ones are answered from memory. Direct writes change the file and then memory,
 * while queued ones change memory at once and reach the disk through a writer thread. Secret items
 * go to a secret store instead. Where several locks are held, the order is io_ (file work), mu_
 * (registry and paths), queueMu_ (queue). SetPaths must run before Initialize, which copies the
 * paths into items.
 */
#include "fleetbase/settings/config_ini.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "fleetbase/common_settings.h"
#include "fleetbase/settings/lang_mgr.h"
#include "fleetbase/settings/privilege.h"
#include "fleetbase/settings/secret_store.h"
#include "foundation/log_file.h"
#include "port/codepage.h"
#include "port/ini.h"
#include "port/paths.h"

namespace fleetbase {

namespace {

using F = CConfigNuvixINI;

constexpr uint32_t kInt = kCfgInt | kCfgCached;              // 0x03
constexpr uint32_t kText = kCfgCached;                         // 0x02
// The range guards the number only: Load keeps the previous number when the file holds one outside
// it.
constexpr uint32_t kRanged = kCfgInt | kCfgCached | kCfgRanged;  // 0x0B
constexpr uint32_t kLong = kCfgCached | kCfgLongText;          // 0x12
// Marked as loaded from the start, so the table's default answers and the file is not read: item
// 107 gives 10000 until a write changes it.
constexpr uint32_t kFixed = kCfgInt | kCfgCached | kCfgLoaded;  // 0x07
// Path items exist in memory only. The read-only flag makes every write function pass over them.
constexpr uint32_t kPath = kCfgCached | kCfgLoaded | kCfgReadOnly;  // 0x26

// One table row. `def` must not be null, since MakeItem assigns it unchecked, while a null section
// or key becomes an empty text. The limits count only with kCfgRanged; other rows leave them at 0.
struct ItemDef {
    int no;
    int file;
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* def;
    uint32_t flags;
    int32_t minimum = 0;
    int32_t maximum = 0;
};

// config.ini block
const ItemDef kConfigBlock[] = {
    {6, F::kConfigIni, L"CONFIG", L"PREVIDEOCOVERTIP", L"1", kInt},
    {7, F::kConfigIni, L"CONFIG", L"PREVIDEOCOVER", L"0", kInt},
    {11, F::kConfigIni, L"CONFIG", L"TAVO_LONGINNAME", L"1", kText},
    {12, F::kConfigIni, L"CONFIG", L"DirSvr", L"", kText},
    {13, F::kConfigIni, L"CONFIG", L"DirPort", L"6605", kInt},
    {14, F::kConfigIni, L"CONFIG", L"WebPort", L"80", kInt},
    {15, F::kConfigIni, L"CONFIG", L"WebGIS", L"", kText},
    {16, F::kConfigIni, L"CONFIG", L"ServerIP", L"", kText},
    {17, F::kConfigIni, L"CONFIG", L"DRAGMAINSTREAM", L"0", kRanged, 0, 1},
    {18, F::kConfigIni, L"CONFIG", L"DBCLKMAINSTREAM", L"0", kInt},
    {19, F::kConfigIni, L"CONFIG", L"InputTimeout", L"30000", kRanged, 10000, 1800000},
    {20, F::kConfigIni, L"CONFIG", L"DDRAWRGB16", L"0", kInt},
    {21, F::kConfigIni, L"CONFIG", L"POLLING", L"30", kRanged, 10, 300},
    {22, F::kConfigIni, L"CONFIG", L"DOWNPATH", L"", kText},
    {23, F::kConfigIni, L"CONFIG", L"IMGPATH", L"", kText},
    {24, F::kConfigIni, L"CONFIG", L"VIEWMODE", L"0", kRanged, 0, 1},
    {25, F::kConfigIni, L"CONFIG", L"VIEWSIZE", L"0", kRanged, 0, 2},
    {26, F::kConfigIni, L"CONFIG", L"CNTMODE", L"0", kRanged, 0, 1},
    {27, F::kConfigIni, L"CONFIG", L"DELAYMINSEC", L"4", kRanged, 2, 20},
    {28, F::kConfigIni, L"CONFIG", L"DELAYMAXSEC", L"8", kRanged, 2, 20},
    {29, F::kConfigIni, L"CONFIG", L"ALARMCOLSESEC", L"1", kRanged, 1, 1800},
    {30, F::kConfigIni, L"CONFIG", L"ALARMCKCLOSE", L"0", kInt},
    {31, F::kConfigIni, L"CONFIG", L"SPEEDUNIT", L"0", kRanged, 0, 2},
    {32, F::kConfigIni, L"CONFIG", L"VIDEO_AUTO_COLSE", L"0", kRanged, 0, 3600},
    {33, F::kConfigIni, L"CONFIG", L"VIDEO_COLSE", L"0", kRanged, 0, 3600},
    {34, F::kConfigIni, L"CONFIG", L"VOCIE_CLOSE", L"0", kRanged, 0, 3600},
    {35, F::kConfigIni, L"CONFIG", L"GOOGLE_HOST_CHECK", L"0", kInt},
    {36, F::kConfigIni, L"CONFIG", L"IS_SHOW_VIWE_TITLE", L"1", kRanged, 0, 1},
    {43, F::kConfigIni, L"LOGIN", L"AUTO_LOGIN", L"0", kInt},
    {44, F::kConfigIni, L"WATER", L"DATA_WATER", L"0", kInt},
    {45, F::kConfigIni, L"KeshTALKBACK", L"COM", L"0", kInt},
    {46, F::kConfigIni, L"KeshTALKBACK", L"IP", L"", kText},
    {47, F::kConfigIni, L"KeshTALKBACK", L"Port", L"12030", kText},
    {48, F::kConfigIni, L"KeshTALKBACK", L"BaudRate", L"115200", kText},
    {49, F::kConfigIni, L"KeshTALKBACK", L"MSID", L"", kText},
    {50, F::kConfigIni, L"KeshTALKBACK", L"MSName", L"", kText},
    {51, F::kConfigIni, L"KeshTALKBACK", L"MSPsw", L"", kText | kCfgSecret},
    {52, F::kConfigIni, L"KeshTALKBACK", L"GroupID", L"", kText},
    {53, F::kConfigIni, L"CONFIG", L"ALARMCOUNT", L"1000", kRanged, 1000, 2000},
    {54, F::kConfigIni, L"VIEW_WND", L"VIEW36", L"0", kInt},
    {55, F::kConfigIni, L"VIEW_WND", L"VIEW64", L"0", kInt},
    {56, F::kConfigIni, L"FUNCTION", L"FORMATHDD", L"", kInt},
    {57, F::kConfigIni, L"FUNCTION", L"MileageClear", L"", kInt},
    {58, F::kConfigIni, L"FUNCTION", L"RemoveAlarm", L"1", kInt},
    {59, F::kConfigIni, L"FUNCTION", L"RestartDev", L"1", kInt},
    {60, F::kConfigIni, L"FUNCTION", L"RestoreFactory", L"1", kInt},
    {61, F::kConfigIni, L"FUNCTION", L"DisableFenceAlarm", L"0", kInt},
    {62, F::kConfigIni, L"CONFIG", L"VideoTip3_4", L"0", kInt},
    {63, F::kConfigIni, L"CONFIG", L"SOUND_OPEN", L"0", kInt},
    {64, F::kConfigIni, L"Pemt", L"IP", L"", kText},
    {65, F::kConfigIni, L"Pemt", L"PORT", L"8000", kInt},
    {66, F::kConfigIni, L"CONFIG", L"IsEnableTranceData", L"0", kInt},
    {67, F::kConfigIni, L"CONFIG", L"DevLostTime", L"72", kRanged, 0, 2147483647},
    {68, F::kConfigIni, L"CONFIG", L"MAP_AUTO_ADDRESS", L"0", kInt},
    {69, F::kConfigIni, L"UI", L"LeftWidth", L"245", kInt},
    {70, F::kConfigIni, L"CONFIG", L"Browser", L"0", kRanged, 0, 1},
    {71, F::kConfigIni, L"SELECT", L"ALL_ONLINE", L"1", kInt},
    {72, F::kConfigIni, L"CONFIG", L"Disk", L"1", kInt},
    {73, F::kConfigIni, L"CONFIG", L"OSD", L"0", kInt},
    {74, F::kConfigIni, L"CONFIG", L"OSDCOLOR", L"2263842", kInt},
    {75, F::kConfigIni, L"CONFIG", L"AutoShowPictureDlg", L"1", kInt},
    {76, F::kConfigIni, L"CLIENT_LAYOUT", L"Layout", L"3", kInt},
    {77, F::kConfigIni, L"CLIENT_LAYOUT", L"VIEWMODE", L"3", kInt},
    {78, F::kConfigIni, L"CONFIG", L"IsInsertAlarm", L"1", kInt},
    {79, F::kConfigIni, L"CONFIG", L"IsSavePic", L"0", kInt},
    {80, F::kConfigIni, L"VIEW_WND", L"ShowBestViewNum", L"4", kRanged, 4, 10},
    {81, F::kConfigIni, L"CONFIG", L"TimeLogout", L"0", kRanged, 0, 3600},
    {82, F::kConfigIni, L"IONAME", L"ENABLE", L"0", kInt},
    {83, F::kConfigIni, L"IONAME", L"TEXT", L"", kText},
    {84, F::kConfigIni, L"IONAME", L"SHOW", L"1", kInt},
    {85, F::kConfigIni, L"CONFIG", L"SHOW_CITY", L"0", kInt},
    {86, F::kConfigIni, L"CONFIG", L"EVENT_MENU", L"0", kInt},
    {87, F::kConfigIni, L"CONFIG", L"SHOW_CITY_WND", L"1", kInt},
    {88, F::kConfigIni, L"CONFIG", L"SHOW_OIL_SETUP_MENU", L"1", kInt},
    {89, F::kConfigIni, L"CONFIG", L"SHOW_3G_NETWORK_MENU", L"1", kInt},
    {90, F::kConfigIni, L"CONFIG", L"MULI_SCREEN", L"1", kInt},
    {91, F::kConfigIni, L"CONFIG", L"3G_NETWORK_JUDGE", L"0", kInt},
    {92, F::kConfigIni, L"CONFIG", L"GPS_UPDATE_TIME", L"5000", kRanged, 2000, 180000},
    {93, F::kConfigIni, L"CONFIG", L"PrintNotes", L"0", kInt},
    {94, F::kConfigIni, L"CONFIG", L"ExpandNode", L"1", kInt},
    {95, F::kConfigIni, L"ALARM", L"MaxCaptureCount", L"15", kInt},
    {96, F::kConfigIni, L"CONFIG", L"EXTEND_TREE", L"1", kInt},
    {97, F::kConfigIni, L"CONFIG", L"SnapshotCtrlBtn", L"1", kInt},
    {98, F::kConfigIni, L"CONFIG", L"OpenVideo", L"0", kInt},
    {99, F::kConfigIni, L"CONFIG", L"IsEnableTrackbackInvalidPoint", L"0", kInt},
    {100, F::kConfigIni, L"CONFIG", L"IsShowMapinfoSpeed", L"1", kInt},
    {101, F::kConfigIni, L"CONFIG", L"IsShowMapinfoTime", L"1", kInt},
    {102, F::kConfigIni, L"CONFIG", L"IsCalibrationDirection", L"1", kInt},
    {103, F::kConfigIni, L"CONFIG", L"IsMapParseAddress", L"1", kInt},
    {104, F::kConfigIni, L"CONFIG", L"IsMapInsertVehicle", L"1", kInt},
    {105, F::kConfigIni, L"CONFIG", L"IsMapUpdateInfo", L"1", kInt},
    {106, F::kConfigIni, L"CONFIG", L"IsIgnoreNewGps", L"0", kInt},
    {107, F::kConfigIni, L"CONFIG", L"DevListDelayTime", L"10000", kFixed},
    {108, F::kConfigIni, L"CONFIG", L"DevStatusChangeTime", L"10000", kFixed},
    {109, F::kConfigIni, L"CONFIG", L"MonitorDeflateLeft", L"0", kInt},
    {110, F::kConfigIni, L"CONFIG", L"MonitorDeflateTop", L"0", kInt},
    {111, F::kConfigIni, L"CONFIG", L"MonitorDeflateRight", L"0", kInt},
    {112, F::kConfigIni, L"CONFIG", L"MonitorDeflateBottom", L"0", kInt},
    {113, F::kConfigIni, L"CLIENT_LAYOUT", L"PANE_VIEW_MAX", L"4", kRanged, 1, 12},
    {114, F::kConfigIni, L"CLIENT_LAYOUT", L"ShowRealRun", L"1", kInt},
    {115, F::kConfigIni, L"CLIENT_LAYOUT", L"ShowPaneNav", L"1", kInt},
    {116, F::kConfigIni, L"CLIENT_LAYOUT", L"CurSelTab", L"0", kInt},
    {127, F::kConfigIni, L"CONFIG", L"IsForceDdraw", L"0", kInt},
    {136, F::kConfigIni, L"CONFIG", L"AdministrativeregionShow", L"0", kInt},
    // The device-log switch: the log entries of the recording page and of the device
    // menu (item 53 is the alarm count limit).
    {kIniDeviceLogSwitch, F::kConfigIni, L"CONFIG", L"ShowDevLog", L"0", kRanged, 0, 1},
};

// map block
const ItemDef kMapBlock[] = {
    {8, F::kConfigIni, L"MAP", L"VEHICOUNT", L"3", kInt},
    {9, F::kConfigIni, L"MAP", L"MAPTYPE", L"0", kInt},
    {10, F::kConfigIni, L"MAP", L"GPSFIX", L"1", kInt},
    {38, F::kConfigIni, L"MAP", L"ADDR", L"", kText},
    {39, F::kConfigIni, L"MAP", L"LONGITUDE", L"113.93428055555556", kText},
    {40, F::kConfigIni, L"MAP", L"LATITUDE", L"22.553338888888891", kText},
    {41, F::kConfigIni, L"MAP", L"ZOOM", L"14", kInt},
    {128, F::kConfigIni, L"SHIELD", L"LocalPrivilege", L"", kLong},
};

// file block (the path items follow, built from the paths)
const ItemDef kFileBlock[] = {
    {37, F::kUIStyleIni, L"CONFIG", L"UI_STYLE", L"1", kRanged, 1, 2},
    {117, F::kVerIni, L"FILE_VERSION", L"VELMOR", L"", kText},
    {118, F::kAppIni, L"Alarm", L"Shield", L"", kLong},
    {119, F::kMapMarkerIni, L"MARKER", L"bMarker", L"1", kInt},
    {120, F::kAppIni, L"NO_ALARM", L"NO_GPS", L"0", kInt},
    {42, F::kMapTypeIni, L"CONFIG", L"COUNT", L"0", kInt},
    {133, F::kConfigIni, L"CONFIG", L"ShowAttention", L"1", kInt},
    {135, F::kConfigIni, L"CONFIG", L"TrackAutoPlay", L"1", kInt},
    {137, F::kConfigIni, L"CONFIG", L"AlarmAddressParse", L"1", kInt},
};

// indexed items (item 123's key is built from the language number)
const ItemDef kIndexedBlock[] = {
    {121, F::kConfigIni, L"TTS", L"tts%d", L"", 0x00},
    {122, F::kConfigIni, L"HOTKEY", L"HOTKEY_%d", L"", 0x00},
    {123, F::kMapTypeIni, L"MAP_%d", nullptr, L"", 0x80},
    {124, F::kMapTypeIni, L"MAP_%d", L"VALUE", L"", 0x81},
    {125, F::kConfigIni, L"EVENT", L"%d", L"", 0x00},
    {126, F::kConfigIni, L"INFO", L"%d", L"", 0x00},
    {129, F::kTreeInfoIni, L"ADDITIONAL_%d", L"VehiID", L"", 0x90},
    {130, F::kConfigIni, L"ADDITIONAL_%d", L"LangID", L"", 0x80},
    {131, F::kConfigIni, L"ADDITIONAL_%d", L"Enable", L"1", 0x80},
    {132, F::kConfigIni, L"ADDITIONAL_%d", L"MaxCount", L"5000", 0x80},
};

// Indexed by the file numbers of CConfigNuvixINI, so the order here must follow that enumeration.
const char* const kFileNames[F::kFileCount] = {"app.ini",       "config.ini",    "ver.ini",     "UIStyle.ini",
                                               "MapType.ini",   "MapMarker.ini", "TreeInfo.ini"};

std::string U8(const std::wstring& w) { return port::WideToUtf8(w); }
std::wstring W(const std::string& s) { return port::Utf8ToWide(s); }

int32_t ParseInt(const std::wstring& text) { return port::ParseProfileInt(U8(text)); }

// Puts the index where the pattern has "%d".
std::wstring FormatIndex(const std::wstring& pattern, int index) {
    // "MAP_%d" with index 2 becomes "MAP_2". Only the first "%d" is replaced, and a pattern
    // without one comes back unchanged.
    std::wstring out = pattern;
    const auto pos = out.find(L"%d");
    if (pos != std::wstring::npos) out.replace(pos, 2, std::to_wstring(index));
    return out;
}

ConfigItem MakeItem(const ItemDef& d) {
    ConfigItem item;
    item.flags = d.flags;
    item.section = d.section ? d.section : L"";
    item.key = d.key ? d.key : L"";
    // The default is stored as the current value. Load later passes it on as the fallback, so an
    // item that is in no file keeps it.
    item.valueText = d.def;
    item.valueInt = ParseInt(item.valueText);
    item.file = d.file;
    item.minimum = d.minimum;
    item.maximum = d.maximum;
    return item;
}

ConfigItem MakePathItem(const std::string& path) {
    ConfigItem item;
    item.flags = kPath;
    item.valueText = W(path);
    item.valueInt = ParseInt(item.valueText);
    item.file = F::kNoFile;
    return item;
}

bool IsCachedLoaded(uint32_t flags) {
    // Secret items never count as loaded, even with the cached flag set, so each read of one goes
    // to the store.
    return (flags & (kCfgCached | kCfgLoaded)) == (kCfgCached | kCfgLoaded) && !(flags & kCfgSecret);
}

// Item 51 gets "config/KeshTALKBACK/MSPsw". Renaming a section or key in the table therefore cuts
// the item off from a secret stored under the old name.
std::wstring SecretKey(const ConfigItem& item) { return L"config/" + item.section + L"/" + item.key; }

bool DirectoryExists(const std::string& path) {
    // The overload with an error code doesn't throw; a folder that can't be examined counts as
    // missing.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

}  // namespace

CConfigNuvixINI& CConfigNuvixINI::Instance() {
    static CConfigNuvixINI instance;
    return instance;
}

// `programFolder` is joined to the file names as it is and must end with a separator; `dataFolder`
// gets a "/" added.
void CConfigNuvixINI::SetPaths(const std::string& dataFolder, const std::string& programFolder) {
    {
        std::lock_guard io(io_);
        std::unique_lock lock(mu_);
        dataFolder_ = dataFolder;
        programFolder_ = programFolder;
        // Stops before TreeInfo.ini, whose path comes from SetTreeInfoPath.
        for (int f = 0; f < kTreeInfoIni; ++f) {
            if (f == kConfigIni) {
                paths_[f] = dataFolder + "/" + kFileNames[f];
                // config.ini has no shipped layer: what the user's file lacks comes straight from
                // the table's default.
                shipped_[f].clear();
            } else {
                paths_[f] = dataFolder + "/" + kFileNames[f];
                shipped_[f] = programFolder + kFileNames[f];
            }
        }
    }
    // A missing config.ini is restored from the copy shipped with the program.
    std::error_code ec;
    const std::string config = dataFolder + "/config.ini";
    const std::string backup = programFolder + "config.ini.bak";
    // skip_existing protects a file that appears after the test. Errors land in `ec` and are
    // passed over, since the table defaults serve without the file.
    if (!std::filesystem::exists(config, ec) && std::filesystem::is_regular_file(backup, ec))
        std::filesystem::copy_file(backup, config, std::filesystem::copy_options::skip_existing, ec);
}

// Call it after Initialize, which empties the registry and does not register item 134 itself.
// `treeFolder` must end with a separator.
void CConfigNuvixINI::SetTreeInfoPath(const std::string& treeFolder) {
    std::lock_guard io(io_);
    std::unique_lock lock(mu_);
    paths_[kTreeInfoIni] = treeFolder + kFileNames[kTreeInfoIni];
    Register(items_, 134, MakePathItem(paths_[kTreeInfoIni]));
}

std::string CConfigNuvixINI::GetFilePath(File file) const {
    if (file < 0 || file >= kFileCount) return {};
    std::shared_lock lock(mu_);
    return paths_[file];
}

std::string CConfigNuvixINI::GetShippedPath(File file) const {
    if (file < 0 || file >= kFileCount) return {};
    std::shared_lock lock(mu_);
    return shipped_[file];
}

std::string CConfigNuvixINI::GetDataFolder() const {
    std::shared_lock lock(mu_);
    return dataFolder_;
}

void CConfigNuvixINI::Register(std::map<int, ConfigItem>& items, int n, ConfigItem item) {
    items.emplace(n, std::move(item));  // the first registration of a number wins
}

void CConfigNuvixINI::Clear() {
    std::lock_guard io(io_);
    WriteQueuedLocked();  // what waits is written with the items it belongs to
    std::unique_lock lock(mu_);
    items_.clear();
    indexed_.clear();
}

CConfigNuvixINI::~CConfigNuvixINI() {
    {
        // The flag is set under the queue's lock so that the writer can't miss it between testing
        // its condition and going to sleep. The writer ends only with an empty queue, so the join
        // also waits for the last values to be handled.
        std::lock_guard q(queueMu_);
        stopWriter_ = true;
    }
    queueCv_.notify_all();
    if (writer_.joinable()) writer_.join();
}

// The result counts the values queued plus those written at once. Unknown and read-only numbers
// are skipped without notice.
int CConfigNuvixINI::QueueIniStrs(const std::vector<std::pair<int, std::wstring>>& items) {
    int taken = 0;
    std::vector<std::pair<int, std::wstring>> atOnce;
    {
        // Both locks are held over the whole loop, so a reader sees the new text in memory only
        // together with its entry in the queue.
        std::unique_lock lock(mu_);
        std::lock_guard q(queueMu_);
        for (const auto& [n, text] : items) {
            auto it = items_.find(n);
            if (it == items_.end() || (it->second.flags & kCfgReadOnly)) continue;
            ConfigItem& item = it->second;
            // what is not kept in memory would be read from its file before the write
            if ((item.flags & kCfgSecret) || !(item.flags & kCfgCached) || item.file < 0 || item.file >= kFileCount) {
                atOnce.emplace_back(n, text);
                continue;
            }
            item.valueText = text;
            item.valueInt = ParseInt(text);
            // Counts as loaded from now on; otherwise the next read would fetch the older text
            // from the file and put it over this one.
            item.flags |= kCfgLoaded;
            // A second value for the same number replaces the first, so only the last one is
            // written. The mark grows with each entry and tells SetWrittenLocked whether an entry
            // is still the one it saw.
            queued_[n] = {text, ++queueMarks_};
            ++taken;
        }
        // The writer starts with the first queued value, so a process that queues nothing has no
        // extra thread.
        if (taken && !writer_.joinable() && !stopWriter_) writer_ = std::thread([this] { WriterLoop(); });
    }
    if (taken) queueCv_.notify_all();
    // Done after the block above has released its locks, because WriteIniStrs takes io_ and then
    // mu_.
    if (!atOnce.empty()) taken += WriteIniStrs(atOnce);
    return taken;
}

// Blocks until everything queued has been handled. False means that a queued write has failed
// since the last flush; asking clears that memory.
bool CConfigNuvixINI::FlushQueued() {
    std::unique_lock q(queueMu_);
    if (!writer_.joinable() || stopWriter_) {
        // no writer (never started, or ended at the program's end): written here
        q.unlock();
        // The queue's lock was released first: io_ comes before it in the lock order, and
        // WriteQueuedLocked takes it again itself.
        std::lock_guard io(io_);
        WriteQueuedLocked();
        q.lock();
    }
    // An empty queue is not enough, because a batch leaves the queue before it is on the disk;
    // writing_ covers that gap.
    queueCv_.wait(q, [this] { return queued_.empty() && !writing_; });
    return !std::exchange(queueFailed_, false);
}

size_t CConfigNuvixINI::QueuedCount() const {
    std::lock_guard q(queueMu_);
    return queued_.size();
}

void CConfigNuvixINI::WriterLoop() {
    for (;;) {
        {
            std::unique_lock q(queueMu_);
            queueCv_.wait(q, [this] { return stopWriter_ || !queued_.empty(); });
            if (queued_.empty()) return;  // stopped with nothing left
        }
        // The queue's lock is free while the thread waits for io_. Values queued meanwhile join
        // the same batch, and if another thread has written them already the call finds nothing to
        // do.
        std::lock_guard io(io_);
        WriteQueuedLocked();
    }
}

// The caller must hold io_. The values are in memory already, so this only brings them to the
// disk, grouped so that each file is written once.
void CConfigNuvixINI::WriteQueuedLocked() {
    std::map<int, QueuedValue> batch;
    {
        std::lock_guard q(queueMu_);
        // Swapping leaves an empty queue behind; values queued from here on belong to the next
        // batch.
        batch.swap(queued_);
        writing_ = !batch.empty();
    }
    if (batch.empty()) return;
    std::map<int, std::vector<port::ProfileWrite>> byFile;
    std::map<int, std::vector<int>> numbers;
    {
        std::shared_lock lock(mu_);
        for (const auto& [n, queued] : batch) {
            auto it = items_.find(n);
            if (it == items_.end()) {
                // the settings were emptied under it: nothing to write it with
                CLogFileA::GetInstance()->WriteLog(1, "Config item %d was not written: the settings were cleared", n);
                continue;
            }
            const ConfigItem& item = it->second;
            byFile[item.file].push_back({U8(item.section), U8(item.key), U8(queued.text)});
            numbers[item.file].push_back(n);
        }
    }
    bool failed = false;
    for (const auto& [file, writes] : byFile) {
        std::string path;
        {
            std::shared_lock lock(mu_);
            // No range check is needed, since QueueIniStrs queues only items with a valid file
            // number.
            path = paths_[file];
        }
        if (!path.empty() && port::WriteProfileStrings(writes, path)) continue;
        // The other files are still written after a failure. Each item of the failed file is
        // logged, and the next FlushQueued reports it.
        failed = true;
        for (int n : numbers[file])
            CLogFileA::GetInstance()->WriteLog(1, "Config item %d could not be written to %s", n,
                                               path.empty() ? "(no file)" : path.c_str());
    }
    {
        std::lock_guard q(queueMu_);
        writing_ = false;
        if (failed) queueFailed_ = true;
    }
    // Wakes the threads waiting in FlushQueued. The writer may wake too, and its own condition
    // sends it back to sleep while the queue is empty.
    queueCv_.notify_all();
}

// Initialize has just reset the items to their defaults, so values still waiting for the disk are
// put back on top. The caller holds mu_ exclusively.
void CConfigNuvixINI::OverlayQueuedLocked() {
    std::lock_guard q(queueMu_);
    for (const auto& [n, queued] : queued_) {
        auto it = items_.find(n);
        if (it == items_.end()) continue;
        it->second.valueText = queued.text;
        it->second.valueInt = ParseInt(queued.text);
        it->second.flags |= kCfgLoaded;
    }
}

// Notes which of the items are queued, and with what mark, just before a direct write.
// SetWrittenLocked compares these marks afterwards.
std::map<int, uint64_t> CConfigNuvixINI::QueuedMarksLocked(const std::vector<int>& items) const {
    std::map<int, uint64_t> marks;
    std::lock_guard q(queueMu_);
    for (int n : items)
        if (auto it = queued_.find(n); it != queued_.end()) marks[n] = it->second.mark;
    return marks;
}

// Brings registry and queue into line after a direct write. Say item 12 was queued with mark 5
// before the write: if the entry still has mark 5, the direct write is newer and the entry goes.
// If it now has mark 6, that value came later, so it stays in memory and in the queue.
void CConfigNuvixINI::SetWrittenLocked(const std::vector<std::pair<int, const std::wstring*>>& written,
                                       const std::map<int, uint64_t>& marks) {
    bool dropped = false;
    {
        std::unique_lock lock(mu_);
        std::lock_guard q(queueMu_);
        for (const auto& [n, text] : written) {
            if (auto queued = queued_.find(n); queued != queued_.end()) {
                // queued while the write was on the disk: that value came last
                auto mark = marks.find(n);
                if (mark == marks.end() || mark->second != queued->second.mark) continue;
                // Left in place, the older queued text would later be written over the one just
                // stored.
                queued_.erase(queued);
                dropped = true;
            }
            auto it = items_.find(n);
            if (it == items_.end()) continue;
            it->second.valueText = *text;
            it->second.valueInt = ParseInt(*text);
        }
    }
    if (dropped) queueCv_.notify_all();  // a flush may wait for no more than these
}

void CConfigNuvixINI::Initialize() {
    // Read before the locks are taken, so the language manager is not called under them.
    const int language = CLangMgr::Instance().GetCurrentLangType();
    {
        std::lock_guard io(io_);
        std::unique_lock lock(mu_);
        items_.clear();
        indexed_.clear();
        for (const auto& d : kConfigBlock) Register(items_, d.no, MakeItem(d));
        for (const auto& d : kMapBlock) Register(items_, d.no, MakeItem(d));
        for (const auto& d : kFileBlock) Register(items_, d.no, MakeItem(d));
        // Path items: config.ini is the user's; the others name the shipped files.
        Register(items_, 0, MakePathItem(paths_[kConfigIni]));
        Register(items_, 1, MakePathItem(shipped_[kMapTypeIni]));
        Register(items_, 2, MakePathItem(shipped_[kUIStyleIni]));
        Register(items_, 3, MakePathItem(shipped_[kMapMarkerIni]));
        Register(items_, 4, MakePathItem(shipped_[kVerIni]));
        Register(items_, 5, MakePathItem(shipped_[kAppIni]));
        for (const auto& d : kIndexedBlock) {
            ConfigItem item = MakeItem(d);
            // With language 2 the key is "Caption_2". It is fixed here, so a change of language
            // reaches item 123 only when Initialize runs again.
            if (d.no == 123) item.key = L"Caption_" + std::to_wstring(language);
            Register(indexed_, d.no, std::move(item));
        }
        OverlayQueuedLocked();
    }
    // Must follow the block above: it needs the filled registry, and its reads and writes take io_
    // and mu_ themselves.
    EnsureFolderItem(22, "DOWNLOAD_FILE");
    EnsureFolderItem(23, "CAPTURE_IMAGE");
    CUserPrivilegeManger::Instance().LoadLocalPrivilege();
}

// Makes sure that a folder setting names an existing folder. The configured one is created if need
// be and kept when it then exists; otherwise a folder under the data folder is created and saved
// as the new setting.
void CConfigNuvixINI::EnsureFolderItem(int n, const char* subFolder) {
    std::wstring text = ReadIniStr(n);
    const std::string path = U8(text);
    if (!path.empty()) port::MakeDirs(path);
    if (DirectoryExists(path)) return;
    // The configured folder is unusable: fall back to one under the data folder.
    std::string data = GetDataFolder();
    if (data.empty()) {
        data = port::GetDataRoot();
        // The trailing slash goes because the next line adds one. A data folder "/d" and
        // "DOWNLOAD_FILE" give "/d/GPS_DOWNLOAD/DOWNLOAD_FILE/".
        if (!data.empty() && data.back() == '/') data.pop_back();
    }
    const std::string fallback = data + "/GPS_DOWNLOAD/" + subFolder + "/";
    port::MakeDirs(fallback);
    WriteIniStr(n, W(fallback));
}

// Hands out a copy so that slow file or store work can go on without mu_. The copy may be out of
// date by then, which is why the plain writes take a fresh one under io_.
CConfigNuvixINI::ItemCopy CConfigNuvixINI::CopyItem(const std::map<int, ConfigItem>& items, int n) const {
    std::shared_lock lock(mu_);
    auto it = items.find(n);
    if (it == items.end()) return {};
    return {true, it->second};
}

std::wstring CConfigNuvixINI::ReadFromFile(int file, const std::wstring& section, const std::wstring& key,
                                           const std::wstring& def, size_t maxChars) const {
    std::string userPath, shippedPath;
    if (file >= 0 && file < kFileCount) {
        std::shared_lock lock(mu_);
        userPath = paths_[file];
        shippedPath = shipped_[file];
    }
    const std::string s = U8(section), k = U8(key);
    // Each layer is the fallback of the next: the default, then the shipped file, then the user's
    // file. With "3" shipped and no entry of the user's the result is "3"; a user entry "5" wins
    // over it. An invalid file number skips both files and gives the default.
    std::string value = U8(def);
    if (!shippedPath.empty()) value = port::GetProfileString(s, k, value, shippedPath);
    if (!userPath.empty()) value = port::GetProfileString(s, k, value, userPath);
    std::wstring out = W(value);
    // Cut after the conversion, so the limit counts wide characters and not the bytes of the UTF-8
    // text.
    if (out.size() > maxChars) out.resize(maxChars);
    return out;
}

bool CConfigNuvixINI::WriteToFile(int file, const std::wstring& section, const std::wstring& key,
                                  const std::wstring& text) const {
    if (file < 0 || file >= kFileCount) return false;
    std::string path;
    {
        std::shared_lock lock(mu_);
        // Writes go to the user's file only; the shipped files are read and never changed here.
        // Before SetPaths the path is empty and the write fails.
        path = paths_[file];
    }
    if (path.empty()) return false;
    return port::WriteProfileString(U8(section), U8(key), U8(text), path);
}

std::wstring CConfigNuvixINI::ReadSecret(const ConfigItem& item) const {
    auto store = COMMONSECRET_GetStore();
    const std::wstring secretKey = SecretKey(item);
    // The store comes first. Only when it has no entry does the user's file count, and after that
    // the item's default.
    if (auto secret = store->Find(secretKey)) return *secret;
    // A password left in clear by an older installation moves into the store.
    std::string path;
    {
        std::shared_lock lock(mu_);
        if (item.file >= 0 && item.file < kFileCount) path = paths_[item.file];
    }
    if (path.empty()) return item.valueText;
    const std::string clear = port::GetProfileString(U8(item.section), U8(item.key), "", path);
    if (clear.empty()) return item.valueText;
    std::wstring secret = W(clear);
    // Held to the same length limit as an ordinary short text read by Load.
    if (secret.size() > kShortTextChars) secret.resize(kShortTextChars);
    // Moved only into a store that outlives the process: the in-memory one would
    // lose it at the next start. Without one the file keeps it, and the log says so
    // (once; never the value).
    if (!store->Persistent()) {
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            CLogFileA::GetInstance()->WriteLog(2, "Config [%s] %s is stored in clear: no secret store",
                                               U8(item.section).c_str(), U8(item.key).c_str());
        return secret;
    }
    // The entry in the file is removed only once the store has accepted the secret, so a refusal
    // leaves the one copy where it was.
    if (store->Store(secretKey, secret))
        port::WriteProfileString(U8(item.section), U8(item.key), std::nullopt, path);
    return secret;
}

int CConfigNuvixINI::WriteSecret(const ConfigItem& item, const std::wstring& text) const {
    auto store = COMMONSECRET_GetStore();
    const std::wstring secretKey = SecretKey(item);
    // An empty text erases the entry instead of storing an empty secret, so the next read finds
    // none and goes on to the file and the default.
    const bool kept = text.empty() ? store->Erase(secretKey) : store->Store(secretKey, text);
    if (!kept) return 0;
    // Never leave an old clear-text copy behind.
    std::string path;
    {
        std::shared_lock lock(mu_);
        if (item.file >= 0 && item.file < kFileCount) path = paths_[item.file];
    }
    const std::string s = U8(item.section), k = U8(item.key);
    // A fallback that no ordinary entry equals tells a missing key from an empty one, so the file
    // is rewritten only when the key is really there.
    const char* const kAbsent = "\x01";
    if (!path.empty() && port::GetProfileString(s, k, kAbsent, path) != kAbsent)
        port::WriteProfileString(s, k, std::nullopt, path);
    return 1;
}

ConfigItem CConfigNuvixINI::Load(int n) {
    // Held from reading the file to storing the value, so no plain write to the file can fall
    // between the two.
    std::lock_guard io(io_);
    ItemCopy copy = CopyItem(items_, n);
    if (!copy.found) return {};
    ConfigItem& item = copy.item;
    // Tested again because another thread may have loaded the item while this one waited for io_.
    if (IsCachedLoaded(item.flags)) return item;

    const size_t limit = (item.flags & kCfgLongText) ? kLongTextChars : kShortTextChars;
    std::wstring text = ReadFromFile(item.file, item.section, item.key, item.valueText, limit);
    if (item.flags & kCfgFolder) port::MakeDirs(U8(text));
    const int32_t parsed = ParseInt(text);

    std::unique_lock lock(mu_);
    // Looked up anew, since mu_ was free during the file work and only a copy was at hand.
    auto it = items_.find(n);
    if (it == items_.end()) return {};
    ConfigItem& live = it->second;
    live.valueText = std::move(text);
    live.flags |= kCfgLoaded;
    // Text and number can differ here. Item 21 allows 10 to 300 with default 30: a file that says
    // 500 gives the text "500", while the number stays 30.
    if (!(live.flags & kCfgRanged) || (parsed >= live.minimum && parsed <= live.maximum)) live.valueInt = parsed;
    return live;
}

// Gives 0 for an unknown number and for an item without kCfgInt. Item 47 is such a text item, so
// its "12030" can only be had through ReadIniStr.
int CConfigNuvixINI::ReadIniInt(int n) {
    ConfigItem secretItem;
    {
        std::shared_lock lock(mu_);
        auto it = items_.find(n);
        if (it == items_.end() || !(it->second.flags & kCfgInt)) return 0;
        if (IsCachedLoaded(it->second.flags)) return it->second.valueInt;
        // Copied so that the store is asked after mu_ is released; ReadSecret may lock it again
        // for the path.
        if (it->second.flags & kCfgSecret) secretItem = it->second;
    }
    // Secrets are never kept by the registry: the store answers every read.
    if (secretItem.flags & kCfgSecret) return ParseInt(ReadSecret(secretItem));
    return Load(n).valueInt;
}

std::wstring CConfigNuvixINI::ReadIniStr(int n) {
    ConfigItem secretItem;
    {
        std::shared_lock lock(mu_);
        auto it = items_.find(n);
        if (it == items_.end()) return {};
        // The usual case ends here under the shared lock, so readers don't hold each other up and
        // no file is touched.
        if (IsCachedLoaded(it->second.flags)) return it->second.valueText;
        if (it->second.flags & kCfgSecret) secretItem = it->second;
    }
    if (secretItem.flags & kCfgSecret) return ReadSecret(secretItem);
    return Load(n).valueText;
}

int CConfigNuvixINI::WriteIniInt(int n, int value) { return WriteIniStr(n, std::to_wstring(value)); }

// False means that the item is unknown or has no range; the two outputs are then left as they
// were.
bool CConfigNuvixINI::GetIniRange(int n, int32_t& minimum, int32_t& maximum) const {
    std::shared_lock lock(mu_);
    auto it = items_.find(n);
    if (it == items_.end() || !(it->second.flags & kCfgRanged)) return false;
    minimum = it->second.minimum;
    maximum = it->second.maximum;
    return true;
}

int CConfigNuvixINI::WriteIniIntChecked(int n, int value) {
    int32_t minimum = 0, maximum = 0;
    // For item 21 a value of 5 is refused with 0 and nothing is written. Items without a range
    // take any number. A 0 can also mean that the write itself failed.
    if (GetIniRange(n, minimum, maximum) && (value < minimum || value > maximum)) return 0;
    return WriteIniInt(n, value);
}

int CConfigNuvixINI::WriteIniStr(int n, const std::wstring& text) {
    ItemCopy copy = CopyItem(items_, n);
    if (!copy.found || (copy.item.flags & kCfgReadOnly)) return 0;
    if (copy.item.flags & kCfgSecret) return WriteSecret(copy.item, text);

    std::lock_guard io(io_);
    // Copied again because Clear or Initialize may have changed the registry during the wait for
    // io_.
    copy = CopyItem(items_, n);
    if (!copy.found || (copy.item.flags & kCfgReadOnly)) return 0;
    // a value still queued stays queued when the write fails: memory shows it, its file gets it
    const std::map<int, uint64_t> marks = QueuedMarksLocked({n});
    // The file comes first, so a failed write leaves the registry as it was.
    if (!WriteToFile(copy.item.file, copy.item.section, copy.item.key, text)) return 0;
    SetWrittenLocked({{n, &text}}, marks);
    return 1;
}

// Writes many items with one write per file. The result counts items: a file that can't be written
// adds nothing for its whole group, and the remaining files are still tried. Secrets go to the
// store one by one.
int CConfigNuvixINI::WriteIniStrs(const std::vector<std::pair<int, std::wstring>>& items) {
    int written = 0;
    std::vector<std::pair<int, std::wstring>> plain;
    for (const auto& [n, text] : items) {
        const ItemCopy copy = CopyItem(items_, n);
        if (!copy.found || (copy.item.flags & kCfgReadOnly)) continue;
        if (copy.item.flags & kCfgSecret) written += WriteSecret(copy.item, text);
        else plain.emplace_back(n, text);
    }
    std::lock_guard io(io_);
    std::map<int, std::vector<std::pair<int, const std::wstring*>>> byFile;
    for (const auto& [n, text] : plain) {
        const ItemCopy copy = CopyItem(items_, n);
        if (!copy.found || (copy.item.flags & kCfgReadOnly) || copy.item.file < 0 || copy.item.file >= kFileCount)
            continue;
        // Keeps a pointer into `plain`, which therefore must not change until the last group is
        // stored.
        byFile[copy.item.file].emplace_back(n, &text);
    }
    std::map<int, uint64_t> marks;
    {
        std::vector<int> numbers;
        for (const auto& [file, group] : byFile)
            for (const auto& [n, text] : group) numbers.push_back(n);
        // Taken before the first file is written, so an entry queued during any of the writes is
        // recognised as newer.
        marks = QueuedMarksLocked(numbers);
    }
    for (const auto& [file, group] : byFile) {
        std::string path;
        std::vector<port::ProfileWrite> writes;
        {
            std::shared_lock lock(mu_);
            path = paths_[file];
            for (const auto& [n, text] : group) {
                // at() finds every number: io_ is held, and Clear and Initialize need it before
                // they can remove items.
                const ConfigItem& item = items_.at(n);
                writes.push_back({U8(item.section), U8(item.key), U8(*text)});
            }
        }
        if (path.empty() || !port::WriteProfileStrings(writes, path)) continue;
        SetWrittenLocked(group, marks);
        written += int(group.size());
    }
    return written;
}

// Indexed items are not kept in memory, so each call reads the files. Depending on the flag the
// index goes into the section or the key: item 124 with index 3 reads VALUE in [MAP_3], item 121
// reads tts3 in [TTS].
std::wstring CConfigNuvixINI::ReadIniStrEx(int n, int index) {
    ItemCopy copy = CopyItem(indexed_, n);
    if (!copy.found) return {};
    const ConfigItem& item = copy.item;
    const bool inSection = item.flags & kCfgSectionIndex;
    const std::wstring section = inSection ? FormatIndex(item.section, index) : item.section;
    const std::wstring key = inSection ? item.key : FormatIndex(item.key, index);
    const size_t limit = (item.flags & kCfgLongText) ? kLongTextChars : kShortTextChars;
    std::wstring text = ReadFromFile(item.file, section, key, item.valueText, limit);
    if (item.flags & kCfgFolder) port::MakeDirs(U8(text));
    return text;
}

int CConfigNuvixINI::WriteIniStrEx(int n, int index, const std::wstring& text) {
    ItemCopy copy = CopyItem(indexed_, n);
    if (!copy.found || (copy.item.flags & kCfgReadOnly)) return 0;
    const ConfigItem& item = copy.item;
    const bool inSection = item.flags & kCfgSectionIndex;
    const std::wstring section = inSection ? FormatIndex(item.section, index) : item.section;
    const std::wstring key = inSection ? item.key : FormatIndex(item.key, index);
    std::lock_guard io(io_);
    // There is no registry value to update, because ReadIniStrEx reads the file each time. io_
    // keeps this write apart from the plain writes to the same file.
    return WriteToFile(item.file, section, key, text) ? 1 : 0;
}

}  // namespace fleetbase
