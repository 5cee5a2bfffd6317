/*
 * Implements the device objects of a fleet: texts cut from a fixed-layout relation record, the
 * online and address state, and numbered attributes that GetDevInt and GetDevStr dispatch to the
 * single getters. The record sits in an immutable block that devices can share; the first write
 * gives a device its own copy under mu_. Frequently read fields are mirrored in packed atomics, so
 * a change to the own record must be followed by RefreshHotLocked. Seldom used values live in a
 * separate block, created when one of them first needs storing. The factory at the end creates and
 * copies devices by type.
 */
#include "fleetbase/fleet/device.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/fleet_services.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "fleetbase/editions.h"
#include "foundation/language.h"
#include "port/codepage.h"

namespace fleetbase::fleet {

namespace {

std::wstring Lang(int id) { return CLanguage::GetInstance()->GetString(id); }

// A decimal integer from the leading characters (blanks, a sign, digits), as atoi reads it.
int32_t LeadingInt(std::string_view piece) {
    size_t i = 0;
    while (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t')) ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) negative = piece[i++] == '-';
    int64_t value = 0;
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
        // Clamping after each digit keeps the 64-bit product from overflowing, however long the
        // number is: 99999999999 gives 2147483647, and with a minus sign -2147483647.
        value = std::min<int64_t>(value * 10 + (piece[i] - '0'), INT32_MAX);
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// "IO_" and index + 1 formatted with "%s %d".
std::wstring DefaultIOName(int index) { return L"IO_ " + std::to_wstring(index + 1); }
// Text 39600 and index + 1 with "%s%d".
std::wstring DefaultTempName(int index) { return Lang(39600) + std::to_wstring(index + 1); }

// The factory tests of attributes 22 to 42: protocol 1 and these factory types.
constexpr int kFactoryTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 20, 21, 22, 24};
// GetDevInt indexes the table with n - 22 for n from 22 to 42, so it needs exactly 21 entries. The
// values have gaps (15, 19 and 23 are absent), which is why a table is used and not n - 21.
static_assert(std::size(kFactoryTypes) == 21);

}  // namespace

namespace {

// Appends the list's numbers to `out`, sorted and each once.
void AppendNumberList(std::string_view list, std::vector<int32_t>& out) {
    // The vector may already hold other lists, as in ReadSets. Only the part added from here on is
    // sorted and freed of duplicates, so the earlier ranges keep their place and order.
    const size_t from = out.size();
    size_t start = 0;
    while (true) {
        const size_t comma = list.find(',', start);
        const std::string_view piece = list.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                           : comma - start);
        // The loop runs at least once, so an empty list gives the single number 0. The list
        // "3,1,,3" is read as 3, 1, 0, 3 and ends up as 0, 1, 3.
        out.push_back(LeadingInt(piece));  // no digits gives 0
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    const auto begin = out.begin() + std::ptrdiff_t(from);
    std::sort(begin, out.end());
    out.erase(std::unique(begin, out.end()), out.end());
}

}  // namespace

std::vector<int32_t> ParseNumberList(std::string_view list) {
    std::vector<int32_t> set;
    AppendNumberList(list, set);
    return set;
}

// ---------------------------------------------------------------------------
// Texts

std::wstring CDevBase::PerDevText(size_t offset, size_t width, size_t maxChars) const {
    // A field that would reach past the end of PerDev gives an empty text, so an index turned into
    // an offset by a caller cannot read beyond the area.
    if (offset + width > sizeof(_tagGPSVehiDevRelation::PerDev)) return {};
    return RecordText(FieldText(Rel().PerDev + offset, width), IsUtf8Mode(), maxChars);
}

// The identity is converted with the UTF-8 argument fixed to false, whereas GetSIM and PerDevText
// follow IsUtf8Mode.
std::wstring CDevBase::GetIDNO() const {
    return RecordText(FieldText(Rel().szDevIDNO, sizeof Rel().szDevIDNO), false);
}

std::wstring CDevBase::GetSIM() const { return RecordText(FieldText(Rel().szSIM, sizeof Rel().szSIM), IsUtf8Mode(), 32); }

std::wstring CDevBase::GetText12() const { return PerDevText(perdev::kText12, 60, 120); }

std::wstring CDevBase::GetIOName(int) const { return {}; }
std::wstring CDevBase::GetTempSensorName(int) const { return {}; }
std::wstring CDevBase::GetRecordText(int) const { return {}; }

namespace {

// The vehicle of a device for its names: by device identity or by vehicle identity.
VehiclePtr VehicleByDevice(const CDevBase& device) {
    return CVehicleBaseMgr::Instance().FindVehicleFromDev(FieldText(device.GetIDNOForChar(), 32));
}
VehiclePtr VehicleByVehicleIdno(const CDevBase& device) {
    return CVehicleBaseMgr::Instance().FindDvsDeviceByIDNO(FieldText(device.GetVehicleForChar(), 32));
}

// The offset of a device's channels or inputs in its vehicle's numbering: the
// main device's count when this device is not the main device.
int NumberingOffset(const CVehicleBase& vehicle, const CDevBase& device, bool inputs) {
    // With a main device of 4 channels, channel 0 of the second device is channel 4 of the
    // vehicle. A vehicle without a main device gives no offset.
    const DevicePtr main = vehicle.GetMainDevice();
    if (!main || main->GetDevID() == device.GetDevID()) return 0;
    return inputs ? main->GetIOInCount() : main->GetChnCount();
}

}  // namespace

std::wstring CDevBase::GetVehiName() const {
    // The server version decides which identity leads to the vehicle: the device's own on V6,
    // otherwise the vehicle identity kept in the device. No vehicle found gives an empty name.
    const VehiclePtr vehicle = COMMONSVRVER_IsSvrVerV6() ? VehicleByDevice(*this) : VehicleByVehicleIdno(*this);
    return vehicle ? vehicle->GetVehiName() : std::wstring();
}

std::wstring CDevBase::GetChnName(int index) const {
    // The test is for V7 here, not for V6 as in GetVehiName: V7 goes by the vehicle identity,
    // anything else by the device identity.
    const VehiclePtr vehicle = COMMONSVRVER_IsSvrVerV7() ? VehicleByVehicleIdno(*this) : VehicleByDevice(*this);
    if (!vehicle) return {};
    return vehicle->GetChnName(index + NumberingOffset(*vehicle, *this, false));
}

std::wstring CDevBase::GetIOInName(int index) const {
    // Input names go by the vehicle identity on every server version, unlike channel names.
    const VehiclePtr vehicle = VehicleByVehicleIdno(*this);
    if (!vehicle) return {};
    return vehicle->GetIOInName(index + NumberingOffset(*vehicle, *this, true));
}

std::wstring CDevMDVR::GetIOName(int index) const {
    std::wstring name;
    // The twelve names lie in two separate runs of 16-byte fields: 0 to 7 in the first, 8 to 11 in
    // the second. Index 9 therefore reads 16 bytes into the second run. Any other index, or a
    // blank field, falls back to the default name.
    if (index >= 0 && index < 8) {
        name = PerDevText(perdev::kMdvrIOInName1 + 16 * index, 16, 32);
    } else if (index >= 8 && index < 12) {
        name = PerDevText(perdev::kMdvrIOInName9 + 16 * (index - 8), 16, 32);
    }
    return name.empty() ? DefaultIOName(index) : name;
}

std::wstring CDevDvs::GetIOName(int index) const {
    std::wstring name;
    // Here all twelve names lie in one run, so a single offset formula covers them.
    if (index >= 0 && index < 12) name = PerDevText(perdev::kDvsIOInName + 16 * index, 16, 32);
    return name.empty() ? DefaultIOName(index) : name;
}

std::wstring CDevMDVR::GetTempSensorName(int index) const {
    std::wstring name;
    // The record says how many sensors it names, but there is room for only four, so both limits
    // apply. A count of 6 still reads names for indexes 0 to 3 and gives the default name for 4
    // and up.
    const int count = Rel().PerDev[perdev::kMdvrTempCount];
    if (index >= 0 && index < count && index < 4) name = PerDevText(perdev::kMdvrTempName + 16 * index, 16, 32);
    return name.empty() ? DefaultTempName(index) : name;
}

std::wstring CDevDvs::GetTempSensorName(int index) const {
    std::wstring name;
    const int count = Rel().PerDev[perdev::kDvsTempCount];
    if (index >= 0 && index < count && index < 4) name = PerDevText(perdev::kDvsTempName + 16 * index, 16, 32);
    return name.empty() ? DefaultTempName(index) : name;
}

std::wstring CDevMDVR::GetRecordText(int n) const {
    switch (n) {
        case 7: return PerDevText(perdev::kMdvrText7, 16, 32);
        case 8: return PerDevText(perdev::kMdvrPlateBrand, 16, 32);
        case 9: return PerDevText(perdev::kMdvrPlateType, 16, 32);
        case 10: return PerDevText(perdev::kMdvrVehiNature, 16, 32);
        case 11: {
            const auto* per = reinterpret_cast<const char*>(Rel().PerDev);
            // Outside UTF-8 mode the text is one 16-byte field. In UTF-8 mode it is put together
            // from two places in the record before conversion, because a text may continue in the
            // second one.
            if (!IsUtf8Mode()) return PerDevText(perdev::kMdvrCombined, 16, 0);
            const std::string joined =
                JoinSplitText(per + perdev::kMdvrCombined, 15, per + perdev::kMdvrCombinedEx, 44, 60);
            return RecordText(joined, true, 120);
        }
        default: return {};
    }
}

std::wstring CDevMDVR::GetDriverName() const { return PerDevText(perdev::kMdvrDriver, 16, 32); }
std::wstring CDevMDVR::GetTelephone() const { return PerDevText(perdev::kMdvrTelephone, 16, 32); }
std::wstring CDevDvs::GetDriverName() const { return PerDevText(perdev::kDvsDriver, 16, 32); }
std::wstring CDevDvs::GetTelephone() const { return PerDevText(perdev::kDvsTelephone, 16, 32); }

std::wstring CDevBase::GetPanelText(int n) const {
    const uint8_t* per = Rel().PerDev;
    switch (n) {
        case 1: return per[perdev::kSimpleKind1] == 1 ? Lang(20062) : per[perdev::kSimpleKind1] == 2 ? Lang(20063) : L"";
        case 2: return PerDevText(perdev::kSimpleText1, 19, 38);
        case 3: return PerDevText(perdev::kSimpleText20, 16, 32);
        case 4: return PerDevText(perdev::kSimpleText100, 256, 512);
        case 5:
            return per[perdev::kSimpleKind356] == 1 ? Lang(20061) : per[perdev::kSimpleKind356] == 2 ? Lang(20060) : L"";
        default: return {};
    }
}

// ---------------------------------------------------------------------------
// Address

CDevBase::~CDevBase() { delete rare_.load(); }

// The caller holds mu_, so two threads cannot both create the block. The release store comes after
// construction, so a thread that finds the pointer without the lock sees a finished block.
CDevBase::Rare& CDevBase::RareLocked() {
    Rare* rare = rare_.load(std::memory_order_relaxed);
    if (!rare) {
        rare = new Rare;
        rare_.store(rare, std::memory_order_release);
    }
    return *rare;
}

// Looks without the lock first, as the block usually exists after its first use; RareLocked then
// checks again, since another thread may have made it in between. It takes mu_ itself, so code
// already holding the lock calls RareLocked instead.
CDevBase::Rare& CDevBase::MakeRare() {
    if (Rare* rare = RareIfAny()) return *rare;
    std::lock_guard lock(mu_);
    return RareLocked();
}

// Called with mu_ held: the strings in the block, unlike its atomic numbers, must not be read
// while another thread assigns them. A missing block reads as empty text.
std::wstring CDevBase::Text(const Rare* rare, std::wstring Rare::*which) {
    return rare ? rare->*which : std::wstring();
}

void CDevBase::SetGPSAddress(const std::wstring& text) {
    std::lock_guard lock(mu_);
    // An empty text does not create the block, because a missing block already reads as empty. An
    // existing block must still take it, or the old address would stay.
    if (RareIfAny() || !text.empty()) RareLocked().address = text;
}

void CDevBase::SetGPSCity(const std::wstring& text) {
    std::lock_guard lock(mu_);
    if (RareIfAny() || !text.empty()) RareLocked().city = text;
}

std::wstring CDevBase::GetAddressText() const {
    std::lock_guard lock(mu_);
    return Text(RareIfAny(), &Rare::address);
}

// Three sources in order: the fixed text 20085 when IsValidLastGPS returns non-zero for the
// position, then the stored address, and last the coordinates written as text.
std::wstring CDevBase::GetGPSAddress() const {
    const _tagGPSVehicleGps& gps = GetVehiRunning()->Gps;
    if (IsValidLastGPS(gps)) return Lang(20085);
    std::wstring address = GetAddressText();
    return address.empty() ? FormatGPSToStr(gps) : address;
}

// Gives the stored address only; it may be empty, as the coordinates do not stand in for it here.
std::wstring CDevDvs::GetGPSAddress() const { return GetAddressText(); }

std::wstring CDevBase::GetGPSCity() const {
    if (IsValidLastGPS(GetVehiRunning()->Gps)) return Lang(20085);
    std::wstring city;
    {
        // The lock covers just the copy of the string; the language lookup below runs without it.
        std::lock_guard lock(mu_);
        city = Text(RareIfAny(), &Rare::city);
    }
    return city.empty() ? Lang(20085) : city;
}

void CDevBase::SetParseAddressSuc(int success) {
    std::lock_guard lock(mu_);
    if (success) {
        // Without a block the failure count already reads as 0, so a success has nothing to reset.
        if (Rare* rare = RareIfAny()) rare->parseFailures = 0;
    } else if (Rare& rare = RareLocked(); ++rare.parseFailures > 2) {
        rare.address.clear();
    }
}

void CDevBase::SetParseAddressGps(int longitude, int latitude) {
    // Without a block IsParseAddressGpsSame compares against 0, 0, so storing that pair would only
    // allocate memory.
    if (!RareIfAny() && longitude == 0 && latitude == 0) return;
    Rare& rare = MakeRare();
    rare.parsedLng = longitude;
    rare.parsedLat = latitude;
}

// Needs no lock: the block stays until the device is destroyed, and the numeric fields are atomic.
int CDevBase::RareValue(std::atomic<int32_t> Rare::*field) const {
    const Rare* rare = RareIfAny();
    return rare ? (rare->*field).load() : 0;
}

void CDevBase::SetRareValue(std::atomic<int32_t> Rare::*field, int value) {
    if (!RareIfAny() && value == 0) return;  // zero until the block exists
    MakeRare().*field = value;
}

int CDevBase::GetParseAddressState() const { return RareValue(&Rare::parseState); }
void CDevBase::SetParseAddressState(int value) { SetRareValue(&Rare::parseState, value); }
int CDevBase::NoParseFailure() const { return RareValue(&Rare::parseFailures) < 1 ? 1 : 0; }

int CDevBase::IsParseAddressGpsSame(int longitude, int latitude) const {
    const Rare* rare = RareIfAny();
    const int32_t lng = rare ? rare->parsedLng.load() : 0, lat = rare ? rare->parsedLat.load() : 0;
    return lng == longitude && lat == latitude ? 1 : 0;
}

void CDevBase::ParseCurGPS() {
    if (status_.IsEmpty()) return;  // no state yet
    const _tagGPSVehicleGps& gps = status_.Get()->Gps;
    // The user pointer carries the handle, not the address: the result may come
    // after the device was deleted, and is then dropped.
    void* user = reinterpret_cast<void*>(static_cast<uintptr_t>(Handle()));
    // When the call returns 0 the state goes back to 0 here and does not wait for OnAddressParsed,
    // which otherwise does it.
    if (QueueAddressParse(&CDevBase::OnAddressParsed, user, GetDevID(), gps.nLongitude, gps.nLatitude) == 0) {
        SetParseAddressState(0);
    }
}

void CDevBase::OnAddressParsed(int result, const wchar_t* address, const wchar_t* /*city*/, int userValue,
                               void* user) {
    const auto handle = static_cast<FleetHandle>(reinterpret_cast<uintptr_t>(user));
    // The shared pointer keeps the device alive until the end of this function, even if the fleet
    // drops it meanwhile.
    const std::shared_ptr<CDevBase> device = Resolve<CDevBase>(handle);
    if (!device || device->GetDevID() != userValue) return;  // gone, or another object now
    // A result without any text counts as a failure too, so it adds to the count in
    // SetParseAddressSuc and leaves the old address in place for the time being.
    const bool success = result != 0 && address != nullptr && address[0] != 0;
    if (success) device->SetGPSAddress(address);
    device->SetParseAddressState(0);
    device->SetParseAddressSuc(success ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Values

void CDevBase::SetVehiFixGPS(int a, int b, int c, int d) {
    const _tagGPSVehiDevRelation& r = Rel();
    // Both sides are compared as bytes, the way the record stores them; a plain int of 256 or more
    // would never match and would cause a write on every call. Leaving early also spares a device
    // that shares its record from getting its own copy.
    if (r.ucFixGPS1 == static_cast<uint8_t>(a) && r.ucFixGPS2 == static_cast<uint8_t>(b) && r.nFixGPS3 == c &&
        r.nFixGPS4 == d) {
        return;
    }
    std::lock_guard lock(mu_);
    _tagGPSVehiDevRelation& own = OwnRecordLocked().relation;
    own.ucFixGPS1 = static_cast<uint8_t>(a);
    own.ucFixGPS2 = static_cast<uint8_t>(b);
    own.nFixGPS3 = c;
    own.nFixGPS4 = d;
    RefreshHotLocked();
}

int CDevBase::IsLost() const {
    _tagGPSTime time;
    int seconds = 0;
    return GetLostInfo(time, seconds);
}

// Lost means offline with a dated state older than the number of hours in setting 67. The two
// outputs are written only when the result is 1.
int CDevBase::GetLostInfo(_tagGPSTime& time, int& seconds) const {
    if (!status_.HasDatedState() || IsOnline()) return 0;
    const _tagGPSTime gpsTime = status_.Get()->Gps.Time;
    const int hours = COMMONINI_ReadIniInt(67);
    // A setting of zero or below switches the check off, so no device is lost.
    if (hours <= 0) return 0;
    // Both are local times: their calendar difference, without mktime's time zone
    // look-up (this runs for every offline device of a count).
    SYSTEMTIME now = NowLocal();
    now.wMilliseconds = 0;
    const int64_t elapsed = DiffSystemTimeSeconds(now, Vonvert2SystemTime(gpsTime));
    // The limit itself is not yet lost: with 2 hours, 7200 seconds give 0 and 7201 give 1.
    if (static_cast<int64_t>(hours) * 3600 >= elapsed) return 0;
    time = gpsTime;
    // A very old or wrong clock could exceed an int, so the value is capped and not wrapped to a
    // negative number.
    seconds = static_cast<int>(std::min<int64_t>(elapsed, INT32_MAX));
    return 1;
}

void CDevBase::SetIPPort(uint32_t address, int port) {
    const auto* b = reinterpret_cast<const uint8_t*>(&address);  // network order: first byte first
    const std::wstring text = std::to_wstring(b[0]) + L"." + std::to_wstring(b[1]) + L"." + std::to_wstring(b[2]) +
                              L"." + std::to_wstring(b[3]);
    std::lock_guard lock(mu_);
    // RareLocked and not MakeRare, because mu_ is already held for the string.
    Rare& rare = RareLocked();
    rare.ip = text;
    rare.port = port;
}

int CDevBase::GetPort() const { return RareValue(&Rare::port); }
void CDevBase::SetFlowStatus(int value) { SetRareValue(&Rare::flowStatus, value); }
int CDevBase::GetFlowStatus() const { return RareValue(&Rare::flowStatus); }

std::wstring CDevBase::GetIPText() const {
    std::lock_guard lock(mu_);
    return Text(RareIfAny(), &Rare::ip);
}

void CDevBase::SetPTZStatus(int command, int channel) {
    // Masked to 0 to 31 because a shift by 32 or more is undefined. Channel 33 therefore shares
    // bit 1, and GetPTZStatus folds channels the same way.
    const uint32_t m = 1u << (static_cast<uint32_t>(channel) & 31u);
    if (command != 14 && command != 16 && !RareIfAny()) return;  // clearing a bit of zero masks
    // Commands work in pairs: 14 sets and 15 clears a bit in the first mask, 16 and 17 do so in
    // the second. The masks are atomic, so these updates need no lock and do not lose each other's
    // bits.
    switch (command) {
        case 14: MakeRare().ptzA |= m; break;
        case 15: MakeRare().ptzA &= ~m; break;
        case 16: MakeRare().ptzB |= m; break;
        case 17: MakeRare().ptzB &= ~m; break;
        default: break;
    }
}

int CDevBase::GetPTZStatus(int mask, int channel) const {
    const uint32_t bit = static_cast<uint32_t>(channel) & 31u;
    const Rare* rare = RareIfAny();
    // Mask 0 reads what commands 14 and 15 change, mask 1 what 16 and 17 change.
    if (mask == 0) return rare ? (rare->ptzA.load() >> bit) & 1u : 0;
    if (mask == 1) return rare ? (rare->ptzB.load() >> bit) & 1u : 0;
    return 0;
}

// The reason is written only when opening is refused: 1 when attribute 55 is 0, 2 when setting 91
// is on and a flow status is set. If both apply, 1 wins. On success the caller's value stays as it
// was.
int CDevBase::IsEnableOpenVedio(int& reason) const {
    if (GetDevInt(55) == 0) {
        reason = 1;
        return 0;
    }
    if (COMMONINI_ReadIniInt(91) != 0 && GetFlowStatus() != 0) {
        reason = 2;
        return 0;
    }
    return 1;
}

namespace {

// One vector holds all three sets end to end, split at inputsAt and outputsAt. Channels 0,1 with
// inputs 0,1,2 and output 0 give inputsAt 2, outputsAt 5 and size 6. The spans point into the
// block, so they must not outlive it.
std::span<const int32_t> Channels(const RecordView& r) {
    if (!r.sets) return {};
    return {r.sets->values.data(), r.sets->inputsAt};
}
std::span<const int32_t> Inputs(const RecordView& r) {
    if (!r.sets) return {};
    return {r.sets->values.data() + r.sets->inputsAt, r.sets->outputsAt - r.sets->inputsAt};
}
std::span<const int32_t> Outputs(const RecordView& r) {
    if (!r.sets) return {};
    return {r.sets->values.data() + r.sets->outputsAt, r.sets->values.size() - r.sets->outputsAt};
}
// The binary search relies on AppendNumberList leaving each range sorted.
bool Contains(std::span<const int32_t> set, int32_t n) { return std::binary_search(set.begin(), set.end(), n); }

}  // namespace

int CDevBase::GetChnCount() const {
    // Held while the span is in use, because a store may swap the own record's sets and free the
    // old ones.
    std::lock_guard lock(mu_);
    return static_cast<int>(Channels(*rec_.load()).size());
}

int CDevBase::GetIOInCount() const {
    std::lock_guard lock(mu_);
    return static_cast<int>(Inputs(*rec_.load()).size());
}

// Turns the membership test into a channel number: an unknown channel becomes -1, a known one is
// returned unchanged.
int CDevBase::GetRealChn(int channel) const { return IsExistMoudleChn(channel) ? channel : -1; }

int CDevBase::IsExistMoudleChn(int n) const {
    std::lock_guard lock(mu_);
    return Contains(Channels(*rec_.load()), n) ? 1 : 0;
}

int CDevBase::IsExistMoudleIOIn(int n) const {
    std::lock_guard lock(mu_);
    return Contains(Inputs(*rec_.load()), n) ? 1 : 0;
}

int CDevBase::IsExistMoudleIOOut(int n) const {
    std::lock_guard lock(mu_);
    return Contains(Outputs(*rec_.load()), n) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Record blocks

void RecordView::ReadSets(const _tagGPSVehiDevRelation& relation) {
    const std::string_view chn = FieldText(relation.szChnList, sizeof relation.szChnList);
    const std::string_view in = FieldText(relation.szIOInList, sizeof relation.szIOInList);
    const std::string_view out = FieldText(relation.szIOOutList, sizeof relation.szIOOutList);
    // A fleet's devices mostly repeat a few lists (a vehicle's second device often
    // has other lists than its first): the sets last read on this thread are kept
    // with their lists, and blocks with the same lists share them.
    struct Seen {
        std::string chn, in, out;
        std::shared_ptr<const NumberSets> sets;
    };
    constexpr size_t kSeen = 8;
    // Being per thread, the table needs no lock, though the sets it hands out may be shared by
    // blocks used on other threads.
    thread_local Seen seen[kSeen];
    thread_local size_t nextSlot = 0;
    for (const Seen& s : seen) {
        // The test for sets matters: an unused slot has three empty strings and would otherwise
        // match a record with empty lists, handing it a null pointer.
        if (s.sets && s.chn == chn && s.in == in && s.out == out) {
            sets = s.sets;
            return;
        }
    }
    // Channels, inputs and outputs must be appended in this order, with the size noted after each
    // of the first two, because the range functions above rely on that layout.
    auto made = std::make_shared<NumberSets>();
    AppendNumberList(chn, made->values);
    made->inputsAt = static_cast<uint32_t>(made->values.size());
    AppendNumberList(in, made->values);
    made->outputsAt = static_cast<uint32_t>(made->values.size());
    AppendNumberList(out, made->values);
    made->values.shrink_to_fit();
    sets = std::move(made);
    Seen& slot = seen[nextSlot];
    // Slots are filled in turn, so after eight different list triples the oldest is overwritten.
    // Blocks using its sets keep them through their own shared pointer.
    nextSlot = (nextSlot + 1) % kSeen;
    slot.chn.assign(chn);
    slot.in.assign(in);
    slot.out.assign(out);
    slot.sets = sets;
}

// Its address also marks a device that has no record yet: InstallRecord and the setters compare
// rec_ with it.
const DeviceRecord& CDevBase::EmptyRecord() {
    static const DeviceRecord* empty = new DeviceRecord;  // a zero record with empty sets; never destroyed
    return *empty;
}

// Makes the private copy on the first write; the caller holds mu_. The shared block is not
// released, so a reader that fetched the old pointer without the lock still reads valid memory.
DeviceRecord& CDevBase::OwnRecordLocked() {
    if (!own_) {
        own_ = std::make_unique<DeviceRecord>(*rec_.load());
        // Published only after the copy is complete, so lock-free readers see either the old
        // record or the full new one.
        rec_.store(own_.get(), std::memory_order_release);
        relAt_.store(&own_->relation, std::memory_order_release);
    }
    return *own_;
}

void CDevBase::InstallRecord(std::shared_ptr<const RecordView> block) {
    BumpFleetTextGeneration();
    std::lock_guard lock(mu_);
    // Only a device without any record takes the block as it is. Later records are copied into an
    // own record, so the first shared block is never replaced under a reader.
    if (!own_ && rec_.load() == &EmptyRecord()) {
        shared_ = std::move(block);
        rec_.store(shared_.get(), std::memory_order_release);
        relAt_.store(&shared_->Relation(), std::memory_order_release);
        RefreshHotLocked();
        return;
    }
    DeviceRecord& own = OwnRecordLocked();
    own.relation = block->Relation();
    // The sets are shared with the block, which saves reading the lists again.
    own.sets = block->sets;
    RefreshHotLocked();
}

CDevBase::HotRelation CDevBase::Hot() const {
    HotRelation h;
    // Once GetDevRelationInfo has given out a writable pointer, the mirror may lag behind, so the
    // fields come from the record itself.
    if (!hotTrusted_.load(std::memory_order_acquire)) {
        const _tagGPSVehiDevRelation& r = Rel();
        h.id = r.nID;
        h.ability = r.uiAbility;
        h.type = r.nDevType;
        h.value252 = r.nValue252;
        h.mainDev = r.ucMainDev;
        h.protocol = r.ucProtocol;
        h.value258 = r.cValue258;
        h.diskType = r.ucDiskType;
        h.factoryType = r.ucFactoryType;
        h.online = r.nOnline;
        return h;
    }
    // Fields packed into one word belong together, as they are read in a single load. Different
    // words may stem from different moments, since the loads are relaxed and no lock is taken.
    const uint64_t idAbility = hotIdAbility_.load(std::memory_order_relaxed);
    const uint64_t typeValue = hotTypeValue_.load(std::memory_order_relaxed);
    const uint64_t flags = hotFlags_.load(std::memory_order_relaxed);
    h.id = static_cast<int32_t>(static_cast<uint32_t>(idAbility));
    h.ability = static_cast<uint32_t>(idAbility >> 32);
    h.type = static_cast<int32_t>(static_cast<uint32_t>(typeValue));
    h.value252 = static_cast<int32_t>(static_cast<uint32_t>(typeValue >> 32));
    h.mainDev = static_cast<uint8_t>(flags);
    h.protocol = static_cast<uint8_t>(flags >> 8);
    h.value258 = static_cast<int8_t>(static_cast<uint8_t>(flags >> 16));
    h.diskType = static_cast<uint8_t>(flags >> 24);
    h.factoryType = static_cast<uint8_t>(flags >> 32);
    h.online = hotOnline_.load(std::memory_order_relaxed);
    return h;
}

// Copies the mirrored fields from the current record; the caller holds mu_. A new field needs the
// same position here and in Hot.
void CDevBase::RefreshHotLocked() {
    const _tagGPSVehiDevRelation& r = Rel();
    // Each half goes through uint32_t first. Widened directly, a negative low half such as -1
    // would fill the upper 32 bits and destroy the high one.
    const auto word = [](int32_t low, int32_t high) {
        return uint64_t(static_cast<uint32_t>(low)) | uint64_t(static_cast<uint32_t>(high)) << 32;
    };
    hotIdAbility_.store(word(r.nID, static_cast<int32_t>(r.uiAbility)), std::memory_order_relaxed);
    hotTypeValue_.store(word(r.nDevType, r.nValue252), std::memory_order_relaxed);
    // One byte per field, lowest first. Main device 1, protocol 6 and factory type 3, with the
    // other two at 0, give 0x300000601. The signed value is cast to a byte so that its sign does
    // not spread into the fields above.
    const uint64_t flags = uint64_t(r.ucMainDev) | uint64_t(r.ucProtocol) << 8 |
                           uint64_t(static_cast<uint8_t>(r.cValue258)) << 16 | uint64_t(r.ucDiskType) << 24 |
                           uint64_t(r.ucFactoryType) << 32;
    hotFlags_.store(flags, std::memory_order_relaxed);
    hotOnline_.store(r.nOnline, std::memory_order_relaxed);
}

void CDevBase::SetDevRelationInfo(const _tagGPSVehiDevRelation& relation) {
    BumpFleetTextGeneration();
    {
        std::lock_guard lock(mu_);
        // With an own record the data is replaced in place and the lists are read again, even when
        // the bytes are equal: they may have been edited through GetDevRelationInfo, which leaves
        // the sets untouched.
        if (own_) {
            DeviceRecord next(relation);  // `relation` may be the own record itself
            own_->relation = next.relation;
            own_->sets = std::move(next.sets);
            RefreshHotLocked();
            return;
        }
        // The shared block's sets were read from these very bytes.
        const RecordView* current = rec_.load();
        // Without this exit, storing an unchanged record would end in InstallRecord and give the
        // device a needless copy of its own. Reloading the same data thus keeps the blocks shared.
        if (current != &EmptyRecord() && std::memcmp(&current->Relation(), &relation, sizeof relation) == 0) return;
    }
    // A record in memory that the bulk load keeps is read in place.
    if (CBulkArena* arena = CBulkArena::Current()) {
        // The returned keeper goes into the block and holds the arena's memory as long as a device
        // still uses the record.
        if (std::shared_ptr<const void> keep = arena->KeeperOf(&relation, sizeof relation)) {
            InstallRecord(MakeBulkShared<const OutsideRecord>(relation, std::move(keep)));
            return;
        }
    }
    InstallRecord(MakeBulkShared<const DeviceRecord>(relation));
}

void CDevBase::CopyRelationFrom(const CDevBase& source) {
    BumpFleetTextGeneration();
    // Copying onto itself amounts to storing the own record again, which brings the number sets in
    // line with its lists.
    if (&source == this) {
        SetDevRelationInfo(Rel());
        return;
    }
    std::shared_ptr<const RecordView> block;
    _tagGPSVehiDevRelation record;
    {
        // The source's lock is released before this device's lock is taken. Two devices copying
        // from each other at the same time therefore cannot deadlock.
        std::lock_guard lock(source.mu_);
        if (!source.own_ && source.shared_) {
            block = source.shared_;  // immutable, and its sets match its record
        } else {
            record = source.rec_.load()->Relation();  // the sets are read anew, as a store does
        }
    }
    // Building the block reads the lists, so it happens with neither lock held.
    if (!block) block = MakeBulkShared<const DeviceRecord>(record);
    {
        std::lock_guard lock(mu_);
        if (own_) {
            own_->relation = block->Relation();
            own_->sets = block->sets;
            RefreshHotLocked();
            return;
        }
        const RecordView* current = rec_.load();
        // The same block, or another with equal bytes, needs no change and leaves the sharing as
        // it is.
        if (current == block.get()) return;
        if (current != &EmptyRecord() &&
            std::memcmp(&current->Relation(), &block->Relation(), sizeof(_tagGPSVehiDevRelation)) == 0) {
            return;
        }
    }
    InstallRecord(std::move(block));
}

// The pointer leads into the own record, so asking for it already ends the sharing. After changing
// a number list through it, pass the record to SetDevRelationInfo, or the channel and input sets
// stay as they were.
_tagGPSVehiDevRelation* CDevBase::GetDevRelationInfo() {
    BumpFleetTextGeneration();  // the caller may write the texts through it
    std::lock_guard lock(mu_);
    // From here on Hot reads the record directly, because a write through the pointer passes no
    // setter that would refresh the mirror.
    hotTrusted_.store(false, std::memory_order_release);  // ... or any other field
    return &OwnRecordLocked().relation;
}

void CDevBase::SetOnline(int value) {
    // An unchanged value returns before OwnRecordLocked, so only a real change costs the device
    // its shared block.
    if (IsOnline() == value) return;
    std::lock_guard lock(mu_);
    OwnRecordLocked().relation.nOnline = value;
    RefreshHotLocked();
}

void CDevBase::SetFactoryType(int value) {
    // Compared after the cut to a byte, as stored: with 3 in the record, 259 counts as unchanged.
    // SetProtocol and SetDiskType work the same way.
    if (Hot().factoryType == static_cast<uint8_t>(value)) return;
    std::lock_guard lock(mu_);
    OwnRecordLocked().relation.ucFactoryType = static_cast<uint8_t>(value);
    RefreshHotLocked();
}

void CDevBase::SetProtocol(int value) {
    if (Hot().protocol == static_cast<uint8_t>(value)) return;
    std::lock_guard lock(mu_);
    OwnRecordLocked().relation.ucProtocol = static_cast<uint8_t>(value);
    RefreshHotLocked();
}

void CDevBase::SetDiskType(int value) {
    if (Hot().diskType == static_cast<uint8_t>(value)) return;
    std::lock_guard lock(mu_);
    OwnRecordLocked().relation.ucDiskType = static_cast<uint8_t>(value);
    RefreshHotLocked();
}

int CDevBase::AbilityAttr(int n) const {
    const bool v7 = COMMONSVRVER_IsSvrVerV7() != 0;
    switch (n) {
        // Attributes 55 to 58 depend on the ability flags only on V7; on other versions they are
        // simply on.
        case 55: return v7 ? HasAbility(0) : 1;
        case 56: return v7 ? HasAbility(5) : 1;
        case 57: return v7 ? HasAbility(6) : 1;
        case 58: return v7 ? HasAbility(8) : 1;
        case 59: return HasAbility(3);
        case 60: return HasAbility(1);
        case 61: return HasAbility(2);
        case 62: return HasAbility(4);
        // Ability 0 has two uses: on V7 it answers attribute 55, on other versions this one.
        case 63: return v7 ? HasAbility(7) : HasAbility(0);
        case 64: return HasAbility(9);
        case 65: return HasAbility(10);
        default: return 0;
    }
}

int CDevBase::GetDevInt(int n) const {
    // Read once, so type, protocol and factory type are not fetched anew for each test below.
    const HotRelation hot = Hot();
    const int type = hot.type;
    const int protocol = hot.protocol;
    const bool simpleEdition = COMMONVERSION_IsVersions(edition::kCallStatus) != 0;
    // Attribute 36 looks at entry 14, which is factory type 16, and is 1 only if the protocol is 1
    // as well.
    if (n >= 22 && n <= 42) return protocol == 1 && hot.factoryType == kFactoryTypes[n - 22] ? 1 : 0;
    if (n >= 55 && n <= 65) return AbilityAttr(n);
    switch (n) {
        case 1: return GetDevID();
        // This and the input count take mu_, so GetDevInt must not be called with that lock held.
        case 2: return GetChnCount();
        case 3: return type;
        case 4: return hot.value252;
        case 5:
        case 8: return GetIOInCount();
        case 6: return GetPort();
        case 7: return status_.GetFeeState();
        case 9: return GetProtocol();
        case 10: return GetFactoryType();
        // Read as signed: a stored byte of 200 comes out as -56.
        case 11: return static_cast<int8_t>(hot.diskType);
        case 12: return hot.value258;
        case 13: return status_.IsUpdated();
        case 14: return status_.HasDatedState();
        case 15: return hot.online;
        case 17: return IsLost();
        case 18: return status_.IsArrears();
        case 19: return alarm_;
        case 20: return protocol == 1 ? 1 : 0;
        case 21: return protocol == 6 ? 1 : 0;
        case 43: {
            const int f = hot.factoryType;
            return protocol == 6 && (f == 6 || f == 21 || f == 23 || f == 26 || f == 27) ? 1 : 0;
        }
        case 44: return GetParseAddressState();
        case 45: return NoParseFailure();
        case 48: return type == 1 ? 1 : 0;
        case 49: return type == 3 ? 1 : 0;
        // This and 51 exclude each other. The simple edition answers 1 here for every device.
        // Otherwise type 2 is split by protocol, with 2 counting here and the rest under 51, while
        // type 1 always counts there and types 3 and 4 under neither.
        case 50: return simpleEdition || (type == 2 && protocol == 2) ? 1 : 0;
        case 51: return !simpleEdition && (type == 1 || (type == 2 && protocol != 2)) ? 1 : 0;
        case 52: return type == 4 ? 1 : 0;
        case 53: return protocol == 6 ? 1 : 0;
        case 54: return IsMainDev();
        case 66: return GetFlowStatus();
        default: return 0;
    }
}

// The index matters only for texts 3, 5, 6 and 16; the others ignore it. An unknown number gives
// an empty text.
std::wstring CDevBase::GetDevStr(int n, int index) const {
    switch (n) {
        case 1: return GetVehiName();
        case 2: return GetIDNO();
        case 3: return GetChnName(index);
        case 4: return GetSIM();
        case 5: return GetIOInName(index);
        case 6: return GetTempSensorName(index);
        case 7:
        case 8:
        case 9:
        case 10:
        // The attribute number is passed on unchanged, as GetRecordText uses the same numbers 7 to
        // 11.
        case 11: return GetRecordText(n);
        case 12: return GetText12();
        case 13: return GetIPText();
        case 14: return GetGPSAddress();
        case 15: return GetGPSCity();
        case 16: return GetIOName(index);
        default: return {};
    }
}

// ---------------------------------------------------------------------------
// Factory

CFactoryDevice& CFactoryDevice::Instance() {
    static CFactoryDevice factory;
    return factory;
}

std::shared_ptr<CDevBase> CFactoryDevice::CreateObject(int type) const {
    // Only type 3 has its own class; every other value, unknown ones included, becomes a CDevMDVR.
    if (type == 3) return MakeObject<CDevDvs>();
    return MakeObject<CDevMDVR>();
}

// The copy takes over the record, the online flag and the running state. The stored address, IP,
// port and PTZ masks belong to the rare block and are not carried over.
std::shared_ptr<CDevBase> CFactoryDevice::CopyDevice(const CDevBase& source) const {
    std::shared_ptr<CDevBase> copy = CreateObject(source.GetDevType());
    if (!copy) return nullptr;
    // If the source still shares its block, the new device joins it and no record is duplicated.
    copy->CopyRelationFrom(source);
    // The flag normally came along with the record, and then this call returns without making an
    // own copy.
    copy->SetOnline(source.IsOnline());
    // The running state is kept outside the relation record, so it has to be handed over
    // separately.
    copy->UpdateVehiRunning(*source.GetVehiRunning(), 1);
    return copy;
}

}  // namespace fleetbase::fleet
