/*
 * Builds and reads the texts and byte records of the device commands, without sending anything
 * itself. Operator text is first narrowed by ExactNarrow, which refuses what the target encoding
 * cannot hold. EncodeDeviceText then cuts long text to the limit of the chosen call, while
 * EncodeFieldText, used for dispatch, leaves the bytes empty instead. The other functions write
 * SMS command lines, fixed-size rename, status and dispatch records with little-endian numbers,
 * log entries and window titles.
 */
#include "devcmd_text.h"

#include <cstring>
#include <optional>
#include <vector>

#include "foundation/helpers.h"
#include "foundation/language.h"
#include "port/codepage.h"

namespace fddevcmd {

namespace {
QString Lang(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }
}  // namespace

TextCall TextCallOf(const TextOptions& o) {
    // utf8 is tested first, so with 0 the level does not matter. SendEx needs utf8 1 and level 0;
    // the rest, such as utf8 1 with level 2, falls to SendMoreEx.
    if (o.utf8 == 0) return TextCall::Send;
    if (o.utf8 == 1 && o.level == 0) return TextCall::SendEx;
    return TextCall::SendMoreEx;
}

size_t TextByteLimit(TextCall call) { return call == TextCall::SendMoreEx ? 1024 : 255; }

std::optional<std::string> ExactNarrow(const std::wstring& text, bool utf8) {
    // the platform copies up to the first zero: a text holding one would arrive cut
    if (text.find(L'\0') != std::wstring::npos) return std::nullopt;
    std::string bytes = utf8 ? port::WideToUtf8(text) : port::WideToAnsi(text);
    // the conversions put '?' for what they cannot hold: only a text that reads back
    // the same is the text the operator typed
    const std::wstring back = utf8 ? port::Utf8ToWide(bytes) : port::AnsiToWide(bytes);
    // A '?' the operator typed reads back as itself and passes; one put in for another character
    // does not match and is refused.
    if (back != text || bytes.find('\0') != std::string::npos) return std::nullopt;
    return bytes;
}

FieldText EncodeFieldText(const std::wstring& text, bool utf8, size_t limit) {
    FieldText out;
    out.limit = limit;
    std::optional<std::string> bytes = ExactNarrow(text, utf8);
    if (!bytes) {
        out.exact = false;
        return out;
    }
    out.needed = bytes->size();
    // Text that is too long is not cut: 300 bytes against a limit of 255 leave needed at 300 and
    // bytes empty, so the caller can say how much is too much.
    if (out.needed <= limit) out.bytes = std::move(*bytes);
    return out;
}

DeviceText EncodeDeviceText(const std::wstring& text, const TextOptions& o) {
    DeviceText out;
    out.call = TextCallOf(o);
    const size_t limit = TextByteLimit(out.call);
    // Only SendEx carries UTF-8. SendMoreEx uses the ANSI code page although its options may have
    // utf8 set, and DecodeDeviceText makes the same choice.
    const bool utf8 = out.call == TextCall::SendEx;
    std::optional<std::string> full = ExactNarrow(text, utf8);
    if (!full) {
        out.exact = false;
        // The text is refused, but the size of its lossy conversion is still reported.
        out.needed = (utf8 ? port::WideToUtf8(text) : port::WideToAnsi(text)).size();
        return out;
    }
    // Holds the size before the cut, so needed greater than the size of bytes shows that the end
    // was lost.
    out.needed = full->size();
    if (utf8) out.bytes = std::string(port::TruncateUtf8(*full, limit));
    else out.bytes = port::TruncateAnsi(*full, limit);
    return out;
}

std::wstring DecodeDeviceText(const char* text, const TextOptions& o) {
    if (!text) return {};
    if (TextCallOf(o) == TextCall::SendEx) {
        const std::wstring w = port::Utf8ToWide(text);
        return w.substr(0, 2048);
    }
    const std::wstring w = port::AnsiToWide(text);
    // Only the two extended calls are cut, counted in wide characters after decoding.
    return TextCallOf(o) == TextCall::Send ? w : w.substr(0, 1024);
}

// Counts characters, whereas TextByteLimit counts bytes: 200 characters of three UTF-8 bytes each
// pass here, but their 600 bytes are cut for SendEx.
int TextCharLimit(const TextOptions& o) { return o.level > 0 ? 1024 : 255; }

int CountLogLines(const QString& log) { return log.isEmpty() ? 0 : int(log.count(u'\n')) + 1; }

QString AppendLogEntry(const QString& log, const QString& text, const QDateTime& now) {
    if (text.isEmpty()) return log;
    // The log starts afresh once it has more than 500 lines: 500 are kept, 501 are dropped whole.
    // An entry adds at least two lines, the time and the text.
    QString out = CountLogLines(log) > 500 ? QString() : log;
    const QString entry = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("\r\n") + text;
    if (!out.isEmpty()) out += QStringLiteral("\r\n");
    return out + entry;
}

// ---- short-message commands ----

std::wstring BuildSmsCommand(SmsCommand kind, const SmsFields& f) {
    const std::wstring receipt = f.receipt ? L"1," + f.phone : std::wstring(L"0,110");
    // User "u", password "p", no receipt and a restart with delays 5 and 10 give
    // "*u,p,0,110,REBOOT:5,10".
    std::wstring t = L"*" + f.user + L"," + f.password + L",";
    switch (kind) {
    case SmsCommand::Restart: t += receipt + L",REBOOT:" + f.closeDelay + L"," + f.restartDelay; break;
    case SmsCommand::SetCentre: t += receipt + L",SETIP:" + f.address + L":" + f.port; break;
    case SmsCommand::MobileData: t += receipt + L",SET3G:" + (f.mobileChoice == 0 ? L"ON" : L"OFF"); break;
    case SmsCommand::QueryState:
        // A state query is answered by message, so it names the phone whatever f.receipt says.
        t += L"1," + f.phone + L",GETSTATE:" + (f.stateKind == 0 ? L"VIDEO" : L"3G");
        break;
    case SmsCommand::ChangeNumber: t += receipt + L",SETNUM:" + f.number; break;
    }
    return t;
}

int SmsCommandValue(SmsCommand kind) { return kind == SmsCommand::Restart ? 11 : 9; }

bool HasSmsSeparator(const std::wstring& field) { return field.find_first_of(L",*") != std::wstring::npos; }

bool SmsFieldsClean(SmsCommand kind, const SmsFields& f) {
    // Collects just the fields BuildSmsCommand writes for this kind, so the two must change
    // together. A comma or star inside a value would shift the fields after it.
    std::vector<const std::wstring*> fields = {&f.user, &f.password};
    if (f.receipt || kind == SmsCommand::QueryState) fields.push_back(&f.phone);
    if (kind == SmsCommand::Restart) fields.insert(fields.end(), {&f.closeDelay, &f.restartDelay});
    if (kind == SmsCommand::SetCentre) fields.insert(fields.end(), {&f.address, &f.port});
    if (kind == SmsCommand::ChangeNumber) fields.push_back(&f.number);
    for (const std::wstring* s : fields)
        if (HasSmsSeparator(*s)) return false;
    return true;
}

// ---- user-transparent requests ----

std::array<uint8_t, kRenameRequestSize> MakeRenameRequest(bool v7, fleetbase::VehicleId vehicleId,
                                                                const std::string& utf8Name) {
    std::array<uint8_t, kRenameRequestSize> r{};
    // Nine characters are copied without a terminator, and byte 9 stays zero. The id follows at
    // 10, where 258 is stored as 02 01 00 00, and the name at 14.
    std::memcpy(r.data(), v7 ? "@RENAMEV7" : "@RENAMEV6", 9);
    const uint32_t id = uint32_t(vehicleId.value);
    for (int i = 0; i < 4; ++i) r[size_t(10 + i)] = uint8_t(id >> (8 * i));
    const std::string_view name = port::TruncateUtf8(utf8Name, kRenameRequestSize - 14);
    std::memcpy(r.data() + 14, name.data(), name.size());
    return r;
}

std::optional<int32_t> ParseRenameReply(const void* body, int length) {
    // A missing or short body gives no value, which keeps it apart from a real reply of 0.
    if (!body || length < 4) return std::nullopt;
    const auto* p = static_cast<const uint8_t*>(body);
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

std::array<uint8_t, kStatusRequestSize> MakeStatusRequest(int status, fleetbase::DeviceId deviceId) {
    std::array<uint8_t, kStatusRequestSize> r{};
    const std::string text = "@#,1," + std::to_string(status) + "," + std::to_string(deviceId.value);
    // Status 3 for device 77 reads "@#,1,3,77". Copying at most size - 1 bytes leaves a closing
    // zero.
    std::memcpy(r.data(), text.data(), std::min(text.size(), r.size() - 1));
    return r;
}

// ---- dispatch ----

FieldText DispatchText(const std::wstring& text) { return EncodeFieldText(text, false, kDispatchTextMax); }

std::optional<DispatchRecord> MakeDispatchRecord(const std::string& id, int32_t lngE6, int32_t latE6,
                                                 const std::wstring& text) {
    // the text field is 256 bytes and the platform keeps them all: 255 and a zero
    const FieldText narrow = DispatchText(text);
    if (!narrow.fits()) return std::nullopt;
    DispatchRecord r{};
    // At most 39 bytes are copied, so the 40-byte id field ends with a zero. The numbers follow at
    // 40, 44 and 48, and the text at 52.
    std::memcpy(r.data(), id.data(), std::min<size_t>(id.size(), 39));
    auto put = [&](size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i) r[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
    };
    put(40, 1);
    put(44, lngE6);
    put(48, latE6);
    std::memcpy(r.data() + 52, narrow.bytes.data(), narrow.bytes.size());
    return r;
}

std::string DispatchIdOf(const void* record) {
    if (!record) return {};
    const char* p = static_cast<const char*>(record);
    // The length is bounded by the field, so an id filling all 40 bytes is read without running
    // into the number behind it.
    return std::string(p, strnlen(p, 40));
}

std::string NewDispatchId() { return port::WideToUtf8(::MakeGuidString()); }

// ---- vehicle control ----

QString ControlTitle(int type, int value, const QString& vehicleName) {
    QString title;
    switch (type) {
    case 1: title = Lang(16070); break;
    case 2: title = Lang(16071); break;
    case 3: title = Lang(16072); break;
    case 4: title = Lang(16073); break;
    case 5: title = Lang(16074); break;
    case 6: title = Lang(16075); break;
    case 7: title = Lang(64100); break;
    case 8: title = Lang(64101); break;
    case 9: title = Lang(16068); break;
    case 10: title = Lang(16069); break;
    case 13: title = Lang(value ? 64104 : 64105); break;
    // The value counts from 0 and the title from 1, so value 0 is shown as 1.
    case 14: title = Lang(64108) + QStringLiteral(" ") + QString::number(value + 1); break;
    case 15: title = Lang(64109); break;
    case 18: title = Lang(20036); break;
    default: break;
    }
    if (!vehicleName.isEmpty()) title += QStringLiteral("-") + vehicleName;
    return title;
}

// ---- business request time ----

int CompareSysTime(const SysTime& a, const SysTime& b) {
    // Fields run from year down to millisecond and the first difference decides: month 1, day 31
    // comes before month 2, day 1 of the same year and gives -1.
    const int fa[] = {a.year, a.month, a.day, a.hour, a.minute, a.second, a.ms};
    const int fb[] = {b.year, b.month, b.day, b.hour, b.minute, b.second, b.ms};
    for (size_t i = 0; i < std::size(fa); ++i)
        if (fa[i] != fb[i]) return fa[i] > fb[i] ? 1 : -1;
    return 0;
}

}  // namespace fddevcmd
