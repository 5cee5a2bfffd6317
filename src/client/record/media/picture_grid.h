#pragma once
// Pictures as a grid of thumbnails with one large view: a double click (or Enter)
// opens the chosen picture zoomable in its own window, from where it can be saved.
// Thumbnails are decoded at their small size on worker threads, nearest the visible
// rows first, and kept in a bounded cache; painting only draws what the cache holds,
// so scrolling never waits for a decoder. Work for rows scrolled away is dropped.
#include <QtCore/QObject>
#include <QtGui/QImage>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "foundation/controls/dlg_popup_base.h"
#include "port/ui/portui.h"

namespace fdrecord {

class CDlgPictureView;

// Takes the thumbnails a loader made, on the GUI thread.
class IThumbSink {
public:
    virtual void OnThumb(uint64_t generation, int index, QImage image) = 0;

protected:
    ~IThumbSink() = default;
};

// Decodes thumbnails on its own threads; each result goes to `sink` on the GUI
// thread through the context object, and is dropped once the context is gone.
class CThumbLoader {
public:
    CThumbLoader(QObject* context, IThumbSink& sink, int threads = 2);
    ~CThumbLoader();
    // The work to do now, most wanted first; what was waiting before is dropped.
    void Replace(uint64_t generation, std::vector<std::pair<int, std::string>> work);
    static QImage MakeThumb(const std::string& path, QSize size);

private:
    void Run();
    QObject* context_;
    IThumbSink& sink_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::pair<int, std::string>> work_;
    uint64_t generation_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

class CWndPictureGrid : public portui::CWnd, private IThumbSink {
public:
    static constexpr int kCellW = 168, kCellH = 136, kThumbW = 160, kThumbH = 120, kBarW = 16;
    static constexpr size_t kCacheMax = 600;
    static constexpr portui::UINT kBarId = 1;

    CWndPictureGrid();
    ~CWndPictureGrid() override;

    portui::BOOL CreateGrid(portui::CWnd* parent, const QRect& rect, portui::UINT id);
    void SetPictures(std::vector<std::string> paths);
    void AddPicture(const std::string& path);
    int Count() const { return int(paths_.size()); }
    int Columns() const;
    int Rows() const;
    int VisibleRows() const;
    int TopRow() const { return top_; }
    void SetTopRow(int row);
    int Selected() const { return selected_; }
    void Select(int index);
    // Opens the picture in the large view; false when it does not load.
    bool OpenPicture(int index);
    CDlgPictureView* LargeView() const { return view_.get(); }
    bool HasThumbnail(int index) const { return cache_.count(index) != 0; }
    size_t CachedCount() const { return cache_.size(); }

    void OnPaint(QPainter& dc) override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    portui::BOOL OnMouseWheel(portui::UINT flags, short delta, QPoint screen) override;
    void OnLButtonDown(portui::UINT flags, QPoint p) override;
    void OnLButtonDblClk(portui::UINT flags, QPoint p) override;
    void OnVScroll(portui::UINT code, portui::UINT pos, portui::CWnd* bar) override;
    void OnDestroy() override;

private:
    int IndexAt(QPoint p) const;
    void RequestVisible();
    void OnThumb(uint64_t generation, int index, QImage image) override;
    void UpdateBar();

    std::vector<std::string> paths_;
    std::unordered_map<int, QImage> cache_;
    std::list<int> lru_;  // most recently shown at the front
    std::unordered_map<int, std::list<int>::iterator> lruAt_;
    uint64_t generation_ = 1;
    int top_ = 0, selected_ = -1;
    int wheelRest_ = 0;  // a wheel turn short of a notch, kept for the next
    portui::CSliderCtrl bar_;
    std::unique_ptr<QObject> guard_;
    std::unique_ptr<CThumbLoader> loader_;
    std::unique_ptr<CDlgPictureView> view_;
};

// A popup holding a picture grid (pictures of a search or of alarms).
class CDlgPictureGrid : public fdui::CDlgPopupBase {
public:
    static constexpr portui::UINT IDD = 20126, IDC_GRID = 1001;
    explicit CDlgPictureGrid(portui::CWnd* parent = nullptr);
    portui::BOOL OnInitDialog() override;
    void OnSize(portui::UINT type, int cx, int cy) override;
    void OnCancel() override;
    CWndPictureGrid& Grid() { return grid_; }

private:
    CWndPictureGrid grid_;
};

// Shows `paths` (local picture files) in the grid window kept in `holder` (made on
// first use, reused afterwards); null when it could not be made.
CDlgPictureGrid* ShowPictureGrid(std::unique_ptr<CDlgPictureGrid>& holder, portui::CWnd* parent,
                                 std::vector<std::string> paths, const QString& title = {});

}  // namespace fdrecord
