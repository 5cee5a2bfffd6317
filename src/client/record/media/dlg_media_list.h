#pragma once
// The media list window: files that devices announced with alarms (handling kind 6)
// in one tab, their downloads in the other. Made hidden at start-up and shown on
// demand; closing only hides it. A download goes into a ".part" file beside its
// target and takes the target's name only once it is complete, so a file found under
// the target's name is whole; a picture that arrived as a raw video key frame is
// turned into a JPEG first. A finished file opens by its kind: pictures in the
// client's own viewer, recordings in the player program, anything else only shows
// its folder.
#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "client/record/down_file.h"
#include "foundation/controls/cx_button.h"
#include "foundation/controls/dlg_popup_base.h"
#include "foundation/controls/xlist_ctrl.h"
#include "media_records.h"

struct _tagGPSVehicleAlarm;

namespace fdrecord {

class CDlgPictureView;
using MediaRecord = std::array<uint8_t, fdrecmedia::kAlarmRecordSize>;

// The records the window was given, never removed; rows keep their index + 1.
class CMediaRecords {
public:
    size_t Add(const MediaRecord& r);
    const MediaRecord* At(size_t key) const;  // key = index + 1; null when unknown
    size_t size() const { return records_.size(); }

private:
    std::vector<std::unique_ptr<MediaRecord>> records_;
};

class CDlgMediaListFile : public portui::CDialog {
public:
    static constexpr portui::UINT IDD = 457, IDC_LIST = 1414;
    static constexpr portui::UINT ID_OPEN = 33246, ID_DOWNLOAD = 33247;
    CDlgMediaListFile(class CDlgMediaList& owner, portui::CWnd* parent);

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnOK() override {}
    void OnCancel() override {}

    void AddRow(size_t key, const fdrecmedia::MediaAlarm& m);
    fdui::CXListCtrl& List() { return list_; }
    // The commands on the selected row (nothing without one).
    void OnOpen();
    void OnDownload();
    void OnDblClk();

private:
    size_t SelectedKey() const;
    void ShowListMenu();

    class CDlgMediaList& owner_;
    fdui::CXListCtrl list_;
};

class CDlgMediaListLoad : public portui::CDialog {
public:
    static constexpr portui::UINT IDD = 458, IDC_LIST = 1414;
    static constexpr portui::UINT ID_OPEN = 33248, ID_OPEN_FOLDER = 33249;
    enum Mode { kOpen = 0, kDownload = 1, kDownloadOpen = 2 };
    CDlgMediaListLoad(const CMediaRecords& records, portui::CWnd* parent);
    ~CDlgMediaListLoad() override;

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnDestroy() override;
    void OnOK() override {}
    void OnCancel() override {}

    fdui::CXListCtrl& List() { return list_; }
    bool IsDownloading() const { return current_ != nullptr; }
    size_t QueuedCount() const { return queue_.size(); }
    // The local file a record downloads to (empty when it has none).
    std::string LocalPathOf(size_t key) const;
    // The picture viewer of the last picture opened (null when none is open).
    CDlgPictureView* PictureView() const { return viewer_.get(); }
    void OnOpenSelected();
    void OnOpenFolder();

private:
    struct Job {
        size_t key = 0;
        int mode = kOpen;
        _tagGPSFile arg;
        std::string path;  // the target; the download writes path + ".part"
        int64_t size = 0;
    };
    portui::LRESULT OnMediaRequest(portui::WPARAM mode, portui::LPARAM key);
    portui::LRESULT OnDownloadMessage(portui::WPARAM code, portui::LPARAM value);
    void StartNext();
    void Finish(const Job& job, bool success);
    void OpenFile(const std::string& path);
    int RowOf(size_t key) const;
    void SetState(size_t key, int textId);
    void ShowListMenu();

    const CMediaRecords& records_;
    fdui::CXListCtrl list_;
    std::unique_ptr<CDownFile> current_;
    Job running_;
    std::deque<Job> queue_;
    std::unique_ptr<CDlgPictureView> viewer_;
};

class CDlgMediaList : public fdui::CDlgPopupBase {
public:
    static constexpr portui::UINT IDD = 456, IDC_TAB_FILES = 1005, IDC_TAB_LOADS = 1004;
    explicit CDlgMediaList(portui::CWnd* parent = nullptr);
    ~CDlgMediaList() override;

    // A media file announced by an alarm: listed at the top of the file tab.
    void AddAlarmMedia(const _tagGPSVehicleAlarm& alarm);
    void AddAlarmMedia(const uint8_t* record, size_t length);
    void ShowTab(int tab);
    int CurrentTab() const { return tab_; }

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnClose() override;
    void OnCancel() override;

    CDlgMediaListFile& FileTab() { return *files_; }
    CDlgMediaListLoad& LoadTab() { return *loads_; }
    const CMediaRecords& Records() const { return records_; }

private:
    void Layout();

    CMediaRecords records_;
    std::unique_ptr<CDlgMediaListFile> files_;
    std::unique_ptr<CDlgMediaListLoad> loads_;
    fdui::CCxButton tabFiles_, tabLoads_;
    int tab_ = 0;
};

// The main window's media list: made hidden under `parent` at start-up.
std::unique_ptr<CDlgMediaList> CreateMediaList(portui::CWnd* parent);

}  // namespace fdrecord
