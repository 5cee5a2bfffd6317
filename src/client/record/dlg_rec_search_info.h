#pragma once
// The result pane, lower right of the recording page: the list of found files (in
// order of date and begin, re-sortable by a header click) and the list of downloads,
// chosen by tab buttons; plays a found file (through the page), plays local files
// with the local player and runs the download queue, one transfer at a time, kept
// over a restart in the download folder's queue file.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/map/fences/fence_pane_links.h"
#include "dlg_rec_search_condition.h"
#include "down_file.h"
#include "down_control.h"
#include "down_queue.h"
#include "fleetbase/fleet/fleet_ids.h"
#include "foundation/controls/cx_button_kinds.h"
#include "foundation/controls/xlist_ctrl.h"
#include "port/ui/portui.h"
#include "result_rows.h"
#include "wnd_record_info.h"

struct _tagEventInfo;

namespace fdrecord {

// A play request: the file (a copy the pane keeps), the channel, the start in ms
// from the file's begin; the message's lParam is the end second (0: the file's end).
struct _tagPlaybackRecInfo {
    const _tagGPSFile* file = nullptr;
    int32_t channel = 0;
    int32_t start = 0;
    int32_t spare = 0;
};

inline constexpr portui::UINT kMsgPlayRecord = portui::WM_USER + 8197;   // 0x2405
inline constexpr portui::UINT kMsgStopPlay = portui::WM_USER + 8198;     // 0x2406
inline constexpr portui::UINT kMsgShowPicture = portui::WM_USER + 8199;  // 0x2407 (std::wstring record)

// A tab button of the result pane: the buttons stand down the pane's left edge, so the
// caption is written from bottom to top and the button is as long as its caption.
class CRecTabButton : public fdui::CCxButton {
public:
    void SetCaption(const QString& text);
    const QString& caption() const { return caption_; }
    void SetCaptionColours(portui::COLORREF normal, portui::COLORREF hover) {
        normal_ = normal;
        hover_ = hover;
    }
    // The length the caption needs along the button and the width across it.
    int CaptionLength() const;
    int CaptionWidth() const;
    void DrawItem(QPainter& dc, portui::UINT itemState) override;

private:
    QString caption_;
    portui::COLORREF normal_ = 0x808080, hover_ = 0x050505;
};

// The client's picture view of local pictures: it gets the picture to show first and
// every local picture of the result list (shown as a grid).
class IRecordPictureViewer {
public:
    virtual ~IRecordPictureViewer() = default;
    virtual void ShowPictures(const std::string& path, const std::vector<std::string>& all) = 0;
};

class CDlgRecSearchInfo : public portui::CDialog {
public:
    enum { IDD = 338 };
    enum : portui::UINT { IDC_TAB_TIMELINE = 1004, IDC_TAB_FILES = 1005, IDC_TAB_DOWNLOADS = 1006, IDC_FILES = 1131, IDC_DOWNLOADS = 1132 };
    enum : portui::UINT {
        ID_OPEN_FOLDER = 32859, ID_DOWNLOAD_DIR = 32881, ID_PLAY_LOCAL = 32861, ID_PLAY = 32862, ID_DOWNLOAD = 32863,
        ID_STOP_DOWN = 32857, ID_CONTINUE_DOWN = 32858, ID_DELETE_DOWN = 32860, ID_PLAY_SMOOTH = 33123,
        ID_PLAY_CHANNEL = 32972, ID_SMOOTH_CHANNEL = 33140, ID_DOWN_CHANNEL = 33267, ID_DOWN_ALL = 33283,
        ID_TRACK_PLAYBACK = 33264
    };
    static constexpr portui::UINT_PTR kTimerSpeed = 1, kTimerSpan = 2, kTimerRepaint = 3;
    enum View { kViewFiles = 0, kViewDownloads = 1, kViewTimeLine = 2 };

    explicit CDlgRecSearchInfo(portui::CWnd* parent = nullptr);
    ~CDlgRecSearchInfo() override;

    // The track page that replays a row's span (the map area's wiring links it once
    // the panes exist and unlinks it before they go).
    void Link(ITrackReplayLinks* replay) { replay_ = replay; }
    bool IsLinked() const { return replay_ != nullptr; }
    ITrackReplayLinks* TrackPage() const { return replay_; }
    // Where failures of downloads are told (the event pane); optional. What the page
    // had to tell before (what its queue file held when it opened) is told then.
    void SetEventPane(portui::HWND pane);
    // The searched day (the condition pane's begin stamp) for the day comparison.
    void SetSearchDay(const QDate& day) { searchDay_ = day; }

    // Adds a found file (the pane owns it from now on); returns its row.
    int AddResult(std::unique_ptr<ResultRecord> r);
    void ClearResults(int fileType);
    // The time line shows the vehicle's channels.
    void SetTimeLineVehicle(fleetbase::VehicleId vehicle);
    CWndRecordInfo& timeLine() { return *timeline_; }
    CRecTabButton& tab(int view) { return view == kViewTimeLine ? tabTime_ : view == kViewFiles ? tabFiles_ : tabDowns_; }
    // A double click on the time line: plays the recording of the channel (row) that
    // covers the second.
    void OnTimeLineDblClk(int second, int row);
    void ShowView(int view);
    int view() const { return view_; }

    // Plays a row's record on a channel (pictures: download and show).
    void PlayRecord(int row, int channel);
    void PlayLocalFile(const std::string& path, int fileType);
    // The client's own picture viewer (optional: the shell's wiring links it for the
    // session); without one a picture goes to the desktop's picture opener.
    void LinkPictures(IRecordPictureViewer* viewer) { pictures_ = viewer; }
    IRecordPictureViewer* Pictures() const { return pictures_; }
    // Downloads the selected rows (or the menu row) of the file list.
    void DownloadSelected(bool showWhenFinished);
    void StartNextDownload();
    // Starts the waiting items of the queue file once the platform is reachable (after
    // the login).
    void ResumeQueue();
    void StopDownloads(const std::vector<int>& rows);
    void ContinueDownloads(const std::vector<int>& rows);
    void DeleteDownloads(const std::vector<int>& rows);

    CDownQueue& queue() { return queue_; }
    const CResultRows& results() const { return rows_; }
    fdui::CXListCtrl& fileList() { return files_; }
    fdui::CXListCtrl& downloadList() { return downs_; }
    int menuRow() const { return menuRow_; }
    void SetMenuRow(int row) { menuRow_ = row; }
    void SetChannelCommand(int command) { channelCommand_ = command; }
    // Whether a row's menu offers the vehicle's track for the row's span (the user's
    // track right, the track page shown, a row with a date and a time span).
    static bool OffersTrack(const QString& spanCell, int fileType);
    // The track page replays the vehicle of a row for the row's span: the file list's
    // row, or the download list's row (its own record) in the download view.
    void PlayTrackOfRow(int row);
    // Where the downloads of the current search go: the download folder, in edition 20
    // followed by the folder of the searched map object.
    std::string DownloadBase() const;
    // The queue file: <data root>/downloads.queue.
    static std::string QueuePath();
    // Cell texts (the lists ask for them when painting).
    QString FileCell(int row, int column) const;
    QString DownCell(int row, int column) const;
    // The words of a transfer's failure cause (the library's code or one of kDown...).
    QString FailureText(const DownItem* item, int reason) const;
    // A cause of a transfer that could not start: its vehicle is not in the fleet.
    static constexpr int kNoVehicle = -3100;
    // Queues downloads of the records (a span dialog for each recording that is not
    // downloaded whole), tells the operator once and starts the first that can run.
    void AddDownloads(std::vector<CRecResult>& records, const std::vector<int>& channelEntries, bool show);

    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnTimer(portui::UINT_PTR id) override;
    void OnDestroy() override;

private:
    struct DownTexts {
        QString progress, speed, length;
    };
    void Layout();
    void FileMenu(int row);
    void DownMenu();
    void OnFileCommand(portui::UINT id);
    void SendPlay(const CRecResult& r, int channel, int startMs, int endSecond);
    std::vector<int> SelectedRows(fdui::CXListCtrl& list) const;
    void StartDownload(int row);
    void OnDownNotice(const DownNotice& n);
    // `tell`: the notice, the save of the queue and the next item; without it the
    // item is only marked (one of a batch).
    void FinishDownload(DownItem* item, bool tell = true);

    void FailDownload(DownItem* item, int reason);
    void EndTransferTimers(const DownItem* item);
    void StopCurrent(bool destroying);
    void SaveQueue();
    void RefreshDownRow(const DownItem* item);
    void Notify(int titleId, const QString& body);
    void AddEvent(const QString& text);
    void OpenFolderOf(const std::string& path);
    void ChooseDownloadFolder();

    int view_ = kViewFiles;
    CResultRows rows_;
    std::unordered_map<const CRecResult*, std::string> localPaths_;
    _tagGPSFile playCopy_{};
    uint32_t selBegin_ = 0, selEnd_ = 0;
    int menuRow_ = -1;
    int channelCommand_ = -1;
    int alarmCode_ = 0;
    QDate searchDay_;
    CDownControl downloads_;  // the queue and its running transfer
    CDownQueue& queue_ = downloads_.queue();
    std::unordered_map<const DownItem*, DownTexts> texts_;
    bool starting_ = false;
    bool destroying_ = false;
    portui::HWND eventPane_ = 0;
    // Event rows raised before the event pane was given (the page opens first).
    std::vector<QString> pendingEvents_;
    ITrackReplayLinks* replay_ = nullptr;
    IRecordPictureViewer* pictures_ = nullptr;
    fdui::CXListCtrl files_, downs_;
    CRecTabButton tabTime_, tabFiles_, tabDowns_;
    std::unique_ptr<CWndRecordInfo> timeline_;

    friend class CDlgRecSearch;
};

}  // namespace fdrecord
