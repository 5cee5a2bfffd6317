/*
 * Shows the video settings page over numbered stored items: stream, delays, polling, automatic
 * close times, picture count and several switches. OnInitDialog sets up rows and list entries by
 * edition and display support, then ReadValues fills in the stored values. kMsgVideoPageShown
 * selects two of the close times again without touching the other fields. OnSave checks all the
 * entries before it writes, asks about a restart when the picture count differs, stores the items
 * and tells the host and the display library. Lists that are empty or have no selection fall back
 * to the stored value on a save.
 */
#include "dlg_sys_video.h"

#include "dlg_system_set_max.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/editions.h"
#include "vidrender/vidrender.h"

namespace fdsettings {

using namespace portui;

namespace {

constexpr int kIniStream = 17, kIniRgb16 = 20, kIniPolling = 21, kIniConnectMode = 26, kIniDelayMin = 27,
              kIniDelayMax = 28, kIniIdleClose = 32, kIniOpenClose = 33, kIniTalkClose = 34, kIniWatermark = 44,
              kIniSound = 63, kIniSavePictures = 79, kIniPictureCount = 80, kIniOpenAtStart = 98, kIniForceDdraw = 127;
// These limits are used when values are loaded, when they are checked and in the messages. The
// polling range on the page is built from them too, but the delay range is the fixed text (2 - 20)
// in the template and must be changed together with them.
constexpr int kDelayLo = 2, kDelayHi = 20, kPollLo = 10, kPollHi = 300;

// The static local makes the registration happen once, however many pages are made.
void RegisterTemplate() {
    static const bool done = [] {
        using K = CtlKind;
        using P = CDlgSysVideo;
        // Controls at 0, 0 are placed by BuildRows, except the connection mode with its label and
        // the unused box, which are in no row. The save button has its own coordinates.
        RegisterDialogTemplate({P::IDD, 387, 259, "", WS_CHILD, {
            {P::IDC_MODE_LABEL, K::Static, "", 0, 0, 90, 10, 0, true},
            {P::IDC_MODE, K::Combo, "", 0, 0, 100, 12, CBS_DROPDOWNLIST, true, true},
            {P::IDC_STREAM_LABEL, K::Static, "", 0, 0, 104, 10},
            {P::IDC_STREAM, K::Combo, "", 0, 0, 100, 12, CBS_DROPDOWNLIST},
            {P::IDC_DELAY_LABEL, K::Static, "", 0, 0, 104, 10},
            {P::IDC_DELAY_MIN, K::Edit, "", 0, 0, 30, 12, ES_NUMBER},
            {P::IDC_DELAY_DASH, K::Static, "-", 0, 0, 6, 10},
            {P::IDC_DELAY_MAX, K::Edit, "", 0, 0, 30, 12, ES_NUMBER},
            {P::IDC_DELAY_UNIT, K::Static, "", 0, 0, 40, 10},
            {P::IDC_DELAY_RANGE, K::Static, "(2 - 20) ", 0, 0, 40, 10},
            {P::IDC_POLL_LABEL, K::Static, "", 0, 0, 104, 10},
            {P::IDC_POLL, K::Edit, "", 0, 0, 40, 12, ES_NUMBER},
            {P::IDC_POLL_UNIT, K::Static, "", 0, 0, 40, 10},
            {P::IDC_POLL_RANGE, K::Static, "", 0, 0, 50, 10},
            {P::IDC_TALK_LABEL, K::Static, "", 0, 0, 104, 10},
            {P::IDC_TALK_CLOSE, K::Combo, "", 0, 0, 100, 12, CBS_DROPDOWNLIST},
            {P::IDC_TALK_UNIT, K::Static, "", 0, 0, 100, 10},
            {P::IDC_OPEN_LABEL, K::Static, "", 0, 0, 104, 10},
            {P::IDC_OPEN_CLOSE, K::Combo, "", 0, 0, 100, 12, CBS_DROPDOWNLIST},
            {P::IDC_OPEN_UNIT, K::Static, "", 0, 0, 80, 10},
            {P::IDC_IDLE_LABEL, K::Static, "", 0, 0, 104, 10},
            {P::IDC_IDLE_CLOSE, K::Combo, "", 0, 0, 100, 12, CBS_DROPDOWNLIST},
            {P::IDC_IDLE_UNIT, K::Static, "", 0, 0, 80, 10},
            {P::IDC_COUNT_LABEL, K::Static, "", 0, 0, 104, 10},
            {P::IDC_COUNT, K::Combo, "", 0, 0, 100, 12, CBS_DROPDOWNLIST},
            {P::IDC_RGB16, K::CheckBox, "", 0, 0, 220, 10},
            {P::IDC_RGB16_HINT, K::Static, "", 0, 0, 210, 10, 0, false, true},
            {P::IDC_SOUND, K::CheckBox, "", 0, 0, 220, 10},
            {P::IDC_SAVE_PICTURES, K::CheckBox, "", 0, 0, 220, 10},
            {P::IDC_WATERMARK, K::CheckBox, "", 0, 0, 220, 10},
            {P::IDC_OPEN_AT_START, K::CheckBox, "", 0, 0, 220, 10},
            {P::IDC_FORCE_DDRAW, K::CheckBox, "", 0, 0, 220, 10},
            {P::IDC_UNUSED, K::CheckBox, "", 0, 0, 10, 10, 0, true},
            {kIdSave, K::Button, "", 320, 236, 50, 16, BS_OWNERDRAW}}});
        return true;
    }();
    (void)done;
}

bool Checked(CDialog& d, UINT id) { return d.IsDlgButtonChecked(id) == BST_CHECKED; }
void Check(CDialog& d, UINT id, int on) { d.CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED); }

// The edit's digits as a number inside lo..hi; false for an empty, non-numeric or
// out-of-range field.
bool RangeValue(CDialog& d, UINT id, int lo, int hi, int& out) {
    // out is written only on success, so the caller's variable keeps its value when the field is
    // refused.
    const QString text = d.GetDlgItemText(id).trimmed();
    bool ok = false;
    const long long v = text.toLongLong(&ok);
    // The comparison is made on the long long, so the cast below cannot cut a large number into
    // the range. With limits 2 and 20, " 15 " gives 15, while 21 and an empty field give false.
    if (!ok || text.size() > 12 || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

}  // namespace

// As the base class needs a registered template, the comma expression registers it before passing
// on the id.
CDlgSysVideo::CDlgSysVideo(ISettingsHost& host) : CSettingsPage((RegisterTemplate(), UINT(IDD)), host) {
    MapCommand(kIdSave, [this] { OnSave(); });
    MapControl(IDC_COUNT, CBN_SELCHANGE, [this] { OnCountChanged(); });
    MapMessage(kMsgVideoPageShown, [this](WPARAM, LPARAM) {
        // Only the two close lists are selected again when the page is shown through this message;
        // edits in the other fields stay.
        ReloadCloseLists();
        return LRESULT(0);
    });
}

CDlgSysVideo::~CDlgSysVideo() = default;

// The position in this list is the index used with ShowRow in OnInitDialog, counted from 0: 3, 4
// and 5 are the close times, 10 is the picture saving switch and 13 the forced drawing mode.
// Adding a row before one of these means changing those numbers.
void CDlgSysVideo::BuildRows() {
    rows_.Clear();
    rows_.dialog = this;
    rows_.left = 0;
    rows_.top = 25;
    AddPageRows(rows_, {
        {6, {{IDC_STREAM_LABEL, 0}, {IDC_STREAM, 6}}},
        {6, {{IDC_DELAY_LABEL, 0}, {IDC_DELAY_MIN, 6}, {IDC_DELAY_DASH, 5}, {IDC_DELAY_MAX, 5}, {IDC_DELAY_UNIT, 6},
             {IDC_DELAY_RANGE, 6}}},
        {6, {{IDC_POLL_LABEL, 0}, {IDC_POLL, 6}, {IDC_POLL_UNIT, 6}, {IDC_POLL_RANGE, 6}}},
        {6, {{IDC_TALK_LABEL, 0}, {IDC_TALK_CLOSE, 6}, {IDC_TALK_UNIT, 6}}},
        {6, {{IDC_OPEN_LABEL, 0}, {IDC_OPEN_CLOSE, 6}, {IDC_OPEN_UNIT, 6}}},
        {6, {{IDC_IDLE_LABEL, 0}, {IDC_IDLE_CLOSE, 6}, {IDC_IDLE_UNIT, 6}}},
        {6, {{IDC_COUNT_LABEL, 0}, {IDC_COUNT, 6}}},
        {6, {{-1, 0}, {IDC_RGB16, 160}}},
        {6, {{-1, 0}, {IDC_RGB16_HINT, 175}}},
        {6, {{-1, 0}, {IDC_SOUND, 160}}},
        {6, {{-1, 0}, {IDC_SAVE_PICTURES, 160}}},
        {6, {{-1, 0}, {IDC_WATERMARK, 160}}},
        {6, {{-1, 0}, {IDC_OPEN_AT_START, 160}}},
        {6, {{-1, 0}, {IDC_FORCE_DDRAW, 160}}},
    });
}

// Fills one close list. Reduced editions offer 3 to 10 minutes, eight entries; the others also get
// the 0 entry, 1 and 2 minutes, and 15, 30, 45 and 60, fifteen in all. No entry is selected here,
// since ReadValues does that afterwards.
void CDlgSysVideo::FillCloseList(UINT id) {
    CComboBox* list = Combo(*this, id);
    if (!list) return;
    list->ResetContent();
    // The item data is the time in seconds, as stored: 3 minutes becomes 180.
    auto add = [list](const QString& text, int seconds) { list->SetItemData(list->AddString(text), UINT_PTR(seconds)); };
    const bool basic = COMMONVERSION_IsVersions(edition::kReduced) != 0;
    if (!basic) {
        add(Text(39040), 0);
        for (int m : {1, 2}) add(TextInt(39039, m), m * 60);
    }
    for (int m = 3; m <= 10; ++m) add(TextInt(39039, m), m * 60);
    if (!basic)
        for (int m : {15, 30, 45, 60}) add(TextInt(39039, m), m * 60);
}

// A list shows the entry of the stored value, else its first entry.
static void SelectStored(CComboBox* list, int value) {
    if (!list) return;
    // A value that is not offered turns into the first entry, and a save then stores that entry.
    // In a reduced edition a stored 0 shows as 3 minutes and is saved as 180. An empty list gets
    // -1.
    if (!SelectByData(*list, value)) list->SetCurSel(list->GetCount() > 0 ? 0 : -1);
}

// Leaves out the talk-back list, which ReadValues selects by itself. Where the lists were never
// filled this selects nothing and does no harm to the stored times.
void CDlgSysVideo::ReloadCloseLists() {
    SelectStored(Combo(*this, IDC_OPEN_CLOSE), COMMONINI_ReadIniInt(kIniOpenClose));
    SelectStored(Combo(*this, IDC_IDLE_CLOSE), COMMONINI_ReadIniInt(kIniIdleClose));
}

// The rows come first because the edition checks hide them by index, and the lists are filled
// before ReadValues selects in them.
BOOL CDlgSysVideo::OnInitDialog() {
    CSettingsPage::OnInitDialog();
    // 1. rows
    BuildRows();
    // Row 10 is the picture saving switch. ReadValues still loads the hidden box, so a save writes
    // its state back.
    if (COMMONVERSION_IsVersions(edition::kUndefine)) rows_.ShowRow(10, SW_HIDE);
    // 2. save button, captions
    PrepareTextButton(save_, kIdSave, 39011);
    const std::pair<UINT, int> captions[] = {
        {IDC_MODE_LABEL, 39018}, {IDC_STREAM_LABEL, 39053}, {IDC_DELAY_LABEL, 39020}, {IDC_DELAY_UNIT, 39021},
        {IDC_POLL_LABEL, 39520}, {IDC_POLL_UNIT, 39021}, {IDC_TALK_LABEL, 39047}, {IDC_TALK_UNIT, 39048},
        {IDC_OPEN_LABEL, 39041}, {IDC_OPEN_UNIT, 39043}, {IDC_IDLE_LABEL, 39000}, {IDC_IDLE_UNIT, 39042},
        {IDC_COUNT_LABEL, 82302}, {IDC_RGB16, 39028}, {IDC_RGB16_HINT, 39044}, {IDC_SOUND, 39056},
        {IDC_SAVE_PICTURES, 82100}, {IDC_WATERMARK, 10039}, {IDC_OPEN_AT_START, 10043}, {IDC_FORCE_DDRAW, 82315},
        {IDC_UNUSED, 27095}};
    for (const auto& [id, text] : captions) SetDlgItemText(id, Text(text));
    SetDlgItemText(IDC_POLL_RANGE, QStringLiteral("(%1 - %2)").arg(kPollLo).arg(kPollHi));
    // 3. connection mode: fixed to its first entry
    if (CComboBox* mode = Combo(*this, IDC_MODE)) {
        mode->ResetContent();
        mode->SetItemData(mode->AddString(Text(39517)), 0);
        mode->SetItemData(mode->AddString(Text(39518)), 1);
        // The selection is fixed and the list disabled, so OnSave finds entry 0 here and stores 0
        // as the connection mode, whatever was stored before.
        mode->SetCurSel(0);
        mode->EnableWindow(FALSE);
    }
    // 4.-5. the lists' entries; their selections and every other value: ReadValues
    if (CComboBox* stream = Combo(*this, IDC_STREAM)) {
        // These entries have no item data: the stored value is the list index itself, so swapping
        // the two lines would swap the meaning of what is stored.
        stream->ResetContent();
        stream->AddString(Text(16055));
        stream->AddString(Text(16054));
    }
    if (CComboBox* count = Combo(*this, IDC_COUNT)) {
        count->ResetContent();
        const std::pair<int, int> entries[] = {{82303, 4}, {82300, 6}, {27095, 8}, {82301, 10}};
        // The stored number is the count itself, 4, 6, 8 or 10, and not the position in the list.
        for (const auto& [text, n] : entries) count->SetItemData(count->AddString(Text(text)), UINT_PTR(n));
    }
    if (COMMONVERSION_IsVersions(edition::kNoStatistics)) {
        // The hidden lists stay empty, so OnSave has no selection to read and keeps the three
        // stored times.
        for (int row : {3, 4, 5}) rows_.ShowRow(row, SW_HIDE);
    } else {
        for (UINT id : {IDC_TALK_CLOSE, IDC_OPEN_CLOSE, IDC_IDLE_CLOSE}) FillCloseList(id);
    }
    // Row 13 forces the drawing mode. Under the same condition ReadValues and OnSave leave its
    // item alone.
    if (!VIDRENDER_IsSupport()) rows_.ShowRow(13, SW_HIDE);
    if (COMMONVERSION_IsVersions(edition::kFixedReportServer))
        if (CWnd* count = GetDlgItem(IDC_COUNT)) count->EnableWindow(FALSE);
    ReadValues();
    // Runs after the last ShowRow call, so the layout is worked out once for the rows that remain.
    rows_.Relayout();
    return TRUE;
}

void CDlgSysVideo::ReadValues() {
    Check(*this, IDC_WATERMARK, COMMONINI_ReadIniInt(kIniWatermark));
    Check(*this, IDC_OPEN_AT_START, COMMONINI_ReadIniInt(kIniOpenAtStart));
    // default stream
    if (CComboBox* stream = Combo(*this, IDC_STREAM)) stream->SetCurSel(COMMONINI_ReadIniInt(kIniStream));
    // picture count
    pictureCount_ = COMMONINI_ReadIniInt(kIniPictureCount);
    // For a stored count that is not offered, such as 5, the list shows its first entry while
    // pictureCount_ stays 5. OnSave uses the member, so 5 is kept until the operator picks an
    // entry.
    if (CComboBox* count = Combo(*this, IDC_COUNT))
        if (!SelectByData(*count, pictureCount_)) count->SetCurSel(0);
    // delays and polling
    delayMax_ = COMMONINI_ReadIniInt(kIniDelayMax);
    delayMin_ = COMMONINI_ReadIniInt(kIniDelayMin);
    // Each delay is corrected by itself: a stored pair of 1 and 25 shows as 2 and 20. A pair such
    // as 10 and 5 lies within the limits and is shown unchanged, and OnSave refuses it until the
    // order is right. The corrected numbers reach the store only with a save.
    if (delayMax_ < kDelayLo || delayMax_ > kDelayHi) delayMax_ = kDelayHi;
    if (delayMin_ < kDelayLo || delayMin_ > kDelayHi) delayMin_ = kDelayLo;
    // Shown as stored; the range of 10 to 300 is applied in OnSave.
    polling_ = COMMONINI_ReadIniInt(kIniPolling);
    // close lists
    if (!COMMONVERSION_IsVersions(edition::kNoStatistics)) {
        // Done only where OnInitDialog filled the lists.
        SelectStored(Combo(*this, IDC_TALK_CLOSE), COMMONINI_ReadIniInt(kIniTalkClose));
        ReloadCloseLists();
    }
    Check(*this, IDC_RGB16, COMMONINI_ReadIniInt(kIniRgb16));
    Check(*this, IDC_SOUND, COMMONINI_ReadIniInt(kIniSound));
    Check(*this, IDC_SAVE_PICTURES, COMMONINI_ReadIniInt(kIniSavePictures));
    // forced DirectDraw drawing only where the display library can choose
    if (VIDRENDER_IsSupport()) Check(*this, IDC_FORCE_DDRAW, COMMONINI_ReadIniInt(kIniForceDdraw));
    SetDlgItemText(IDC_DELAY_MIN, QString::number(delayMin_));
    SetDlgItemText(IDC_DELAY_MAX, QString::number(delayMax_));
    SetDlgItemText(IDC_POLL, QString::number(polling_));
}

void CDlgSysVideo::OnCountChanged() {
    // Keeps the choice in memory for OnSave; with no entry selected the present number remains.
    if (CComboBox* count = Combo(*this, IDC_COUNT)) pictureCount_ = SelectedData(*count, pictureCount_);
}

void CDlgSysVideo::OnSave() {
    // 1. both delays 2..20
    int lo = 0, hi = 0;
    // The smaller delay is checked first. The first bad field gets the focus and ends the save, so
    // one message appears at a time.
    for (UINT id : {IDC_DELAY_MIN, IDC_DELAY_MAX}) {
        int v = 0;
        if (!RangeValue(*this, id, kDelayLo, kDelayHi, v)) {
            if (CWnd* w = GetDlgItem(id)) w->SetFocus();
            Tip(TextInts(39022, {kDelayLo, kDelayHi}));
            return;
        }
        (id == IDC_DELAY_MIN ? lo : hi) = v;
    }
    // 2. the smallest delay below the largest
    if (lo >= hi) {
        // Equal delays are refused as well: 5 and 5 fails, 5 and 6 passes.
        Tip(39023);
        return;
    }
    // 3. polling 10..300
    int polling = 0;
    if (!RangeValue(*this, IDC_POLL, kPollLo, kPollHi, polling)) {
        if (CWnd* w = GetDlgItem(IDC_POLL)) w->SetFocus();
        Tip(TextInts(39038, {kPollLo, kPollHi}));
        return;
    }
    // the lists: no selection keeps what is stored
    CComboBox* stream = Combo(*this, IDC_STREAM);
    // Index 0 is a valid choice, so the test is for 0 or more; without a selection the stored
    // index is used.
    const int streamValue = stream && stream->GetCurSel() >= 0 ? stream->GetCurSel() : COMMONINI_ReadIniInt(kIniStream);
    // Gives the seconds of the selected entry, or the stored value when the list is missing or has
    // no selection. That is how times survive in editions where the lists are empty.
    auto listValue = [this](UINT id, int item) {
        CComboBox* list = Combo(*this, id);
        return list ? SelectedData(*list, COMMONINI_ReadIniInt(item)) : COMMONINI_ReadIniInt(item);
    };
    const int talk = listValue(IDC_TALK_CLOSE, kIniTalkClose);
    const int open = listValue(IDC_OPEN_CLOSE, kIniOpenClose);
    const int idle = listValue(IDC_IDLE_CLOSE, kIniIdleClose);
    const int mode = listValue(IDC_MODE, kIniConnectMode);
    // The captions follow the order of the items, so a refused value is reported under the right
    // label. Nothing has been written up to here.
    if (!CheckRanges({{kIniPictureCount, pictureCount_}, {kIniStream, streamValue}, {kIniConnectMode, mode},
                      {kIniTalkClose, talk}, {kIniOpenClose, open}, {kIniIdleClose, idle}},
                     {82302, 39053, 39018, 39047, 39041, 39000}))
        return;
    // The members take the new numbers only after the last check, so a refused save leaves them as
    // they were loaded.
    delayMin_ = lo;
    delayMax_ = hi;
    polling_ = polling;
    // 4. a new picture count needs a restart
    const bool countChanged = COMMONINI_ReadIniInt(kIniPictureCount) != pictureCount_;
    // Asked before the new count is written; the answer waits until FinishSave, after all other
    // items are stored.
    const int answer = host_.AskSettingChange(countChanged, 2);  // its own bit: the general page has 1
    if (countChanged) COMMONINI_WriteIniIntChecked(kIniPictureCount, pictureCount_);
    // 5.
    COMMONINI_WriteIniIntChecked(kIniConnectMode, mode);
    COMMONINI_WriteIniIntChecked(kIniStream, streamValue);
    // 6.
    const int watermarkBefore = COMMONINI_ReadIniInt(kIniWatermark);
    const int watermark = Checked(*this, IDC_WATERMARK) ? 1 : 0;
    // The old value was read just above, before this write replaces it; the message near the end
    // needs it to see a change.
    COMMONINI_WriteIniInt(kIniWatermark, watermark);
    COMMONINI_WriteIniInt(kIniOpenAtStart, Checked(*this, IDC_OPEN_AT_START) ? 1 : 0);
    // 7.
    COMMONINI_WriteIniIntChecked(kIniDelayMin, delayMin_);
    // The checks above guarantee 2 to 20 for both delays, with the smaller strictly below the
    // larger.
    COMMONINI_WriteIniIntChecked(kIniDelayMax, delayMax_);
    COMMONINI_WriteIniIntChecked(kIniPolling, polling_);
    // 8. talk-back close time, when it changed
    if (talk != COMMONINI_ReadIniInt(kIniTalkClose)) COMMONINI_WriteIniIntChecked(kIniTalkClose, talk);
    // 9. close after opening: the live windows' limits start again when it changed
    if (open != COMMONINI_ReadIniInt(kIniOpenClose)) host_.ResetPreviewTicks();
    // Written after the comparison above, which would find no difference if the store already held
    // the new time.
    COMMONINI_WriteIniIntChecked(kIniOpenClose, open);
    // 10.
    COMMONINI_WriteIniIntChecked(kIniIdleClose, idle);
    COMMONINI_WriteIniInt(kIniRgb16, Checked(*this, IDC_RGB16) ? 1 : 0);
    COMMONINI_WriteIniInt(kIniSound, Checked(*this, IDC_SOUND) ? 1 : 0);
    COMMONINI_WriteIniInt(kIniSavePictures, Checked(*this, IDC_SAVE_PICTURES) ? 1 : 0);
    // 11. forced DirectDraw, applied to the drawing handles made from now on
    if (VIDRENDER_IsSupport()) {
        // Where the library has no support the box was never loaded, and writing it would replace
        // the stored choice with 0.
        const int ddraw = Checked(*this, IDC_FORCE_DDRAW) ? 1 : 0;
        COMMONINI_WriteIniInt(kIniForceDdraw, ddraw);
        // Passed on at once as well as stored, so the mode applies without a restart.
        VIDRENDER_SetDdrawMode(ddraw);
    }
    // 12.
    host_.ReapplyVideoSettings();
    // 13. the watermark takes effect with the next video
    if (watermark != watermarkBefore) Tip(39070);
    // 14.
    FinishSave(answer);
}

}  // namespace fdsettings
