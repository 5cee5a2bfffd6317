/*
 * Answers text parameter requests of simulated devices from a model in memory. A request record is
 * unpacked and parsed into a group, an action and attributes; the answer is built as text and
 * packed into a record of fixed size. A device gets factory values when it is first used, and a
 * set changes what later gets return. The test functions at the end read and change the same model
 * under the same mutex, and the faults stored for a device alter its replies.
 */
#include "text_params.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "device_config.h"

namespace fleetsim {
namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// The groups a device keeps, each key with its value after a factory reset, in the
// order the device answers them.
Values Keys(const char* list) {
    // "Key=value;Key=value"
    Values out;
    std::string s(list);
    size_t pos = 0;
    while (pos < s.size()) {
        size_t end = s.find(';', pos);
        if (end == std::string::npos) end = s.size();
        const std::string item = s.substr(pos, end - pos);
        // Only the first equals sign divides, so a value may contain more of them. "A=1;B" gives A
        // with "1" and B with an empty value.
        const size_t eq = item.find('=');
        out.emplace_back(item.substr(0, eq), eq == std::string::npos ? std::string() : item.substr(eq + 1));
        pos = end + 1;
    }
    return out;
}

// The order here is the order of the answer: EnableIN1 to EnableIN8, then RecordIN1 and so on, 32
// switches in all. Levels exist for inputs 1 to 6, while 7 and 8 have minimum and maximum values
// instead.
Values AlarmDefaults() {
    Values v;
    for (const char* k : {"EnableIN", "RecordIN", "FunIN", "LinkIN"})
        for (int i = 1; i <= 8; ++i) v.emplace_back(k + std::to_string(i), "0");
    for (int i = 1; i <= 6; ++i) v.emplace_back("AlarmLevelIN" + std::to_string(i), "0");
    const Values rest = Keys(
        "AlarmMinValueIN7=10;AlarmMinValueIN8=10;AlarmMaxValueIN7=200;AlarmMaxValueIN8=200;OverSpeedEnable=1;"
        "OverSpeedOrigin=0;MaxSpeedValue=120;MinSpeedValue=5;CarRecorderEnable=0;AlarmSwitch=1;AlarmValueX=2.5;"
        "AlarmValueY=2.5;AlarmValueZ=3.0");
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
}

Values VideoDefaults() {
    Values v = Keys(
        "VideoStandard=0;RecMode=0;MainResolution=1;VideoEncryption=0;MainCodeRate=0;AutoOverrides=1;"
        "ChildResolution=0;ChildCodeRate=0;ImageQuality=1;FrameRate=01");
    for (int ch = 1; ch <= 4; ++ch) {
        // Channel 1 has no number in its keys: ChanelImage, then ChanelImage2 to ChanelImage4.
        const std::string n = ch == 1 ? "" : std::to_string(ch);
        v.emplace_back("ChanelImage" + n, "2");
        v.emplace_back("ChanelFrame" + n, "24");
        v.emplace_back("ChanelVideo" + n, "1");
        v.emplace_back("ChanelRecord" + n, "1");
    }
    const Values rest =
        Keys("PreTimeOverlay=1;VideoNumOverlay=1;VideoTimeOverlay=1;VideoGPSOverlay=0;SplitTime=2;AlarmVedioTime=60");
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
}

// Serves as the start of a new device, as the target of a reset and as the list of known groups.
// Keys are compared letter by letter, so a changed spelling makes a different key.
std::map<std::string, Values> Defaults() {
    std::map<std::string, Values> g;
    g["ABOUT_S"] = Keys(
        "Individuation=0;LangSwitch=1;BOOTVersion=B1.0.2;KernelVersion=K2.6.36;FileSystemVersion=F3.1;"
        "ApplicationVersion=A5.2.18;MCUVersion=M1.07;DiscTotal=32768MB;DiscSurplus=20480MB;DiscTotal2=0MB;"
        "DiscSurplus2=0MB;DiscTotal3=8192MB;DiscSurplus3=8000MB");
    g["ALARM_S"] = AlarmDefaults();
    g["CONTROL_S"] = Keys(
        "SwitchMode=1;ACCRecord=1;ShowPowerOff=1;DelayTime=30;TimingStartup=08:00:00;TimingPowerOff=20:00:00;"
        "Everyday=0;Monday=0;Tuesday=0;Wednesday=0;Thursday=0;Friday=0;Saturday=0;Sunday=0;VehicleLoading=0;"
        "StoreDisc=0;SaveDays=7;TouchMode=0;SnapshotChanel=1;SwitchCh1=1;SwitchCh2=1;SwitchCh3=0;SwitchCh4=0;"
        "ImgCh1=3;ImgCh2=3;ImgCh3=3;ImgCh4=3");
    g["NETWORK_S"] = Keys(
        "LocalIP=192.168.1.88;LocalMask=255.255.255.0;LocalGateway=192.168.1.1;LocalMac=00:1A:2B:3C:4D:5E;"
        "MainServerIP=10.0.0.5;MainServerPort=6608;SlaveServerIP=10.0.0.6;SlaveServerPort=6608;"
        "VideoCenterIP=10.0.0.7;VideoCenterPort=6602;VideoProtocol=0;WifiSwitch=0;SelectNet=0;WifiEncrytion=1;"
        "WifiEncrytionType=0;WifiIP=192.168.2.10;SubnetMask=255.255.255.0;WifiGateway=192.168.2.1;"
        "WifiSSID=depot;WifiSecretKey=depot-wifi-key;MIDFunction=1;MIDType=0;MIDCenterNum=*99#;MIDAp=3gnet;"
        "MIDUsername=;MIDPassword=");
    g["VIDEO_S"] = VideoDefaults();
    g["PTZ_S"] = Keys(
        "BurdCh1=4;BurdCh2=4;BurdCh3=4;BurdCh4=4;ProCh1=0;ProCh2=0;ProCh3=0;ProCh4=0;CodeCh1=1;CodeCh2=2;"
        "CodeCh3=3;CodeCh4=4");
    // the standard number comes first, as the devices answer it
    g["USERSAFE_S"] = Keys(
        "AutionDevID=013800000001;DevID=10001;DevPhone=13800000001;CarPhone=13900000001;Plate=AB-1234;"
        "CarColor=1;CarVIN=LSVAU2180N2183294;ProvinceID=44;CityID=300;PassSwitch=0;UserPassword=111111;"
        "AdminPassword=888888");
    g["STOPTIME_S"] = Keys("StopOverTimeEnable=0;StopOverTime=30;TireDevEnable=1;ContinuDevTime=240;MinSleepTime=20");
    g["OTHER_S"] = Keys("GpsInterval=30;SerialPort=0");
    return g;
}

// These groups act instead of holding values. They are missing from Defaults, so TextParamReply
// has to ask for them separately.
bool IsCommand(const std::string& group) {
    return group == "FORMAT_S" || group == "ORIGINAL_S" || group == "CORRECT_S";
}

struct DeviceState {
    // Built with the object, so merely looking a device up with operator[] gives it a full factory
    // set.
    std::map<std::string, Values> groups = Defaults();
    TextParamFaults faults;
    std::vector<std::string> commands;
};

// The lock covers the whole device map, including the values and faults inside it.
struct Model {
    std::mutex lock;
    std::map<std::string, DeviceState> devices;
};

Model& M() {
    static Model m;
    return m;
}

bool IsKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

struct Request {
    std::string group;
    std::string action;
    // Repeated keys are kept, so the last one wins when a set applies them in turn.
    Values attributes;  // in order, Action excluded
};

// The element of a request: `<Parameter>` (after spaces), the group's name and its
// attributes up to the end of the element. The custom data input is kept raw: its
// value runs to the last double quote of the element.
std::optional<Request> ParseRequest(const std::string& text) {
    size_t p = text.find_first_not_of(" \t\r\n");
    static const std::string kOpen = "<Parameter>";
    if (p == std::string::npos || text.compare(p, kOpen.size(), kOpen) != 0) return std::nullopt;
    p += kOpen.size();
    // The group must follow the opening element directly; a space between them makes the request
    // unreadable.
    if (p >= text.size() || text[p] != '<') return std::nullopt;
    ++p;
    Request r;
    while (p < text.size() && IsKeyChar(text[p])) r.group.push_back(text[p++]);
    if (r.group.empty()) return std::nullopt;
    // Without a closing element the body runs to the end of the text.
    const size_t close = text.find("</Parameter>", p);
    const std::string body = text.substr(p, close == std::string::npos ? std::string::npos : close - p);
    // The value may contain double quotes itself, which the general scan below would take as its
    // end. Because it runs to the last quote, an Action written after it becomes part of the
    // value.
    if (r.group == "CUSTOMDATA_S") {
        static const std::string kKey = "CustomDataInput=\"";
        const size_t a = body.find(kKey);
        const size_t b = body.rfind('"');
        r.action = body.find("Action=\"set\"") != std::string::npos ? "set" : "get";
        // If the closing quote is missing, the last quote can be the one that opens the value, one
        // place before its start. The comparison then keeps the length from going below zero.
        if (a != std::string::npos && b != std::string::npos && b >= a + kKey.size())
            r.attributes.emplace_back("CustomDataInput", body.substr(a + kKey.size(), b - a - kKey.size()));
        return r;
    }
    size_t i = 0;
    while (i < body.size()) {
        if (!IsKeyChar(body[i])) {
            ++i;
            continue;
        }
        size_t e = i;
        while (e < body.size() && IsKeyChar(body[e])) ++e;
        std::string key = body.substr(i, e - i);
        size_t q = e;
        while (q < body.size() && body[q] == ' ') ++q;
        // A word without an equals sign is passed over, and the scan goes on right behind it.
        if (q >= body.size() || body[q] != '=') {
            i = e;
            continue;
        }
        while (q < body.size() && body[q] == '=') ++q;  // a doubled "=" is read as one
        // An unquoted value is skipped as a word of its own: in A=5 B="1" both A and 5 are dropped
        // and B is still read.
        if (q >= body.size() || body[q] != '"') {
            i = q;
            continue;
        }
        // The first quote ends the value, as there is no escaping. If none follows, the scan stops
        // and keeps the attributes read so far.
        const size_t end = body.find('"', q + 1);
        if (end == std::string::npos) break;
        std::string value = body.substr(q + 1, end - q - 1);
        if (key == "Action") r.action = value;
        else r.attributes.emplace_back(std::move(key), std::move(value));
        i = end + 1;
    }
    // Commands need an action as well, although they do the same for get and set.
    if (r.action != "get" && r.action != "set") return std::nullopt;
    return r;
}

std::vector<uint8_t> Record(std::string text, bool full) {
    if (full) {
        // padded before the end of the element, or cut, to exactly the record's size
        if (text.size() < 1024) {
            // The spaces go inside the last element, so the text still ends with its closing
            // parts. A reply of 300 characters gets 724 spaces.
            const size_t at = text.rfind("/></Parameter>");
            text.insert(at == std::string::npos ? text.size() : at, 1024 - text.size(), ' ');
        }
        text.resize(1024);
    } else if (text.size() > 1023) {
        text.resize(1023);
    }
    // Zero-filled, so unused space after the text stays zero. kParamRecord must be at least 1028
    // to hold the length and 1024 characters.
    std::vector<uint8_t> r(kParamRecord, 0);
    const int32_t n = int32_t(text.size());
    // Copied in the byte order of the host, the same way TextParamReply reads it.
    std::memcpy(r.data(), &n, 4);
    std::memcpy(r.data() + 4, text.data(), text.size());
    return r;
}

std::string Result(const std::string& group, const std::string& action, bool ok) {
    return "<Parameter><" + group + " Action=\"" + action + "\" Result=\"" + (ok ? "1" : "0") + "\" /></Parameter>";
}

}  // namespace

// Gives no value for a malformed record, an unreadable request or an unknown group. The noReply
// fault is not looked at here; SetTextParamFaults passes it to the device's configuration switch.
std::optional<std::vector<uint8_t>> TextParamReply(const std::string& device, int, const std::vector<uint8_t>& record) {
    if (record.size() < 4) return std::nullopt;
    int32_t length = 0;
    std::memcpy(&length, record.data(), 4);
    // The sign is tested before the cast to size_t, where a negative length would turn into a huge
    // one.
    if (length <= 0 || length > 1024 || record.size() < 4 + size_t(length)) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(record.data() + 4), size_t(length));
    // The text ends at the first zero byte, so a length that counts a terminator or padding does
    // no harm.
    if (const size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    const auto req = ParseRequest(text);
    if (!req) return std::nullopt;
    Model& m = M();
    std::lock_guard g(m.lock);
    // Decided before the device is looked up, so a request for an unknown group leaves no entry in
    // the model.
    const bool known = req->group == "CUSTOMDATA_S" || IsCommand(req->group) || DeviceState().groups.count(req->group);
    if (!known) return std::nullopt;
    DeviceState& d = m.devices[device];
    const TextParamFaults& f = d.faults;
    if (req->group == "CUSTOMDATA_S") {
        std::string input = req->attributes.empty() ? std::string() : req->attributes.front().second;
        // For custom data the fault hits only a set, and the input is echoed even then. Commands
        // are refused whatever their action, and reading a group is not affected.
        const bool refused = f.resultZero && req->action == "set";
        return Record(std::string("<Parameter><CUSTOMDATA_S Result=\"") + (refused ? "0" : "1") +
                          "\" CustomDataOutput=\"ECHO " + input + "\" /></Parameter>",
                      f.fullReply);
    }
    if (IsCommand(req->group)) {
        // A refused command is not noted and resets nothing.
        if (f.resultZero) return Record(Result(req->group, req->action, false), f.fullReply);
        std::string note = req->group;
        for (const auto& [k, v] : req->attributes) note += " " + k + "=" + v;
        d.commands.push_back(note);
        // Resets the values only: the faults and the list of commands stay.
        if (req->group == "ORIGINAL_S") d.groups = Defaults();
        return Record(Result(req->group, req->action, true), f.fullReply);
    }
    Values& values = d.groups[req->group];
    if (req->action == "set") {
        if (f.resultZero) return Record(Result(req->group, "set", false), f.fullReply);
        // Only keys the group already has are changed. Others are ignored, and the reply still
        // reports success.
        for (const auto& [k, v] : req->attributes)
            for (auto& kv : values)
                if (kv.first == k) kv.second = v;
        return Record(Result(req->group, "set", true), f.fullReply);
    }
    // A get returns the whole group in its stored order, whichever attributes the request named.
    std::string text2 = "<Parameter><" + req->group + " Action=\"get\" Result=\"1\"";
    for (const auto& [k, v] : values)
        if (k != f.missingKey) text2 += " " + k + "=\"" + v + "\"";
    text2 += " /></Parameter>";
    return Record(text2, f.fullReply);
}

// Devices start again with factory values and no faults when next used. The noReply switch in the
// device configuration is not touched.
void ClearTextParams() {
    std::lock_guard g(M().lock);
    M().devices.clear();
}

void SetTextParamFaults(const std::string& device, const TextParamFaults& faults) {
    {
        // Held in its own block, so that the device configuration is called without the model's
        // lock.
        std::lock_guard g(M().lock);
        M().devices[device].faults = faults;
    }
    // Reads the current switch first, so that only noReply changes and the other settings survive.
    DeviceConfigSwitch s = DeviceConfigSwitchFor(device);
    s.noReply = faults.noReply;
    SetDeviceConfigSwitch(device, s);
}

std::optional<std::string> TextParamValue(const std::string& device, const std::string& group, const std::string& key) {
    std::lock_guard g(M().lock);
    // Adds the device if it is new, so an untouched one answers with factory values. An unknown
    // group or key gives no value.
    const DeviceState& d = M().devices[device];
    auto it = d.groups.find(group);
    if (it == d.groups.end()) return std::nullopt;
    for (const auto& [k, v] : it->second)
        if (k == key) return v;
    return std::nullopt;
}

// Writes straight into the model, past the faults and without noting a command. An unknown group
// or key is ignored.
void SetTextParamValue(const std::string& device, const std::string& group, const std::string& key,
                       const std::string& value) {
    std::lock_guard g(M().lock);
    auto it = M().devices[device].groups.find(group);
    if (it == M().devices[device].groups.end()) return;
    for (auto& kv : it->second)
        if (kv.first == key) kv.second = value;
}

std::vector<std::pair<std::string, std::string>> TextParamGroup(const std::string& device, const std::string& group) {
    std::lock_guard g(M().lock);
    const DeviceState& d = M().devices[device];
    auto it = d.groups.find(group);
    return it == d.groups.end() ? Values() : it->second;
}

std::vector<std::string> TextParamCommands(const std::string& device) {
    std::lock_guard g(M().lock);
    // Uses find, so asking about an unused device does not create it. The list holds accepted
    // commands in the order they came.
    auto it = M().devices.find(device);
    return it == M().devices.end() ? std::vector<std::string>() : it->second.commands;
}

}  // namespace fleetsim
