/*
 * Moves fleet records between their little-endian byte form and structs, and turns record texts
 * and times into forms the rest of the program uses. Each Decode resets its record, checks the
 * input length, then reads field after field through one moving cursor; Encode writes the same
 * fields in the same order, so the two lists must change together. The GPS block has one shared
 * reader and writer, used alone and inside the vehicle state. The text helpers join texts stored
 * in two fields, and the converter at the end rewrites a device record's UTF-8 fields in place,
 * picking the name tables by device type.
 */
#include "fleetbase/fleet/gps_records.h"

#include <cmath>
#include <cstdlib>
#include <cwchar>

#include "fleetbase/common_settings.h"
#include "port/codepage.h"

namespace {

// Little-endian readers and writers over a byte cursor.
class LeReader {
public:
    // The cursor has no end and checks no bounds: the caller must first make sure that the whole
    // record is there, as each Decode does.
    explicit LeReader(const uint8_t* p) : p_(p) {}
    uint32_t U32() {
        // Each byte is widened to 32 bits before its shift, so a high top byte cannot run into the
        // sign bit of an int. Bytes 10 27 00 00 (hex) give 0x2710 = 10000, whatever the byte order
        // or alignment rules of the host.
        const uint32_t v = uint32_t(p_[0]) | uint32_t(p_[1]) << 8 | uint32_t(p_[2]) << 16 | uint32_t(p_[3]) << 24;
        p_ += 4;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    int16_t I16() {
        // Assembled unsigned, then reinterpreted as signed: bytes F6 FF (hex) give 65526, which
        // becomes -10.
        const auto v = static_cast<uint16_t>(p_[0] | p_[1] << 8);
        p_ += 2;
        return static_cast<int16_t>(v);
    }
    uint8_t U8() { return *p_++; }
    int8_t I8() { return static_cast<int8_t>(*p_++); }
    template <size_t N>
    void Bytes(char (&out)[N]) {
        // N comes from the array's type, so the field's declared width also sets how far the
        // cursor moves; resizing a field in the struct shifts everything read after it. The bytes
        // are copied raw and no terminating zero is added.
        std::memcpy(out, p_, N);
        p_ += N;
    }
    template <size_t N>
    void Bytes(uint8_t (&out)[N]) {
        std::memcpy(out, p_, N);
        p_ += N;
    }
    const uint8_t* Pos() const { return p_; }

private:
    const uint8_t* p_;
};

class LeWriter {
public:
    // The writer checks no bounds either: the target must have room for everything the Encode
    // using it writes.
    explicit LeWriter(uint8_t* p) : p_(p) {}
    void U32(uint32_t v) {
        p_[0] = uint8_t(v);
        p_[1] = uint8_t(v >> 8);
        p_[2] = uint8_t(v >> 16);
        p_[3] = uint8_t(v >> 24);
        p_ += 4;
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void I16(int16_t v) {
        const auto u = static_cast<uint16_t>(v);
        p_[0] = uint8_t(u);
        p_[1] = uint8_t(u >> 8);
        p_ += 2;
    }
    void U8(uint8_t v) { *p_++ = v; }
    void I8(int8_t v) { *p_++ = static_cast<uint8_t>(v); }
    template <size_t N>
    void Bytes(const char (&in)[N]) {
        std::memcpy(p_, in, N);
        p_ += N;
    }
    template <size_t N>
    void Bytes(const uint8_t (&in)[N]) {
        std::memcpy(p_, in, N);
        p_ += N;
    }

private:
    uint8_t* p_;
};

// The pointer borrows the view's memory, so the bytes must stay alive while a reader walks them.
const uint8_t* Data(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The order of the reads is the byte layout. Reserved bytes are kept rather than skipped, so that
// decoding and encoding a record gives them back unchanged.
void ReadGps(LeReader& r, _tagGPSVehicleGps& g) {
    g.Time.uiTime = r.U32();
    g.uiSpeed = r.U32();
    g.uiMileage = r.U32();
    g.uiDirection = r.U32();
    g.uiStatus1 = r.U32();
    g.uiStatus2 = r.U32();
    g.uiIOStatus = r.U32();
    g.uiAlarm = r.U32();
    for (auto& t : g.sTemperature) t = r.I16();
    g.nLongitude = r.I32();
    g.nLatitude = r.I32();
    r.Bytes(g.reserved48);
    g.nParkTime = r.I32();
    r.Bytes(g.reserved56);
    g.uiOBD = r.U32();
    r.Bytes(g.reserved68);
}

// Mirrors ReadGps field by field; a difference in order or width would shift every later field,
// and in a vehicle state too.
void WriteGps(LeWriter& w, const _tagGPSVehicleGps& g) {
    w.U32(g.Time.uiTime);
    w.U32(g.uiSpeed);
    w.U32(g.uiMileage);
    w.U32(g.uiDirection);
    w.U32(g.uiStatus1);
    w.U32(g.uiStatus2);
    w.U32(g.uiIOStatus);
    w.U32(g.uiAlarm);
    for (auto t : g.sTemperature) w.I16(t);
    w.I32(g.nLongitude);
    w.I32(g.nLatitude);
    w.Bytes(g.reserved48);
    w.I32(g.nParkTime);
    w.Bytes(g.reserved56);
    w.U32(g.uiOBD);
    w.Bytes(g.reserved68);
}

}  // namespace

// ---------------------------------------------------------------------------
// Decoding and encoding

bool _tagGPSVehicleGps::Decode(std::string_view bytes) {
    *this = _tagGPSVehicleGps{};
    // The struct's size serves as the record's byte length, so padding or a new field in the
    // struct changes which inputs are accepted. Short input leaves the freshly reset record, with
    // nothing of its former content; bytes beyond the record are ignored.
    if (bytes.size() < sizeof(_tagGPSVehicleGps)) return false;
    LeReader r(Data(bytes));
    ReadGps(r, *this);
    return true;
}

// The caller provides at least sizeof(_tagGPSVehicleGps) bytes at `out`.
void _tagGPSVehicleGps::Encode(uint8_t* out) const {
    LeWriter w(out);
    WriteGps(w, *this);
}

bool _GPSVehicleState::Decode(std::string_view bytes) {
    *this = _GPSVehicleState{};
    if (bytes.size() < sizeof(_GPSVehicleState)) return false;
    LeReader r(Data(bytes));
    // The device's IDNO text comes first and the GPS block follows directly after it.
    r.Bytes(szDevIDNO);
    ReadGps(r, Gps);
    return true;
}

void _GPSVehicleState::Encode(uint8_t* out) const {
    LeWriter w(out);
    w.Bytes(szDevIDNO);
    WriteGps(w, Gps);
}

bool _tagGPSVehiDevRelation::Decode(std::string_view bytes) {
    *this = _tagGPSVehiDevRelation{};
    if (bytes.size() < sizeof(_tagGPSVehiDevRelation)) return false;
    LeReader r(Data(bytes));
    nID = r.I32();
    r.Bytes(szVehiIDNO);
    r.Bytes(szDevIDNO);
    r.Bytes(szSIM);
    r.Bytes(szChnList);
    r.Bytes(szIOInList);
    r.Bytes(szIOOutList);
    r.Bytes(szList4);
    uiAbility = r.U32();
    nDevType = r.I32();
    nValue252 = r.I32();
    ucMainDev = r.U8();
    ucProtocol = r.U8();
    cValue258 = r.I8();
    ucDiskType = r.U8();
    ucFactoryType = r.U8();
    ucValue261 = r.U8();
    ucFixGPS1 = r.U8();
    ucFixGPS2 = r.U8();
    nOnline = r.I32();
    nFixGPS3 = r.I32();
    nFixGPS4 = r.I32();
    r.Bytes(PerDev);
    return true;
}

void _tagGPSVehiDevRelation::Encode(uint8_t* out) const {
    LeWriter w(out);
    w.I32(nID);
    w.Bytes(szVehiIDNO);
    w.Bytes(szDevIDNO);
    w.Bytes(szSIM);
    w.Bytes(szChnList);
    w.Bytes(szIOInList);
    w.Bytes(szIOOutList);
    w.Bytes(szList4);
    w.U32(uiAbility);
    w.I32(nDevType);
    w.I32(nValue252);
    w.U8(ucMainDev);
    w.U8(ucProtocol);
    w.I8(cValue258);
    w.U8(ucDiskType);
    w.U8(ucFactoryType);
    w.U8(ucValue261);
    w.U8(ucFixGPS1);
    w.U8(ucFixGPS2);
    w.I32(nOnline);
    w.I32(nFixGPS3);
    w.I32(nFixGPS4);
    w.Bytes(PerDev);
}

bool _tagGPSDevInfo::Decode(std::string_view bytes) {
    *this = _tagGPSDevInfo{};
    if (bytes.size() < sizeof(_tagGPSDevInfo)) return false;
    LeReader r(Data(bytes));
    nID = r.I32();
    r.Bytes(szIDNO);
    r.Bytes(szName);
    r.Bytes(szSIM);
    nDevType = r.I32();
    nValue88 = r.I32();
    nGroupID = r.I32();
    nOnline = r.I32();
    uiAbility = r.U32();
    ucChnCount = r.U8();
    ucIOInCount = r.U8();
    // This continuation of the name starts at byte 106. ChangeDevInfoFromUTF8ToAsic addresses it,
    // the IDNO (4), the name (36) and the SIM (68) by these numeric offsets, so moving a field
    // means changing them there as well.
    r.Bytes(szNameEx);
    ucProtocol = r.U8();
    cValue201 = r.I8();
    ucDiskType = r.U8();
    ucFactoryType = r.U8();
    ucValue204 = r.U8();
    reserved205 = r.U8();
    ucFixGPS1 = r.U8();
    ucFixGPS2 = r.U8();
    nFixGPS3 = r.I32();
    nFixGPS4 = r.I32();
    ucFeeFlag = r.U8();
    reserved217 = r.U8();
    cFeeMonths = r.I8();
    cFeeDays = r.I8();
    uiFeeStart = r.U32();
    r.Bytes(reserved224);
    // Taken as one raw block, because its division into texts depends on nDevType.
    r.Bytes(NameTables);
    return true;
}

void _tagGPSDevInfo::Encode(uint8_t* out) const {
    LeWriter w(out);
    w.I32(nID);
    w.Bytes(szIDNO);
    w.Bytes(szName);
    w.Bytes(szSIM);
    w.I32(nDevType);
    w.I32(nValue88);
    w.I32(nGroupID);
    w.I32(nOnline);
    w.U32(uiAbility);
    w.U8(ucChnCount);
    w.U8(ucIOInCount);
    w.Bytes(szNameEx);
    w.U8(ucProtocol);
    w.I8(cValue201);
    w.U8(ucDiskType);
    w.U8(ucFactoryType);
    w.U8(ucValue204);
    w.U8(reserved205);
    w.U8(ucFixGPS1);
    w.U8(ucFixGPS2);
    w.I32(nFixGPS3);
    w.I32(nFixGPS4);
    w.U8(ucFeeFlag);
    w.U8(reserved217);
    w.I8(cFeeMonths);
    w.I8(cFeeDays);
    w.U32(uiFeeStart);
    w.Bytes(reserved224);
    w.Bytes(NameTables);
}

bool _tagGPSDEVGroup::Decode(std::string_view bytes) {
    *this = _tagGPSDEVGroup{};
    if (bytes.size() < sizeof(_tagGPSDEVGroup)) return false;
    LeReader r(Data(bytes));
    nID = r.I32();
    r.Bytes(szName);
    nParentID = r.I32();
    r.Bytes(szNameEx);
    cGroupClass = r.I8();
    r.Bytes(reserved89);
    return true;
}

void _tagGPSDEVGroup::Encode(uint8_t* out) const {
    LeWriter w(out);
    w.I32(nID);
    w.Bytes(szName);
    w.I32(nParentID);
    w.Bytes(szNameEx);
    w.I8(cGroupClass);
    w.Bytes(reserved89);
}

bool _tagGPSVehicleStateExDataAlarm::Decode(std::string_view bytes) {
    *this = _tagGPSVehicleStateExDataAlarm{};
    if (bytes.size() < sizeof(_tagGPSVehicleStateExDataAlarm)) return false;
    LeReader r(Data(bytes));
    nFlags = r.I32();
    nKindA = r.I32();
    nValueA = r.I32();
    r.Bytes(reserved12);
    nKindB = r.I32();
    nValueB = r.I32();
    nSelectorB = r.I32();
    r.Bytes(reserved32);
    nValueC1 = r.I32();
    nValueC2 = r.I32();
    nKindC = r.I32();
    r.Bytes(reserved48);
    return true;
}

void _tagGPSVehicleStateExDataAlarm::Encode(uint8_t* out) const {
    LeWriter w(out);
    w.I32(nFlags);
    w.I32(nKindA);
    w.I32(nValueA);
    w.Bytes(reserved12);
    w.I32(nKindB);
    w.I32(nValueB);
    w.I32(nSelectorB);
    w.Bytes(reserved32);
    w.I32(nValueC1);
    w.I32(nValueC2);
    w.I32(nKindC);
    w.Bytes(reserved48);
}

// ---------------------------------------------------------------------------
// Texts

namespace fleetbase::fleet {

std::string JoinSplitText(const char* primary, size_t primaryUsed, const char* continuation,
                          size_t continuationWidth, size_t bufferSize) {
    // The buffer starts all zero and its last byte is never written, so the joined text stays
    // terminated.
    std::string buffer(bufferSize, '\0');
    if (bufferSize == 0) return buffer;
    const size_t first = std::min(primaryUsed, bufferSize - 1);
    std::memcpy(buffer.data(), primary, first);
    const std::string_view rest = FieldText(continuation, continuationWidth);
    // The continuation goes to offset `first` whatever the length of the text in the primary
    // field; a gap left by a short primary is not closed up. For the display name, 31 primary
    // bytes in a buffer of 126 leave room for 94, just the continuation's width.
    if (!rest.empty() && first < bufferSize - 1) {
        const size_t room = bufferSize - 1 - first;
        std::memcpy(buffer.data() + first, continuation, std::min(continuationWidth, room));
    }
    buffer.resize(FieldText(buffer.data(), buffer.size()).size());
    return buffer;
}

std::wstring RecordText(std::string_view text, bool utf8, size_t maxChars) {
    std::wstring wide = port::NarrowToWide(text, utf8);
    // The limit counts wide characters after the conversion and applies to UTF-8 text alone; 0
    // means no limit.
    if (utf8 && maxChars > 0 && wide.size() > maxChars) wide.resize(maxChars);
    return wide;
}

bool IsUtf8Mode() { return COMMONAPP_GetAppInfo().cUtf8 != 0; }

}  // namespace fleetbase::fleet

// ---------------------------------------------------------------------------
// Exported helpers

int IsValidGPS(const _tagGPSVehicleGps& gps) {
    // A fix with either coordinate exactly 0 counts as invalid, even when the other one is set.
    return gps.IsFixValid() && gps.nLongitude != 0 && gps.nLatitude != 0 ? 1 : 0;
}

int IsValidLastGPS(const _tagGPSVehicleGps& gps) { return gps.IsLastPosition() ? 1 : 0; }

SYSTEMTIME Vonvert2SystemTime(const _tagGPSTime& time) {
    SYSTEMTIME st;
    TaskTimeToSystemTime(time, st);
    // TaskTimeToSystemTime leaves these two fields untouched, so they are set here to keep the
    // result free of uninitialized values. The weekday is not computed: 0 here does not mean
    // Sunday.
    st.wDayOfWeek = 0;
    st.wMilliseconds = 0;
    return st;
}

void TaskTimeToSystemTime(const _tagGPSTime& time, SYSTEMTIME& out) {
    // The record counts years from 2000, so 24 becomes 2024.
    out.wYear = static_cast<uint16_t>(time.Year() + 2000);
    out.wMonth = static_cast<uint16_t>(time.Month());
    out.wDay = static_cast<uint16_t>(time.Day());
    out.wHour = static_cast<uint16_t>(time.Hour());
    out.wMinute = static_cast<uint16_t>(time.Minute());
    out.wSecond = static_cast<uint16_t>(time.Second());
}

// Compares instead of subtracting, since an unsigned difference wraps: 1 - 2 would be 4294967295.
int CompareData(const unsigned& a, const unsigned& b) { return a > b ? 1 : (a < b ? -1 : 0); }

int CompareGPSTimeEx(const _tagGPSTime& a, const _tagGPSTime& b) {
    const unsigned fa[] = {unsigned(a.Year()), unsigned(a.Month()),  unsigned(a.Day()),
                           unsigned(a.Hour()), unsigned(a.Minute()), unsigned(a.Second())};
    const unsigned fb[] = {unsigned(b.Year()), unsigned(b.Month()),  unsigned(b.Day()),
                           unsigned(b.Hour()), unsigned(b.Minute()), unsigned(b.Second())};
    // Fields run from year down to second and the first difference decides: 23:59:59 on the 1st is
    // before 00:00:00 on the 2nd, because the day is compared before the hour.
    for (size_t i = 0; i < 6; ++i) {
        const int c = CompareData(fa[i], fb[i]);
        if (c != 0) return c;
    }
    return 0;
}

int FormatStrToInt(const wchar_t* text) {
    if (text == nullptr) return 0;
    // Reads a leading number and ignores what follows it; text without a number gives 0, the same
    // result as null or an out-of-range value.
    const double degrees = std::wcstod(text, nullptr);
    const double scaled = degrees * 1000000.0;
    // Checked before the cast, because converting a double that does not fit an int is undefined.
    // The lower bound is one below the smallest int, as truncation brings anything above it back
    // into range.
    if (!std::isfinite(scaled) || scaled >= 2147483648.0 || scaled <= -2147483649.0) return 0;
    // "113.5" gives 113500000, and "-1.9999999" gives -1999999, not -2000000.
    return static_cast<int>(scaled);  // truncation toward zero
}

namespace {

// Converts one UTF-8 field of `width` bytes in place into the legacy code page,
// cut on a character so that a terminating zero fits.
void ConvertField(_tagGPSDevInfo& rec, size_t offset, size_t width) {
    char* field = rec.At(offset);
    // The converted text is a string of its own, so writing it back over the field it was read
    // from does no harm.
    const std::string ansi = port::Utf8ToAnsi(fleetbase::fleet::FieldText(field, width));
    port::CopyToField(field, width, ansi, false);
}

void ConvertFields(_tagGPSDevInfo& rec, size_t offset, size_t count, size_t width) {
    for (size_t i = 0; i < count; ++i) ConvertField(rec, offset + i * width, width);
}

// A split text: the joined UTF-8 text is converted once and split again on a
// character of the legacy code page: the primary field takes at most
// `primaryUsed` bytes, the continuation the rest (each standalone, zero-terminated).
void ConvertSplit(_tagGPSDevInfo& rec, size_t primary, size_t primaryWidth, size_t primaryUsed, size_t cont,
                  size_t contWidth, size_t bufferSize) {
    // Both parts are joined before converting because a UTF-8 character may be split between the
    // two fields; converted separately, its halves would be lost.
    const std::string joined =
        fleetbase::fleet::JoinSplitText(rec.At(primary), primaryUsed, rec.At(cont), contWidth, bufferSize);
    const std::string ansi = port::Utf8ToAnsi(joined);
    const std::string head = port::TruncateAnsi(ansi, std::min(primaryUsed, primaryWidth - 1));
    port::CopyToField(rec.At(primary), primaryWidth, head, false);
    // Continues exactly where the head ended. A converted display name of 40 single-byte
    // characters puts 31 in the primary field and 9 here.
    port::CopyToField(rec.At(cont), contWidth, std::string_view(ansi).substr(head.size()), false);
}

}  // namespace

void ChangeDevInfoFromUTF8ToAsic(_tagGPSDevInfo* out, const _tagGPSDevInfo* in) {
    if (out == nullptr || in == nullptr) return;
    // `out` may be the same record as `in`, but the two must not partly overlap. Nothing marks a
    // record as converted, so a second pass would read legacy text as UTF-8: convert each record
    // once.
    if (out != in) std::memcpy(static_cast<void*>(out), in, sizeof(_tagGPSDevInfo));
    _tagGPSDevInfo& rec = *out;
    using namespace devinfo;
    ConvertField(rec, 4, 32);                 // identity
    // The buffer of 126 is 31 + 94 bytes plus the terminating zero.
    ConvertSplit(rec, 36, 32, 31, 106, 94, 126);  // display name (name + continuation)
    ConvertField(rec, 68, 16);                // SIM
    // The type decides how the name tables are divided, so a text may be converted only under its
    // own type's layout. Types 1 and 3 differ in where their channel names lie and then share the
    // tables below the switch; unknown types keep their tables as they came.
    switch (rec.nDevType) {
        case 1:
            ConvertFields(rec, kChnName, 12, kNameLen);
            break;
        case 3:
            ConvertFields(rec, kChnNameDvs, 12, kNameLen);
            break;
        case 2:
            // The simple kind keeps its own fields in the name tables.
            ConvertField(rec, 233, 19);
            // The four fields of this kind adjoin: 233 + 19 = 252, 252 + 16 = 268, 268 + 64 = 332.
            ConvertField(rec, 252, 16);
            ConvertField(rec, 268, 64);
            ConvertField(rec, 332, 256);
            return;
        default:
            return;
    }
    // The tables a vehicle reads for types 1 and 3.
    ConvertFields(rec, kIOInName9, 4, kNameLen);
    ConvertFields(rec, kIOInName1, 8, kNameLen);
    ConvertFields(rec, kTempName, 4, kNameLen);
    for (size_t off : {kText13, kPlateBrand, kPlateType, kVehiNature, kDriver, kTelephone}) {
        ConvertField(rec, off, kNameLen);
    }
    // Sized like the display name: 15 + 44 bytes plus the terminating zero make 60.
    ConvertSplit(rec, kCombined, 16, 15, kCombinedEx, 44, 60);
}
