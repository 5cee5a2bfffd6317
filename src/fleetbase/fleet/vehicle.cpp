/*
 * Keeps a vehicle's information record, devices, status and texts, and works out from them its
 * names, position, online state and address. A record enters through StoreInfo, which shares one
 * read-only block between vehicles until a change calls for a private one; readers follow an
 * atomic pointer to whichever block is current. A device list change is made under the vehicle
 * lock and ends with SyncHeadLocked, because List() reads short lists from the two head entries.
 * Incoming states update the vehicle's own status and the matching device, and the position rules
 * then choose among the three. Address results return through a callback that finds the vehicle
 * again by its handle.
 */
#include "fleetbase/fleet/vehicle.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/fleet_services.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"
#include "foundation/language.h"

namespace fleetbase::fleet {

namespace {

std::wstring Lang(int id) { return CLanguage::GetInstance()->GetString(id); }

bool IsV7() { return COMMONSVRVER_IsSvrVerV7() != 0; }

// strncpy semantics: at most `count` bytes, stopping at a zero, the rest zero-filled.
void CopyText(char* dest, const uint8_t* source, size_t count) {
    // No zero is added when the source fills all `count` bytes: a 32-byte name takes the whole
    // field, so readers must pass the field width along, as the FieldText calls here do.
    size_t i = 0;
    for (; i < count && source[i] != 0; ++i) dest[i] = static_cast<char>(source[i]);
    for (; i < count; ++i) dest[i] = 0;
}

int32_t ReadLE32(const uint8_t* p) {
    // Built byte by byte, so the address needs no alignment and the host's byte order plays no
    // part. Each byte is widened to unsigned first, since shifting a promoted int by 24 could
    // reach the sign bit. Bytes 1, 2, 0, 0 give 1 + 512 = 513.
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

}  // namespace

CVehicleBase::~CVehicleBase() { ClearDevice(); }

// Leaves an empty list behind, so the destructor's own ClearDevice then finds nothing to delete.
void CVehicleBase::Dispose() { ClearDevice(); }

// ---------------------------------------------------------------------------
// Information record

const _tagGPSDevInfo& CVehicleBase::EmptyInfo() {
    // Its address is also a marker: infoAt_ starts out pointing here, and StoreInfoLocked takes
    // that to mean no record has been stored yet.
    static const _tagGPSDevInfo* empty = new _tagGPSDevInfo{};  // never destroyed
    return *empty;
}

// The caller holds infoMu_. The current record is copied in full before its address is published,
// so a reader loading infoAt_ sees either the old record or a complete copy. sharedInfo_ is left
// alone, which keeps references to the old record readable.
_tagGPSDevInfo& CVehicleBase::OwnInfoLocked() {
    if (!ownInfo_) {
        ownInfo_ = std::make_unique<_tagGPSDevInfo>(Info());
        infoAt_.store(ownInfo_.get(), std::memory_order_release);
    }
    return *ownInfo_;
}

void CVehicleBase::StoreInfo(const _tagGPSDevInfo& record, InfoBlock block) {
    BumpFleetTextGeneration();
    std::lock_guard lock(infoMu_);
    StoreInfoLocked(record, std::move(block));
    // The quick copies are taken from the record now current, whichever path the store took.
    // hotTrusted_ is not set back to true: once GetDeviceInfo has handed out a writable record,
    // its holder can change the id at any moment.
    const _tagGPSDevInfo& stored = Info();
    hotId_.store(stored.nID, std::memory_order_relaxed);
    hotIconType_.store(stored.ucIOInCount, std::memory_order_relaxed);
}

void CVehicleBase::StoreInfoLocked(const _tagGPSDevInfo& record, InfoBlock block) {
    if (ownInfo_) {
        // Writing in place keeps the block's address, so a pointer handed out earlier by
        // GetDeviceInfo still reaches the current record. The address test covers a caller passing
        // that very record back.
        if (&record != ownInfo_.get()) *ownInfo_ = record;
        return;
    }
    const _tagGPSDevInfo* current = infoAt_.load();
    if (block && current == block.get()) return;  // the same bytes
    // A shared record is already in use. Equal bytes keep the sharing; a different record goes
    // into the vehicle's own block, and the incoming block is not adopted. Replacing sharedInfo_
    // could free a record that another thread is still reading through Info().
    if (current != &EmptyInfo()) {
        if (std::memcmp(current, &record, sizeof record) == 0) return;
        OwnInfoLocked() = record;
        return;
    }
    if (!block) {
        // A record in memory that the bulk load keeps is read in place: the block is
        // the keeper's reference pointing to the record.
        if (CBulkArena* arena = CBulkArena::Current()) {
            if (std::shared_ptr<const void> keep = arena->KeeperOf(&record, sizeof record))
                block = InfoBlock(std::move(keep), &record);
        }
        if (!block) block = MakeBulkShared<const _tagGPSDevInfo>(record);
    }
    // The reference is stored before the address is published, so the record is kept alive by the
    // vehicle by the time a reader can reach it.
    sharedInfo_ = std::move(block);
    infoAt_.store(sharedInfo_.get(), std::memory_order_release);
}

void CVehicleBase::SetDevInfo(const _tagGPSDevInfo& record) {
    StoreInfo(record, nullptr);
    // Must follow the store, as the fee state is worked out from the record now current.
    status_.UpdateFee(Info());
}

void CVehicleBase::CopyDevInfoFrom(const CVehicleBase& source) {
    // Storing a vehicle's own record again leaves its contents as they are; what remains is the
    // new text generation and a fresh fee state.
    if (&source == this) {
        SetDevInfo(Info());
        return;
    }
    InfoBlock block;
    {
        // The source's lock ends with this block, before StoreInfo takes the lock of this vehicle.
        // Two vehicles copying from each other at the same time therefore never hold both locks at
        // once.
        std::lock_guard lock(source.infoMu_);
        if (source.ownInfo_) {
            // An own record can be written in place later, so it has to be copied; a shared block
            // is constant and can be passed on by reference.
            block = MakeBulkShared<const _tagGPSDevInfo>(*source.ownInfo_);
        } else if (source.sharedInfo_) {
            block = source.sharedInfo_;
        }
    }
    if (!block) block = MakeBulkShared<const _tagGPSDevInfo>();  // the zero record
    StoreInfo(*block, block);
    status_.UpdateFee(Info());
}

// Merely calling this ends the sharing of the record, and from then on GetVehiID and GetIconType
// read the record itself. Code that just reads should use the const overload.
_tagGPSDevInfo* CVehicleBase::GetDeviceInfo() {
    BumpFleetTextGeneration();  // the caller may write the texts through it
    std::lock_guard lock(infoMu_);
    hotTrusted_.store(false, std::memory_order_relaxed);  // ... or the id and icon type
    return &OwnInfoLocked();
}

void CVehicleBase::SetGroup(int32_t group) {
    // Testing first avoids giving the vehicle a private block for a value it already has.
    if (Info().nGroupID == group) return;
    std::lock_guard lock(infoMu_);
    OwnInfoLocked().nGroupID = group;
}

void CVehicleBase::SetProtocol(int value) {
    // Compared after narrowing to a byte, the form in which it is stored: 257 counts as 1 and
    // changes nothing if 1 is there.
    if (Info().ucProtocol == static_cast<uint8_t>(value)) return;
    std::lock_guard lock(infoMu_);
    OwnInfoLocked().ucProtocol = static_cast<uint8_t>(value);
}

void CVehicleBase::UpdateDevInfo(const _tagGPSDEVDevInfo& source) {
    CAutoLock lock(&lock_);
    // Works on a copy of the current record, so fields not set below keep their values, and
    // readers don't meet a half-filled record before StoreInfo.
    _tagGPSDevInfo rec = Info();
    const uint8_t* s = source.Bytes;
    CopyText(rec.szName, s + 4, 32);
    CopyText(rec.szNameEx, s + 596, 94);
    rec.ucChnCount = s[72];
    rec.nDevType = ReadLE32(s + 68);
    CopyText(rec.szSIM, s + 532, 16);
    rec.nGroupID = ReadLE32(s + 524);
    rec.nOnline = ReadLE32(s + 528);
    rec.uiAbility = static_cast<uint32_t>(ReadLE32(s + 660));
    rec.ucIOInCount = s[75];
    rec.ucFeeFlag = s[664];
    rec.reserved217 = s[665];
    rec.cFeeMonths = static_cast<int8_t>(s[666]);
    rec.cFeeDays = static_cast<int8_t>(s[667]);
    rec.uiFeeStart = static_cast<uint32_t>(ReadLE32(s + 668));
    const int32_t type = ReadLE32(s + 68);
    using namespace devinfo;
    // The device type decides which name tables the source fills. For a type other than 1 or 3 the
    // tables stay as they were in the copied record.
    if (type == 1) {
        rec.At(kValue232)[0] = static_cast<char>(s[73]);
        rec.At(kTempCount)[0] = static_cast<char>(s[74]);
        CopyText(rec.At(kChnName), s + 76, 12 * 16);
        CopyText(rec.At(kIOInName9), s + 268, 4 * 16);
        CopyText(rec.At(kIOInName1), s + 332, 8 * 16);
        CopyText(rec.At(kTempName), s + 460, 4 * 16);
        // The two arrays are read in step: the 16 bytes at from[i] go to the field to[i], so 548
        // fills kText13 and 564 fills kPlateBrand. Keep both orders and the loop's count of 7
        // together when changing one.
        const size_t from[] = {548, 564, 580, 596, 612, 628, 644};
        const size_t to[] = {kText13, kPlateBrand, kPlateType, kVehiNature, kCombined, kDriver, kTelephone};
        for (size_t i = 0; i < 7; ++i) CopyText(rec.At(to[i]), s + from[i], 16);
        CopyText(rec.At(kCombinedEx), s + 644, 44);
    } else if (type == 3) {
        CopyText(rec.At(kChnNameDvs), s + 76, 12 * 16);
        CopyText(rec.At(kDriver), s + 628, 16);
        CopyText(rec.At(kTelephone), s + 644, 16);
    }
    StoreInfo(rec, nullptr);
    status_.UpdateFee(Info());
}

void CVehicleBase::SetVehiFixGPS(int a, int b, int c, int d) {
    const _tagGPSDevInfo& r = Info();
    // The first two values are compared as bytes, as they are stored; only when all four match is
    // the private block avoided.
    if (r.ucFixGPS1 == static_cast<uint8_t>(a) && r.ucFixGPS2 == static_cast<uint8_t>(b) && r.nFixGPS3 == c &&
        r.nFixGPS4 == d) {
        return;
    }
    std::lock_guard lock(infoMu_);
    _tagGPSDevInfo& own = OwnInfoLocked();
    own.ucFixGPS1 = static_cast<uint8_t>(a);
    own.ucFixGPS2 = static_cast<uint8_t>(b);
    own.nFixGPS3 = c;
    own.nFixGPS4 = d;
}

void CVehicleBase::SetVehiIDNO(const char* idno) {
    // A null identity is stored as an empty string.
    const std::string_view text = idno ? FieldText(idno, kIdnoMax) : std::string_view();
    // Up to 15 bytes fit beside their closing zero in the 16-byte buffer; 16 to 128 bytes get a
    // heap copy.
    if (text.size() < sizeof idnoShort_) {
        std::memset(idnoShort_, 0, sizeof idnoShort_);
        std::memcpy(idnoShort_, text.data(), text.size());
        idnoAt_.store(idnoShort_, std::memory_order_release);
        return;
    }
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.data(), text.size());
    copy[text.size()] = 0;
    CAutoLock lock(&lock_);
    idnoAt_.store(copy.get(), std::memory_order_release);
    // Moving the unique_ptr does not move the characters, so the address just published stays
    // right. Earlier long identities remain in this list, which is why a pointer to one can still
    // be read after a change.
    TextsLocked().idnos.push_back(std::move(copy));
}

// ---------------------------------------------------------------------------
// Texts of the information record

std::wstring CVehicleBase::Text(size_t offset, size_t width, size_t maxChars) const {
    // A field reaching past the end of the record gives an empty text instead of reading beyond
    // it.
    if (offset + width > sizeof(_tagGPSDevInfo)) return {};
    return RecordText(FieldText(Info().At(offset), width), IsUtf8Mode(), maxChars);
}

std::wstring CVehicleBase::GetInfoText(size_t offset) const { return Text(offset, devinfo::kNameLen, 32); }

std::wstring CVehicleBase::GetVehiName() const {
    // On a V7 server the identity field takes the place of the name field as the first part.
    const char* first = IsV7() ? Info().szIDNO : Info().szName;
    if (IsUtf8Mode()) {
        return RecordText(JoinSplitText(first, 31, Info().szNameEx, sizeof(_tagGPSDevInfo::szNameEx), 126), true, 252);
    }
    const std::string_view head = FieldText(first, 32);
    const std::string_view rest = FieldText(Info().szNameEx, sizeof(_tagGPSDevInfo::szNameEx));
    // Outside UTF-8 mode the two fields are alternatives and the longer one is shown: a 32-byte
    // name loses to a 40-byte extended one, while equal lengths keep the first.
    return RecordText(rest.size() > head.size() ? rest : head, false);
}

std::wstring CVehicleBase::GetChnName(int index) const {
    std::wstring name;
    if (index >= 0 && index < Info().ucChnCount && index < 12) {
        // Follows UpdateDevInfo, which writes the channel names of type 3 to a table of their own.
        const bool dvsTable = IsUtf8Mode() && !IsV7() && Info().nDevType == 3;
        name = GetInfoText((dvsTable ? devinfo::kChnNameDvs : devinfo::kChnName) + 16 * static_cast<size_t>(index));
    }
    // Indexes count from 0 and shown numbers from 1: without a stored name, index 2 becomes text
    // 10004 followed by 3. An index out of range ends here too, so the result is not an error
    // sign.
    return name.empty() ? Lang(10004) + std::to_wstring(index + 1) : name;
}

std::wstring CVehicleBase::GetIOInName(int index) const {
    std::wstring name;
    // The names lie in two separate tables, 8 entries and then 4. Index 9 reads the second entry
    // of the later table, at kIOInName9 + 16; from 12 on the numbered fallback applies.
    if (index >= 0 && index < 8) {
        name = GetInfoText(devinfo::kIOInName1 + 16 * static_cast<size_t>(index));
    } else if (index >= 8 && index < 12) {
        name = GetInfoText(devinfo::kIOInName9 + 16 * static_cast<size_t>(index - 8));
    }
    return name.empty() ? L"IO_ " + std::to_wstring(index + 1) : name;
}

std::wstring CVehicleBase::GetTempSensorName(int index) const {
    std::wstring name;
    // Read as unsigned, so a count above 127 does not turn negative. The table holds four names,
    // hence the separate limit of 4 below.
    const int count = static_cast<uint8_t>(Info().At(devinfo::kTempCount)[0]);
    if (index >= 0 && index < count && index < 4) {
        name = GetInfoText(devinfo::kTempName + 16 * static_cast<size_t>(index));
    }
    return name.empty() ? Lang(39600) + std::to_wstring(index + 1) : name;
}

std::wstring CVehicleBase::GetCombinedText() const {
    if (!IsUtf8Mode()) return Text(devinfo::kCombined, 16, 0);
    // UpdateDevInfo fills the two combined fields for type 1 and not for type 3, so type 3 has
    // nothing to join here.
    if (!IsV7() && Info().nDevType == 3) return {};
    const std::string joined = JoinSplitText(Info().At(devinfo::kCombined), 15, Info().At(devinfo::kCombinedEx), 44, 60);
    return RecordText(joined, true, 119);
}

std::wstring CVehicleBase::GetText5() const {
    if (IsUtf8Mode()) return Text(106, 94, 188);
    return Text(68, 16, 0);
}

std::wstring CVehicleBase::GetNameWithDevices() const {
    std::wstring joined;
    // Identities are joined without a separator: name Car with devices A1 and B2 gives Car(A1B2),
    // and a vehicle without devices gives Car().
    for (const DevicePtr& d : GetDevList()) joined += d->GetIDNO();
    if (COMMONVERSION_IsVersions(edition::kNoStatistics)) return joined;
    return GetVehiName() + L"(" + joined + L")";
}

// ---------------------------------------------------------------------------
// Devices

void CVehicleBase::AddDevice(const CDevBase& device) {
    // The copy is made before the lock is taken; if none can be made, the list stays unchanged.
    DevicePtr copy = CFactoryDevice::Instance().CopyDevice(device);
    if (!copy) return;
    CAutoLock lock(&lock_);
    if (devices_.empty()) devices_.reserve(2);  // most vehicles have one or two: one allocation
    devices_.push_back(std::move(copy));
    // Needed after each change of devices_: with one or two devices List() reads head_, and would
    // otherwise miss the new one.
    SyncHeadLocked();
}

void CVehicleBase::DelDevice(int32_t deviceId) {
    DevicePtr found;
    {
        CAutoLock lock(&lock_);
        auto it = std::find_if(devices_.begin(), devices_.end(),
                               [&](const DevicePtr& d) { return d->GetDevID() == deviceId; });
        if (it == devices_.end()) return;
        found = *it;
        devices_.erase(it);
        SyncHeadLocked();
    }
    // Deleted after this method's lock is released; `found` keeps the object alive from its
    // removal up to here.
    DeleteObject(found->Handle());
}

void CVehicleBase::ClearDevice() {
    std::vector<DevicePtr> old;
    {
        CAutoLock lock(&lock_);
        // Swapping the list out makes the vehicle empty in one step, so other threads no longer
        // find a device once its deletion begins.
        old.swap(devices_);
        SyncHeadLocked();
    }
    for (const DevicePtr& d : old) DeleteObject(d->Handle());
}

void CVehicleBase::SetUpDateDeviceList(const std::vector<DevicePtr>& devices) {
    BumpFleetTextGeneration();
    std::vector<DevicePtr> old;
    {
        CAutoLock lock(&lock_);
        old.swap(devices_);
        devices_ = devices;
        SyncHeadLocked();
    }
    for (const DevicePtr& d : old) {
        // Devices are matched as objects, not by id. One that appears in both lists survives,
        // while a new object with the same id as an old one does not save the old one.
        if (std::find(devices.begin(), devices.end(), d) == devices.end()) DeleteObject(d->Handle());
    }
}

bool CVehicleBase::SetSideAlarm(const CDevBase& device, bool alarm) {
    const CDevBase* before = sideAlarm_.load();
    // only the device that raised it ends it
    if (!alarm) return before == &device && sideAlarm_.compare_exchange_strong(before, nullptr);
    // A repeated alarm changes nothing and returns false, as does a device outside the list. An
    // alarm from a second listed device replaces the first one's mark.
    if (before == &device || !HoldsDevice(device)) return false;
    sideAlarm_.store(&device);
    return true;
}

int CVehicleBase::GetSideAlarm() const {
    const CDevBase* marked = sideAlarm_.load(std::memory_order_relaxed);
    if (!marked) return 0;
    DevicePtr device;
    {
        CAutoLock lock(&lock_);
        // The marked address is only compared; the device is reached through the list's own
        // reference. A mark left by a removed device therefore finds no match and gives 0.
        for (const DevicePtr& d : List())
            if (d.get() == marked) device = d;
    }
    return device && device->IsOnline() ? 1 : 0;
}

std::vector<DevicePtr> CVehicleBase::GetDevList() const {
    CAutoLock lock(&lock_);
    const std::span<const DevicePtr> list = List();
    return std::vector<DevicePtr>(list.begin(), list.end());
}

int CVehicleBase::DeviceCount() const {
    CAutoLock lock(&lock_);
    return static_cast<int>(devices_.size());
}

DevicePtr CVehicleBase::GetDevice(std::string_view idno) const {
    CAutoLock lock(&lock_);
    for (const DevicePtr& d : List()) {
        // Case matters here, unlike in UpdateVehiRunning.
        if (FieldText(d->GetIDNOForChar(), 32) == idno) return d;
    }
    return nullptr;
}

bool CVehicleBase::HoldsDevice(const CDevBase& device) const {
    CAutoLock lock(&lock_);
    for (const DevicePtr& d : List())
        if (d.get() == &device) return true;
    return false;
}

DevicePtr CVehicleBase::GetDeviceByID(int32_t id) const {
    CAutoLock lock(&lock_);
    for (const DevicePtr& d : List()) {
        if (d->GetDevID() == id) return d;
    }
    return nullptr;
}

std::vector<DevicePtr> CVehicleBase::GetDevTTS() const {
    std::vector<DevicePtr> result;
    CAutoLock lock(&lock_);
    for (const DevicePtr& d : List()) {
        if (d->GetDevInt(59)) result.push_back(d);
    }
    return result;
}

DevicePtr CVehicleBase::GetMainDevice() const {
    CAutoLock lock(&lock_);
    for (const DevicePtr& d : List()) {
        if (d->IsMainDev()) return d;
    }
    // Without a flagged device the first one stands in; an empty list gives null, which callers
    // have to check.
    return devices_.empty() ? nullptr : List().front();
}

const char* CVehicleBase::GetMainDevIDNO() const {
    const DevicePtr main = GetMainDevice();
    return main ? main->GetIDNOForChar() : nullptr;
}

DevicePtr CVehicleBase::GetOtherInTwoDev(FleetHandle device) const {
    CAutoLock lock(&lock_);
    const std::span<const DevicePtr> list = List();
    // Searches from the end: with devices A and B, asking with A gives B and asking with B gives
    // A. A handle not in the list gives the last device.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if ((*it)->Handle() != device) return *it;
    }
    return nullptr;
}

int CVehicleBase::AnyDevice(int attribute) const {
    CAutoLock lock(&lock_);
    int any = 0;
    for (const DevicePtr& d : List()) {
        if (d->GetDevInt(attribute)) {
            any = 1;
            if (attribute != 59) break;  // the text-to-speech test asks every device
        }
    }
    return any;
}

DevicePtr CVehicleBase::FirstDeviceWith(int attribute) const {
    CAutoLock lock(&lock_);
    for (const DevicePtr& d : List()) {
        if (d->GetDevInt(attribute)) return d;
    }
    return nullptr;
}

void CVehicleBase::SetOnline(int value) {
    // Reaches the main device alone, whereas IsOnline asks the whole list; a vehicle can still be
    // online after SetOnline(0) because of its other device.
    if (const DevicePtr main = GetMainDevice()) main->SetOnline(value);
}

int CVehicleBase::IsExistMoudleChn(int n) const {
    const DevicePtr main = GetMainDevice();
    return main ? main->IsExistMoudleChn(n) : 0;
}

int CVehicleBase::IsExistMoudleIOIn(int n) const {
    const DevicePtr main = GetMainDevice();
    return main ? main->IsExistMoudleIOIn(n) : 0;
}

int CVehicleBase::IsExistMoudleIOOut(int n) const {
    const DevicePtr main = GetMainDevice();
    return main ? main->IsExistMoudleIOOut(n) : 0;
}

int CVehicleBase::IsEnableOpenVedio(int& reason) const {
    // The device that answers is the first with attribute 55, not necessarily the main one. Reason
    // 1 is set here when there is none; otherwise the device is given `reason` to fill.
    const DevicePtr video = FirstDeviceWith(55);
    if (!video) {
        reason = 1;
        return 0;
    }
    return video->IsEnableOpenVedio(reason);
}

// ---------------------------------------------------------------------------
// Running state and position rules

int CVehicleBase::UpdateVehiRunning(const _GPSVehicleState& state, int force) {
    // The vehicle's own status takes the state even if no device matches; the return value tells
    // only whether a device took it as well.
    status_.Update(state, force);
    CAutoLock lock(&lock_);
    const std::string_view idno = FieldText(state.szDevIDNO, sizeof state.szDevIDNO);
    for (const DevicePtr& d : List()) {
        const std::string_view other = FieldText(d->GetIDNOForChar(), 32);
        // Equal lengths are required first, so that strncasecmp covers both texts whole: ab12
        // matches AB12 but not AB123.
        if (other.size() == idno.size() && strncasecmp(other.data(), idno.data(), idno.size()) == 0) {
            d->UpdateVehiRunning(state, force);
            return 1;
        }
    }
    return 0;
}

const _GPSVehicleState* CVehicleBase::GetVehiRunning() const {
    const _GPSVehicleState* own = status_.Get();
    DevicePtr a, b;
    {
        CAutoLock lock(&lock_);
        // With fewer than two devices the vehicle's own status is the answer; with more than two,
        // just the first two are weighed.
        if (devices_.size() < 2) return own;
        a = List()[0];
        b = List()[1];
    }
    const _GPSVehicleState* ra = a->GetVehiRunning();
    const _GPSVehicleState* rb = b->GetVehiRunning();
    const bool va = IsValidGPS(ra->Gps) != 0;
    const bool vb = IsValidGPS(rb->Gps) != 0;
    const int oa = a->IsOnline();
    const int ob = b->IsOnline();
    // When both are online or both offline, a valid position beats an invalid one; if validity is
    // equal too, the times decide, and any answer other than -1 keeps the first device.
    if (oa == ob) {
        if (va == vb) return CompareGPSTimeEx(ra->Gps.Time, rb->Gps.Time) == -1 ? rb : ra;
        return vb ? rb : ra;
    }
    // One device is online. It wins if its position is valid, otherwise a valid position of the
    // offline one is used: first online but invalid, second offline but valid gives the second.
    // With neither valid the vehicle's own status is returned.
    if (oa && va) return ra;
    if (ob && vb) return rb;
    if (va) return ra;
    if (vb) return rb;
    return own;
}

_tagGPSTime CVehicleBase::GetVehiTime() const {
    _tagGPSTime time = status_.Get()->Gps.Time;
    DevicePtr a, b;
    {
        CAutoLock lock(&lock_);
        if (devices_.size() < 2) return time;
        a = List()[0];
        b = List()[1];
    }
    const _tagGPSTime ta = a->GetVehiRunning()->Gps.Time;
    const _tagGPSTime tb = b->GetVehiRunning()->Gps.Time;
    const int oa = a->IsOnline();
    const int ob = b->IsOnline();
    // Validity plays no part here, unlike in GetVehiRunning: if just one device is online, its
    // time is taken even when its position is invalid.
    if (oa != ob) return oa ? ta : tb;
    if (CompareGPSTimeEx(ta, tb) == -1) return tb;
    return time;
}

int CVehicleBase::IsVehiTimeSet() const {
    const _tagGPSTime t = GetVehiTime();
    // The year is stored as an offset from 2000, so year 0 alone is a real date; only together
    // with day 0 does it mean unset.
    return t.Year() != 0 || t.Day() != 0 ? 1 : 0;
}

std::wstring CVehicleBase::GetVehiTimeText() const {
    const _tagGPSTime t = GetVehiTime();
    if (t.Year() == 0 && t.Day() == 0) return {};
    wchar_t buffer[32];
    std::swprintf(buffer, 32, L"%04d-%02d-%02d %02d:%02d:%02d", t.Year() + 2000, t.Month(), t.Day(), t.Hour(),
                  t.Minute(), t.Second());
    return buffer;
}

int CVehicleBase::IsEnableGPS(const _GPSVehicleState& state) {
    if (COMMONSVRVER_IsSvrVerV6()) return 1;
    const std::string_view d = FieldText(state.szDevIDNO, sizeof state.szDevIDNO);
    const bool valid = IsValidGPS(state.Gps) != 0;
    // A view into sourceIDNO_, not a copy: it must not be read after setSource has changed that
    // string.
    const std::string_view source = sourceIDNO_;
    auto setSource = [&](std::string_view id) { sourceIDNO_.assign(id.substr(0, 259)); };
    // The first report settles the source even when its position is invalid; in that case the
    // invalid run starts with it.
    if (sourceChosen_ == 0) {
        setSource(d);
        if (!valid) {
            invalidStart_ = NowTick();
            ++invalidCount_;
        }
        ++sourceChosen_;
        return 1;
    }
    const std::wstring did(d.begin(), d.end());
    if (!valid) {
        int answer = 0;
        if (d == source) {
            answer = 1;
            // The start is stamped only while the count is zero, so further invalid reports do not
            // push back the 20000-tick limit tested below.
            if (invalidCount_ == 0) invalidStart_ = NowTick();
            DebugTrace(L"%ls invalid GPS from source device [%ls]", GetVehiName().c_str(), did.c_str());
        }
        ++invalidCount_;
        return answer;
    }
    if (d == source) {
        invalidCount_ = 0;
        invalidStart_ = 0;
        DebugTrace(L"%ls valid GPS from source device [%ls]", GetVehiName().c_str(), did.c_str());
        return 1;
    }
    // Another device takes over only with a valid report, once invalid reports have been counted
    // and 20000 ticks have passed. The unsigned difference survives a wrap of the counter: start
    // 4294967290 and now 19994 give 20000.
    if (invalidCount_ != 0 && static_cast<uint32_t>(NowTick() - invalidStart_) >= 20000u) {
        setSource(d);
        invalidCount_ = 0;
        invalidStart_ = 0;
        DebugTrace(L"%ls SUCCESS======= GPS DEVICE ID [%ls]", GetVehiName().c_str(), did.c_str());
        return 1;
    }
    return 0;
}

int CVehicleBase::GetLostInfo(_tagGPSTime& time, int& seconds) const {
    // On each return of 0 the caller's `time` and `seconds` are left as they were.
    if (!status_.HasDatedState() || IsOnline()) return 0;
    const _tagGPSTime gpsTime = GetVehiRunning()->Gps.Time;
    const int hours = COMMONINI_ReadIniInt(67);
    if (hours <= 0) return 0;
    // Both are local times: their calendar difference, without mktime's time zone
    // look-up (this runs for every offline device of a count).
    SYSTEMTIME now = NowLocal();
    now.wMilliseconds = 0;
    const int64_t elapsed = DiffSystemTimeSeconds(now, Vonvert2SystemTime(gpsTime));
    // The limit itself does not count as lost: with a setting of 2 hours, 7200 seconds gives 0 and
    // 7201 gives 1. Widening before the multiplication keeps a large setting from overflowing.
    if (elapsed <= static_cast<int64_t>(hours) * 3600) return 0;
    seconds = static_cast<int>(std::min<int64_t>(elapsed, INT32_MAX));
    time = gpsTime;
    return 1;
}

// ---------------------------------------------------------------------------
// Address parsing (fields under the vehicle lock)

CVehicleBase::Texts& CVehicleBase::TextsLocked() {
    if (!texts_) texts_ = std::make_unique<Texts>();
    return *texts_;
}

void CVehicleBase::SetGPSAddress(const std::wstring& text) {
    CAutoLock lock(&lock_);
    // An empty text does not create the block, since a missing block already reads as empty; once
    // the block exists, the empty text is stored and clears the old one. SetGPSCity and
    // SetClientText do the same.
    if (texts_ || !text.empty()) TextsLocked().address = text;
}

void CVehicleBase::SetGPSCity(const std::wstring& text) {
    CAutoLock lock(&lock_);
    if (texts_ || !text.empty()) TextsLocked().city = text;
}

std::wstring CVehicleBase::GetAddressText() const {
    CAutoLock lock(&lock_);
    return texts_ ? texts_->address : std::wstring();
}

std::wstring CVehicleBase::GetCityText() const {
    CAutoLock lock(&lock_);
    return texts_ ? texts_->city : std::wstring();
}

std::wstring CVehicleBase::GetGPSAddress() const {
    const _tagGPSVehicleGps& gps = status_.Get()->Gps;
    // A non-zero answer shows the fixed text even if an address is stored. Otherwise the stored
    // address is used, with the formatted position standing in while there is none.
    if (IsValidLastGPS(gps)) return Lang(20085);
    std::wstring address = GetAddressText();
    return address.empty() ? FormatGPSToStr(gps) : address;
}

std::wstring CVehicleBase::GetGPSCity() const {
    if (IsValidLastGPS(status_.Get()->Gps)) return Lang(20085);
    std::wstring city = GetCityText();
    return city.empty() ? Lang(20085) : city;
}

int CVehicleBase::GetParseAddressState() const {
    CAutoLock lock(&lock_);
    return parseState_;
}

void CVehicleBase::SetParseAddressState(int value) {
    CAutoLock lock(&lock_);
    parseState_ = value;
}

void CVehicleBase::SetParseAddressSuc(int success) {
    CAutoLock lock(&lock_);
    if (success) {
        parseFailures_ = 0;
    } else if (++parseFailures_ > 2) {
        if (texts_) texts_->address.clear();
    }
}

int CVehicleBase::NoParseFailure() const {
    CAutoLock lock(&lock_);
    return parseFailures_ < 1 ? 1 : 0;
}

void CVehicleBase::SetParseAddressGps(int longitude, int latitude) {
    parsedLng_ = longitude;
    parsedLat_ = latitude;
}

int CVehicleBase::IsParseAddressGpsSame(int longitude, int latitude) const {
    return parsedLng_ == longitude && parsedLat_ == latitude ? 1 : 0;
}

void CVehicleBase::ParseCurGPS() {
    const _tagGPSVehicleGps& gps = status_.Get()->Gps;
    // The user pointer carries the handle, not the address: a reload may delete
    // the vehicle before the result comes, which is then dropped.
    void* user = reinterpret_cast<void*>(static_cast<uintptr_t>(Handle()));
    // The vehicle id travels along so that OnAddressParsed can compare it with the vehicle the
    // handle leads to. If 0 comes back, the parse state is reset here, as the callback does on a
    // result; a non-zero state is set by callers through SetParseAddressState.
    if (QueueAddressParse(&CVehicleBase::OnAddressParsed, user, GetVehiID(), gps.nLongitude, gps.nLatitude) == 0) {
        SetParseAddressState(0);
    }
}

void CVehicleBase::OnAddressParsed(int result, const wchar_t* address, const wchar_t* /*city*/, int userValue,
                                   void* user) {
    const auto handle = static_cast<FleetHandle>(reinterpret_cast<uintptr_t>(user));
    const std::shared_ptr<CVehicleBase> vehicle = Resolve<CVehicleBase>(handle);
    if (!vehicle || vehicle->GetVehiID() != userValue) return;  // gone, or another object now
    // An empty or null address counts as a failure even when the result code is non-zero.
    const bool success = result != 0 && address != nullptr && address[0] != 0;
    // Held to the end, so address, state and failure count change together; SetParseAddressSuc
    // locks again, which needs the recursive lock. `vehicle` is declared earlier and so outlives
    // the lock guard.
    CAutoLock lock(&vehicle->lock_);
    if (success) vehicle->TextsLocked().address = address;
    vehicle->parseState_ = 0;
    vehicle->SetParseAddressSuc(success ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Client texts

void CVehicleBase::SetClientText(ClientText which, const std::wstring& text) {
    // The value indexes a fixed array, so one outside the enumeration is ignored here and read as
    // empty in GetClientText.
    if (which < 0 || which >= kClientTextCount) return;
    CAutoLock lock(&lock_);
    if (texts_ || !text.empty()) TextsLocked().client[which] = text;
}

std::wstring CVehicleBase::GetClientText(ClientText which) const {
    if (which < 0 || which >= kClientTextCount) return {};
    CAutoLock lock(&lock_);
    return texts_ ? texts_->client[which] : std::wstring();
}

void CVehicleBase::SetGPSVehicleStateExData(const _tagGPSVehicleStateExDataAlarm& data) {
    CAutoLock lock(&lock_);
    if (exAlarm_) {
        *exAlarm_ = data;
    } else {
        exAlarm_ = std::make_unique<_tagGPSVehicleStateExDataAlarm>(data);
    }
}

_tagGPSVehicleStateExDataAlarm CVehicleBase::GetGPSVehicleStateExData() const {
    CAutoLock lock(&lock_);
    // Returns a copy, so the caller can use it without the lock; before any data is set it is a
    // value-initialised record.
    return exAlarm_ ? *exAlarm_ : _tagGPSVehicleStateExDataAlarm{};
}

// ---------------------------------------------------------------------------
// Factory

CFactoryVehicle& CFactoryVehicle::Instance() {
    // Built on the first call; the language makes that initialisation run once even when several
    // threads arrive together.
    static CFactoryVehicle factory;
    return factory;
}

std::shared_ptr<CVehicleBase> CFactoryVehicle::CreateObject(int /*kind*/) const { return MakeObject<CVehicleBase>(); }

}  // namespace fleetbase::fleet
