// The management window of local recordings: the devices that have recordings, the
// days of one device, and that day's recordings found by the library's own search;
// the operator opens a recording's folder or deletes recordings.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "outside/recview/recview.h"
#include "outside/recview/recview_internal.h"
#include "port/codepage.h"
#include "port/ui/portui.h"
#include "port/ui/listctrl.h"

namespace {

// Runs a modal dialog in which picking a device lists its days and picking a day starts a search
// through the recview library. The search reports through callbacks: records gather in m_found
// under a mutex, and the finish is posted to the window as a message. That message makes ShowFound
// copy the records to m_shown and build the rows, so row numbers index m_shown. Opening a folder
// and deleting both take their path from there, and a search must be stopped before its dialog
// goes away.
constexpr portui::UINT kDevices = 1001, kDays = 1002, kList = 1003, kRefresh = 1004, kOpenFolder = 1005,
                       kDelete = 1006, kStatus = 1007;
constexpr portui::UINT kMsgSearchDone = portui::WM_USER + 0x301;

// Sub-folders of a folder, sorted; links and dot entries are passed over.
std::vector<std::string> SubFolders(const std::string& folder) {
    // The folder must end in '/', since names are appended directly. One that cannot be opened,
    // such as the empty root of an uninitialised library, gives an empty list.
    std::vector<std::string> out;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        struct stat st {};
        // lstat reports a link itself and not its target, so a link to a folder fails S_ISDIR.
        if (::lstat((folder + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) out.push_back(name);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

QString Time(const SYSTEMTIME& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond);
    return QString::fromLatin1(buf);
}

portui::DlgTemplate MakeTemplate() {
    using portui::CtlKind;
    portui::DlgTemplate t{0, 420, 260, QStringLiteral("Local recordings"), portui::WS_POPUP | portui::WS_CAPTION, {}};
    t.items = {
        {0, CtlKind::Static, QStringLiteral("Device"), 8, 10, 30, 10},
        {kDevices, CtlKind::Combo, QString(), 40, 8, 110, 120, portui::CBS_DROPDOWNLIST},
        {0, CtlKind::Static, QStringLiteral("Day"), 160, 10, 20, 10},
        {kDays, CtlKind::Combo, QString(), 182, 8, 80, 120, portui::CBS_DROPDOWNLIST},
        {kRefresh, CtlKind::Button, QStringLiteral("Search"), 270, 7, 50, 14},
        {kList, CtlKind::List, QString(), 8, 28, 404, 196, portui::LVS_REPORT},
        {kStatus, CtlKind::Static, QString(), 8, 232, 150, 10},
        {kOpenFolder, CtlKind::Button, QStringLiteral("Open folder"), 190, 238, 70, 14},
        {kDelete, CtlKind::Button, QStringLiteral("Delete"), 266, 238, 70, 14},
        {portui::IDCANCEL, CtlKind::Button, QStringLiteral("Close"), 342, 238, 70, 14},
    };
    return t;
}

class CDlgManageRec : public portui::CDialog {
public:
    explicit CDlgManageRec(portui::CWnd* parent) : portui::CDialog(MakeTemplate(), parent) {
        MapControl(kDevices, portui::CBN_SELCHANGE, [this] { FillDays(); });
        MapControl(kDays, portui::CBN_SELCHANGE, [this] { Search(); });
        MapCommand(kRefresh, [this] { Search(); });
        MapCommand(kOpenFolder, [this] { OpenFolder(); });
        MapCommand(kDelete, [this] { DeleteSelected(); });
        // The notice carries its search's serial. If search 4 has posted its notice and the
        // operator picks another day, the serial becomes 5 and the late 4 is ignored.
        MapMessage(kMsgSearchDone, [this](portui::WPARAM w, portui::LPARAM) {
            if (uint32_t(w) == m_searchSerial) ShowFound();
            return 0;
        });
    }
    // The search callbacks hold a bare pointer to this dialog, so the search ends before the
    // members do. After OnDestroy this normally finds m_search already 0.
    ~CDlgManageRec() override { StopSearch(); }

    portui::BOOL OnInitDialog() override {
        portui::CDialog::OnInitDialog();
        m_root = recview::CurrentRoot();
        m_devices.SubclassDlgItem(kDevices, this);
        m_days.SubclassDlgItem(kDays, this);
        m_list.SubclassDlgItem(kList, this);
        m_list.SetExtendedStyle(portui::LVS_EX_FULLROWSELECT);
        const char* columns[] = {"Channel", "Type", "Begin", "End", "Size (KB)", "File"};
        const int widths[] = {60, 60, 70, 70, 80, 240};
        // The bound, both arrays and the column numbers in ShowFound must change together.
        for (int i = 0; i < 6; ++i) m_list.InsertColumn(i, QString::fromLatin1(columns[i]), portui::LVCFMT_LEFT, widths[i]);
        for (const std::string& id : SubFolders(m_root)) m_devices.AddString(QString::fromStdString(id));
        if (m_devices.GetCount() > 0) {
            m_devices.SetCurSel(0);
            FillDays();
        } else {
            SetDlgItemText(kStatus, m_root.empty() ? QStringLiteral("Local recording is not set up")
                                                   : QStringLiteral("No local recordings"));
        }
        return portui::TRUE;
    }

    void OnDestroy() override {
        // Comes before the base class tears down, because the finish callback posts to m_hWnd.
        StopSearch();
        portui::CDialog::OnDestroy();
    }

    // For the window's users and tests.
    int RowCount() const { return m_list.GetItemCount(); }
    std::string RowPath(int row) const {
        // Row -1, meaning no selection, is turned away before the cast to size_t could make it
        // huge.
        return row >= 0 && size_t(row) < m_shown.size() ? port::WideToUtf8(m_shown[size_t(row)].path) : std::string();
    }

private:
    std::string Device() const {
        const int i = m_devices.GetCurSel();
        return i < 0 ? std::string() : m_devices.GetLBText(i).toStdString();
    }

    void FillDays() {
        m_days.ResetContent();
        const std::string device = Device();
        if (device.empty()) return;
        std::vector<std::string> days = SubFolders(m_root + device + "/");
        // Names sort as text, so this order relies on zero-padded dates: 2024-10-02 sorts after
        // 2024-09-30, but 2024-9-30 would sort after both.
        std::reverse(days.begin(), days.end());  // newest first
        for (const std::string& d : days) m_days.AddString(QString::fromStdString(d));
        if (m_days.GetCount() > 0) m_days.SetCurSel(0);
        // Called even when the device has no days, so that the previous device's rows are cleared.
        Search();
    }

    // Can be called repeatedly: the zeroed handle makes a second call do nothing.
    void StopSearch() {
        if (!m_search) return;
        RECVIEW_StopSearch(m_search);
        RECVIEW_CloseSearchHandle(m_search);
        m_search = 0;
    }

    void Search() {
        StopSearch();
        m_list.DeleteAllItems();
        m_shown.clear();
        {
            std::lock_guard g(m_foundMu);
            // Cleared only after the old search is stopped, so that its records do not mix with
            // the new day's.
            m_found.clear();
        }
        const int di = m_days.GetCurSel();
        const std::string device = Device();
        if (di < 0 || device.empty()) return;
        int y = 0, mo = 0, d = 0;
        // A folder name that does not begin with three dash-separated numbers leaves the list
        // empty; "2024-05-07" gives 2024, 5 and 7.
        if (std::sscanf(m_days.GetLBText(di).toLatin1().constData(), "%d-%d-%d", &y, &mo, &d) != 3) return;
        if (RECVIEW_OpenSearchHandle(&m_search) != 0) return;
        // Raised before the callbacks are set, so this search's finish notice carries the new
        // number.
        ++m_searchSerial;
        RECVIEW_SetSearchDataCB(m_search, this, [](const RECVIEW_LocalRecord* r, void* user) {
            auto* self = static_cast<CDlgManageRec*>(user);
            std::lock_guard g(self->m_foundMu);
            self->m_found.push_back(*r);
        });
        // Touches no control itself; posting leaves the list to be filled by the window's own
        // message handling.
        RECVIEW_SetSearchMsgCB(m_search, this, [](int32_t msg, int32_t, void* user) {
            auto* self = static_cast<CDlgManageRec*>(user);
            if (msg == RECVIEW_SEARCH_FINISHED)
                port::PostMessage(self->m_hWnd, kMsgSearchDone, port::WPARAM(self->m_searchSerial), 0);
        });
        const std::wstring wide = port::Utf8ToWide(device);
        SetDlgItemText(kStatus, QStringLiteral("Searching..."));
        // The last two arguments span the whole day in seconds: 24 * 3600 - 1 is 86399, or
        // 23:59:59.
        if (RECVIEW_StartSearch(m_search, wide.c_str(), -1, -1, y, mo, d, 0, 24 * 3600 - 1) != 0) {
            SetDlgItemText(kStatus, QStringLiteral("The search could not start"));
            StopSearch();
        }
    }

    void ShowFound() {
        {
            std::lock_guard g(m_foundMu);
            // Copied under the lock, so the sorting and row building below need not hold it.
            m_shown = m_found;
        }
        std::sort(m_shown.begin(), m_shown.end(), [](const RECVIEW_LocalRecord& a, const RECVIEW_LocalRecord& b) {
            // Wrapped in wstring so that the text is compared, not the addresses of the
            // characters.
            return std::wstring(a.path) < std::wstring(b.path);
        });
        m_list.DeleteAllItems();
        int row = 0;
        for (const RECVIEW_LocalRecord& r : m_shown) {
            // Channels count from 0 in the record and from 1 on screen.
            m_list.InsertItem(row, QString::number(r.channel + 1));
            m_list.SetItemText(row, 1, r.recordType ? QStringLiteral("Alarm") : QStringLiteral("Normal"));
            m_list.SetItemText(row, 2, Time(r.begin));
            m_list.SetItemText(row, 3, Time(r.end));
            // Rounds up to whole KB: 1024 bytes show as 1, 1025 as 2, and an empty file as 0.
            m_list.SetItemText(row, 4, QString::number((r.fileLength + 1023) / 1024));
            const std::wstring path(r.path);
            // Without a '/' rfind gives npos, and npos + 1 wraps to 0, so the whole path is shown.
            m_list.SetItemText(row, 5, QString::fromStdWString(path.substr(path.rfind(L'/') + 1)));
            ++row;
        }
        SetDlgItemText(kStatus, QStringLiteral("%1 recordings").arg(row));
        // Releases the finished search's handle here, in the message handler, and not inside the
        // library's callback.
        StopSearch();
    }

    // The selected recording's path when it lies in the recordings folder.
    std::string SelectedPath() const {
        const int row = m_list.GetNextItem(-1, portui::LVNI_SELECTED);
        const std::string path = RowPath(row);
        // The root's trailing '/' keeps a sibling out: "/rec/" does not match "/rec2/a". The
        // prefix alone would accept "/rec/../a", hence the second test.
        if (path.empty() || m_root.empty() || path.compare(0, m_root.size(), m_root) != 0 ||
            path.find("/../") != std::string::npos)
            return {};
        return path;
    }

    void OpenFolder() {
        const std::string path = SelectedPath();
        if (path.empty()) return;
        // Cuts after the last '/', so "/rec/7/2024-05-07/a" opens "/rec/7/2024-05-07/".
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path.substr(0, path.rfind('/') + 1))));
    }

    void DeleteSelected() {
        // A copy, so the path stays the same even if messages handled while a box is open rebuild
        // m_shown.
        const std::string path = SelectedPath();
        if (path.empty()) {
            portui::MessageBox(this, QStringLiteral("Select a recording first."));
            return;
        }
        if (recview::IsBeingWritten(path)) {
            portui::MessageBox(this, QStringLiteral("This recording is still being written."));
            return;
        }
        if (portui::MessageBox(this, QStringLiteral("Delete the selected recording?"), QString(), portui::MB_YESNO) !=
            portui::IDYES)
            return;
        struct stat st {};
        // The tests run left to right, so unlink is reached only for an existing regular file, not
        // a link or folder.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::unlink(path.c_str()) != 0) {
            portui::MessageBox(this, QStringLiteral("The recording could not be deleted."));
            return;
        }
        // Searching again rebuilds the rows and m_shown together, keeping their indices matched.
        Search();
    }

    std::string m_root;
    portui::CComboBox m_devices, m_days;
    portui::CListCtrl m_list;
    RECVIEW_HANDLE m_search = 0;
    uint32_t m_searchSerial = 0;
    // Guards m_found only; m_shown is used just by the window's own methods.
    std::mutex m_foundMu;
    std::vector<RECVIEW_LocalRecord> m_found;
    std::vector<RECVIEW_LocalRecord> m_shown;
};

}  // namespace

RECVIEW_API int32_t RECVIEW_ManageRec(port::HWND parent, int32_t* value) {
    if (value) *value = 0;
    CDlgManageRec dlg(portui::CWnd::FromHandle(parent));
    // Returns once the dialog is closed; the result is 0 however it was closed.
    dlg.DoModal();
    return 0;
}

RECVIEW_API int32_t RECVIEW_ManageRecRows(port::HWND dialog) {
    // A window of another class, or none, casts to null and gives -1, which differs from an empty
    // list's 0.
    auto* dlg = dynamic_cast<CDlgManageRec*>(portui::CWnd::FromHandle(dialog));
    return dlg ? dlg->RowCount() : -1;
}
