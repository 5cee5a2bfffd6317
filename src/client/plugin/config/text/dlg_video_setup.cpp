/*
 * Edits the recording settings: overlays, four channels, the main stream and the sub stream. Some
 * lists depend on others: the main resolution decides the main bit rates, the sub-stream quality
 * decides the sub-stream bit rates, whose position gives the frame rate, and the video standard
 * decides the channel frame lists. The On...Change methods refill the dependent lists, both on
 * operator input and when called from OnInitDialog and ShowValues. So the deciding list must be
 * selected first, its handler run next, and the dependent value selected last.
 */
#include "pages.h"
#include "text_protocol.h"
#include "text_templates.h"

namespace cfgtext {

using namespace portui;

namespace {

// In these four arrays the index is the channel, counted from 0.
constexpr UINT kImage[4] = {1156, 1194, 1195, 1196};
constexpr UINT kFrame[4] = {1158, 1200, 1201, 1202};
constexpr UINT kVideo[4] = {1160, 1191, 1192, 1193};
constexpr UINT kAudio[4] = {1163, 1197, 1198, 1199};

// bit rates of the main stream by main resolution (1 to 4), highest first
constexpr int kMainRates[4][8] = {{1000, 900, 850, 800, 750, 700, 650, 600},
                                  {1500, 1300, 1100, 900, 800, 700, 600, 500},
                                  {1200, 1000, 800, 700, 600, 500, 400, 300},
                                  {2048, 2000, 1600, 1400, 1200, 1000, 800, 600}};
// bit rates of the sub stream by its quality (1 to 3), and the frame rate of each position
constexpr int kSubRates[3][13] = {{16, 24, 32, 40, 48, 56, 64, 72, 80, 96, 128, 160, 200},
                                  {24, 32, 40, 48, 56, 64, 72, 80, 96, 120, 136, 172, 210},
                                  {24, 32, 48, 56, 64, 80, 96, 112, 128, 160, 176, 200, 280}};
// Position i here belongs to column i of every row in kSubRates. At quality 1, position 10 means a
// bit rate of 128 and a frame rate of 13. A column added to one table needs its partner in the
// other.
constexpr const char* kSubFrameRates[13] = {"01", "02", "03", "04", "05", "06", "07",
                                            "08", "09", "10", "13", "15", "20"};

// The first channel's key carries no number: channel 0 of "ChanelImage" is "ChanelImage", channel
// 1 is "ChanelImage2".
std::string Ch(const char* key, int ch) { return ch == 0 ? key : key + std::to_string(ch + 1); }

DlgTemplate Template() {
    FormBuilder f(CDlgVideoSetup::IDD, 402, 311);
    f.Group(1143);
    f.Field(1144, 1145, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1147, 1150, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1146, 1149, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1148, 1151, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.EndGroup();
    f.Group(1152);
    // Headings and cells share the order video, image, audio, frame, so a column must be moved in
    // both calls.
    f.TableRow(1153, QString(), {1159, 1155, 1161, 1157}, CtlKind::Static, 80);
    const UINT rowLabels[4] = {1070, 1071, 1072, 1074};
    for (int ch = 0; ch < 4; ++ch) f.TableRow(rowLabels[ch], QString(), {kVideo[ch], kImage[ch], kAudio[ch], kFrame[ch]}, CtlKind::Combo, 80);
    f.EndGroup();
    f.Group(1162);
    f.Field(1164, 1165, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1169, 1174, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1168, 1173, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1166, 1171, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1167, 1172, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1175, 1170, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1182, 1186, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.FieldWith(1185, 1089, CtlKind::Edit, 0, 1312, CtlKind::Static);
    f.EndGroup();
    f.Group(1184);
    f.Field(1176, 1177, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1178, 1181, CtlKind::Combo, CBS_DROPDOWNLIST);
    f.Field(1180, 1183, CtlKind::Combo, CBS_DROPDOWNLIST);
    // Read-only because the frame rate is derived from the sub-stream bit rate in OnSubRateChange.
    f.Field(1179, 1088, CtlKind::Edit, ES_READONLY);
    f.EndGroup();
    return f.Take();
}

const std::vector<std::string>& GetKeys() {
    // Built once, on the first call. The 32 keys are the 30 from Combos plus the two edits,
    // FrameRate and AlarmVedioTime; a setting added to one list belongs in the other too.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k = {"VideoStandard",  "RecMode",         "MainResolution", "VideoEncryption",
                                      "MainCodeRate",   "AutoOverrides",   "ChildResolution", "ChildCodeRate",
                                      "ImageQuality",   "FrameRate"};
        for (int ch = 0; ch < 4; ++ch)
            for (const char* key : {"ChanelImage", "ChanelFrame", "ChanelVideo", "ChanelRecord"}) k.push_back(Ch(key, ch));
        for (const char* key : {"PreTimeOverlay", "VideoNumOverlay", "VideoTimeOverlay", "VideoGPSOverlay", "SplitTime",
                                "AlarmVedioTime"})
            k.push_back(key);
        return k;
    }();
    return keys;
}

// the combos whose value is the item data of their selection
struct ComboKey {
    UINT id;
    // A bare pointer that owns nothing, so the text must outlive the table. String literals do;
    // the temporary string returned by Ch would not.
    const char* key;
    int label;  // the text naming it
};
const std::vector<ComboKey>& Combos() {
    static const std::vector<ComboKey> c = [] {
        std::vector<ComboKey> v = {
            {1165, "VideoStandard", 18009},   {1174, "RecMode", 18010},          {1173, "MainResolution", 18013},
            {1171, "VideoEncryption", 18014}, {1172, "MainCodeRate", 18015},     {1170, "AutoOverrides", 18016},
            {1177, "ChildResolution", 18013}, {1183, "ChildCodeRate", 18015},   {1181, "ImageQuality", 14007},
            {1145, "PreTimeOverlay", 18001},  {1150, "VideoNumOverlay", 18002},  {1149, "VideoTimeOverlay", 18003},
            {1151, "VideoGPSOverlay", 18004}, {1186, "SplitTime", 21000}};
        // The names are written out for that reason. The column order here must match the four
        // push_back calls below.
        static const char* const names[4][4] = {{"ChanelImage", "ChanelFrame", "ChanelVideo", "ChanelRecord"},
                                                {"ChanelImage2", "ChanelFrame2", "ChanelVideo2", "ChanelRecord2"},
                                                {"ChanelImage3", "ChanelFrame3", "ChanelVideo3", "ChanelRecord3"},
                                                {"ChanelImage4", "ChanelFrame4", "ChanelVideo4", "ChanelRecord4"}};
        for (int ch = 0; ch < 4; ++ch) {
            v.push_back({kImage[ch], names[ch][0], 14007});
            v.push_back({kFrame[ch], names[ch][1], 18006});
            v.push_back({kVideo[ch], names[ch][2], 13010});
            v.push_back({kAudio[ch], names[ch][3], 18007});
        }
        return v;
    }();
    return c;
}

}  // namespace

CDlgVideoSetup::CDlgVideoSetup(CWnd* parent) : CDlgCfgBase(Template(), parent) {
    MapControl(1173, CBN_SELCHANGE, [this] { OnMainResolutionChange(); });
    MapControl(1181, CBN_SELCHANGE, [this] { OnSubQualityChange(); });
    MapControl(1183, CBN_SELCHANGE, [this] { OnSubRateChange(); });
    MapControl(1165, CBN_SELCHANGE, [this] { OnStandardChange(); });
    // The id is captured by value, so each handler still knows which channel's list changed after
    // the loop has ended.
    for (UINT id : kFrame) MapControl(id, CBN_SELCHANGE, [this, id] { OnChannelFrameChange(id); });
    for (UINT id : kImage) MapControl(id, CBN_SELCHANGE, [this] { OnChannelImageChange(); });
}

BOOL CDlgVideoSetup::OnInitDialog() {
    CDlgCfgBase::OnInitDialog();
    const std::pair<UINT, int> labels[] = {
        {1143, 18000}, {1144, 18001}, {1147, 18002}, {1146, 18003}, {1148, 18004}, {1152, 18005}, {1153, 14001},
        {1159, 13010}, {1155, 14007}, {1161, 18007}, {1157, 18006}, {1162, 18008}, {1164, 18009}, {1169, 18010},
        {1168, 18013}, {1166, 18014}, {1167, 18015}, {1175, 18016}, {1182, 21000}, {1185, 21001}, {1312, 14013},
        {1184, 18017}, {1176, 18013}, {1178, 14007}, {1180, 18015}, {1179, 18006}};
    for (auto [id, text] : labels) SetLabel(id, text);
    const UINT rows[4] = {1070, 1071, 1072, 1074};
    for (int ch = 0; ch < 4; ++ch) SetText(rows[ch], Tx(14001) + QString::number(ch + 1));
    LimitEdit(1089, 4);
    // lists that do not depend on others
    FillCombo(1165, {{QStringLiteral("PAL"), 0}, {QStringLiteral("NTSC"), 1}});
    FillCombo(1174, {{Tx(18018), 0}, {Tx(18019), 1}, {Tx(18020), 2}, {Tx(18021), 3}});
    FillCombo(1173, {{QStringLiteral("4D1"), 1}, {QStringLiteral("4HD1"), 2}, {QStringLiteral("4CIF"), 3},
                     {QStringLiteral("2D12CIF"), 4}});
    FillCombo(1171, OffOn());
    FillCombo(1170, {{Tx(11005), 0}, {Tx(18022), 1}, {Tx(18023), 2}});
    FillCombo(1177, {{QStringLiteral("CIF"), 0}});
    FillCombo(1181, {{Tx(18026), 1}, {Tx(18025), 2}, {Tx(18024), 3}});
    for (int ch = 0; ch < 4; ++ch) {
        FillCombo(kImage[ch], Numbers(1, 5, 0));
        FillCombo(kVideo[ch], OffOn());
        FillCombo(kAudio[ch], OffOn());
    }
    const auto overlay = std::vector<std::pair<QString, int>>{{Tx(11001), 0}, {Tx(11000), 1}};
    for (UINT id : {1145u, 1150u, 1149u, 1151u}) FillCombo(id, overlay);
    FillCombo(1186, {{QStringLiteral("15"), 1}, {QStringLiteral("30"), 2}, {QStringLiteral("45"), 3},
                     {QStringLiteral("60"), 4}});
    // The handlers are called by hand after each selection, because the dependent lists are empty
    // until they run.
    SelectIndex(1173, 0);
    OnMainResolutionChange();
    SelectIndex(1177, 0);
    SelectIndex(1181, 0);
    OnSubQualityChange();
    SelectIndex(1165, 0);
    OnStandardChange();
    for (UINT id : {1186u, 1149u, 1165u, 1150u, 1151u, 1171u, 1174u, 1170u, 1172u, 1145u}) SelectIndex(id, 0);
    // This also moves the frame lists to their first entry, replacing the position 24 that
    // OnStandardChange chose above.
    for (int ch = 0; ch < 4; ++ch)
        for (UINT id : {kImage[ch], kFrame[ch], kVideo[ch], kAudio[ch]}) SelectIndex(id, 0);
    // the channel lists are named by their row and column
    auto channelOf = [](UINT id) {
        for (int ch = 0; ch < 4; ++ch)
            for (UINT c : {kImage[ch], kFrame[ch], kVideo[ch], kAudio[ch]})
                if (c == id) return ch;
        return -1;
    };
    for (const ComboKey& c : Combos()) {
        // A result of -1 marks a setting of the whole page, named by its label alone. The others
        // get the channel number in front, since four controls share each label.
        const int ch = channelOf(c.id);
        Bind(c.id, c.key, CtlValue::kCombo,
             ch < 0 ? Tx(c.label) : Tx(14001) + QString::number(ch + 1) + QLatin1Char(' ') + Tx(c.label));
    }
    // Text 18006 also names the channel frame column, so the group's text goes in front to tell
    // the two apart.
    Bind(1088, "FrameRate", CtlValue::kText, Tx(18017) + QLatin1Char(' ') + Tx(18006));
    Bind(1089, "AlarmVedioTime", CtlValue::kText, Tx(21001));
    return TRUE;
}

void CDlgVideoSetup::OnMainResolutionChange() {
    std::vector<std::pair<QString, int>> items;
    const int r = ComboData(1173);
    // Resolution codes start at 1 and table rows at 0. With resolution 2, position 3 is a rate of
    // 900. Any other code, including no selection, leaves the list empty.
    if (r >= 1 && r <= 4)
        for (int i = 0; i < 8; ++i) items.emplace_back(QString::number(kMainRates[r - 1][i]), i);
    FillCombo(1172, items);
    // Refilling loses the earlier choice, so a main bit rate read from the device has to be
    // selected after this method has run.
    SelectIndex(1172, 0);
}

void CDlgVideoSetup::OnSubQualityChange() {
    std::vector<std::pair<QString, int>> items;
    const int q = ComboData(1181);
    if (q >= 1 && q <= 3)
        for (int i = 0; i < 13; ++i) items.emplace_back(QString::number(kSubRates[q - 1][i]), i);
    FillCombo(1183, items);
    // The position comes from the stored ChildCodeRate and not from the list's present selection.
    // With a stored 4, quality 2 shows a bit rate of 56.
    SelectIndex(1183, IntValue("ChildCodeRate", 0));
    // Brings the frame rate in line with the new position; for position 4 that is "05".
    OnSubRateChange();
}

void CDlgVideoSetup::OnSubRateChange() {
    const CComboBox* c = Combo(1183);
    // Without a selection the position is -1, and the frame rate text stays as it was.
    const int pos = c ? c->GetCurSel() : -1;
    // only the frame rate follows: the delay typed meanwhile stays
    if (pos >= 0 && pos <= 12) SetText(1088, QString::fromLatin1(kSubFrameRates[pos]));
}

void CDlgVideoSetup::OnStandardChange() {
    const int s = ComboData(1165);
    // Standard 0 (PAL) allows up to 25 frames and standard 1 (NTSC) up to 30. Anything else gives
    // 0, which empties the lists and selects nothing.
    const int n = s == 0 ? 25 : s == 1 ? 30 : 0;
    for (UINT id : kFrame) {
        FillCombo(id, n ? Numbers(1, n, 0) : std::vector<std::pair<QString, int>>{});
        // Position 24 is the 25th entry, so it exists in the list of either standard.
        if (n) SelectIndex(id, 24);
    }
}

void CDlgVideoSetup::OnChannelFrameChange(UINT changed) {
    const CComboBox* c = Combo(changed);
    const int pos = c ? c->GetCurSel() : -1;
    // A change in one channel is copied to the other three by position. Rates read from the device
    // do not pass through here, so ShowValues can show four different ones.
    for (UINT id : kFrame)
        if (id != changed) SelectIndex(id, pos);
}

void CDlgVideoSetup::OnChannelImageChange() {
    // The first channel leads: whichever image list changed, channels 2 to 4 take the position of
    // channel 1.
    const CComboBox* c = Combo(kImage[0]);
    const int pos = c ? c->GetCurSel() : -1;
    for (int ch = 1; ch < 4; ++ch) SelectIndex(kImage[ch], pos);
}

void CDlgVideoSetup::ShowValues() {
    // The codes start at 1 and positions at 0, so code 4 selects the last entry. The rate list is
    // refilled right after, ahead of the MainCodeRate selection below.
    SelectIndex(1173, IntValue("MainResolution") - 1);
    OnMainResolutionChange();
    // the frame rate as read, unless the sub-stream rate gives it
    SetText(1088, QValue("FrameRate"));
    SelectIndex(1181, IntValue("ImageQuality") - 1);
    OnSubQualityChange();
    SelectIndex(1165, IntValue("VideoStandard"));
    // Must come before the channel loop, because it refills the frame lists and sets them all to
    // one position.
    OnStandardChange();
    for (auto [id, key] : std::initializer_list<std::pair<UINT, const char*>>{
             {1149, "VideoTimeOverlay"}, {1150, "VideoNumOverlay"}, {1151, "VideoGPSOverlay"}, {1171, "VideoEncryption"},
             {1174, "RecMode"}, {1170, "AutoOverrides"}, {1177, "ChildResolution"}, {1172, "MainCodeRate"},
             {1145, "PreTimeOverlay"}})
        SelectIndex(id, IntValue(key));
    // Another code that starts at 1: a SplitTime of 2 selects position 1, shown as 30.
    SelectIndex(1186, IntValue("SplitTime") - 1);
    for (int ch = 0; ch < 4; ++ch) {
        // The channel values are used as positions without subtracting 1, unlike the resolution,
        // quality and split time above.
        SelectIndex(kFrame[ch], IntValue(Ch("ChanelFrame", ch)));
        SelectIndex(kImage[ch], IntValue(Ch("ChanelImage", ch)));
        SelectIndex(kAudio[ch], IntValue(Ch("ChanelRecord", ch)));
        SelectIndex(kVideo[ch], IntValue(Ch("ChanelVideo", ch)));
    }
    SetText(1089, QValue("AlarmVedioTime"));
}

bool CDlgVideoSetup::GetParam() {
    const Outcome r = RunGet(kVideoGet, GetKeys(), kVideoSet, "CDlgVideoSetup_Get", "CDlgVideoSetup_Get");
    if (r == Outcome::kGone) return false;  // the page went with its host while it waited
    // The controls change only after a complete read; otherwise they keep their earlier values.
    if (r == Outcome::kDone) ShowValues();
    Invalidate();
    return r == Outcome::kDone;
}

bool CDlgVideoSetup::Validate() {
    // a delay the operator typed: 30 to 1800 seconds (one left as read goes back as it was)
    const QString t = Text(1089);
    // Computed before the text is known to be digits, but the result counts only once IsAllDigits
    // has passed in the next line. So 29 and 1801 are refused, while 30 and 1800 are accepted.
    const long long v = DigitsValue(t.toStdString());
    if (Touched(1089) && (!IsAllDigits(t) || v < 30 || v > 1800)) return RefuseValue(Tx(21001), t);
    return true;
}

bool CDlgVideoSetup::SetParam() {
    // A refused delay stops here, before any request is made.
    if (!Validate()) return false;
    const Outcome r = RunSet(kVideoSet, "CDlgVideoSetup_Set");
    // After this outcome the page must not be touched, so the redraw is skipped.
    if (r == Outcome::kGone) return false;
    Invalidate();
    return r == Outcome::kDone;
}

}  // namespace cfgtext
