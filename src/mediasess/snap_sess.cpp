// Snapshots, the snapshot timer, transparent queries and the query queue.
#include "mediasess/snap_sess.h"

#include <cstring>

#include "mediasess/audio_sess.h"  // KeepAlive
#include "mediasess/caller_cb.h"
#include "mediasess/mlog.h"
#include "mediasess/timings.h"
#include "port/tick.h"

namespace mediasess {

using port::GetTickCount;

// The session is ended before the message is handed on, so whoever reacts to the message deals
// with a session that will not reconnect.
void CIOOnce::EndWith(int msg) {
    FailureRule();  // no reconnect: stopped, connection closed (close packet first)
    CallBackIOMsg(msg);
}

// ---------------------------------------------------------------------------
// CIOSnapshot

CIOSnapshot::CIOSnapshot(const char* dev, int channel, uint8_t option) : CIOOnce(2, 1, 5, false), option_(option) {
    SetDevice(dev, channel, 0, option);
}

void CIOSnapshot::SetDataCB(void* user, FUNSnapDataCBInner cb) {
    std::lock_guard g(cbLock_);
    cb_ = cb;
    user_ = user;
}

// Handles kPostPiece itself and leaves other kinds to the base class. The callback pair is copied
// under cbLock_ and called after the lock is released, so the callback may itself call SetDataCB;
// the mutex is not recursive. Replacing the callback does not wait for a call that already took
// its copy.
void CIOSnapshot::RunCall(Posted& call) {
    if (call.kind != kPostPiece) {
        CIOOnce::RunCall(call);
        return;
    }
    FUNSnapDataCBInner cb;
    void* user;
    {
        std::lock_guard g(cbLock_);
        cb = cb_;
        user = user_;
    }
    if (cb) cb(call.bytes.data(), int(call.bytes.size()), call.args[0], user);
}

size_t CIOSnapshot::FillSvrAddrReq(uint8_t* out, size_t room) {
    if (room < kLongBodySize) return 0;
    const auto body = SnapshotBody(devIdno(), uint32_t(channel()), option_);
    std::memcpy(out, body.data(), body.size());
    return body.size();
}

// Starts the silence clock at the connection, so a peer that never sends a piece still times out.
// Until then lastMove_ is 0, which DoConnected takes as "not connected yet".
void CIOSnapshot::OnConnected() { lastMove_ = GetTickCount(); }

void CIOSnapshot::OnRecvPack(uint8_t type, const uint8_t* body, size_t length) {
    // Stamped before the body is parsed, so even a data packet that is dropped below counts as
    // movement.
    if (type == kPackDataT || type == kPackEndT || type == kPackFail) lastMove_ = GetTickCount();
    switch (type) {
    case kPackDataT: {
        const auto piece = ParseDataPiece(body, length);
        if (!piece || piece->kind != 3) return;
        {
            std::lock_guard g(cbLock_);
            // With no callback the piece is not posted at all. RunCall tests again, because the
            // callback can be cleared between posting and running.
            if (!cb_) return;
        }
        // The offset goes through an int: 0x80000000 turns negative here, and
        // CDownSnapshot::DoDataCB casts it back to 2147483648.
        PostBytes(kPostPiece, piece->data, piece->length, int(piece->offset));
        return;
    }
    case kPackEndT:
        EndWith(kMsgFinished);
        return;
    case kPackFail:
        EndWith(kMsgTypeFailed);
        return;
    case kPackKeep:
        KeepAlive(*this);
        return;
    default:
        WriteLog(2, "CIOSnapshot::OnRecvPack unkown pack[%d]", int(type));
    }
}

void CIOSnapshot::DoConnected() {
    KeepAlive(*this);
    // The unsigned difference stays right when the tick counter wraps: since 0xFFFFFF00 and now
    // 0x00000100 give 512 ms. The stopped() test keeps an ended session from reporting a second
    // final message.
    const uint32_t since = lastMove_.load();
    if (!stopped() && since != 0 && GetTickCount() - since >= GetTimings().chanSilenceMs) {
        WriteLog(2, "CIOSnapshot: no picture data for %u ms", unsigned(GetTickCount() - since));
        EndWith(kMsgConnFailed);
    }
}

// ---------------------------------------------------------------------------
// CDownSnapshot

namespace {
// `user` is a bare pointer, so the CDownSnapshot must outlive its session; StopDown, also run by
// the destructor, clears both callbacks and stops the session before freeing it.
void SnapDataThunk(const uint8_t* data, int length, int offset, void* user) {
    static_cast<CDownSnapshot*>(user)->DoDataCB(data, length, offset);
}
void SnapMsgThunk(int msg, void* user) { static_cast<CDownSnapshot*>(user)->DoRealMsgCB(msg); }
}  // namespace

CDownSnapshot::~CDownSnapshot() { StopDown(); }

void CDownSnapshot::Assign(CMgrSnapshot* mgr, const std::string& dev, int channel) {
    std::lock_guard g(lock_);
    mgr_ = mgr;
    dev_ = dev;
    channel_ = channel;
}

// Restarts the series from its first shot. Dropping picture_ makes DoDataCB discard pieces of a
// snapshot still under way; its session stays in session_ until the next StartDown replaces it.
// `timed` and `cont` are in seconds.
void CDownSnapshot::SetIntervals(int timed, int cont, int count) {
    std::lock_guard g(lock_);
    timed_ = timed;
    cont_ = cont;
    count_ = count;
    busy_ = false;
    picture_.reset();
    lastShot_ = 0;
    shots_ = 0;
    seriesStart_ = GetTickCount();
}

// Decides whether a shot is due and, if so, books it; the caller must hold lock_. With timed 60,
// cont 5 and count 3, shots that finish quickly start at about 0, 5 and 10 s, and the next series
// at 60 s. With a count of 0 the first branch is never taken, so one shot starts every `timed`
// seconds, the first after a full wait.
bool CDownSnapshot::Due() {
    const uint32_t now = GetTickCount();
    if (busy_) return false;
    if (shots_ < count_) {
        // A lastShot_ of 0 means no shot since SetIntervals, so the first one is due at once. The
        // gap runs from start to start; a shot that takes longer delays the next through busy_.
        if (lastShot_ != 0 && now - lastShot_ < uint32_t(cont_) * 1000u) return false;
        lastShot_ = now;
        return true;
    }
    if (now - seriesStart_ < uint32_t(timed_) * 1000u) return false;
    shots_ = 0;
    lastShot_ = seriesStart_ = now;
    return true;
}

void CDownSnapshot::StartDown() {
    std::string dev;
    int channel;
    {
        std::lock_guard g(lock_);
        if (!Due()) return;
        dev = dev_;
        channel = channel_;
    }
    // DoFinished leaves the ended session in session_, since it runs in that session's own
    // callback; it is disposed of here. StopDown takes lock_, so the lock must be free at this
    // point.
    StopDown();
    auto session = std::make_unique<CIOSnapshot>(dev.c_str(), channel, 0);
    session->SetMsgCallBack(this, &SnapMsgThunk);
    session->SetDataCB(this, &SnapDataThunk);
    CIOSnapshot* raw = session.get();
    {
        // The picture and busy_ must be in place before StartIO: an early piece needs a picture to
        // land in, and a quick end must clear busy_ after it was set, or the object would stay
        // busy.
        std::lock_guard g(lock_);
        picture_ = std::make_unique<CSnapPicture>();
        session_ = std::move(session);
        busy_ = true;
    }
    // Called without lock_, which the callbacks take. The pointer stays valid because Checker
    // holds devLock_ throughout, and an object leaves devs_ under that lock before the pool stops
    // it.
    raw->StartIO(CIOSnapshot::kBufferSize);
}

void CDownSnapshot::StopDown() {
    std::unique_ptr<CIOSnapshot> session;
    {
        std::lock_guard g(lock_);
        // Moving the session out gives exactly one caller the job of closing it; a second call
        // finds null and returns.
        session = std::move(session_);
    }
    if (!session) return;
    // Outside the object's lock: the session's callbacks take it.
    session->SetDataCB(nullptr, nullptr);
    session->SetMsgCallBack(nullptr, nullptr);
    session->StopIO();
    session.reset();
    // A session stopped midway has lost its callbacks and cannot report its end, so busy_ is
    // cleared here; otherwise Due would refuse every later shot.
    std::lock_guard g(lock_);
    busy_ = false;
}

void CDownSnapshot::DoDataCB(const uint8_t* data, int length, int offset) {
    if (!data || length <= 0) return;
    std::lock_guard g(lock_);
    // There is no picture once the shot has finished or the intervals were reset, so late pieces
    // end here.
    if (!picture_) return;
    // The offset travels as a 32-bit value; the end is computed in 64 bits.
    if (!picture_->Add(uint64_t(uint32_t(offset)), data, size_t(length)))
        WriteLog(2, "snapshot piece refused offset[%u] len[%d]", unsigned(uint32_t(offset)), length);
}

// The three values in the middle branch leave the shot running. Any other message except
// kMsgFinished ends it as a failure.
void CDownSnapshot::DoRealMsgCB(int msg) {
    if (msg == kMsgFinished) {
        DoFinished(true);
    } else if (msg == 0 || msg == kMsgAccepted || msg == -7) {
        return;
    } else {
        WriteLog(2, "snapshot fail nMsg[%d]", msg);
        DoFinished(false);
    }
}

// Closes the books on one shot. A failed shot counts in shots_ too, so it uses up a place in the
// series instead of being repeated. The results are copied out under lock_ and AddPicture is
// called after it, so lock_ and the manager's picLock_ are never held together here.
void CDownSnapshot::DoFinished(bool success) {
    std::string dev;
    int channel;
    std::vector<uint8_t> bytes;
    CMgrSnapshot* mgr;
    {
        std::lock_guard g(lock_);
        if (success && picture_ && picture_->length() > 0) bytes = picture_->bytes();
        picture_.reset();
        ++shots_;
        busy_ = false;
        dev = dev_;
        channel = channel_;
        mgr = mgr_;
    }
    if (!bytes.empty() && mgr) mgr->AddPicture(dev, channel, std::move(bytes));
}

// ---------------------------------------------------------------------------
// CObjPool

CObjPool::CObjPool(size_t initial) { Grow(initial); }

// all_ owns the objects and free_ only lends out bare pointers to them. Outside the constructor
// the caller must hold lock_.
void CObjPool::Grow(size_t n) {
    for (size_t i = 0; i < n; ++i) {
        auto o = std::make_unique<CDownSnapshot>();
        free_.push_back(o.get());
        all_.emplace(o.get(), std::move(o));
    }
}

CDownSnapshot* CObjPool::Take() {
    std::lock_guard g(lock_);
    if (free_.empty()) Grow(grow_);
    CDownSnapshot* o = free_.front();
    free_.pop_front();
    return o;
}

// The object must already be out of the manager's devs_, or Checker could start it again while it
// sits in the pool.
void CObjPool::Give(CDownSnapshot* object) {
    if (!object) return;
    // Its snapshot ends here: no callback of it can reach the object once it
    // serves another device channel or is trimmed.
    object->StopDown();
    object->Assign(nullptr, std::string(), 0);
    std::lock_guard g(lock_);
    free_.push_back(object);
    const uint32_t now = GetTickCount();
    // Trimming happens only on a return, and at most once per poolTrimMs. With 1030 free objects,
    // six are erased and keep_ = 1024 remain. Erasing from all_ destroys the object; its StopDown
    // finds no session and returns at once.
    if (now - lastTrim_ < GetTimings().poolTrimMs) return;
    lastTrim_ = now;
    while (free_.size() > keep_) {
        CDownSnapshot* o = free_.back();
        free_.pop_back();
        all_.erase(o);
    }
}

size_t CObjPool::freeCount() const {
    std::lock_guard g(lock_);
    return free_.size();
}

// ---------------------------------------------------------------------------
// CMgrSnapshot

namespace {
std::mutex g_mgrLock;
CMgrSnapshot* g_mgr = nullptr;
}  // namespace

// Creates the manager on first use, and anew after Destroy, which leaves earlier references
// dangling.
CMgrSnapshot& CMgrSnapshot::Get() {
    std::lock_guard g(g_mgrLock);
    if (!g_mgr) g_mgr = new CMgrSnapshot();
    return *g_mgr;
}

void CMgrSnapshot::Destroy() {
    std::lock_guard g(g_mgrLock);
    delete g_mgr;
    g_mgr = nullptr;
}

CMgrSnapshot::~CMgrSnapshot() { Stop(); }

// True once a stop is requested, false when the time has passed. The predicate catches a stop set
// before the wait began and ignores spurious wake-ups.
bool CMgrSnapshot::WaitStop(uint32_t ms) {
    std::unique_lock g(stopLock_);
    return stopCv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return stop_; });
}

int CMgrSnapshot::Open() {
    std::lock_guard g(runLock_);
    if (started_) return 0;
    {
        // Must be cleared before the threads start, or their first WaitStop would return true and
        // end them.
        std::lock_guard s(stopLock_);
        stop_ = false;
    }
    checker_ = std::thread([this] { Checker(); });
    deliverer_ = std::thread([this] { Deliverer(); });
    started_ = true;
    return 0;
}

// Negative values become 0, meaning a check on every wake-up of Checker. Shorter intervals than
// timerWaitMs gain nothing: 100 ms with a 1000 ms wait still checks about once a second.
void CMgrSnapshot::SetInterval(int ms) { interval_ = uint32_t(ms < 0 ? 0 : ms); }

void CMgrSnapshot::SetDataCB(void* user, FUNSnapTimerDataCBInner cb) {
    std::lock_guard g(cbLock_);
    cb_ = cb;
    user_ = user;
}

// Mode 0 adds a device channel, 1 removes it and 2 changes its intervals. The result is 1 for a
// duplicate add, an unknown entry or an unknown mode. Device "A1" on channel 2 gets the key
// "A1&2"; ids that agree in their first 39 characters share a key.
int CMgrSnapshot::SetDev(const char* dev, int channel, int mode, int timed, int cont, int count) {
    const std::string id = dev ? std::string(dev).substr(0, 39) : std::string();
    char key[80];
    std::snprintf(key, sizeof key, "%s&%d", id.c_str(), channel);
    CDownSnapshot* removed = nullptr;
    {
        std::lock_guard g(devLock_);
        auto it = devs_.find(key);
        switch (mode) {
        case 0: {
            if (it != devs_.end()) return 1;
            CDownSnapshot* o = pool_.Take();
            o->Assign(this, id, channel);
            o->SetIntervals(timed, cont, count);
            devs_.emplace(key, o);
            return 0;
        }
        case 1:
            if (it == devs_.end()) return 1;
            removed = it->second;
            devs_.erase(it);
            break;
        case 2:
            if (it == devs_.end()) return 1;
            it->second->SetIntervals(timed, cont, count);
            return 0;
        default:
            return 1;
        }
    }
    // Returned after devLock_ is released, so closing the session does not hold up Checker or
    // other SetDev calls.
    pool_.Give(removed);
    return 0;
}

// Empties the device list first, then ends the threads, then discards undelivered pictures. A
// later Open starts with no devices, so they must be added again.
int CMgrSnapshot::Stop() {
    std::vector<CDownSnapshot*> objects;
    {
        std::lock_guard g(devLock_);
        for (auto& [k, o] : devs_) objects.push_back(o);
        devs_.clear();
    }
    for (CDownSnapshot* o : objects) pool_.Give(o);
    std::lock_guard g(runLock_);
    {
        std::lock_guard s(stopLock_);
        stop_ = true;
    }
    stopCv_.notify_all();
    // A stop from the timer's own callback does not wait for its own thread.
    JoinOrHandOver(checker_);
    JoinOrHandOver(deliverer_);
    {
        std::lock_guard p(picLock_);
        pictures_.clear();
    }
    started_ = false;
    return 0;
}

void CMgrSnapshot::AddPicture(const std::string& dev, int channel, std::vector<uint8_t> bytes) {
    std::lock_guard g(picLock_);
    pictures_.push_back(Picture{dev.substr(0, 63), channel, std::move(bytes)});
}

void CMgrSnapshot::Checker() {
    while (!WaitStop(GetTimings().timerWaitMs)) {
        // Held for the whole round, so no object can be removed and returned to the pool while it
        // is being started.
        std::lock_guard g(devLock_);
        const uint32_t now = GetTickCount();
        if (now - lastCheck_ < interval_.load()) continue;
        for (auto& [k, o] : devs_) o->StartDown();
        lastCheck_ = now;
    }
}

// Delivers at most one picture per wake-up, about ten a second at the default wait. A picture
// taken while no callback is set is dropped. The callback runs with none of the manager's locks
// held, and its pointers are valid only until it returns.
void CMgrSnapshot::Deliverer() {
    while (!WaitStop(GetTimings().deliverWaitMs)) {
        Picture p;
        {
            std::lock_guard g(picLock_);
            if (pictures_.empty()) continue;
            p = std::move(pictures_.front());
            pictures_.pop_front();
        }
        FUNSnapTimerDataCBInner cb;
        void* user;
        {
            std::lock_guard g(cbLock_);
            cb = cb_;
            user = user_;
        }
        if (!cb) continue;
        CallerScope scope;
        cb(p.dev.c_str(), p.channel, p.bytes.data(), int(p.bytes.size()), user);
    }
}

// ---------------------------------------------------------------------------
// CIOQueryTransparent

CIOQueryTransparent::CIOQueryTransparent(const char* dev) : CIOOnce(2, 6, 5, false) { SetDevice(dev, 0, 0, 0); }

void CIOQueryTransparent::SetDataCB(void* user, FUNQueryDataCBInner cb) {
    std::lock_guard g(cbLock_);
    cb_ = cb;
    user_ = user;
}

// FillSvrAddrReq reads these values when it builds a request, so a change affects only requests
// built later. The parameter is cut to 255 characters, and null becomes empty.
void CIOQueryTransparent::SetQuery(int type, const char* param) {
    std::lock_guard g(stepLock());
    type_ = uint32_t(type);
    param_ = param ? std::string(param).substr(0, 255) : std::string();
}

void CIOQueryTransparent::RunCall(Posted& call) {
    if (call.kind != kPostPiece) {
        CIOOnce::RunCall(call);
        return;
    }
    FUNQueryDataCBInner cb;
    void* user;
    {
        std::lock_guard g(cbLock_);
        cb = cb_;
        user = user_;
    }
    if (cb) cb(call.bytes.data(), int(call.bytes.size()), user);
}

size_t CIOQueryTransparent::FillSvrAddrReq(uint8_t* out, size_t room) {
    if (room < kLongBodySize) return 0;
    const auto body = QueryBody(devIdno(), type_, param_);
    std::memcpy(out, body.data(), body.size());
    return body.size();
}

void CIOQueryTransparent::OnRecvPack(uint8_t type, const uint8_t* body, size_t length) {
    switch (type) {
    case kPackDataT: {
        const auto piece = ParseDataPiece(body, length);
        if (!piece || piece->kind != 23) return;
        {
            std::lock_guard g(cbLock_);
            if (!cb_) return;
        }
        // No offset is passed on, unlike with snapshots, so the receiver has only the order of the
        // calls to go by.
        PostBytes(kPostPiece, piece->data, piece->length);
        return;
    }
    case kPackEndT:
    case kPackFail:
        // Only the first end or failure is reported. CQTMgr::Run resets the flag before StartIO,
        // so the same session can run again.
        if (!finished_) {
            finished_ = true;
            EndWith(type == kPackEndT ? kMsgFinished : kMsgTypeFailed);
        }
        return;
    case kPackKeep:
        KeepAlive(*this);
        return;
    default:
        WriteLog(2, "CIOQueryTransparent::OnRecvPack unkown pack[%d]", int(type));
    }
}

void CIOQueryTransparent::DoConnected() { KeepAlive(*this); }

// ---------------------------------------------------------------------------
// CQTMgr

CQTMgr& CQTMgr::Get() {
    static CQTMgr mgr;
    return mgr;
}

CQTMgr::~CQTMgr() { Stop(); }

// A handle already in the queue keeps its query; the new one is not stored.
void CQTMgr::AddQT(uint32_t handle, std::shared_ptr<CIOQueryTransparent> q) {
    std::lock_guard g(lock_);
    queue_.emplace(handle, std::move(q));
}

// Frees the slot for the next query. Apart from Stop, nothing else clears running_, so a finished
// query blocks the queue until it is deleted.
void CQTMgr::DelQT(uint32_t handle) {
    std::lock_guard g(lock_);
    queue_.erase(handle);
    running_ = false;
}

void CQTMgr::Start() {
    std::lock_guard g(stopLock_);
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void CQTMgr::Stop() {
    {
        std::lock_guard g(stopLock_);
        stop_ = true;
    }
    // Neither lock is held during the join: Run needs stopLock_ to wake from its wait and lock_ to
    // finish its pass.
    stopCv_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard g(lock_);
    queue_.clear();
    running_ = false;
}

void CQTMgr::Run() {
    for (;;) {
        {
            std::unique_lock g(stopLock_);
            if (stopCv_.wait_for(g, std::chrono::milliseconds(GetTimings().timerWaitMs), [this] { return stop_; }))
                return;
        }
        // Keeps DelQT from erasing the entry that `q` refers to while the query is started. The
        // map is ordered, so handles 7, 3 and 5 run as 3, 5, 7.
        std::lock_guard g(lock_);
        if (running_ || queue_.empty()) continue;
        auto& q = queue_.begin()->second;
        if (!q->running()) {
            q->ClearFinished();
            WriteLog(2, "CQTMgr::Run start query %08X", unsigned(queue_.begin()->first));
            q->StartIO(CIOQueryTransparent::kBufferSize);
        }
        running_ = true;
    }
}

}  // namespace mediasess
