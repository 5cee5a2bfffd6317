/*
 * Turns an alarm record into a type text, an end flag and a description for the user.
 * FormatAlarmString chooses between a full and a short form, depending on the vehicle and its main
 * device. The full form looks the code up in a table built at compile time, which gives a family
 * and whether the code ends an alarm, then runs that family's function. Families write through a
 * Writer into the caller's buffers, and an output that a family doesn't write keeps its earlier
 * content. Formatting is not purely a read: the driver family also stores the fields it parses in
 * the vehicle.
 */
#include "alarm_text.h"

#include <array>
#include <cstdint>

#include "client/plugin/alarm/shared/plugin_module.h"

namespace alertplug::common {
namespace {

// The table has one slot more than this, so a code is its own index and slot 0 stays Fallback. A
// higher code needs this raised first.
constexpr int kMaxCode = 361;
// Handed to CopyText as the room in szTypeText. It must agree with that member's declaration,
// since nothing here derives it from there.
constexpr int kTypeTextChars = 260;

// Codes of one family share a layout of texts and parameters. Fallback is what a code gets when
// the table doesn't set it, and Silent marks a known code that produces no text; the two differ in
// the result of FormatAlarmText.
enum class Family : uint8_t {
    Fallback,
    NameWord,
    Fixed,
    ExtNameWord,
    NameValue,
    Channels,
    ThreeReadings,
    Storage,
    Speed,
    Counted,
    NameWordNoSub,
    Durations,
    Inputs,
    Area,
    AreaSpeed,
    Fuel,
    FileRecord,
    Station,
    Driver,
    ValuePair,
    Disk,
    Position,
    PositionSpeed,
    Silent,
};

// The defaults matter: a slot that MakeTable never touches reads as an unknown start code.
struct Entry {
    Family family = Family::Fallback;
    bool end = false;
};

// Fills the slots by code. A later call overwrites an earlier one for the same code, and both
// bounds of Range are included.
struct TableBuilder {
    std::array<Entry, kMaxCode + 1> t{};
    constexpr void Start(int code, Family f) { t[static_cast<size_t>(code)] = {f, false}; }
    constexpr void End(int code, Family f) { t[static_cast<size_t>(code)] = {f, true}; }
    constexpr void Range(int first, int last, Family f, bool end) {
        for (int c = first; c <= last; ++c) t[static_cast<size_t>(c)] = {f, end};
    }
};

// A start code and its end code are entered separately, and StartOf must be able to map the one to
// the other. A new pair whose distance isn't 50 therefore needs a case there as well.
constexpr std::array<Entry, kMaxCode + 1> MakeTable() {
    TableBuilder b;
    for (int c : {1, 3, 6, 7, 8, 18, 151, 155, 159, 166, 304, 305, 306, 307}) b.Start(c, Family::NameWord);
    for (int c : {51, 53, 56, 57, 58, 68, 152, 156, 160, 167, 354, 355, 356, 357}) b.End(c, Family::NameWord);
    for (int c : {16, 17, 161}) b.Start(c, Family::Fixed);
    for (int c : {66, 67}) b.End(c, Family::Fixed);
    b.Range(201, 210, Family::ExtNameWord, false);
    b.Range(214, 219, Family::ExtNameWord, false);
    b.Range(251, 260, Family::ExtNameWord, true);
    b.Range(264, 269, Family::ExtNameWord, true);
    b.Start(2, Family::NameValue);
    b.End(52, Family::NameValue);
    for (int c : {4, 5, 15}) b.Start(c, Family::Channels);
    for (int c : {54, 55, 65}) b.End(c, Family::Channels);
    b.Start(9, Family::ThreeReadings);
    b.End(59, Family::ThreeReadings);
    b.Start(10, Family::Storage);
    b.End(60, Family::Storage);
    b.Start(11, Family::Speed);
    b.End(61, Family::Speed);
    b.Start(12, Family::Counted);
    b.End(62, Family::Counted);
    for (int c : {13, 49}) b.Start(c, Family::NameWordNoSub);
    for (int c : {63, 99}) b.End(c, Family::NameWordNoSub);
    b.Start(14, Family::Durations);
    b.End(64, Family::Durations);
    b.Range(19, 26, Family::Inputs, false);
    b.Range(41, 44, Family::Inputs, false);
    b.Range(69, 76, Family::Inputs, true);
    b.Range(91, 94, Family::Inputs, true);
    for (int c : {27, 28, 33, 34}) b.Start(c, Family::Area);
    for (int c : {77, 78, 83, 84}) b.End(c, Family::Area);
    b.Range(29, 32, Family::AreaSpeed, false);
    b.Range(79, 82, Family::AreaSpeed, true);
    for (int c : {46, 47}) b.Start(c, Family::Fuel);
    for (int c : {86, 87}) b.End(c, Family::Fuel);
    for (int c : {109, 130}) b.Start(c, Family::FileRecord);
    b.Start(110, Family::Station);
    b.Start(116, Family::Driver);
    b.Start(153, Family::ValuePair);
    b.End(154, Family::ValuePair);
    for (int c : {157, 162}) b.Start(c, Family::Disk);
    for (int c : {158, 163}) b.End(c, Family::Disk);
    for (int c : {200, 211, 212, 213}) b.Start(c, Family::Position);
    for (int c : {250, 261, 262, 263}) b.End(c, Family::Position);
    b.Range(300, 303, Family::PositionSpeed, false);
    b.Range(308, 311, Family::PositionSpeed, false);
    b.Range(350, 353, Family::PositionSpeed, true);
    b.Range(358, 361, Family::PositionSpeed, true);
    b.Range(101, 108, Family::Silent, false);
    for (int c : {111, 114, 115, 132}) b.Start(c, Family::Silent);
    return b.t;
}
// Evaluated by the compiler, so a code beyond the array stops the build instead of writing out of
// bounds at run time.
constexpr auto kFamilies = MakeTable();

// The start code of a code of a pair: most end codes are start + 50.
int StartOf(int code, bool end) {
    if (!end) return code;
    switch (code) {
        // These pairs are neighbours: 152 ends 151 and 163 ends 162.
        case 152: case 154: case 156: case 158: case 160: case 163: case 167: return code - 1;
        case 91: case 92: case 93: case 94: return code - 50;
        case 99: return 49;
        // Here the distance is 40, so 86 gives 46. With the default it would give 36, and
        // FuelFamily would take the texts meant for 47.
        case 86: case 87: return code - 40;
        // For example 51 gives 1, 251 gives 201 and 350 gives 300.
        default: return code - 50;
    }
}

// Borrows the caller's struct and buffer and owns neither, so it must not outlive the call. Type
// and End use the struct pointer unchecked; FormatAlarmString turns a null one away before it
// builds on this.
class Writer {
public:
    Writer(_tagAlarmTypeText* typeText, char16_t* description, int descriptionChars)
        : tt_(typeText), desc_(description), descChars_(descriptionChars) {}

    void Type(const std::wstring& text) { CopyText(tt_->szTypeText, kTypeTextChars, text); }
    void End(bool end) { tt_->nEnd = end ? 1 : 0; }
    void Desc(const std::wstring& text) { CopyText(desc_, descChars_, text); }

private:
    _tagAlarmTypeText* tt_;
    char16_t* desc_;
    int descChars_;
};

// The closing word that tells an alarm's end from its start in the type text.
std::wstring Word(bool end) { return Lang(end ? 31020 : 31019); }

std::wstring NameAndWord(int nameText, bool end) {
    return WFormat(L"%ls %ls", Lang(nameText).c_str(), Word(end).c_str());
}

// Speed unit setting: 0 km/h, 1 mp/h, 2 kn; -1 for any other value.
int SpeedUnit() {
    const int unit = Fleet().ReadIniInt(31);
    return unit >= 0 && unit <= 2 ? unit : -1;
}

// The divisors are kilometres per mile and per nautical mile: 100 km/h becomes about 62.1 mp/h or
// 54.0 kn.
float ToUnit(float kmh, int unit) {
    if (unit == 1) return kmh / 1.6093f;
    if (unit == 2) return kmh / 1.852f;
    return kmh;
}

// Anything but 1 and 2 reads as km/h, so callers must sort out the -1 of SpeedUnit before they ask
// for a name.
const wchar_t* UnitName(int unit) { return unit == 1 ? L"mp/h" : (unit == 2 ? L"kn" : L"km/h"); }

// Works on the start code, so both codes of a pair share one name and differ only in the closing
// word and the flag.
void NameWordFamily(Writer& w, int start, bool end) {
    int name = 0;
    switch (start) {
        case 1: name = 31003; break;
        case 3: name = 31005; break;
        case 6: name = 31008; break;
        case 7: name = 31009; break;
        case 8: name = 31010; break;
        case 18: name = 31025; break;
        case 151: name = 30048; break;
        case 155: name = 31142; break;
        case 159: name = 31144; break;
        case 166: name = 31159; break;
        // 304 gives 31152 and 307 gives 31155. A new start code in this family needs its own case,
        // or it gets an id computed from this offset.
        default: name = 31152 + (start - 304); break;  // 304 to 307
    }
    w.Type(NameAndWord(name, end));
    w.End(end);
}

// Switches on the code itself, because start and end have separate complete texts here and no
// closing word is added. The description is left untouched.
void FixedFamily(Writer& w, int code) {
    switch (code) {
        case 16: w.Type(Lang(31021)); w.End(false); break;
        case 66: w.Type(Lang(31022)); w.End(true); break;
        case 17: w.Type(Lang(31016)); w.End(false); break;
        case 67: w.Type(Lang(31017)); w.End(true); break;
        default: w.Type(Lang(31156)); w.End(false); break;  // 161
    }
}

void NameValueFamily(Writer& w, const AlarmView& a, bool end) {
    std::wstring value;
    const int p1 = a.Param(1);
    // Only a start with the value 1 or 5 shows its number after the name; otherwise the value
    // stays empty and the name is followed directly by the closing word.
    if (!end && (p1 == 1 || p1 == 5)) value = WFormat(L"%d%ls", p1, Lang(64008).c_str());
    w.Type(WFormat(L"%ls%ls %ls", Lang(31004).c_str(), value.c_str(), Word(end).c_str()));
    w.End(end);
}

void ChannelsFamily(Writer& w, const AlarmView& a, FleetHandle device, int start, bool end) {
    const int name = start == 4 ? 31006 : (start == 5 ? 31007 : 31024);
    w.Type(NameAndWord(name, end));
    w.End(end);
    // The sub type is a bit mask of channels. Going through int32_t keeps the sign bits of a
    // negative value, so -1 selects all 32 bits.
    const uint32_t mask = static_cast<uint32_t>(static_cast<int32_t>(a.SubType()));
    // Code 55 gets an empty description, while the other end codes of this family, 54 and 65,
    // still list their channels.
    w.Desc(start == 5 && end ? std::wstring() : FormatChannelList(device, mask));
}

void ThreeReadingsFamily(Writer& w, const AlarmView& a, bool end) {
    w.Type(NameAndWord(31011, end));
    w.End(end);
    if (end) {
        // Writes an empty text instead of skipping the call, so that the buffer doesn't keep an
        // earlier alarm's description.
        w.Desc({});
        return;
    }
    const int sub = a.SubType();
    // An unknown sub type only loses the label; the three readings are still shown.
    const std::wstring label = sub == 0 ? Lang(20072) : sub == 1 ? Lang(20073) : sub == 2 ? Lang(20074) : L"";
    const std::wstring unit = Lang(69202);
    // The parameters hold hundredths: 1234 is shown as 12.34.
    const float v1 = static_cast<float>(a.Param(1)) / 100.0f;
    const float v2 = static_cast<float>(a.Param(2)) / 100.0f;
    const float v3 = static_cast<float>(a.Param(3)) / 100.0f;
    w.Desc(WFormat(L"%ls:%0.2f %ls,%ls:%0.2f %ls, %ls:%0.2f %ls", label.c_str(), static_cast<double>(v1), unit.c_str(),
                   Lang(31107).c_str(), static_cast<double>(v2), unit.c_str(), Lang(31108).c_str(),
                   static_cast<double>(v3), unit.c_str()));
}

// 0 and 1 share a text, and values above 3 give an empty one. Since the argument is unsigned, a
// negative number cast by the caller becomes huge and ends up empty too.
std::wstring MediumPart(unsigned value) {
    int text = 0;
    if (value <= 1) text = 63033;
    else if (value == 2) text = 63028;
    else if (value == 3) text = 63034;
    else return {};
    return WFormat(L"%ls(%ls)", Lang(31146).c_str(), Lang(text).c_str());
}

void StorageFamily(Writer& w, const AlarmView& a, bool end) {
    w.Type(NameAndWord(31012, end));
    w.End(end);
    const int sub = a.SubType();
    w.Desc(sub < 0 || sub > 3 ? std::wstring() : MediumPart(static_cast<unsigned>(sub)));
}

void SpeedFamily(Writer& w, const AlarmView& a, bool end) {
    const int sub = a.SubType();
    if (sub == 0 || sub == 1) {
        w.Type(NameAndWord(sub == 0 ? 31067 : 31026, end));
    } else {
        // With a sub type other than 0 and 1 the type text is cleared, but the flag and the
        // description are still filled in.
        w.Type({});
    }
    w.End(end);
    if (end) {
        w.Desc({});
        return;
    }
    const int unit = SpeedUnit();
    if (unit < 0) {
        w.Desc({});
        return;
    }
    // Hundredths of km/h here, unlike the tenths in FormatAreaSpeedText: 8050 is 80.5 km/h, shown
    // as 50.0 in mp/h.
    const float speed = static_cast<float>(a.Param(1)) / 100.0f;
    const float shown = ToUnit(speed, unit);
    w.Desc(WFormat(L"%ls:%0.1f %ls", Lang(31110).c_str(), static_cast<double>(shown), UnitName(unit)));
}

void CountedFamily(Writer& w, const AlarmView& a, bool end) {
    w.Type(NameAndWord(31014, end));
    w.End(end);
    if (end) {
        w.Desc({});
        return;
    }
    w.Desc(WFormat(L"%ls, %ls: %d", Lang(a.SubType() != 0 ? 31115 : 31114).c_str(), Lang(31116).c_str(), a.Param(1)));
}

void DurationsFamily(Writer& w, const AlarmView& a, bool end) {
    w.Type(NameAndWord(31023, end));
    w.End(end);
    const int p2 = a.Param(2);
    // The second parameter wins, and the sub type stands in when it is 0. With 0 and a sub type of
    // 90 the brackets hold 1:30.
    const std::wstring first = WFormat(L"%ls(%ls)", Lang(63005).c_str(), FormatDuration(p2 != 0 ? p2 : a.SubType()).c_str());
    const int p1 = a.Param(1);
    // A zero first parameter drops this part completely, label included.
    const std::wstring second = p1 != 0 ? WFormat(L"%ls(%ls)", Lang(63006).c_str(), FormatDuration(p1).c_str()) : L"";
    w.Desc(WFormat(L"%ls %ls", first.c_str(), second.c_str()));
}

void InputsFamily(Writer& w, FleetHandle device, int code, bool end) {
    // Both code blocks lead to one index from 0 to 11: 19 to 26 give 0 to 7 and 41 to 44 give 8 to
    // 11. The end codes match them, as 69 gives 0 and 91 gives 8.
    int index = 0;
    if (code >= 19 && code <= 26) index = code - 19;
    else if (code >= 41 && code <= 44) index = code - 33;
    else if (code >= 69 && code <= 76) index = code - 69;
    else index = code - 83;
    const std::wstring name = Fleet().DeviceStr(device, 16, index);
    w.End(end);
    // Without a configured name only the flag is written, and the type text stays as the caller
    // left it.
    if (!name.empty()) w.Type(WFormat(L"%ls %ls", name.c_str(), Word(end).c_str()));
}

// Expects a start code; end codes have to be mapped back first. 32 is served by the default, as is
// any value not listed.
int AreaName(int start) {
    switch (start) {
        case 27: return 31027;
        case 28: return 31028;
        case 33: return 31033;
        case 34: return 31034;
        case 29: return 31029;
        case 30: return 31030;
        case 31: return 31031;
        default: return 31032;
    }
}

void AreaFamily(Writer& w, const AlarmView& a, int code) {
    w.Type(GetAreaAlarmTypeText(code));
    // The flag doesn't follow the code in this family: 27 and 77 both get 1, and only the closing
    // word in the text tells them apart.
    w.End(true);
    const std::wstring name = Fleet().GetMarkerName(a.Param(1));
    // A marker without a name gives an empty description, not a label with nothing behind it.
    w.Desc(name.empty() ? std::wstring() : Lang(31052) + name);
}

void AreaSpeedFamily(Writer& w, const AlarmView& a, int start, bool end) {
    w.Type(Lang(AreaName(start)) + Word(end));
    w.End(false);
    w.Desc(FormatAreaSpeedText(a));
}

void FuelFamily(Writer& w, const AlarmView& a, int start, bool end) {
    IFleetServices& fleet = Fleet();
    // No closing word is added, so start and end differ only in the flag.
    w.Type(Lang(start == 46 ? 30046 : 30047));
    w.End(end);
    w.Desc(WFormat(L"%ls:%ls, %ls:%ls", Lang(31070).c_str(), fleet.FuelText(a.Param(1)).c_str(),
                   Lang(start == 46 ? 31068 : 31069).c_str(), fleet.FuelText(a.SubType()).c_str()));
}

// Codes 109 and 130 carry the same facts in different slots. 109 has its variant in the sub type
// and size, record type and channel in parameters 1, 2 and 4; 130 has its variant in SelectorB and
// the same three in 2, 3 and 1. The flag is not written.
void FileRecordFamily(Writer& w, const AlarmView& a, FleetHandle device, int code) {
    IFleetServices& fleet = Fleet();
    const bool is109 = code == 109;
    // Only the low 16 bits decide, so 65538 counts as variant 2.
    const unsigned variant = static_cast<uint16_t>(is109 ? a.SubType() : a.SelectorB());
    const int recType = is109 ? a.Param(2) : a.Param(3);
    const int size = is109 ? a.Param(1) : a.Param(2);
    const int channel = is109 ? a.Param(4) : a.Param(1);
    const std::wstring file = AnsiText(is109 ? a.TextA() : a.TextB());
    w.Type(Lang(variant == 2 ? 31121 : (variant == 1 ? 31040 : 35212)));
    w.Desc(WFormat(L"%ls:%ls,%ls:%ls,%ls:%ls,%ls:%ls", Lang(27064).c_str(), fleet.RecTypeText(recType).c_str(),
                   Lang(27022).c_str(), fleet.FileSizeText(size).c_str(), Lang(10004).c_str(),
                   fleet.DeviceStr(device, 3, channel).c_str(), Lang(39772).c_str(), file.c_str()));
}

void StationFamily(Writer& w, const AlarmView& a) {
    static constexpr int kTexts[] = {31085, 31086, 31096, 31097, 31099, 31100};
    const int selector = a.Param(1);
    // An unknown selector leaves the outputs untouched, yet FormatAlarmText still reports the
    // alarm as handled. The check also keeps the array index below within 0 to 5.
    if (selector < 1 || selector > 6) return;
    IFleetServices& fleet = Fleet();
    w.Type(Lang(kTexts[selector - 1]));
    w.Desc(WFormat(L"%ls(%ls), %ls(%ls), BSM(%d), \t\t\t\t\t  %ls, %ls(%ls), %ls(%d)", Lang(31079).c_str(),
                   AnsiText(a.TextB()).c_str(), Lang(31098).c_str(), AnsiText(a.TextA()).c_str(), a.Param(2),
                   fleet.RunDirText(a.Param(3)).c_str(), Lang(31081).c_str(), fleet.AutoStationText(a.Param(4)).c_str(),
                   Lang(31082).c_str(), a.SubType()));
}

// Driver identity: up to four fields "name;organisation;id;licence". Each label
// takes one field from the front; a label that finds no ';' shows the rest. A
// field is stored in the vehicle by its position in the record.
void DriverFamily(Writer& w, const AlarmView& a, FleetHandle device) {
    IFleetServices& fleet = Fleet();
    w.Type(Lang(84208));
    // Without a device or a matching vehicle the text is still built, but nothing is stored.
    const FleetHandle vehicle = device != 0 ? fleet.FindVehicleFromDevID(fleetbase::DeviceId(fleet.DeviceInt(device, 1))) : 0;
    std::wstring source = AnsiText(a.TextA());
    static constexpr int kLabels[4] = {84209, 84212, 84210, 84211};  // name, organisation, id, licence
    std::wstring shown[4];
    bool restUsed = false;
    for (int k = 0; k < 4; ++k) {
        std::wstring field;
        bool isField = true;
        const size_t semi = source.find(L';');
        if (semi != std::wstring::npos) {
            field = source.substr(0, semi);
            source.erase(0, semi + 1);
        } else {
            field = source;
            // The rest is stored once, by the first label that finds no separator. For "A;B" the
            // name is A and the organisation B; id and licence also show B but store nothing. An
            // empty record stores an empty name.
            isField = !restUsed;
            restUsed = true;
        }
        if (isField && vehicle != 0) {
            switch (k) {
                case 0: fleet.SetDriverName(vehicle, field); break;
                case 1: fleet.SetOrgName(vehicle, field); break;
                case 2: fleet.SetDriverID(vehicle, field); break;
                default: fleet.SetLicense(vehicle, field); break;
            }
        }
        shown[k] = Lang(kLabels[k]) + L"(" + field + L")";
    }
    // Shown in a different order from the record: the organisation, second in the record, goes
    // last.
    w.Desc(shown[0] + L";" + shown[2] + L";" + shown[3] + L";" + shown[1]);
}

void ValuePairFamily(Writer& w, const AlarmView& a, bool end) {
    w.Type(NameAndWord(30049, end));
    w.End(end);
    const int p1 = a.Param(1);
    // A zero first parameter means there is no value to show, whatever the second one holds.
    if (p1 == 0) {
        w.Desc({});
    } else if (!end) {
        w.Desc(WFormat(L"%ls(%d%ls),%ls(%d)", Lang(31113).c_str(), p1, Lang(64008).c_str(), Lang(30050).c_str(),
                       a.Param(2)));
    } else {
        w.Desc(WFormat(L"%ls(%d%ls)", Lang(31113).c_str(), p1, Lang(64008).c_str()));
    }
}

void DiskFamily(Writer& w, const AlarmView& a, int start, bool end) {
    const std::wstring medium = MediumPart(static_cast<unsigned>(a.Param(1)));
    // The sub type counts disks from 0, the text from 1.
    const int disk = a.SubType() + 1;
    if (start == 157) {
        w.Type(NameAndWord(31143, end));
        w.End(end);
        // The inner strings are temporaries that live until the end of this statement. Keeping a
        // c_str() of one in a variable would leave it dangling.
        w.Desc(WFormat(L"%ls %ls %ls", WFormat(L"%ls %d", Lang(63028).c_str(), disk).c_str(),
                       medium.empty() ? L"" : (L", " + medium).c_str(),
                       WFormat(L"%ls(%d %ls)", Lang(31147).c_str(), a.Param(2), Lang(63036).c_str()).c_str()));
    } else {
        w.Type(NameAndWord(31157, end));
        w.End(end);
        // The commas are part of the format, so an unknown medium leaves an empty place between
        // two of them.
        w.Desc(WFormat(L"%ls,%ls,%ls,%ls", WFormat(L"%ls%d", Lang(63028).c_str(), disk).c_str(), medium.c_str(),
                       WFormat(L"%ls(%dMB)", Lang(39799).c_str(), a.Param(2)).c_str(),
                       WFormat(L"%ls(%dMB)", Lang(39800).c_str(), a.Param(3)).c_str()));
    }
}

// Starts with a comma so that it can be appended straight to a position text. Values other than 0
// and 1 add nothing.
std::wstring RouteResult(const AlarmView& a) {
    const int p3 = a.Param(3);
    if (p3 != 0 && p3 != 1) return {};
    return WFormat(L",%ls(%ls)", Lang(84130).c_str(), Lang(p3 == 0 ? 84131 : 84132).c_str());
}

void PositionFamily(Writer& w, const AlarmView& a, int start, bool end) {
    // 213 and its end code 263 use the parameters differently: the third picks the name, and the
    // first two are printed as plain numbers, so FormatPositionText can't be used.
    if (start == 213) {
        const int p3 = a.Param(3);
        const std::wstring name = p3 == 0 ? Lang(84113) : (p3 == 1 ? Lang(84133) : L"");
        w.Type(WFormat(L"%ls %ls", name.c_str(), Word(end).c_str()));
        w.End(end);
        w.Desc(WFormat(L"%ls(%d),%ls(%d)%ls", Lang(84122).c_str(), a.Param(1), Lang(20001).c_str(), a.Param(2),
                       Lang(64008).c_str()));
        return;
    }
    w.Type(NameAndWord(start == 200 ? 84100 : (start == 211 ? 84111 : 84112), end));
    w.End(end);
    std::wstring text = FormatPositionText(a);
    // Codes 200 and 250 carry no route result, so their third parameter is ignored.
    if (start != 200) text += RouteResult(a);
    w.Desc(text);
}

// Prints km/h regardless of the speed unit setting. The third parameter is in whole km/h, while
// Speed10 is in tenths and loses its fraction: 857 prints as 85.
std::wstring SpeedForm(const std::wstring& lead, const AlarmView& a) {
    return WFormat(L"%ls, %ls(%dkm/h), %ls(%dkm/h)", lead.c_str(), Lang(32101).c_str(), a.Param(3),
                   Lang(32100).c_str(), a.Speed10() / 10);
}

void PositionSpeedFamily(Writer& w, const AlarmView& a, int start, bool end) {
    int name = 0;
    // The ids for 308 to 311 don't run in the order of the codes, so each one is listed instead of
    // computed.
    switch (start) {
        case 300: name = 31148; break;
        case 301: name = 31149; break;
        case 302: name = 31150; break;
        case 303: name = 31151; break;
        case 308: name = 31164; break;
        case 309: name = 31162; break;
        case 310: name = 31163; break;
        default: name = 31165; break;  // 311
    }
    w.Type(NameAndWord(name, end));
    w.End(end);
    const int p3 = a.Param(3);
    switch (start) {
        case 302:
        case 303:
            // An unknown result clears the whole description here, whereas PositionFamily would
            // keep the position and drop just the result.
            if (p3 == 0 || p3 == 1) {
                w.Desc(WFormat(L"%ls, %ls(%ls)", FormatPositionText(a).c_str(), Lang(84130).c_str(),
                               Lang(p3 == 0 ? 84131 : 84132).c_str()));
            } else {
                w.Desc({});
            }
            break;
        case 308:
            if (p3 == 0 || p3 == 1) {
                w.Desc(WFormat(L"%ls, %ls", FormatPositionText(a).c_str(), Lang(p3 == 0 ? 84139 : 84140).c_str()));
            } else {
                w.Desc({});
            }
            break;
        case 311: {
            // Added in 64 bits because a huge parameter would overflow an int. A parameter of 2
            // gives id 32105, and a sum outside the int range gives an empty level text.
            const int64_t level = 32103LL + a.Param(1);
            const std::wstring levelText = level >= INT32_MIN && level <= INT32_MAX ? Lang(static_cast<int>(level)) : L"";
            w.Desc(SpeedForm(WFormat(L"%ls(%ls)", Lang(32102).c_str(), levelText.c_str()), a));
            break;
        }
        default:
            // Reached by 300, 301, 309 and 310, where the third parameter is a speed and not a
            // result code.
            w.Desc(SpeedForm(FormatPositionText(a), a));
            break;
    }
}

}  // namespace

std::wstring GetAreaAlarmTypeText(int code) {
    // Serves both area families and the short form, which have no table entry at hand. 79 is an
    // end code, so it maps to 29 and takes the name 31029.
    const bool end = code == 77 || code == 78 || code == 83 || code == 84 || (code >= 79 && code <= 82);
    return Lang(AreaName(end ? code - 50 : code)) + Word(end);
}

std::wstring FormatAreaSpeedText(const AlarmView& a) {
    const int unit = SpeedUnit();
    // An unknown unit setting drops the whole text, marker name included.
    if (unit < 0) return {};
    const std::wstring name = Fleet().GetMarkerName(a.Param(1));
    // The three speeds come in tenths of km/h: 605 is 60.5 km/h, or 32.67 when shown in kn.
    const float v1 = ToUnit(static_cast<float>(a.Speed10()) / 10.0f, unit);
    const float v2 = ToUnit(static_cast<float>(a.Param(2)) / 10.0f, unit);
    const float v3 = ToUnit(static_cast<float>(a.Param(3)) / 10.0f, unit);
    const wchar_t* u = UnitName(unit);
    return WFormat(L"%ls%ls %ls:%0.2f %ls, %ls:%0.2f %ls, %ls:%0.2f %ls", Lang(31052).c_str(), name.c_str(),
                   Lang(31110).c_str(), static_cast<double>(v1), u, Lang(31111).c_str(), static_cast<double>(v2), u,
                   Lang(31112).c_str(), static_cast<double>(v3), u);
}

std::wstring FormatPositionText(const AlarmView& a) {
    IFleetServices& fleet = Fleet();
    // The first parameter says what kind of place it is and the second holds its id. Kind 0 needs
    // no marker, and kinds outside 0 to 4 give an empty text.
    const int kind = a.Param(1);
    const int id = a.Param(2);
    const std::wstring name = fleet.GetMarkerName(id);
    if (kind == 0) return WFormat(L"%ls(%ls)", Lang(84120).c_str(), Lang(84123).c_str());
    if (kind < 1 || kind > 4) return {};
    int kindText = 84123 + kind;  // 84124 to 84127
    // A named place of kind 3 gets a different kind text when its id belongs to an administrative
    // region.
    if (kind == 3 && !name.empty() && fleet.FindAdministrativeRegion(id)) kindText = 84155;
    if (!name.empty()) {
        return WFormat(L"%ls(%ls),%ls(%ls)", Lang(kind == 4 ? 84153 : 84152).c_str(), name.c_str(),
                       Lang(84120).c_str(), Lang(kindText).c_str());
    }
    // Without a marker name the bare id is printed, under another label than a name would get.
    return WFormat(L"%ls(%d),%ls(%ls)", Lang(kind == 4 ? 84122 : 84121).c_str(), id, Lang(84120).c_str(),
                   Lang(kindText).c_str());
}

std::wstring FormatDuration(int seconds) {
    if (seconds <= 0) return {};
    const int hours = seconds / 3600;
    const int minutes = (seconds - 3600 * hours) / 60;
    const int secs = seconds % 60;
    std::wstring out;
    for (int part : {hours, minutes, secs}) {
        // Zero parts are left out and nothing is padded: 90 gives 1:30, 3605 gives 1:5 and 3600
        // gives just 1.
        if (part <= 0) continue;
        if (!out.empty()) out += L':';
        out += std::to_wstring(part);
    }
    return out;
}

std::wstring FormatChannelList(FleetHandle device, uint32_t mask) {
    IFleetServices& fleet = Fleet();
    const FleetHandle found = fleet.FindDeviceByID(fleetbase::DeviceId(fleet.DeviceInt(device, 1)));
    if (found == 0) return {};
    std::wstring list;
    // Channel counts are small; the bound only keeps a corrupt count from running away.
    constexpr int kMaxChannels = 1024;
    for (int i = 0; i < kMaxChannels && i < fleet.DeviceInt(found, 2); ++i) {
        // The mask has 32 bits, so channel 32 shares bit 0 with channel 0, and the shift stays in
        // range. A mask of 5 on a device with 4 channels lists channels 0 and 2.
        if (!(mask & (1u << (i % 32)))) continue;
        if (!list.empty()) list += L',';
        list += fleet.DeviceStr(found, 3, i);
    }
    return list;
}

// Returns 1 when the code has a family and 0 when only the general text with the number was
// written. The flag and description are not touched in the second case.
int FormatAlarmText(FleetHandle device, char16_t* description, int descriptionChars, _tagAlarmTypeText* typeText,
                    const AlarmView& a) {
    Writer w(typeText, description, descriptionChars);
    const int code = a.Type();
    // Must come before the lookup, since the code comes from the record and indexes the table
    // directly.
    if (code < 1 || code > kMaxCode) {
        w.Type(WFormat(L"%ls(%d)", Lang(31001).c_str(), code));
        return 0;
    }
    const Entry entry = kFamilies[static_cast<size_t>(code)];
    const bool end = entry.end;
    const int start = StartOf(code, end);
    switch (entry.family) {
        case Family::NameWord: NameWordFamily(w, start, end); break;
        case Family::Fixed: FixedFamily(w, code); break;
        case Family::ExtNameWord:
            // Start and end give the same name: 201 and 251 both lead to 84101.
            w.Type(NameAndWord(84100 + (end ? code - 250 : code - 200), end));
            w.End(end);
            break;
        case Family::NameValue: NameValueFamily(w, a, end); break;
        case Family::Channels: ChannelsFamily(w, a, device, start, end); break;
        case Family::ThreeReadings: ThreeReadingsFamily(w, a, end); break;
        case Family::Storage: StorageFamily(w, a, end); break;
        case Family::Speed: SpeedFamily(w, a, end); break;
        case Family::Counted: CountedFamily(w, a, end); break;
        case Family::NameWordNoSub:
            w.Type(NameAndWord(start == 13 ? 31015 : 31072, end));
            w.End(end);
            break;
        case Family::Durations: DurationsFamily(w, a, end); break;
        case Family::Inputs: InputsFamily(w, device, code, end); break;
        case Family::Area: AreaFamily(w, a, code); break;
        case Family::AreaSpeed: AreaSpeedFamily(w, a, start, end); break;
        case Family::Fuel: FuelFamily(w, a, start, end); break;
        case Family::FileRecord: FileRecordFamily(w, a, device, code); break;
        case Family::Station: StationFamily(w, a); break;
        case Family::Driver: DriverFamily(w, a, device); break;
        case Family::ValuePair: ValuePairFamily(w, a, end); break;
        case Family::Disk: DiskFamily(w, a, start, end); break;
        case Family::Position: PositionFamily(w, a, start, end); break;
        case Family::PositionSpeed: PositionSpeedFamily(w, a, start, end); break;
        // Writes nothing but still counts as handled, so the result is 1.
        case Family::Silent: break;
        case Family::Fallback:
            w.Type(WFormat(L"%ls(%d)", Lang(31001).c_str(), code));
            return 0;
    }
    return 1;
}

// Covers a small set of codes without using the table or a device. Its result means the same as
// that of FormatAlarmText, but unknown codes get the end flag here.
int FormatAlarmTextShort(const AlarmView& a, _tagAlarmTypeText* typeText, char16_t* description,
                         int descriptionChars) {
    Writer w(typeText, description, descriptionChars);
    const int t = a.Type();
    int textId = 31001;
    std::wstring name;
    int result = 1;
    switch (t) {
        case 17: textId = 31016; break;
        case 67: textId = 31017; break;
        // 35 gives 31037 and 38 gives 31040.
        case 35: case 36: case 37: case 38: textId = 31037 + (t - 35); break;
        case 121: textId = 31123; break;
        case 122: textId = 31124; break;
        case 123: textId = 31122; break;
        case 27: case 28: case 33: case 34: case 77: case 78: case 83: case 84:
            name = GetAreaAlarmTypeText(t);
            w.Type(name);
            w.End(true);
            break;
        case 29: case 30: case 31: case 32: case 79: case 80: case 81: case 82:
            w.Desc(FormatAreaSpeedText(a));
            name = GetAreaAlarmTypeText(t);
            w.Type(name);
            w.End(true);
            break;
        default:
            name = WFormat(L"%ls(%d)", Lang(31001).c_str(), t);
            w.Type(name);
            w.End(true);
            result = 0;
            break;
    }
    // An empty name marks the cases that only chose a text id; the others have already written
    // their type text and flag.
    if (name.empty()) {
        w.Type(Lang(textId));
        w.End(false);
    }
    return result;
}

// Returns 1 for a null record or struct and 0 otherwise. The results of the two formatters are
// dropped, so a caller can't tell an unknown code from a known one.
int FormatAlarmString(const void* alarm, fleetbase::DeviceId device, _tagAlarmTypeText* typeText,
                      char16_t* description, int descriptionChars) {
    IFleetServices& fleet = Fleet();
    const FleetHandle vehicle = fleet.FindVehicleFromDevID(device);
    if (typeText == nullptr || alarm == nullptr) return 1;
    const AlarmView view(alarm);
    if (vehicle == 0) {
        FormatAlarmTextShort(view, typeText, description, descriptionChars);
        return 0;
    }
    const FleetHandle main = fleet.VehicleMainDevice(vehicle);
    // The full form needs a main device whose integer field 50 is 0. Names are then read from that
    // main device, not looked up by the id passed in.
    if (main != 0 && fleet.DeviceInt(main, 50) == 0) {
        FormatAlarmText(main, description, descriptionChars, typeText, view);
    } else {
        FormatAlarmTextShort(view, typeText, description, descriptionChars);
    }
    return 0;
}

}  // namespace alertplug::common
