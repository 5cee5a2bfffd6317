// The download side of the result pane: adding downloads, the queue that runs them
// one at a time, their progress, end and failure, and the download list's commands.
#include <QtWidgets/QFileDialog>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <tuple>
#include <utility>

#include "client/controls/msg_tip.h"
#include "client/messages/popup_toast.h"
#include "client/shell/event_info.h"
#include "dlg_rec_search_info.h"
#include "fleetbase/common_map.h"
#include "fleetbase/common_settings.h"
#include "fleetbase/fleet/common_fleet.h"
#include "fleetbase/fleet/texts/common_texts.h"
#include "fleetbase/editions.h"
#include "mediasess/mediasess.h"
#include "port/codepage.h"
#include "port/paths.h"
#include "rec_ui_util.h"
#include "span_dialog.h"
#include "viddecoder/viddecoder.h"

using namespace portui;

namespace fdrecord {

namespace {

constexpr size_t kMaxPendingEvents = 64;

// A missing file and an empty one both give 0, so a caller that must tell them apart also asks
// Exists.
uint64_t LocalLength(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}
bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Second 3725 gives 01:02:05. Second 86400, the end of the day, wraps to 00:00:00 while the date
// stays that of the record, because no day is carried over.
SYSTEMTIME DayTime(const CRecResult& r, uint32_t second) {
    SYSTEMTIME t{};
    t.wYear = uint16_t(r.file.nYear);
    t.wMonth = uint16_t(r.file.nMonth);
    t.wDay = uint16_t(r.file.nDay);
    t.wHour = uint16_t(second % 86400 / 3600);
    t.wMinute = uint16_t(second / 60 % 60);
    t.wSecond = uint16_t(second % 60);
    return t;
}

// The default covers the failed state as well as any value not listed, such as one from a queue
// file.
QString StateText(int state) {
    switch (state) {
    case kDownFinished: return Tx(27038);
    case kDownRunning: return Tx(27036);
    case kDownWaiting: return Tx(27071);
    case kDownStopped: return Tx(27049);
    default: return Tx(27037);
    }
}

// The local folder of a record: <base>/<vehicle name(identity)>/<yyyy-mm-dd>/, made of
// cleaned components that stay under the base.
std::string RecordFolder(const std::string& base, const CRecResult& r) {
    const std::wstring dir = GetDownFilePath(port::Utf8ToWide(base).c_str(), &r.file);
    return port::WideToUtf8(dir);
}

}  // namespace

void CDlgRecSearchInfo::Notify(int titleId, const QString& body) { ShowPopupTip(body.toStdWString(), Tx(titleId).toStdWString()); }

void CDlgRecSearchInfo::SetEventPane(portui::HWND pane) {
    eventPane_ = pane;
    if (!pane) return;
    // The list is emptied before it is replayed, and eventPane_ is already set, so each AddEvent
    // posts its text instead of storing it again. A null pane returns earlier and leaves the
    // waiting texts in place.
    for (const QString& text : std::exchange(pendingEvents_, {})) AddEvent(text);
}

void CDlgRecSearchInfo::AddEvent(const QString& text) {
    if (!eventPane_) {
        // the page opens before the program gives it the event pane: kept until then
        // (a page that is never given one keeps only the first rows)
        if (pendingEvents_.size() < kMaxPendingEvents) pendingEvents_.push_back(text);
        return;
    }
    _tagEventInfo* e = GetEventPool().Alloc();
    // With no record to be had from the pool, the event is dropped; the download itself is not
    // affected.
    if (!e) return;
    e->time = EventTimeNow();
    e->type = 104;
    e->text = text.toStdWString();
    e->flag = 1;
    PostEventRecord(eventPane_, e);
}

void CDlgRecSearchInfo::SaveQueue() { queue_.Save(QueuePath()); }

// Finds the row anew from the item, since rows shift when downloads are deleted. An item that is
// no longer listed, or a list without a window, is passed over.
void CDlgRecSearchInfo::RefreshDownRow(const DownItem* item) {
    const int row = queue_.IndexOf(item);
    if (row >= 0 && downs_.GetSafeHwnd()) downs_.RedrawItems(row, row);
}

QString CDlgRecSearchInfo::DownCell(int row, int column) const {
    const DownItem* i = queue_.At(row);
    if (!i) return {};
    const CRecResult& r = i->rec;
    // Progress, speed and measured length live in texts_, keyed by the item's address. An item
    // that has not run yet may have no entry, hence the tests against end().
    auto t = texts_.find(i);
    switch (column) {
    case 0: return StateText(i->state);
    case 1:
        // A recording needs a span of some length to show a time. A picture may begin and end in
        // the same second and still shows its time, while other files get an empty cell.
        if (r.file.nBeginSecond < r.file.nEndSecond) {
            return QString::fromStdString(i->kind == kKindSpan ? SpanText(r, uint32_t(i->spanBegin), uint32_t(i->spanEnd))
                                                               : SpanText(r));
        }
        return r.fileType == kFilePicture ? QString::fromStdString(SpanText(r)) : QString();
    case 2: return VehicleNameOf(r.DeviceIdno());
    case 3:
        if (i->channelEntry >= 0) return ChannelNames(r, {i->channelEntry});
        return ChannelNames(r, ChannelsOf(r));
    case 4:
        if (i->state == kDownFinished) return QStringLiteral("100%");
        return t != texts_.end() ? t->second.progress : QString();
    case 5: return i->state == kDownRunning && t != texts_.end() ? t->second.speed : QString();
    case 6:
        // The length measured on disk comes first; until there is one, the least size stated for
        // the peer's file is shown.
        if (t != texts_.end() && !t->second.length.isEmpty()) return t->second.length;
        return QString::fromStdString(SizeText(PeerSizeOf(r.file).least));
    case 7: return LocationText(r.FileLocation());
    case 8: return QString::fromStdString(i->localPath);
    case 10: return r.RecordType() == 1 ? QStringLiteral("Warning") : QStringLiteral("Normal");
    default: return {};
    }
}

void CDlgRecSearchInfo::DownloadSelected(bool show) {
    std::vector<int> rows;
    // A row set by the menu is used for one call and then forgotten, so that the next command
    // works on the selection again. A menu row that no longer exists leaves nothing to download.
    if (menuRow_ >= 0) {
        if (rows_.At(menuRow_)) rows.push_back(menuRow_);
        menuRow_ = -1;
    } else {
        rows = SelectedRows(files_);
    }
    std::vector<CRecResult> records;
    std::vector<int> channelEntries;
    for (int row : rows) {
        // Works on a copy, because the channel and name set below must not change the row in the
        // result list.
        CRecResult copy = *rows_.At(row);
        int entry = -1;
        // The command's offset picks a position in the record's channel list, not a channel
        // number. For channels 0, 1 and 5, offset 2 gives channel 5; a record with just two
        // channels is left out.
        if (channelCommand_ >= int(ID_DOWN_CHANNEL) && channelCommand_ < int(ID_DOWN_CHANNEL) + 16) {
            const std::vector<int> ch = ChannelsOf(copy);
            const size_t i = size_t(channelCommand_ - int(ID_DOWN_CHANNEL));
            if (i >= ch.size()) continue;
            entry = ch[i];
            copy.SetChannel(entry);
            copy.file.nValue248 = 0;
        }
        // Comes after SetChannel so that the suffix names the chosen channel: channel 3 turns "a"
        // into "a;3".
        if (AppendsChannel(copy.DeviceIdno())) copy.SetName(copy.Name() + ";" + std::to_string(copy.Channel()));
        if (copy.NoticeFlag()) fdclient::ShowMsgTipById(27115);
        // The two lists run in parallel and AddDownloads reads them by the same index, so both
        // must grow together.
        records.push_back(copy);
        channelEntries.push_back(entry);
    }
    if (!records.empty()) AddDownloads(records, channelEntries, show);
}

std::string CDlgRecSearchInfo::DownloadBase() const {
    std::string base = DownloadFolder();
    // edition 20: the files of a search by map object go to a folder of the object's name
    if (COMMONVERSION_IsVersions(edition::kMapObjectRecords) && alarmCode_ != 0) {
        const std::wstring name = COMMONMYMAP_GetMarkerName(alarmCode_);
        if (!name.empty()) {
            // If the name cannot be joined under the base, the plain download folder is used.
            if (auto joined = port::SafeJoin(base, {port::CleanPathComponent(port::WideToUtf8(name))})) base = *joined + "/";
        }
    }
    return base;
}

// Makes one queue item for each usable record, then updates the list, tells the user and starts a
// transfer once for the batch. A record that fails a check is left out without stopping the
// others. `entries` must be at least as long as `records`; an entry of -1 means that no single
// channel was chosen.
void CDlgRecSearchInfo::AddDownloads(std::vector<CRecResult>& records, const std::vector<int>& entries, bool show) {
    if (DownloadFolderRefused()) Notify(27069, Tx(27134));
    const std::string base = DownloadBase();
    if (base.empty()) {
        // no folder to download into: nothing is queued
        Notify(27069, Tx(27134));
        return;
    }
    std::vector<const CRecResult*> skipped;
    std::vector<DownItem*> present;
    DownItem* firstAdded = nullptr;
    bool added = false;
    // a batch holds few vehicles and days: each one's folder and traits are found once
    std::map<std::string, bool> known;
    std::map<std::tuple<std::string, int, int, int>, std::string> folders;
    for (size_t n = 0; n < records.size(); ++n) {
        CRecResult& r = records[n];
        const std::string idno = r.DeviceIdno().text;
        auto k = known.find(idno);
        if (k == known.end()) k = known.emplace(idno, TraitsOf(r.DeviceIdno()).known).first;
        // A record of a device without known traits is passed over with no notice.
        if (!k->second) continue;
        const auto key = std::make_tuple(idno, r.file.nYear, r.file.nMonth, r.file.nDay);
        auto f = folders.find(key);
        if (f == folders.end()) f = folders.emplace(key, RecordFolder(base, r)).first;
        const std::string& folder = f->second;
        if (folder.empty()) continue;
        auto item = std::make_unique<DownItem>();
        item->rec = r;
        item->showWhenFinished = show ? 1 : 0;
        item->channelEntry = entries[n];
        std::string name;
        // Files that are not recordings, and everything under the download-all command, are
        // fetched whole, so no span is asked for.
        if (r.fileType != kFileRecording || channelCommand_ == int(ID_DOWN_ALL)) {
            item->kind = kKindFile;
            name = DownloadFileName(r);
        } else {
            CRecSpanDialog dlg(this);
            dlg.SetTimeRange(&r.file);
            // Cancelling leaves out this record alone; the dialog still opens for the following
            // ones.
            if (dlg.DoModal() != IDOK) continue;
            item->spanBegin = int(dlg.GetBeginTime());
            item->spanEnd = int(dlg.GetEndTime());
            selBegin_ = dlg.GetBeginTime();
            selEnd_ = dlg.GetEndTime();
            const bool whole = uint32_t(item->spanBegin) == r.file.nBeginSecond &&
                               uint32_t(item->spanEnd) == r.file.nEndSecond;
            item->kind = kKindSpan;
            // Choosing the full span without a channel command is normally turned into a plain
            // file download. The exception is a device that meets the conditions below, which
            // keeps the span kind.
            if (channelCommand_ == -1 && whole) {
                const DeviceTraits t = TraitsOf(r.DeviceIdno());
                const FleetHandle dev = COMMONMGRDEV_FindDvsDeviceByIDNO(r.DeviceIdno().c_str());
                // The device must be found, its value 43 must be zero and the record must lie on
                // the device. Beyond that, value 9 equal to 6 or value 10 equal to 27 is enough;
                // otherwise protocol 1 is needed together with one of the six flags.
                const bool spanKinds =
                    dev && !COMMONDEV_GetDevInt(dev, 43) && r.location == kLocDevice &&
                    (COMMONDEV_GetDevInt(dev, 9) == 6 || COMMONDEV_GetDevInt(dev, 10) == 27 ||
                     (t.protocol == 1 && (COMMONDEV_GetDevInt(dev, 37) || COMMONDEV_GetDevInt(dev, 36) ||
                                          COMMONDEV_GetDevInt(dev, 41) || COMMONDEV_GetDevInt(dev, 40) ||
                                          COMMONDEV_GetDevInt(dev, 42) || COMMONDEV_GetDevInt(dev, 30))));
                if (!spanKinds) item->kind = kKindFile;
            }
            if (item->kind == kKindFile) {
                name = DownloadFileName(r);
            } else {
                // The name is built from the chosen span, so two different spans of one record
                // need not end up in the same file. Seconds 3600 to 3725 are passed as 01:00:00
                // and 01:02:05. If the library makes no name, the record's ordinary file name is
                // used.
                const SYSTEMTIME b = DayTime(r, uint32_t(item->spanBegin)), e = DayTime(r, uint32_t(item->spanEnd));
                char buf[260] = {};
                if (VIDDEC_MakeRecName(VIDDEC_GetDecHandle(), &b, &e, r.Channel(), r.RecordType(), buf, sizeof buf) == 0)
                    name = port::CleanPathComponent(buf);
                else
                    name = DownloadFileName(r);
            }
        }
        const auto path = port::SafeJoin(folder, {name});
        if (!path) continue;
        item->localPath = *path;
        // Also catches two records of this batch that lead to the same file, since the first is in
        // the queue by the time the second is checked.
        if (queue_.HasPath(item->localPath)) {
            // Pointers into `records` stay valid because the vector is not resized here.
            skipped.push_back(&r);
            continue;
        }
        // A file on disk counts as downloaded only if its length also fits the peer's size. Exists
        // is asked first so that a missing file, whose length reads as 0, is not taken for a
        // complete one.
        const bool whole = Exists(item->localPath) && PeerSizeOf(r.file).Holds(LocalLength(item->localPath));
        item->state = whole ? kDownFinished : kDownWaiting;
        // The queue owns the item from here on, so the returned pointer is used in place of the
        // moved one.
        DownItem* added_item = queue_.Add(std::move(item));
        added = true;
        if (whole) present.push_back(added_item);
        else if (!firstAdded) firstAdded = added_item;
    }
    // the list, the notices and the queue file once for the whole batch
    if (added) {
        downs_.SetItemCountEx(queue_.size(), LVSICF_NOSCROLL);
        downs_.EnsureVisible(queue_.size() - 1);
        ShowView(kViewDownloads);
    }
    // Each item found on disk is first finished silently. If there is just one, it is finished
    // again with its own notice, which also saves the queue and starts the next waiting item;
    // three of them share one notice with the number 3 and the first path.
    for (DownItem* item : present) FinishDownload(item, false);
    if (present.size() == 1) {
        FinishDownload(present.front(), true);
    } else if (present.size() > 1) {
        Notify(27038, QString::number(present.size()) + QStringLiteral(" ") + Tx(27038) + QStringLiteral("\r") +
                          QString::fromStdString(present.front()->localPath) + QStringLiteral("\r..."));
    }
    SaveQueue();
    // The single-item case above may already have begun a transfer, so this is checked again
    // before starting the first new item.
    if (firstAdded && !downloads_.transfer()) StartDownload(queue_.IndexOf(firstAdded));
    if (!skipped.empty()) {
        QString body = QStringLiteral("\r") + Tx(39782) + QStringLiteral(":") + VehicleNameOf(skipped[0]->DeviceIdno()) +
                       QStringLiteral("\r");
        // At most three names are listed: five skipped records show three names and then "...".
        // The vehicle given is that of the first one.
        for (size_t i = 0; i < skipped.size() && i < 3; ++i)
            body += QString::fromStdWString(GetFileName(port::Utf8ToWide(skipped[i]->Name()))) + QStringLiteral("\r\n");
        if (skipped.size() > 3) body += QStringLiteral("...\r\n");
        body += Tx(27070);
        Notify(27069, body);
    }
}

// Can be called after any change to the queue, because it does nothing while a transfer runs or
// when no item waits.
void CDlgRecSearchInfo::StartNextDownload() {
    if (downloads_.transfer()) return;
    const int row = queue_.NextWaiting();
    if (row >= 0) StartDownload(row);
}

void CDlgRecSearchInfo::StartDownload(int row) {
    if (starting_ || downloads_.transfer()) return;
    // Blocks a nested call from starting a second transfer while this loop is still trying items.
    starting_ = true;
    downloads_.SetNotify(GetSafeHwnd(), kMsgDownFile);
    // The item asked for, else the next waiting one, until one starts: the items
    // that cannot start fail, and are told in one notice with one save of the queue.
    struct Refused {
        DownItem* item;
        int why;
    };
    std::vector<Refused> refused;
    DownItem* item = queue_.At(row);
    // The requested row may be gone or no longer waiting, in which case the queue chooses.
    if (!item || item->state != kDownWaiting) item = queue_.At(queue_.NextWaiting());
    bool started = false;
    while (item) {
        const FleetHandle dev = COMMONMGRDEV_FindDvsDeviceByIDNO(item->rec.DeviceIdno().c_str());
        int why = 0;
        // A refused item must have left the waiting state when Start returns. Otherwise
        // NextWaiting could give the same item again and the loop would not end.
        if (downloads_.Start(item, bool(dev), &why)) {
            SetTimer(kTimerSpeed, 1000);
            SetTimer(kTimerSpan, 1000);
            RefreshDownRow(item);
            started = true;
            break;
        }
        // A cause given by Start wins. Without one, a device that was not found becomes
        // kNoVehicle, and a known device keeps 0, which FailureText passes to the general error
        // texts.
        refused.push_back({item, why ? why : dev ? 0 : kNoVehicle});
        item = queue_.At(queue_.NextWaiting());
    }
    starting_ = false;
    if (!refused.empty()) {
        downs_.Invalidate();
        // one notice: how many, the first of them and its cause
        const Refused& first = refused.front();
        QString body = Tx(39782) + QStringLiteral(":") + VehicleNameOf(first.item->rec.DeviceIdno()) +
                       QStringLiteral("\r") + QString::fromLocal8Bit(first.item->rec.Name().c_str()) +
                       QStringLiteral("\r") + Tx(39629) + QStringLiteral(":") + FailureText(first.item, first.why);
        // With three refused items the notice describes the first and adds a line with the number
        // 3; a single one needs no count.
        if (refused.size() > 1)
            body += QStringLiteral("\r") + QString::number(refused.size()) + QStringLiteral(" ") + Tx(27037);
        Notify(27069, body);
        AddEvent(QString::number(refused.size()) + QStringLiteral(" ") + Tx(27037) + QStringLiteral(": ") +
                 FailureText(first.item, first.why));
    }
    if (started || !refused.empty()) SaveQueue();
}

// Serves both refused starts and transfers that failed later. Reasons without a case of their own
// are looked up in the general error table.
QString CDlgRecSearchInfo::FailureText(const DownItem* item, int reason) const {
    switch (reason) {
    case kDownEndedShort: return Tx(27130);
    case kDownPastSize: return Tx(27131);
    case kDownChanged: return Tx(27132);
    case kDownSpanShort: return Tx(27138);
    case kDownSpanOutside: return Tx(27139);
    case kNoVehicle: return Tx(27140);
    case MEDIASESS_REAL_MSG_CONN_FAILED: return QString::fromStdWString(GETErrorString(110));
    case MEDIASESS_REAL_MSG_ADDR_FAILED: return QString::fromStdWString(GETErrorString(101));
    case 102:
        // the library's "cannot be written": what the local file and its disk say
        if (!item) return Tx(27135);
        switch (LocalWriteCauseOf(item->localPath)) {
        case LocalWriteCause::kDiskFull: return Tx(27136);
        case LocalWriteCause::kFileSizeLimit: return Tx(27137);
        case LocalWriteCause::kNotWritable: return Tx(27135);
        case LocalWriteCause::kPeerData: return Tx(27142);
        }
        // Reached when the cause matches none of the cases, and gives the same text as an
        // unwritable file.
        return Tx(27135);
    default: return QString::fromStdWString(GETErrorString(reason));
    }
}

void CDlgRecSearchInfo::OnDownNotice(const DownNotice& n) {
    const DownOutcome o = downloads_.OnNotice(n);
    switch (o.kind) {
    case DownOutcome::kProgress:
        // Without a known length no progress text can be made, so the former text stays.
        if (downloads_.currentLength() > 0)
            texts_[o.item].progress = QString::fromStdString(ProgressText(o.bytes, downloads_.currentLength()));
        RefreshDownRow(o.item);
        break;
    case DownOutcome::kFinished:
        // The timers must end first: FinishDownload may start the next transfer, which sets the
        // same timers, and killing them afterwards would leave that transfer without its ticks.
        // The failure branch keeps the same order.
        EndTransferTimers(o.item);
        FinishDownload(o.item);
        break;
    case DownOutcome::kFailed:
        EndTransferTimers(o.item);
        FailDownload(o.item, o.reason);
        break;
    case DownOutcome::kNone: break;  // a notice of a transfer that was stopped or replaced
    }
}

void CDlgRecSearchInfo::FinishDownload(DownItem* item, bool tell) {
    item->state = kDownFinished;
    // Measured from the file on disk, so the size column changes from the peer's figure to the
    // real one.
    texts_[item].length = QString::fromStdString(SizeText(LocalLength(item->localPath)));
    if (!tell) return;  // one of a batch: the caller tells, saves and goes on
    Notify(27038, Tx(39782) + QStringLiteral(":") + VehicleNameOf(item->rec.DeviceIdno()) + QStringLiteral("\r") +
                      Tx(39776) + QStringLiteral(":") + QString::fromLocal8Bit(item->rec.Name().c_str()) +
                      QStringLiteral("\r") + Tx(39773) + QStringLiteral(":") + QString::fromStdString(item->localPath));
    RefreshDownRow(item);
    // The path is posted as a string of its own, so it does not depend on the item still existing
    // when the parent handles the message.
    if (item->showWhenFinished && GetParent())
        port::PostRecord(GetParent()->GetSafeHwnd(), kMsgShowPicture, 0,
                         std::make_unique<std::wstring>(port::Utf8ToWide(item->localPath)));
    // Saved before going on, because StartNextDownload writes the queue only if it tries an item;
    // after the last download nothing else would record the finished state.
    SaveQueue();
    StartNextDownload();
}

// The item stays in the list as failed, and DownMenu offers to continue it. The failure does not
// hold up the queue: the next waiting item is started at the end.
void CDlgRecSearchInfo::FailDownload(DownItem* item, int reason) {
    item->state = kDownFailed;
    RefreshDownRow(item);
    const QString why = FailureText(item, reason);
    Notify(27037, Tx(39782) + QStringLiteral(":") + VehicleNameOf(item->rec.DeviceIdno()) + QStringLiteral("\r") +
                      Tx(39776) + QStringLiteral(":") + QString::fromLocal8Bit(item->rec.Name().c_str()) +
                      QStringLiteral("\r") + Tx(39629) + QStringLiteral(":") + why);
    AddEvent(why);
    SaveQueue();
    StartNextDownload();
}

void CDlgRecSearchInfo::EndTransferTimers(const DownItem* item) {
    KillTimer(kTimerSpeed);
    KillTimer(kTimerSpan);
    // A null item just ends the timers. Otherwise the item must still be in the queue, because
    // texts_ is written under its address.
    if (item) {
        texts_[item].speed.clear();
        RefreshDownRow(item);
    }
}

void CDlgRecSearchInfo::StopCurrent(bool destroying) {
    // Read before the transfer is stopped, since it may no longer be the current item afterwards.
    // Unlike StopDownloads, this neither saves the queue nor starts another item.
    const DownItem* current = downloads_.current();
    if (!downloads_.transfer()) return;
    downloads_.StopCurrent(destroying);
    EndTransferTimers(current);
}

void CDlgRecSearchInfo::StopDownloads(const std::vector<int>& rows) {
    const DownItem* current = downloads_.current();
    // True when the running transfer was among the rows. Stopping items that merely wait leaves
    // that transfer and its timers alone, and no other item has to be started.
    const bool stoppedRunning = downloads_.Stop(rows);
    if (stoppedRunning) EndTransferTimers(current);
    for (int row : rows) RefreshDownRow(queue_.At(row));
    SaveQueue();
    if (stoppedRunning) StartNextDownload();
}

// The chosen items go back to the queue's control and start in turn; if a transfer is running,
// StartNextDownload returns at once.
void CDlgRecSearchInfo::ContinueDownloads(const std::vector<int>& rows) {
    downloads_.Continue(rows);
    for (int row : rows) RefreshDownRow(queue_.At(row));
    SaveQueue();
    StartNextDownload();
}

void CDlgRecSearchInfo::DeleteDownloads(const std::vector<int>& rows) {
    if (rows.empty()) return;
    // Cancel leaves everything as it was. Any other answer removes the rows, and Remove is told
    // whether it was IDYES.
    const int answer = fdclient::ShowMsgTipById(27046, {}, 3);
    if (answer == IDCANCEL) return;
    // Must come before Remove, while the rows still lead to their items. A text left behind could
    // show up on a later item that happens to get the same address.
    for (int row : rows)
        if (const DownItem* i = queue_.At(row)) texts_.erase(i);
    const bool stoppedRunning = downloads_.Remove(rows, answer == IDYES, DownloadFolder());
    if (stoppedRunning) {
        // EndTransferTimers is not used here, because it would write to texts_ for an item that
        // has just been removed.
        KillTimer(kTimerSpeed);
        KillTimer(kTimerSpan);
    }
    // The rows below a deleted one move up, so the selection is cleared; kept by number, it would
    // point at other downloads.
    downs_.SetItemCountEx(queue_.size(), 0);
    downs_.SetItemState(-1, 0, LVIS_SELECTED);
    downs_.Invalidate();
    SaveQueue();
    if (stoppedRunning) StartNextDownload();
}

void CDlgRecSearchInfo::DownMenu() {
    const std::vector<int> sel = SelectedRows(downs_);
    CMenu menu;
    menu.CreatePopupMenu();
    bool runningOrWaiting = false, stoppedOrFailed = false;
    // The states of the whole selection are gathered, so a mixed one, such as a waiting and a
    // failed item, gets both the stop and the continue command.
    for (int row : sel)
        if (const DownItem* i = queue_.At(row)) {
            runningOrWaiting |= i->state == kDownRunning || i->state == kDownWaiting;
            stoppedOrFailed |= i->state == kDownStopped || i->state == kDownFailed;
        }
    // Playing and the track depend on the first selected row alone. With nothing selected it is
    // null, and the menu keeps the entries for the folders and for deleting.
    const DownItem* first = sel.empty() ? nullptr : queue_.At(sel.front());
    // the vehicle's track for the span of the selected download (its own record), after
    // the first entry
    const bool track = first && OffersTrack(DownCell(sel.front(), 1), first->rec.fileType);
    if (first && first->state == kDownFinished) {
        menu.AppendMenu(MF_STRING, ID_PLAY_LOCAL, Tx(27042));
        if (track) menu.AppendMenu(MF_STRING, ID_TRACK_PLAYBACK, Tx(69301));
        menu.AppendMenu(MF_STRING, ID_OPEN_FOLDER, Tx(27041));
    } else {
        menu.AppendMenu(MF_STRING, ID_OPEN_FOLDER, Tx(27041));
        if (track) menu.AppendMenu(MF_STRING, ID_TRACK_PLAYBACK, Tx(69301));
    }
    if (runningOrWaiting) menu.AppendMenu(MF_STRING, ID_STOP_DOWN, Tx(27039));
    if (stoppedOrFailed) menu.AppendMenu(MF_STRING, ID_CONTINUE_DOWN, Tx(27043));
    menu.AppendMenu(MF_STRING, ID_DELETE_DOWN, Tx(27040));
    menu.AppendMenu(MF_STRING, ID_DOWNLOAD_DIR, Tx(27060));
    const QPoint at = GetCursorPos();
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x(), at.y(), this);
}

void CDlgRecSearchInfo::ChooseDownloadFolder() {
    const QString start = QString::fromStdString(DownloadFolder());
    QString dir = QFileDialog::getExistingDirectory(widget(), Tx(10013), start, QFileDialog::ShowDirsOnly);
    // An empty string means that the dialog was cancelled, and the stored folder stays.
    if (dir.isEmpty()) return;
    // "/data/rec" becomes "/data/rec/", while "/" is left as it is. CPicturePlay::TargetPath
    // appends its short names to the download folder without adding a separator.
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    COMMONINI_WriteIniStr(22, dir.toStdWString());
}

}  // namespace fdrecord
