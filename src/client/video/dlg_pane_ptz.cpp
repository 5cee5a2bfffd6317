/*
 * Turns button presses on the PTZ page into numeric commands and hands them, with the slider's
 * speed, to the linked target. The dialog layout is built in code and registered before the first
 * pane is constructed; OnInitDialog then binds each control to its member object. Hold buttons
 * send a code on press and a common stop code on release, while toggles and presets send one code
 * per click, all through Send. The light, wiper and cruise states choose both the next code and
 * the pictures, so changes to them are followed by UpdateToggleImages once the window exists.
 */
#include "dlg_pane_ptz.h"

#include <QtGui/QPainter>

#include "fleetbase/common_settings.h"
#include "fleetbase/editions.h"
#include "foundation/controls/img_base.h"
#include "foundation/controls/path_manager.h"
#include "foundation/language.h"

namespace {

// One button that acts for as long as it is held: its control id, the code sent on press, the
// middle part of its picture names and the text id of its tip.
struct HoldButton {
    portui::UINT id;
    int code;
    const char* image;  // ptz_btn_<image>_normal.jpg / _over.jpg
    int tip;
};
// The row order matters: OnInitDialog fills m_hold in this order and later pairs m_hold[i] with
// kHold[i].tip. The codes 0 to 13 each occur once; the toggles and presets use codes from 14 up.
constexpr HoldButton kHold[] = {
    {1082, 2, "up", 37013},          {1025, 4, "left_up", 37014},     {1017, 5, "right_up", 37015},
    {1024, 0, "left", 37016},        {1016, 1, "right", 37017},       {1029, 6, "left_down", 37018},
    {1030, 7, "right_down", 37019},  {1014, 3, "down", 37020},        {1018, 8, "focus_minus", 37004},
    {1019, 9, "focus_add", 37003},   {1020, 10, "light_minus", 37006}, {1021, 11, "light_add", 37005},
    {1022, 12, "zoom_minus", 37002}, {1023, 13, "zoom_add", 37001},
};

QString QText(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }
std::string Skin(const std::string& name) { return fdui::CPathManager::Get().GetSkinPath() + name; }

// Registers the dialog template once per process; the static flag turns the calls of later panes
// into no-ops.
void RegisterTemplate() {
    static bool done = false;
    if (done) return;
    done = true;
    using portui::CtlKind;
    portui::DlgTemplate t{CDlgPanePtz::kTemplateId, 150, 200, QString(), portui::WS_CHILD | portui::WS_CLIPCHILDREN, {}};
    // The pad: a 3 x 3 square of direction buttons centred on the round picture drawn
    // at (18, 10) pixels, 96 pixels across (the square's middle at 44, 36 units).
    const int px = 15, py = 7, s = 20;
    // Places a pad button by cell. Cells are 20 units apart and buttons 18 wide, which leaves a
    // gap of 2: column 2, row 1 lands at x = 15 + 40 = 55, y = 7 + 20 = 27.
    auto at = [&](portui::UINT id, int col, int row) {
        t.items.push_back({id, CtlKind::Button, QString(), px + col * s, py + row * s, s - 2, s - 2, portui::BS_OWNERDRAW});
    };
    // The middle cell holds 1015, the cruise toggle, which is not in kHold and so arrives as a
    // click command.
    at(1025, 0, 0), at(1082, 1, 0), at(1017, 2, 0);
    at(1024, 0, 1), at(1015, 1, 1), at(1016, 2, 1);
    at(1029, 0, 2), at(1014, 1, 2), at(1030, 2, 2);
    // Zoom, focus and iris pairs beside the pad.
    const int zx = px + 3 * s + 8;
    // Each row is one function with its minus button on the left and its plus button on the right,
    // starting at x = 15 + 60 + 8 = 83.
    const portui::UINT pairs[3][2] = {{1022, 1023}, {1018, 1019}, {1020, 1021}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            t.items.push_back({pairs[r][c], CtlKind::Button, QString(), zx + c * s, py + r * s, s - 2, s - 2,
                               portui::BS_OWNERDRAW});
    t.items.push_back({1090, CtlKind::Button, QString(), zx + 2 * s + 4, py, s - 2, s - 2, portui::BS_OWNERDRAW});
    t.items.push_back({1091, CtlKind::Button, QString(), zx + 2 * s + 4, py + s, s - 2, s - 2, portui::BS_OWNERDRAW});
    t.items.push_back({1026, CtlKind::Static, QString(), zx, py + 3 * s, 40, 10, 0, true});
    t.items.push_back({1027, CtlKind::Static, QString(), zx, py + 3 * s, 40, 10, 0, true});
    t.items.push_back({1028, CtlKind::Static, QString(), zx, py + 3 * s, 40, 10, 0, true});
    // The preset row starts at y = 7 + 60 + 16 = 83. The spin control touches the right edge of
    // the number field, and the three action buttons follow at steps of 32 units.
    const int ry = py + 3 * s + 16;
    t.items.push_back({1000, CtlKind::Edit, QStringLiteral("1"), px, ry, 30, 12, portui::ES_NUMBER});
    t.items.push_back({1348, CtlKind::Spin, QString(), px + 30, ry, 10, 12, portui::UDS_ARROWKEYS});
    t.items.push_back({1089, CtlKind::Button, QString(), px + 46, ry - 1, 30, 14, portui::BS_OWNERDRAW});
    t.items.push_back({1095, CtlKind::Button, QString(), px + 78, ry - 1, 30, 14, portui::BS_OWNERDRAW});
    t.items.push_back({1096, CtlKind::Button, QString(), px + 110, ry - 1, 30, 14, portui::BS_OWNERDRAW});
    portui::RegisterDialogTemplate(std::move(t));
}

}  // namespace

// The comma expression registers the template before the base class receives its id. It has to be
// a free function, since no member of the pane exists yet at this point.
CDlgPanePtz::CDlgPanePtz(portui::CWnd* parent) : CSkinPngDlg((RegisterTemplate(), kTemplateId), parent) {
    // The first parameter carries the control id and the second the mouse message, which
    // OnHoldButton uses to tell a press from a release.
    MapMessage(fdui::WM_PTZ_BUTTON, [this](portui::WPARAM w, portui::LPARAM l) {
        OnHoldButton(portui::UINT(w), l);
        return 0;
    });
    MapCommand(1090, [this] { OnLight(); });
    MapCommand(1091, [this] { OnWiper(); });
    MapCommand(1015, [this] { OnCruise(); });
    // The arguments 0, 1 and 2 mean call, set and delete; OnPreset adds them to 21 to get the
    // command code.
    MapCommand(1089, [this] { OnPreset(0); });
    MapCommand(1095, [this] { OnPreset(1); });
    MapCommand(1096, [this] { OnPreset(2); });
    MapControl(1000, portui::EN_CHANGE, [this] { OnPresetEditChange(); });
}

CDlgPanePtz::~CDlgPanePtz() = default;

// Searches the table by id: 1082 gives 2, while 1090, a toggle, gives -1.
int CDlgPanePtz::PressCode(portui::UINT id) {
    for (const HoldButton& h : kHold)
        if (h.id == id) return h.code;
    return -1;
}

// The full paths are kept in locals because SetImages takes raw character pointers, which have to
// stay valid during the call.
void CDlgPanePtz::SetButtonImages(fdui::CCxButton& b, const std::string& normal, const std::string& over) {
    const std::string n = Skin(normal), o = Skin(over);
    b.SetImages(n.c_str(), o.c_str());
}

// Binds the template's controls, gives them pictures and texts, creates the slider and finally
// hides what the running edition does not offer.
portui::BOOL CDlgPanePtz::OnInitDialog() {
    CSkinPngDlg::OnInitDialog();
    SetDlgItemText(1026, QText(37029));
    SetDlgItemText(1027, QText(37030));
    SetDlgItemText(1028, QText(37028));
    // The skin is passed as a raw pointer while m_bg keeps ownership, so the image must outlive
    // its use as skin; OnDestroy takes it back first.
    m_bg.reset(fdui::CreateImgObject(1));
    if (m_bg && m_bg->Load(Skin("ptz_bg.jpg"))) SetSkin(m_bg.get());
    if (!COMMONVERSION_IsVersions(edition::kFixedTop)) {
        m_picture.reset(fdui::CreateImgObject(1));
        // A picture that fails to load is dropped, so the null test in DrawItems is enough.
        if (m_picture && !m_picture->Load(Skin("ptz.jpg"))) m_picture.reset();
    }
    for (const HoldButton& h : kHold) {
        auto b = std::make_unique<fdui::CCxPTZButton>();
        b->SubclassDlgItem(h.id, this);
        SetButtonImages(*b, std::string("ptz_btn_") + h.image + "_normal.jpg",
                        std::string("ptz_btn_") + h.image + "_over.jpg");
        b->SetText(nullptr);
        b->SetWindowText(QText(h.tip));
        m_hold.push_back(std::move(b));
    }
    m_light.SubclassDlgItem(1090, this);
    m_wiper.SubclassDlgItem(1091, this);
    m_cruise.SubclassDlgItem(1015, this);
    m_cruise.SetText(nullptr);
    m_cruise.SetWindowText(QText(37021));
    // Position in this array, position in the captions and the action number of OnPreset all
    // agree: 0 call, 1 set, 2 delete.
    const std::pair<fdui::CCxButton*, int> presets[] = {{&m_call, 1089}, {&m_set, 1095}, {&m_del, 1096}};
    // call, set and delete ("Set" from 60007: 37023 names the preset text editor here)
    const int captions[] = {37022, 60007, 37024};
    for (size_t i = 0; i < 3; ++i) {
        fdui::CCxButton& b = *presets[i].first;
        b.SubclassDlgItem(portui::UINT(presets[i].second), this);
        SetButtonImages(b, "ptz_btn_preset_point.jpg", "ptz_btn_preset_point_over.jpg");
        b.SetText(QText(captions[i]));
        b.SetNormalTextColor(0xFFFFFF);
        b.SetHoverTextColor(0xFFFFFF);
    }
    m_edit.SubclassDlgItem(1000, this);
    m_spin.SubclassDlgItem(1348, this);
    m_spin.SetBuddy(&m_edit);
    // The same range that OnPreset accepts and OnPresetEditChange enforces at its upper end;
    // change all three together.
    m_spin.SetRange32(1, 128);
    m_spin.SetPos32(1);
    m_edit.SetWindowText(QStringLiteral("1"));
    // the speed slider, drawn from the skin's pictures (the channel twice: the spare
    // picture is loaded as well, never drawn)
    m_slider.m_nRange = 255;
    m_slider.m_nMarginLeft = 10;
    m_slider.m_nMarginRight = 10;
    m_slider.LoadImage(fdclient::CWndSlider::kBackground, Skin("ptz_slider_speed_bg.jpg"));
    m_slider.LoadImage(fdclient::CWndSlider::kThumb, Skin("ptz_slider_speed_thumb_normal.jpg"));
    m_slider.LoadImage(fdclient::CWndSlider::kThumbDragging, Skin("ptz_slider_speed_thumb_over.jpg"));
    m_slider.LoadImage(fdclient::CWndSlider::kSpare, Skin("ptz_slider_speed_channel.jpg"));
    m_slider.LoadImage(fdclient::CWndSlider::kChannel, Skin("ptz_slider_speed_channel.jpg"));
    m_slider.Create(this, QRect(portui::DluToPixelX(10), portui::DluToPixelY(150), 180, 22), kSliderId,
                    portui::WS_CHILD | portui::WS_VISIBLE);
    // The middle of the range 0 to 255, and the same value Speed returns while the slider has no
    // window.
    m_slider.SetPos(127);
    // Also shows light and wiper states that SetPTZStatus stored before the window existed.
    UpdateToggleImages();
    m_call.SetChecked(m_nPresetAction == 0);
    m_set.SetChecked(m_nPresetAction == 1);
    m_del.SetChecked(m_nPresetAction == 2);
    // Tips: every button's caption, then the tips of the table.
    Tip().AddButtonTips(this);
    for (size_t i = 0; i < m_hold.size(); ++i) Tip().AddTool(m_hold[i].get(), QText(kHold[i].tip));
    Tip().AddTool(&m_cruise, QText(37021));
    Tip().AddTool(&m_call, QText(37025));
    Tip().AddTool(&m_set, QText(37026));
    Tip().AddTool(&m_del, QText(37027));
    // The first edition loses light, wiper and the four diagonal directions. The reduced one,
    // except in its dark variant, loses iris, zoom, light, wiper and the set and delete presets,
    // keeping the pad, focus and preset call.
    if (COMMONVERSION_IsVersions(edition::kFixedReportServer)) {
        for (portui::UINT id : {1090u, 1091u, 1025u, 1017u, 1029u, 1030u})
            if (portui::CWnd* w = GetDlgItem(id)) w->ShowWindow(portui::SW_HIDE);
    } else if (COMMONVERSION_IsVersions(edition::kReduced) && !COMMONVERSION_IsVersions(edition::kReduced, edition::kSubDark)) {
        for (portui::UINT id : {1020u, 1021u, 1022u, 1023u, 1090u, 1091u, 1095u, 1096u})
            if (portui::CWnd* w = GetDlgItem(id)) w->ShowWindow(portui::SW_HIDE);
    }
    return portui::TRUE;
}

// The skin pointer is cleared before m_bg is freed, otherwise the base class would be left holding
// a dangling pointer.
void CDlgPanePtz::OnDestroy() {
    SetSkin(nullptr);
    m_bg.reset();
    m_picture.reset();
    CSkinPngDlg::OnDestroy();
}

// The fixed-top edition loads no pad picture and gets a plain fill instead, in a colour chosen by
// its dark variant.
void CDlgPanePtz::DrawItems(QPainter& dc) {
    if (COMMONVERSION_IsVersions(edition::kFixedTop)) {
        dc.fillRect(GetClientRect(), COMMONVERSION_IsVersions(edition::kFixedTop, edition::kSubDark) ? QColor(0x4E, 0x4E, 0x4E) : QColor(0x41, 0x7E, 0xB7));
        return;
    }
    if (m_picture) m_picture->DrawToRect(dc, QRect(18, 10, m_picture->GetWidth(), m_picture->GetHeight()));
}

int CDlgPanePtz::Speed() const { return m_slider.GetSafeHwnd() ? m_slider.GetPos() : 127; }

void CDlgPanePtz::SetSpeed(int speed) { m_slider.SetPos(speed); }

// An unlinked pane answers 0, which the light and wiper handlers treat as not sent.
int CDlgPanePtz::Send(int code, int parameter) { return target_ ? target_->SendPtz(code, parameter, Speed()) : 0; }

// A press sends the button's own code and any release sends 19, whichever button it was. Other
// mouse messages and ids outside the table do nothing.
void CDlgPanePtz::OnHoldButton(portui::UINT id, portui::LPARAM action) {
    const int code = PressCode(id);
    if (code < 0) return;
    if (action == portui::WM_LBUTTONDOWN) Send(code, 0);
    else if (action == portui::WM_LBUTTONUP) Send(19, 0);
}

// Each toggle gets the same picture for normal and hover, so its look tells the state alone and
// does not change under the mouse.
void CDlgPanePtz::UpdateToggleImages() {
    SetButtonImages(m_light, m_nLight ? "ptz_btn_light_over.jpg" : "ptz_btn_light_normal.jpg",
                    m_nLight ? "ptz_btn_light_over.jpg" : "ptz_btn_light_normal.jpg");
    SetButtonImages(m_wiper, m_nWiper ? "ptz_btn_wiper_over.jpg" : "ptz_btn_wiper_normal.jpg",
                    m_nWiper ? "ptz_btn_wiper_over.jpg" : "ptz_btn_wiper_normal.jpg");
    SetButtonImages(m_cruise, m_bCruise ? "ptz_btn_cruise_over.jpg" : "ptz_btn_cruise_normal.jpg",
                    m_bCruise ? "ptz_btn_cruise_over.jpg" : "ptz_btn_cruise_normal.jpg");
    m_light.SetText(nullptr);
    m_wiper.SetText(nullptr);
    m_light.SetWindowText(QText(m_nLight ? 37008 : 37007));
    m_wiper.SetWindowText(QText(m_nWiper ? 37010 : 37009));
    // Tips are replaced only when the tip control already has a dialog; on the first call from
    // OnInitDialog the tips are added afterwards.
    if (Tip().Dialog()) {
        Tip().AddTool(&m_light, QText(m_nLight ? 37008 : 37007));
        Tip().AddTool(&m_wiper, QText(m_nWiper ? 37010 : 37009));
    }
    m_light.Invalidate(portui::FALSE);
    m_wiper.Invalidate(portui::FALSE);
    m_cruise.Invalidate(portui::FALSE);
}

// Stores the states without sending a command. Any non-zero value counts as on, and without a
// window the pictures wait for OnInitDialog.
void CDlgPanePtz::SetPTZStatus(int light, int wiper) {
    m_nLight = light ? 1 : 0;
    m_nWiper = wiper ? 1 : 0;
    if (GetSafeHwnd()) UpdateToggleImages();
}

// Sends 14 to switch on and 15 to switch off. The state flips only when the target answers 1, so a
// refused command leaves the button as it was.
void CDlgPanePtz::OnLight() {
    if (Send(m_nLight ? 15 : 14, 0) == 1) {
        m_nLight = !m_nLight;
        UpdateToggleImages();
    }
}

// Works like OnLight, with 16 for on and 17 for off.
void CDlgPanePtz::OnWiper() {
    if (Send(m_nWiper ? 17 : 16, 0) == 1) {
        m_nWiper = !m_nWiper;
        UpdateToggleImages();
    }
}

// The code follows from the state before the flip: off sends 18, on sends 19, the same stop code a
// released hold button sends.
void CDlgPanePtz::OnCruise() {
    const bool wasOn = m_bCruise;
    m_bCruise = !m_bCruise;
    UpdateToggleImages();
    Send(wasOn ? 19 : 18, 0);
}

// The number is checked first, so a bad one sends nothing and leaves the checked button unchanged.
// With "12" in the field, set (action 1) sends code 22 with parameter 12.
void CDlgPanePtz::OnPreset(int action) {
    bool ok = false;
    const int preset = m_edit.GetWindowText().trimmed().toInt(&ok);
    if (!ok || preset < 1 || preset > 128) {
        portui::MessageBox(this, QString::fromStdWString(CLanguage::GetInstance()->GetString(kTextPresetRange)));
        m_edit.SetFocus();
        return;
    }
    m_nPresetAction = action;
    m_call.SetChecked(action == 0);
    m_set.SetChecked(action == 1);
    m_del.SetChecked(action == 2);
    Send(21 + action, preset);
}

// Refuses an edit that takes the number above 128: typing 9 after "12" gives 129, and "12" is put
// back. Empty text and 0 pass, as they can occur while typing; OnPreset rejects them.
void CDlgPanePtz::OnPresetEditChange() {
    if (m_bRestoring) return;
    const QString text = m_edit.GetWindowText();
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok && value > 128) {
        // Replacing the text can raise the change notification again; the flag makes that nested
        // call return at once.
        m_bRestoring = true;
        m_edit.SetWindowText(m_lastPreset);
        // Puts the caret behind the last digit, so typing goes on where it was.
        m_edit.SetSel(int(m_lastPreset.size()), int(m_lastPreset.size()));
        m_bRestoring = false;
        return;
    }
    m_lastPreset = text;
}
