/*
 * Runs the five colour sliders and passes their values to the linked video area. A slider move
 * changes m_cur and posts kMsgApply; Apply refreshes the read-only numbers and sends the whole
 * record, unless a command is pending or nothing changed. kMsgDone ends the wait and posts
 * kMsgApply again, so values moved meanwhile go out together. Sliders are walked in screen order,
 * while the record has its own order, and kSliders maps one to the other.
 */
#include "dlg_pane_color.h"

#include <QtGui/QPainter>

#include "video_links.h"
#include "fleetbase/common_settings.h"
#include "foundation/controls/img_base.h"
#include "foundation/controls/path_manager.h"
#include "foundation/language.h"

namespace {

// Slider id, record position, range maximum, offset (value = position - offset),
// edit id, tip, picture, top offset.
struct SliderDef {
    portui::UINT id;
    int field;
    int max;
    int offset;
    portui::UINT edit;
    int tip;
    const char* image;
    int top;
};
// The field column is the index into the record: the top row, brightness, is field 1 and the
// bottom row, exposure, is field 0.
constexpr SliderDef kSliders[] = {
    {1025, 1, 255, 0, 1000, 38001, "color_bri.png", 10},   {1094, 2, 254, 127, 1001, 38002, "color_con.png", 39},
    {1095, 3, 254, 127, 1002, 38003, "color_hue.png", 68}, {1096, 4, 255, 0, 1003, 38004, "color_sat.png", 97},
    {1097, 0, 255, 0, 1005, 38007, "color_exp.png", 126},
};

QString QText(int id) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(id)); }

void RegisterTemplate() {
    static bool done = false;
    if (done) return;
    done = true;
    using portui::CtlKind;
    portui::DlgTemplate t{CDlgPaneColor::kTemplateId, 150, 110, QString(), portui::WS_CHILD | portui::WS_CLIPCHILDREN, {}};
    for (int i = 0; i < 5; ++i) {
        const int y = 4 + i * 15;
        t.items.push_back({kSliders[i].id, CtlKind::Slider, QString(), 20, y, 96, 12, 0});
        t.items.push_back({kSliders[i].edit, CtlKind::Edit, QString(), 120, y, 24, 11, portui::ES_READONLY});
    }
    t.items.push_back({1004, CtlKind::Button, QString(), 50, 88, 50, 14, portui::BS_OWNERDRAW});
    portui::RegisterDialogTemplate(std::move(t));
}

}  // namespace

// The comma operator registers the template before the base class is constructed with its id.
CDlgPaneColor::CDlgPaneColor(portui::CWnd* parent) : CSkinPngDlg((RegisterTemplate(), kTemplateId), parent) {
    MapMessage(kMsgApply, [this](portui::WPARAM, portui::LPARAM) {
        Apply();
        return 0;
    });
    MapMessage(kMsgDone, [this](portui::WPARAM, portui::LPARAM) {
        m_bPending = false;
        PostMessage(kMsgApply, 0, 0);
        return 0;
    });
    MapCommand(1004, [this] { Defaults(); });
}

CDlgPaneColor::~CDlgPaneColor() = default;

portui::BOOL CDlgPaneColor::OnInitDialog() {
    CSkinPngDlg::OnInitDialog();
    for (size_t i = 0; i < 5; ++i) {
        m_sliders[i].SubclassDlgItem(kSliders[i].id, this);
        m_sliders[i].SetRange(0, kSliders[i].max);
    }
    m_default.SubclassDlgItem(1004, this);
    m_default.SetWindowText(QText(38005));
    m_default.SetText(QText(38005));
    // Defaults without sending.
    m_cur = {128, 128, 0, 0, 128};
    // Contrast 0 with offset 127 puts its slider at 127, the middle of 0 to 254.
    for (size_t i = 0; i < 5; ++i) m_sliders[i].SetPos(m_cur[size_t(kSliders[i].field)] + kSliders[i].offset);
    WriteEdits();
    const std::string skin = fdui::CPathManager::Get().GetSkinPath();
    for (size_t i = 0; i < 5; ++i) {
        m_images[i].reset(fdui::CreateImgObject(1));
        // A picture that fails to load is dropped, and DrawItems skips it.
        if (m_images[i] && !m_images[i]->Load(skin + kSliders[i].image)) m_images[i].reset();
    }
    Tip().AddButtonTips(this);
    for (size_t i = 0; i < 5; ++i) Tip().AddTool(&m_sliders[i], QText(kSliders[i].tip));
    return portui::TRUE;
}

void CDlgPaneColor::OnDestroy() {
    for (auto& img : m_images) img.reset();
    CSkinPngDlg::OnDestroy();
}

void CDlgPaneColor::DrawItems(QPainter& dc) {
    for (size_t i = 0; i < 5; ++i)
        if (m_images[i]) m_images[i]->DrawToRect(dc, QRect(6, kSliders[i].top, 16, 16));
}

// The position is read from the slider itself, not from the message's argument.
void CDlgPaneColor::OnHScroll(portui::UINT, portui::UINT, portui::CWnd* bar) {
    for (size_t i = 0; i < 5; ++i)
        if (bar == &m_sliders[i] || (bar && portui::UINT(bar->GetDlgCtrlID()) == kSliders[i].id)) {
            OnSliderPos(kSliders[i].id, m_sliders[i].GetPos());
            return;
        }
}

void CDlgPaneColor::OnSliderPos(portui::UINT id, int pos) {
    for (const SliderDef& d : kSliders)
        if (d.id == id) {
            // Contrast at position 200 is stored as 200 - 127 = 73.
            m_cur[size_t(d.field)] = pos - d.offset;
            PostMessage(kMsgApply, 0, 0);
            return;
        }
}

void CDlgPaneColor::WriteEdits() {
    for (const SliderDef& d : kSliders) SetDlgItemText(d.edit, QString::number(m_cur[size_t(d.field)]));
}

void CDlgPaneColor::Apply() {
    WriteEdits();
    // While a command is pending the new values stay in m_cur and only the numbers on screen
    // follow. m_sent starts at -200, outside the slider ranges, so the first call gets past the
    // comparison.
    if (m_bPending || m_cur == m_sent) return;
    m_bPending = true;
    m_sent = m_cur;
    if (m_target) m_target->SetVideoColor(m_sent.data());
    else PostMessage(kMsgDone, 0, 0);  // nobody to send to: nothing is in flight
}

void CDlgPaneColor::Defaults() {
    m_cur = {128, 128, 0, 0, 128};
    // Slider order with the offsets added, unlike the record order of m_cur.
    const int positions[] = {128, 127, 127, 128, 128};
    for (size_t i = 0; i < 5; ++i) m_sliders[i].SetPos(positions[i]);
    Apply();
}
