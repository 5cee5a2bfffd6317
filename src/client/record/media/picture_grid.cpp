#include "picture_grid.h"

#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

#include <algorithm>

#include "dlg_picture_view.h"

using namespace portui;

namespace fdrecord {

// ---- thumbnails on workers -----------------------------------------------------------

CThumbLoader::CThumbLoader(QObject* context, IThumbSink& sink, int threads)
    : context_(context), sink_(sink) {
    for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { Run(); });
}

CThumbLoader::~CThumbLoader() {
    {
        std::lock_guard g(lock_);
        stop_ = true;
        work_.clear();
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void CThumbLoader::Replace(uint64_t generation, std::vector<std::pair<int, std::string>> work) {
    {
        std::lock_guard g(lock_);
        generation_ = generation;
        work_.assign(std::make_move_iterator(work.begin()), std::make_move_iterator(work.end()));
    }
    wake_.notify_all();
}

QImage CThumbLoader::MakeThumb(const std::string& path, QSize size) {
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // decoded at the small size where the format can (JPEG scales while decoding)
    if (full.isValid()) reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (!image.isNull() && (image.width() > size.width() || image.height() > size.height()))
        image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

void CThumbLoader::Run() {
    for (;;) {
        std::pair<int, std::string> job;
        uint64_t generation;
        {
            std::unique_lock g(lock_);
            wake_.wait(g, [this] { return stop_ || !work_.empty(); });
            if (stop_) return;
            job = std::move(work_.front());
            work_.pop_front();
            generation = generation_;
        }
        QImage thumb = MakeThumb(job.second, QSize(CWndPictureGrid::kThumbW, CWndPictureGrid::kThumbH));
        if (thumb.isNull()) {
            thumb = QImage(1, 1, QImage::Format_RGB32);  // a file that does not load: a blank cell, asked once
            thumb.fill(Qt::lightGray);
        }
        const int index = job.first;
        QMetaObject::invokeMethod(
            context_, [this, generation, index, thumb] { sink_.OnThumb(generation, index, thumb); }, Qt::QueuedConnection);
    }
}

// ---- the grid ------------------------------------------------------------------------

CWndPictureGrid::CWndPictureGrid() : guard_(std::make_unique<QObject>()) {
    loader_ = std::make_unique<CThumbLoader>(guard_.get(), static_cast<IThumbSink&>(*this));
}

CWndPictureGrid::~CWndPictureGrid() { loader_.reset(); }

BOOL CWndPictureGrid::CreateGrid(CWnd* parent, const QRect& rect, UINT id) {
    if (!Create(parent, rect, id, WS_CHILD | WS_VISIBLE | WS_TABSTOP)) return FALSE;
    bar_.Create(this, QRect(rect.width() - kBarW, 0, kBarW, rect.height()), kBarId, WS_CHILD | WS_VISIBLE | TBS_VERT);
    UpdateBar();
    return TRUE;
}

void CWndPictureGrid::SetPictures(std::vector<std::string> paths) {
    paths_ = std::move(paths);
    cache_.clear();
    lru_.clear();
    lruAt_.clear();
    ++generation_;  // thumbnails of the old list are dropped when they arrive
    top_ = 0;
    selected_ = paths_.empty() ? -1 : 0;
    UpdateBar();
    RequestVisible();
    Invalidate(FALSE);
}

void CWndPictureGrid::AddPicture(const std::string& path) {
    paths_.push_back(path);
    UpdateBar();
    RequestVisible();
    Invalidate(FALSE);
}

int CWndPictureGrid::Columns() const {
    const int w = GetClientRect().width() - kBarW;
    return std::max(1, w / kCellW);
}

int CWndPictureGrid::Rows() const { return (Count() + Columns() - 1) / Columns(); }

int CWndPictureGrid::VisibleRows() const { return std::max(1, (GetClientRect().height() + kCellH - 1) / kCellH); }

void CWndPictureGrid::SetTopRow(int row) {
    const int maxTop = std::max(0, Rows() - VisibleRows() + 1);
    row = std::clamp(row, 0, maxTop);
    if (row == top_) return;
    top_ = row;
    if (bar_.GetSafeHwnd() && bar_.GetPos() != row) bar_.SetPos(row);
    RequestVisible();
    Invalidate(FALSE);
}

void CWndPictureGrid::UpdateBar() {
    if (!bar_.GetSafeHwnd()) return;
    bar_.SetRange(0, std::max(0, Rows() - VisibleRows() + 1));
    bar_.SetPos(top_);
}

void CWndPictureGrid::RequestVisible() {
    if (!GetSafeHwnd() || paths_.empty()) return;
    const int cols = Columns(), rows = VisibleRows();
    const int first = top_ * cols, last = std::min(Count(), (top_ + rows) * cols);
    std::vector<std::pair<int, std::string>> work;
    auto want = [&](int i) {
        if (i >= 0 && i < Count() && !cache_.count(i)) work.emplace_back(i, paths_[size_t(i)]);
    };
    for (int i = first; i < last; ++i) want(i);
    // then a screen below and a screen above, nearest first
    for (int k = 0; k < rows * cols; ++k) {
        want(last + k);
        want(first - 1 - k);
    }
    loader_->Replace(generation_, std::move(work));
}

void CWndPictureGrid::OnThumb(uint64_t generation, int index, QImage image) {
    if (generation != generation_ || index < 0 || index >= Count()) return;
    cache_[index] = std::move(image);
    if (auto it = lruAt_.find(index); it != lruAt_.end()) lru_.erase(it->second);
    lru_.push_front(index);
    lruAt_[index] = lru_.begin();
    // the least recently wanted go first, never one that is on the screen
    const int cols = Columns();
    const int first = top_ * cols, last = (top_ + VisibleRows()) * cols;
    while (cache_.size() > kCacheMax && !lru_.empty()) {
        const int old = lru_.back();
        if (old >= first && old < last) break;
        lru_.pop_back();
        lruAt_.erase(old);
        cache_.erase(old);
    }
    const int row = index / cols;
    if (row >= top_ && row < top_ + VisibleRows()) Invalidate(FALSE);
}

void CWndPictureGrid::OnPaint(QPainter& dc) {
    const QRect client = GetClientRect();
    dc.fillRect(client, QColor(0xF4, 0xF4, 0xF4));
    const int cols = Columns();
    for (int r = 0; r < VisibleRows(); ++r)
        for (int c = 0; c < cols; ++c) {
            const int index = (top_ + r) * cols + c;
            if (index >= Count()) return;
            const QRect cell(c * kCellW, r * kCellH, kCellW, kCellH);
            const QRect frame = cell.adjusted(3, 3, -3, -3);
            dc.fillRect(frame, index == selected_ ? QColor(0xCC, 0xE4, 0xFF) : QColor(Qt::white));
            auto it = cache_.find(index);
            if (it != cache_.end() && it->second.width() > 1) {
                const QImage& t = it->second;
                const QPoint at(frame.center().x() - t.width() / 2, frame.center().y() - t.height() / 2);
                dc.drawImage(at, t);
                if (auto l = lruAt_.find(index); l != lruAt_.end()) lru_.splice(lru_.begin(), lru_, l->second);
            } else {
                dc.setPen(QColor(0xC0, 0xC0, 0xC0));
                dc.drawRect(frame.adjusted(0, 0, -1, -1));
            }
        }
}

void CWndPictureGrid::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (bar_.GetSafeHwnd()) bar_.MoveWindow(std::max(0, cx - kBarW), 0, kBarW, cy);
    UpdateBar();
    RequestVisible();
}

BOOL CWndPictureGrid::OnMouseWheel(UINT, short delta, QPoint) {
    // a fine wheel or a touchpad turns in parts of a notch: they add up to rows (a turn
    // the other way starts afresh)
    if ((wheelRest_ < 0 && delta > 0) || (wheelRest_ > 0 && delta < 0)) wheelRest_ = 0;
    wheelRest_ += delta;
    const int rows = wheelRest_ / 120;
    wheelRest_ -= rows * 120;
    if (rows) SetTopRow(top_ - rows);
    return TRUE;
}

int CWndPictureGrid::IndexAt(QPoint p) const {
    if (p.x() < 0 || p.y() < 0 || p.x() >= Columns() * kCellW) return -1;
    const int index = (top_ + p.y() / kCellH) * Columns() + p.x() / kCellW;
    return index < Count() ? index : -1;
}

void CWndPictureGrid::Select(int index) {
    if (index < -1 || index >= Count()) return;
    selected_ = index;
    Invalidate(FALSE);
}

void CWndPictureGrid::OnLButtonDown(UINT, QPoint p) {
    SetFocus();
    Select(IndexAt(p));
}

void CWndPictureGrid::OnLButtonDblClk(UINT, QPoint p) {
    const int index = IndexAt(p);
    if (index >= 0) OpenPicture(index);
}

bool CWndPictureGrid::OpenPicture(int index) {
    if (index < 0 || index >= Count()) return false;
    Select(index);
    if (!view_ || !view_->GetSafeHwnd()) {
        view_ = std::make_unique<CDlgPictureView>(this);
        if (!view_->Create(CDlgPictureView::IDD, this)) {
            view_.reset();
            return false;
        }
    }
    return view_->ShowPicture(paths_[size_t(index)]);
}

void CWndPictureGrid::OnVScroll(UINT, UINT, CWnd* bar) {
    if (bar == &bar_ || (bar && bar->GetSafeHwnd() == bar_.GetSafeHwnd())) SetTopRow(bar_.GetPos());
}

void CWndPictureGrid::OnDestroy() {
    loader_->Replace(generation_ + 1, {});
    if (view_ && view_->GetSafeHwnd()) view_->DestroyWindow();
    view_.reset();
    CWnd::OnDestroy();
}

// ---- the popup -----------------------------------------------------------------------

namespace {
void RegisterGridTemplate() {
    static const bool done = [] {
        RegisterDialogTemplate({CDlgPictureGrid::IDD, 480, 340, QString(), DS_POPUP_FRAMELESS, {}});
        return true;
    }();
    (void)done;
}
}  // namespace

CDlgPictureGrid::CDlgPictureGrid(CWnd* parent) : CDlgPopupBase((RegisterGridTemplate(), IDD), parent) {}

BOOL CDlgPictureGrid::OnInitDialog() {
    CDlgPopupBase::OnInitDialog();
    const QRect c = GetClientRect();
    const int top = GetTitleHeight();
    grid_.CreateGrid(this, QRect(2, top, std::max(0, c.width() - 4), std::max(0, c.height() - top - 2)), IDC_GRID);
    return TRUE;
}

void CDlgPictureGrid::OnSize(UINT type, int cx, int cy) {
    CDlgPopupBase::OnSize(type, cx, cy);
    const int top = GetTitleHeight();
    if (grid_.GetSafeHwnd()) grid_.MoveWindow(2, top, std::max(0, cx - 4), std::max(0, cy - top - 2));
}

void CDlgPictureGrid::OnCancel() { ShowWindow(SW_HIDE); }

CDlgPictureGrid* ShowPictureGrid(std::unique_ptr<CDlgPictureGrid>& holder, CWnd* parent,
                                 std::vector<std::string> paths, const QString& title) {
    if (!holder || !holder->GetSafeHwnd()) {
        holder = std::make_unique<CDlgPictureGrid>(parent);
        if (!holder->Create(CDlgPictureGrid::IDD, parent)) {
            holder.reset();
            return nullptr;
        }
    }
    holder->SetWindowText(title);
    holder->Grid().SetPictures(std::move(paths));
    holder->ShowWindow(SW_SHOW);
    return holder.get();
}

}  // namespace fdrecord
