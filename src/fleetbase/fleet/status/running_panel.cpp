// Running-state panels: labelled rows in markup for one vehicle position. Every
// text that comes from the platform or the devices is escaped before it joins the
// markup that the builders hold themselves.
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/status/status_frame.h"
#include "fleetbase/fleet/status/status_texts.h"
#include "fleetbase/fleet/status/status_words.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/fleet/texts/text_support.h"
#include "fleetbase/fleet/vehicle_mgr.h"
#include "fleetbase/editions.h"

namespace fleetbase::status {

using fleet::CVehicleBaseMgr;
using fleet::DevicePtr;
using fleet::VehiclePtr;
using texts::Format;
using texts::Lang;

// Works in one pass, so the ampersand of an entity it has just written is not escaped again.
// Escape a text once only: a second call would turn the entities into visible text. Single quotes
// pass unchanged, so the result must not go into an attribute held in single quotes.
std::wstring EscapeMarkup(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

namespace {

// Markup, so it must be added after the text around it has been escaped.
constexpr wchar_t kBreak[] = L"<br/>";
constexpr int kAttrOnline = 15;
constexpr int kAttrType1 = 48;
constexpr int kAttrDvs = 49;
constexpr int kAttrSimpleKind = 50;
constexpr int kAttrFullKind = 51;
constexpr int kAttrProtocol6 = 53;
constexpr int kAttrVideo = 55;
constexpr int kAttrOil = 63;
constexpr int kAttrObd = 64;
constexpr int kAttrPassengers = 65;

// The position of the first comma past position 25, or npos.
size_t LineBreakAt(std::wstring_view text) {
    // Positions count from 0: a comma at 25 is passed over, one at 26 is taken.
    for (size_t at = text.find(L','); at != std::wstring_view::npos; at = text.find(L',', at + 1))
        if (at > 25) return at;
    return std::wstring_view::npos;
}

// The long-line break of a raw text, escaped around the inserted break.
std::wstring EscapedWithBreak(std::wstring_view raw) {
    // The comma is looked for in the raw text, so entities do not shift the place of the break.
    // Escaping after the insertion would show the break as text. The comma itself stays on the
    // first line.
    const size_t at = LineBreakAt(raw);
    if (at == std::wstring_view::npos) return EscapeMarkup(raw);
    return EscapeMarkup(raw.substr(0, at + 1)) + kBreak + EscapeMarkup(raw.substr(at + 1));
}

// One row whose label and value are markup already.
void Row(std::wstring& panel, const std::wstring& label, std::wstring_view value) {
    // Nothing is escaped here: whoever calls this directly must have escaped both label and value.
    panel += L"<span class =\"b\">";
    panel += label;
    panel += L":</span>";
    panel += value;
    // Rows with these three labels end in spaces, so the next row continues on their line. A
    // builder that leaves out the next row has to add the break itself, as MdvrPanel does. The
    // labels are compared as translated text, so another label with the same wording would be
    // treated alike.
    const bool sameLine = label == Lang(16112) || label == Lang(39789) || label == Lang(39631);
    panel += sameLine ? L"&nbsp&nbsp&nbsp&nbsp&nbsp" : kBreak;
}

// A row with a language label and a plain value (escaped here).
void TextRow(std::wstring& panel, int label, std::wstring_view plainValue) {
    Row(panel, Lang(label), EscapeMarkup(plainValue));
}

std::wstring TimeText(const _tagGPSTime& time) { return FormatGpsTimeEx(Vonvert2SystemTime(time)); }

// The raw value is in hundredths of km/h: 9050 is written as 90.5km/h unless setting 31 selects
// miles (1) or knots (2).
std::wstring RecorderSpeedText(uint32_t v) {
    const double kmh = v / 100.0;
    switch (COMMONINI_ReadIniInt(31)) {
    case 1: return Format(L"%.1lfmp/h", kmh / kKmPerMile);
    case 2: return Format(L"%.1lfkn", kmh / kKmPerNauticalMile);
    default: return Format(L"%.1lfkm/h", kmh);
    }
}

// "label:value" items joined by ", " (plain text).
std::wstring AppendLabelledItem(std::wstring text, int label, const std::wstring& value) {
    // An empty value adds neither label nor separator, so callers can pass optional values
    // untested.
    if (value.empty()) return text;
    if (!text.empty()) text += L", ";
    text += Lang(label);
    text += L":";
    text += value;
    return text;
}

// Driver details of the device's vehicle, escaped.
std::wstring FormatDriverText(const VehiclePtr& vehicle) {
    // Gives the name with the phone in brackets, then the other details as "label(value)". A null
    // vehicle or one without details gives an empty text, which lets the caller leave the row out.
    // The phone appears only together with a name.
    std::wstring out;
    if (!vehicle) return out;
    const std::wstring name = vehicle->GetClientText(CVehicleBase::kDriverName);
    if (!name.empty()) {
        const std::wstring phone = vehicle->GetTelephone();
        if (!phone.empty())
            out = Format(L"%ls:%ls(%ls: %ls)", Lang(84209).c_str(), EscapeMarkup(name).c_str(), Lang(39791).c_str(),
                         EscapeMarkup(phone).c_str());
        else
            out = Format(L"%ls:%ls", Lang(84209).c_str(), EscapeMarkup(name).c_str());
    }
    static constexpr struct {
        CVehicleBase::ClientText which;
        int label;
    } kItems[] = {{CVehicleBase::kDriverID, 84210}, {CVehicleBase::kLicense, 84211}, {CVehicleBase::kOrgName, 84212}};
    for (const auto& item : kItems) {
        const std::wstring text = vehicle->GetClientText(item.which);
        if (text.empty()) continue;
        // Only the first piece goes without a comma; when the name is missing, the first detail
        // found takes that place.
        out += Format(out.empty() ? L"%ls(%ls)" : L",%ls(%ls)", Lang(item.label).c_str(), EscapeMarkup(text).c_str());
    }
    return out;
}

// The texts of up to two status rows. The second set is filled only when two devices are described
// separately.
struct StatusRows {
    std::wstring status1, alarm1, other1, status2, alarm2, other2;
};

// Has to run before FormatStatus2String adds its fragments, since the network type is appended and
// belongs at the front of the row.
void Prefix(std::wstring& status, bool online, const _tagGPSVehicleGps& gps) {
    PrependOnlineState(status, online);
    AppendNetworkType(status, gps);
}

// Decides whose record and online state the status rows show. `gps` is the record the panel was
// asked for; the devices' own records are used only for a live vehicle with several devices that
// agree on the video ability.
StatusRows FormatPanelStatusRows(const _tagGPSVehicleGps& gps, CDevBase& device, const VehiclePtr& vehicle,
                                 int history, int withState) {
    StatusRows rows;
    const std::vector<DevicePtr> devices = vehicle ? vehicle->GetDevList() : std::vector<DevicePtr>();
    // Fills the first row from the given record. The temperatures are switched off with the last
    // 0, because the panel has a row of its own for them.
    auto single = [&](bool online) {
        if (withState != 0) Prefix(rows.status1, online, gps);
        FormatStatus2String(gps, device, rows.status1, rows.alarm1, rows.other1, 0);
        if (COMMONVERSION_IsVersions(edition::kExtraStates) != 0) {
            std::wstring extra;
            FormatExtraState(gps, extra);
            AddStringStatus(rows.status1, extra, kComma);
        }
    };
    // A track point is always shown as online: it was recorded in the past, so the present state
    // of the device says nothing about it.
    if (history != 0) {
        // a point of a track: its own record, never the live records of the vehicle's devices
        single(true);
    } else if (!vehicle) {
        single(device.GetDevInt(kAttrOnline) != 0);
    } else if (devices.size() < 2) {
        single(vehicle->IsOnline() != 0);
    } else {
        // Compares the video ability of each device with that of the first. Devices of the same
        // kind each carry a full status and get a row each; a mixed set shares one row.
        bool agree = true;
        for (const DevicePtr& d : devices)
            agree = agree && ((d->GetDevInt(kAttrVideo) != 0) == (devices.front()->GetDevInt(kAttrVideo) != 0));
        if (agree) {
            // At least two devices exist at this point. Further ones get no row.
            const DevicePtr& d1 = devices[0];
            const DevicePtr& d2 = devices[1];
            if (withState != 0) Prefix(rows.status1, d1->GetDevInt(kAttrOnline) != 0, gps);
            // The fragments come from the device's own running record, while the network type in
            // the prefix is taken from the given `gps` for both rows.
            FormatStatus2String(d1->GetVehiRunning()->Gps, *d1, rows.status1, rows.alarm1, rows.other1, 0);
            if (withState != 0) Prefix(rows.status2, d2->GetDevInt(kAttrOnline) != 0, gps);
            FormatStatus2String(d2->GetVehiRunning()->Gps, *d2, rows.status2, rows.alarm2, rows.other2, 0);
        } else {
            // One call is enough here: FormatStatus2String itself picks the disk part from a video
            // device and the position part from another one.
            if (withState != 0) Prefix(rows.status1, vehicle->IsOnline() != 0, gps);
            FormatStatus2String(gps, device, rows.status1, rows.alarm1, rows.other1, 0);
        }
    }
    return rows;
}

// The name of sensor 0 serves as the row's label, so the loop writes names only from sensor 1 on.
// The value holds spaces as markup, hence Row and not TextRow, with each name escaped on its own.
void TemperatureRow(std::wstring& panel, const _tagGPSVehicleGps& gps, const CDevBase& device) {
    const int count = TemperatureSensorCount(device);
    if (count <= 0) return;
    std::wstring values;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            values += EscapeMarkup(device.GetTempSensorName(i));
            values += L":";
        }
        // Temperatures are stored in tenths of a degree: 235 is written as 23.5.
        values += Format(L"%0.1f\u2103", static_cast<double>(static_cast<float>(gps.sTemperature[i]) / 10.0f));
        values += L"&nbsp;&nbsp;&nbsp;&nbsp;";
    }
    Row(panel, EscapeMarkup(device.GetTempSensorName(0)), values);
}

// Builds the panel from top to bottom. The order of rows matters beyond looks, because the time,
// mileage and text 39789 rows leave their line open for the row after them. With `history` not 0
// the values come from the given record instead of the vehicle's live state where the two differ.
std::wstring MdvrPanel(const _tagGPSVehicleGps& gps, CDevBase& device, int history, double mileage,
                       int recordMileageOnly, int withState) {
    const VehiclePtr vehicle = CVehicleBaseMgr::Instance().FindVechicleFromDevID(device.GetDevID());
    const bool v7 = COMMONSVRVER_IsSvrVerV7() != 0;
    std::wstring panel;

    // A live panel shows the vehicle's own time, a track point the time of its record.
    TextRow(panel, 16112, TimeText(vehicle && history == 0 ? vehicle->GetVehiTime() : gps.Time));
    TextRow(panel, 20007, FormatGpsSpeedAndDirection(gps));
    if (device.GetDevInt(kAttrProtocol6) != 0 && gps.RecorderSpeed() != 0)
        TextRow(panel, 84151, RecorderSpeedText(gps.RecorderSpeed()));
    std::wstring mileageText;
    if (gps.uiMileage != 0) {
        // For a track point both distances are shown, the given `mileage` first and the record's
        // after the slash. A live position, or recordMileageOnly, leaves just the record's.
        mileageText = history == 0 || recordMileageOnly != 0
                          ? FormatLiCheng2String(gps)
                          : FormatLiCheng2String(mileage, 0) + L"/" + FormatLiCheng2String(gps);
        TextRow(panel, 39631, mileageText);
    }
    const bool oil = device.GetDevInt(kAttrOil) != 0;
    if (oil) {
        const unsigned oilValue = gps.Oil();
        TextRow(panel, 39665, FormatYouliang2String(oilValue));
    } else if (!mileageText.empty()) {
        // The mileage row left its line open for the oil row; without an oil row the line is
        // closed here. No mileage row means no open line and no break.
        panel += kBreak;
    }
    if (device.GetDevInt(kAttrObd) != 0) TextRow(panel, 84501, FormatOBD2String(gps));
    if (device.GetDevInt(kAttrPassengers) != 0) TextRow(panel, 84502, FormaCountPeopeleString(gps));
    const std::wstring text11 = device.GetDevStr(11, 0);
    if (!text11.empty()) TextRow(panel, 39789, text11);

    std::wstring driver;
    if (vehicle) {
        if (v7) driver = vehicle->GetClientText(CVehicleBase::kDriverName);
        // On V7 the name from the client texts comes first, and the vehicle's driver name is used
        // only if that is empty.
        if (driver.empty()) driver = vehicle->GetDriverName();
    }
    if (!driver.empty()) {
        // The value is put together from escaped parts, so it goes to Row; TextRow would escape it
        // a second time.
        std::wstring value = EscapeMarkup(driver);
        const std::wstring phone = device.GetTelephone();
        if (!phone.empty())
            value += Format(L"(%ls: %ls)", Lang(39791).c_str(), EscapeMarkup(phone).c_str());
        Row(panel, Lang(26019), value);
    } else if (!text11.empty()) {
        // Same as for the mileage: row 39789 is open and no driver row follows to fill the line.
        panel += kBreak;
    }

    // The address of a stored track point would come from the geocoder; the
    // coordinates stand in for it.
    std::wstring address;
    if (history == 0 && vehicle) address = vehicle->GetGPSAddress();
    if (address.empty()) address = FormatGPSToStr(gps);
    TextRow(panel, 27109, address);

    StatusRows rows = FormatPanelStatusRows(gps, device, vehicle, history, withState);
    // The other texts are joined before the row is written, so that the line break is placed by
    // the length of the whole row.
    AddStringStatus(rows.status1, rows.other1, kComma);
    Row(panel, Lang(27035), EscapedWithBreak(rows.status1));
    if (!rows.status2.empty()) {
        AddStringStatus(rows.status2, rows.other2, kComma);
        Row(panel, Lang(27035), EscapedWithBreak(rows.status2));
    }

    TemperatureRow(panel, gps, device);
    // These details describe the vehicle as it is now, so they are left out for a track point.
    if (v7 && history == 0) {
        const std::wstring driverText = FormatDriverText(vehicle);
        if (!driverText.empty()) Row(panel, Lang(84214), driverText);
        if (vehicle) {
            const std::wstring declaration = vehicle->GetClientText(CVehicleBase::kEleDeclaration);
            if (!declaration.empty()) TextRow(panel, 84202, declaration);
        }
    }
    // The font tags go around the text after it is escaped; inside the call they would be shown as
    // text.
    if (!rows.alarm1.empty())
        Row(panel, Lang(26018), L"<font color=#ff0000>" + EscapedWithBreak(rows.alarm1) + L"</font>");
    return panel;
}

// Only the time comes from the record, the rest from the device. Rows with empty values are still
// written, so the panel keeps its shape.
std::wstring DvsPanel(const _tagGPSVehicleGps& gps, const CDevBase& device) {
    std::wstring panel;
    TextRow(panel, 16112, TimeText(gps.Time));
    TextRow(panel, 35102, device.GetDriverName());
    TextRow(panel, 39791, device.GetTelephone());
    TextRow(panel, 27109, device.GetDevStr(14, 0));
    TextRow(panel, 39793, device.GetDevStr(12, 0));
    return panel;
}

std::wstring SimplePanel(const _tagGPSVehicleGps& gps, const CDevBase& device, int history) {
    std::wstring panel;
    TextRow(panel, 16112, TimeText(gps.Time));
    const std::wstring address = device.GetDevStr(14, 0);
    // The device's address belongs to its present place, so a track point shows its coordinates,
    // as does a live position without an address.
    TextRow(panel, 27109, history != 0 || address.empty() ? FormatGPSToStr(gps) : address);
    TextRow(panel, 70222, IOStateText(gps.uiIOStatus));
    std::wstring fences;
    GetMapFenceStatus(gps.uiStatus2, fences);
    if (!fences.empty()) TextRow(panel, 26018, fences);
    // Pairs of row label and panel text number. Number 4 is missing because its row is written
    // after the phone row below.
    static constexpr struct {
        int label;
        int panelText;
    } kPanelRows[] = {{20050, 1}, {20051, 2}, {20052, 3}, {20053, 5}, {20055, 6}};
    for (const auto& r : kPanelRows) TextRow(panel, r.label, device.GetPanelText(r.panelText));
    TextRow(panel, 39791, device.GetDevStr(4, 0));
    TextRow(panel, 20056, device.GetPanelText(4));
    TextRow(panel, 39793, device.GetDevStr(12, 0));
    return panel;
}

}  // namespace

// For a text that is markup already or will not be escaped later: the break goes in as it is. The
// text stays unchanged when no comma lies far enough along.
void InsertLineBreak(std::wstring& text) {
    const size_t at = LineBreakAt(text);
    if (at != std::wstring::npos) text.insert(at + 1, kBreak);
}

// Hands both texts to Row unescaped, so the caller must pass markup.
void FormatProStatus(std::wstring& panel, const std::wstring& label, const std::wstring& value) {
    Row(panel, label, value);
}

// Picks the panel by the device's abilities. The DVS and simple panels replace an MDVR panel built
// before them, and DVS goes before simple. A device with none of these abilities gives an empty
// text. The MDVR panel also changes the device and vehicle: its status texts store the flow status
// and the IO alarm flag.
std::wstring GetVehicleRunningStaus(const _tagGPSVehicleGps& gps, CDevBase& device, int history, double mileage,
                                    int recordMileageOnly, int withState) {
    std::wstring result;
    if (device.GetDevInt(kAttrType1) != 0 || device.GetDevInt(kAttrFullKind) != 0)
        result = MdvrPanel(gps, device, history, mileage, recordMileageOnly, withState);
    if (device.GetDevInt(kAttrDvs) != 0)
        result = DvsPanel(gps, device);
    else if (device.GetDevInt(kAttrSimpleKind) != 0)
        result = SimplePanel(gps, device, history);
    return result;
}

// Gives plain text, unlike the panels: nothing is escaped, so it must go through EscapeMarkup
// before it joins markup.
std::wstring FormatDevOtherStatus(const CDevBase& device, const _tagGPSVehicleGps& gps) {
    if (device.GetDevInt(kAttrType1) == 0 && device.GetDevInt(kAttrFullKind) == 0) return std::wstring();
    std::wstring driver = device.GetDriverName();
    const std::wstring phone = device.GetTelephone();
    // The phone is added only to a name that is there; a phone alone gives no driver item.
    if (!driver.empty() && !phone.empty()) driver += Format(L"(%ls: %ls)", Lang(39791).c_str(), phone.c_str());
    std::wstring result = AppendLabelledItem(std::wstring(), 26019, driver);
    if (device.GetDevInt(kAttrOil) != 0) {
        const unsigned oilValue = gps.Oil();
        result = AppendLabelledItem(result, 39665, FormatYouliang2String(oilValue));
    }
    return result;
}

}  // namespace fleetbase::status
