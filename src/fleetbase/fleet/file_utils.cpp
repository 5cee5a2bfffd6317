// File, path and list helpers around recordings, downloads and channel lists.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <fstream>

#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/device_mgr.h"
#include "fleetbase/fleet/status/status_frame.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "foundation/helpers.h"
#include "foundation/language.h"
#include "port/codepage.h"
#include "port/paths.h"

using namespace fleetbase::fleet;

namespace {

std::wstring Lang(int id) { return CLanguage::GetInstance()->GetString(id); }

// swprintf answers with a negative number when the text does not fit in the 128 wide characters,
// so an overlong result comes back empty rather than cut short.
std::wstring Printf(const wchar_t* format, auto... args) {
    wchar_t buffer[128];
    const int n = std::swprintf(buffer, 128, format, args...);
    return n > 0 ? std::wstring(buffer, static_cast<size_t>(n)) : std::wstring();
}

}  // namespace

// A forward slash is looked for only when the path has no backslash. A path that ends in its
// separator gives an empty name, and a path without one is taken whole, so "C:clip.mp4" becomes
// "C-clip.mp4".
std::wstring GetFileName(const std::wstring& path) {
    size_t cut = path.rfind(L'\\');
    if (cut == std::wstring::npos) cut = path.rfind(L'/');
    std::wstring name = cut == std::wstring::npos ? path : path.substr(cut + 1);
    for (wchar_t& c : name) {
        if (c == L'\\' || c == L':') c = L'-';
    }
    return name;
}

// Returns 1 for whatever stat finds, a folder included. The size is cleared first so that each
// early return leaves it defined.
int IsFileEixt(const wchar_t* path, unsigned long& size) {
    size = 0;
    if (path == nullptr) return 0;
    const std::string file = port::WideToUtf8(path);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return 0;
    // Opening the file tests that it can be read. One that exists but cannot be opened still
    // answers 1, with size 0, as does anything that is not a regular file.
    std::ifstream in(file, std::ios::binary);
    if (in && S_ISREG(st.st_mode)) size = static_cast<unsigned long>(st.st_size);
    return 1;
}

// The divisors are floating point, so fractions survive: 1572864 bytes give "1.500MB".
std::wstring GetFileSize(int bytes) { return Printf(L"%.3fMB", bytes / 1024.0 / 1024.0); }

int CheckTavoConfigPath(const wchar_t* path) {
    if (path == nullptr || path[0] == 0) return 0;
    const std::string folder = port::WideToUtf8(path);
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return 1;
    // mkdir makes just the last component, so a missing parent folder ends in 0. Mode 0700 keeps
    // the new folder to its owner.
    return ::mkdir(folder.c_str(), 0700) == 0 ? 1 : 0;
}

std::wstring GetDownFilePath(const wchar_t* base, const _tagGPSFile* file) {
    if (base == nullptr || file == nullptr) return {};
    const std::string_view idno = FieldText(file->szVehiIDNO, sizeof file->szVehiIDNO);
    // the file names its vehicle (first generation) or its device (second): the
    // folder is named after the vehicle either way
    VehiclePtr vehicle = CVehicleBaseMgr::Instance().FindDvsDeviceByIDNO(idno);
    if (!vehicle) vehicle = CVehicleBaseMgr::Instance().FindVehicleFromDev(idno);
    // With no vehicle found the name stays empty and the folder text becomes "(<identity>)", so
    // the download still gets a folder of its own.
    const std::wstring name = vehicle ? vehicle->GetVehiName() : std::wstring();
    const std::wstring identity = port::AnsiToWide(idno);
    // "<name>(<identity>)/<yyyy>-<mm>-<dd>/": the platform's names are cleaned
    // into single components that stay under the base folder.
    const std::string vehicleFolder = port::CleanPathComponent(port::WideToUtf8(name + L"(" + identity + L")"));
    // Three int values of at most 11 characters, two dashes and the terminator need 36 bytes, so
    // even absurd dates fit.
    char date[40];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", file->nYear, file->nMonth, file->nDay);
    const std::optional<std::string> folder =
        port::SafeJoin(port::WideToUtf8(base), {vehicleFolder, port::CleanPathComponent(date)});
    if (!folder) return {};
    const std::string result = *folder + "/";
    CreateDirectoryRecursive(result);
    return port::Utf8ToWide(result);
}

// Type 0 has one fixed text and types other than 0 and 1 give an empty string. Type 1 is described
// by its alarm bits, with text 27002 standing in when they yield nothing.
std::wstring GetFileTypeEx(FleetHandle vehicle, int fileType, int alarmBits, int kind) {
    if (fileType == 0) return Lang(27001);
    if (fileType != 1) return {};
    std::wstring text;
    if (kind == 1 || kind == 4) {
        // The position in the table is the bit number, so the order must stay: mask 0x4 is bit 2
        // and picks 31026.
        static const int kNames[] = {31004, 31013, 31026, 31005, 31011, 31024, 31142, 84119, 31072};
        for (int bit = 0; bit < 9; ++bit) {
            if (alarmBits & (1 << bit)) fleetbase::status::AddStringStatus(text, Lang(kNames[bit]), L"; ");
        }
        if (const auto v = Resolve<CVehicleBase>(vehicle)) {
            // Bits 9 to 16 stand for inputs 0 to 7, whose names belong to the vehicle: 0x400 is
            // bit 10, input 1. If the handle does not resolve, these bits add no text.
            for (int bit = 9; bit <= 16; ++bit) {
                if (alarmBits & (1 << bit)) fleetbase::status::AddStringStatus(text, v->GetIOInName(bit - 9), L"; ");
            }
        }
    } else {
        text = GetAlarmType(alarmBits);
    }
    return text.empty() ? Lang(27002) : text;
}

std::wstring GetChannelString(int deviceId, int channelMask) {
    const DevicePtr device = CVMgrDevice::Instance().FindByID(deviceId);
    if (!device) return {};
    std::wstring text;
    const int count = device->GetChnCount();
    for (int i = 0; i < count; ++i) {
        // The unsigned cast keeps the sign bit from smearing to the right, and the modulo keeps
        // the shift below 32, beyond which it is undefined. Mask 5 on a device with four channels
        // lists channels 0 and 2.
        if ((static_cast<uint32_t>(channelMask) >> (i % 32)) & 1u) {
            if (!text.empty()) text += L",";
            text += device->GetChnName(i);
        }
    }
    return text;
}

// On 0 both output texts are left as they were. A vehicle without a main device still answers 1,
// with an empty deviceIdno.
int GetDevAndChnName(const wchar_t* vehicleIdno, int channel, std::wstring& deviceIdno, std::wstring& channelName) {
    if (vehicleIdno == nullptr) return 0;
    const VehiclePtr vehicle = CVehicleBaseMgr::Instance().FindDvsDeviceByIDNO(port::WideToAnsi(vehicleIdno));
    if (!vehicle) return 0;
    channelName = vehicle->GetChnName(channel);
    const DevicePtr main = vehicle->GetMainDevice();
    deviceIdno = main ? main->GetIDNO() : std::wstring();
    return 1;
}

// Returns how many values were stored, at most capacity. With "-" as separators, "10--20-x" stores
// 10, 20 and 0: a piece without leading digits counts as 0. Text after the first 1023 characters
// is ignored.
int SplitStringToInt(const std::wstring& text, const wchar_t* separators, unsigned long* values, int capacity) {
    if (values == nullptr || capacity <= 0) return 0;
    const std::wstring buffer = text.substr(0, 1023);
    // Null separators act as an empty set, so the whole text is one piece and just its leading
    // number is stored: "12-5" gives 12.
    const std::wstring firstSeps = separators ? separators : L"";
    int stored = 0;
    size_t pos = 0;
    bool first = true;
    while (stored < capacity) {
        const std::wstring seps = first ? firstSeps : L"-";
        pos = buffer.find_first_not_of(seps, pos);  // empty pieces are skipped
        if (pos == std::wstring::npos) break;
        size_t end = buffer.find_first_of(seps, pos);
        if (end == std::wstring::npos) end = buffer.size();
        const std::wstring piece = buffer.substr(pos, end - pos);
        values[stored++] = static_cast<unsigned long>(std::wcstol(piece.c_str(), nullptr, 10));
        pos = end;
        first = false;
    }
    return stored;
}

std::wstring GetVRKey(int a, int b, int c) { return Printf(L"%d-%d-%d", a, b, c); }

// The first item with the data wins. Without a match the answer is -1 and the selection stays
// where it was, whatever select says.
int SearchCmbData(IComboData& combo, int data, int select) {
    const int count = combo.GetCount();
    for (int i = 0; i < count; ++i) {
        if (combo.GetItemData(i) == data) {
            if (select) combo.SetCurSel(i);
            return i;
        }
    }
    return -1;
}

// The test is on the character code 8, so the digit L'8', which is code 56, gives 0.
int IsYDDev(wchar_t value) { return value == 8 ? 1 : 0; }
