// File search and file download.
#include "mediasess/file_sess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "mediasess/caller_cb.h"
#include "mediasess/mlog.h"
#include "mediasess/sess_base.h"
#include "mediasess/timings.h"
#include "platlink/cmd_head.h"
#include "port/tick.h"

namespace mediasess {

// ---------------------------------------------------------------------------
// Server of a file object

void CFileServer::Set(const char* host, uint16_t port) {
    std::lock_guard g(lock_);
    // At most 31 characters of the host are kept. A null or empty host clears the name, which
    // sends Host, Port and Session back to the library's directory server.
    host_ = host ? std::string(host, strnlen(host, 31)) : std::string();
    port_ = port;
}

bool CFileServer::named() const {
    std::lock_guard g(lock_);
    return !host_.empty();
}

std::string CFileServer::Host() const {
    {
        // The inner scope ends before CGlobal is asked, so lock_ is not held during that call.
        std::lock_guard g(lock_);
        if (!host_.empty()) return host_;
    }
    return CGlobal::Get().DirHost();
}

uint16_t CFileServer::Port() const {
    {
        std::lock_guard g(lock_);
        // The host decides here, not the port: a port set together with an empty host is ignored.
        // When the directory address cannot be had either, the result is 0.
        if (!host_.empty()) return port_;
    }
    sockaddr_in addr{};
    if (!CGlobal::Get().DirAddr(addr)) return 0;
    return ntohs(addr.sin_port);
}

std::string CFileServer::Session() const {
    // named() takes lock_ itself, and std::mutex is not recursive, so it must not be called with
    // the lock held.
    if (named()) return std::string();
    return CGlobal::Get().Session();
}

// ---------------------------------------------------------------------------
// Searches

void CISearchFile::SetSearchFileCB(void* user, FUNSearchFileCB cb) {
    std::lock_guard g(lock_);
    cb_ = cb;
    user_ = user;
}

void CISearchFile::Deliver(const GPSFile& f) {
    uint8_t rec[kGPSFileSize];
    // The record lies on the stack for the length of the call only, so a callback must copy what
    // it wants to keep.
    EncodeGPSFile(f, rec);
    FUNSearchFileCB cb;
    void* user;
    {
        // Function and user pointer are copied together, so they belong to the same
        // SetSearchFileCB call. The callback then runs unlocked and may set another one; a
        // callback replaced at that moment can still get this record.
        std::lock_guard g(lock_);
        cb = cb_;
        user = user_;
    }
    if (!cb) return;
    CallerScope scope;
    cb(rec, user);
}

CIDateSrchFile::CIDateSrchFile(const char* dev, uint32_t searchType)
    : CISearchFile(searchType), dev_(dev ? std::string(dev, strnlen(dev, 31)) : std::string()),
      sizeInKB_(ReadConfigInt("RecSearchMBSize", 0) != 0) {
    SetRequest(dev_.c_str(), 2);
}

// The channel is stopped here because it uses this class's overrides and fields, which are gone
// once a base destructor runs.
CIDateSrchFile::~CIDateSrchFile() { StopChan(); }

// The untyped pointer must really be a FUNDataMsgCB; the server search takes a FUNDirMsgCB through
// the same method.
void CIDateSrchFile::SetMsgCB(void* user, void* fn) { SetDataMsgCB(user, reinterpret_cast<FUNDataMsgCB>(fn)); }

int CIDateSrchFile::Stop() {
    StopChan();
    return 0;
}

int CIDateSrchFile::Begin(const SearchValues& v, bool extended) {
    // A search under way goes on unchanged: the new values are ignored and 0 is returned.
    if (chanRunning()) return 0;
    const auto body = DeviceSearchRequest(dev_, v, uint16_t(searchType_), extended);
    std::memcpy(request_, body.data(), kChanRequestSize);
    // DeliverData hands this date to DeviceRecordFile with every record, so it is set before the
    // channel starts, as is the emptied name list.
    reqYear_ = v.year, reqMonth_ = v.month, reqDay_ = v.day;
    names_.clear();
    return StartChan();
}

int CIDateSrchFile::DeliverData(const uint8_t* inner, const uint8_t*, size_t length) {
    // The length counts the data without the 8 bytes that inner has in front: 100 bytes of data
    // are parsed as 108.
    const auto rec = SearchPacketRecord(inner, length + 8, {1});
    if (!rec) return 0;
    if (!names_.insert(rec->name).second) return 0;  // delivered already in this search
    const GPSFile f = DeviceRecordFile(*rec, dev_, reqYear_, reqMonth_, reqDay_, sizeInKB_);
    Trace("CIDateSrchFile::CBSearchFile %d,%s time:%d,%d", int(f.size), f.name.c_str(), int(f.begin), int(f.end));
    Deliver(f);
    return 0;
}

CIDirSrchFile::CIDirSrchFile(const char* dev, uint32_t location, uint32_t searchType)
    : CISearchFile(searchType), dev_(dev ? std::string(dev, strnlen(dev, 31)) : std::string()), location_(location) {}

CIDirSrchFile::~CIDirSrchFile() { StopDir(); }

void CIDirSrchFile::SetMsgCB(void* user, void* fn) { SetDirMsgCB(user, reinterpret_cast<FUNDirMsgCB>(fn)); }

int CIDirSrchFile::Stop() {
    StopDir();
    return 0;
}

int CIDirSrchFile::Begin(const SearchValues& v, bool extended) {
    const int command = ServerSearchCommand(location_, searchType_);
    return StartWith(uint16_t(command), uint16_t(command + 1), ServerSearchBody(dev_, v, param_, extended));
}

void CIDirSrchFile::OnData(const uint8_t* payload, const uint8_t*, size_t length) {
    const auto rec = SearchPacketRecord(payload, length + 8, {8, 2});
    if (!rec) return;
    Deliver(ServerRecordFile(*rec, dev_));
}

// ---------------------------------------------------------------------------
// Download

std::pair<uint64_t, uint64_t> FileSizeRange(const GPSFile& file) {
    // Held in 64 bits so that the shift to bytes loses nothing. A KB size of 5 gives 5120 to 6143,
    // and 0 gives 0 to 1023.
    const uint64_t size = file.size;
    // A device search delivers sizes in KB when "RecSearchMBSize" is set: the file
    // holds at least that many KB and less than one more.
    if (file.location == 1 && ReadConfigInt("RecSearchMBSize", 0) != 0) return {size << 10, ((size + 1) << 10) - 1};
    return {size, size};
}

CIDownFile::CIDownFile() { SetRequest(nullptr, 3); }

CIDownFile::~CIDownFile() { Stop(); }

int CIDownFile::Start(const GPSFile& file, const char* localPath) {
    if (chanRunning() || !localPath || !*localPath) return 1;
    // Stopped before fileLock_ is taken: Prepare and DeliverData need that lock, and a stop
    // waiting for them while holding it would never return. Stop keeps the same order.
    StopChan();
    std::lock_guard g(fileLock_);
    // A download that ended by itself leaves its file open; only Stop or the next Start closes it.
    if (fd_ >= 0) ::close(fd_);
    // Opened for appending: what the file holds already is kept and resumed.
    fd_ = ::open(localPath, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return 1;
    path_ = localPath;
    base_ = file.baseOffset;
    // The record's size in the peer's unit: nothing beyond the most it can stand for
    // is written.
    size_ = FileSizeRange(file).second;
    lastProgress_ = 0;
    struct stat st {};
    const uint64_t length = ::fstat(fd_, &st) == 0 ? uint64_t(st.st_size) : 0;
    // This length is only a first value, as Prepare writes the current one before each connect
    // attempt.
    const auto body = DownRequest(file, uint32_t(length));
    std::memcpy(request_, body.data(), kChanRequestSize);
    StartChan();
    return 0;
}

int CIDownFile::Stop() {
    StopChan();
    std::lock_guard g(fileLock_);
    if (fd_ < 0) return 0;
    struct stat st {};
    // If fstat fails the file counts as not empty and is kept. A partly filled file stays as well,
    // so a later Start with the same path can resume it.
    const bool empty = ::fstat(fd_, &st) == 0 && st.st_size == 0;
    ::close(fd_);
    fd_ = -1;
    if (empty) ::unlink(path_.c_str());
    return 0;
}

// Needs fileLock_ held by the caller. No open file and a failed fstat both count as length 0.
uint64_t CIDownFile::FileLength() {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? uint64_t(st.st_size) : 0;
}

void CIDownFile::Prepare() {
    // Every connect attempt resumes where the local file ends.
    std::lock_guard g(fileLock_);
    platlink::PutU32(request_ + 356, uint32_t(FileLength()));
}

int CIDownFile::DeliverData(const uint8_t* inner, const uint8_t*, size_t length) {
    const auto d = ParseDownData(inner, length + 8);
    if (!d || d->kind != 2) return 0;
    uint64_t pos = 0;
    bool ok = false;
    {
        std::lock_guard g(fileLock_);
        if (fd_ < 0) return 0;
        const uint64_t fileLength = FileLength();
        // A position equal to the file's length appends and a lower one overwrites. With 1000
        // bytes in the file, 1000 appends, 600 rewrites from there and 1200 is a gap.
        const auto at = DownPosition(d->offset, base_, fileLength);
        if (!at) {
            // Data for a place the file cannot have: below the base, or far beyond its end.
            WriteLog(2, "CIDownFile::DoDataCB refused offset:%u base:%u length:%llu", unsigned(d->offset),
                     unsigned(base_), static_cast<unsigned long long>(fileLength));
        } else if (*at > fileLength) {
            // Bytes between the file's end and this data never came: ask again from
            // the end (a file with a hole is never reported complete).
            WriteLog(2, "CIDownFile::DoDataCB gap offset:%u base:%u length:%llu", unsigned(d->offset),
                     unsigned(base_), static_cast<unsigned long long>(fileLength));
            return kGapCode;
        } else {
            pos = *at;
            ok = true;
            // Nothing past the peer's file size is written: a peer that goes on
            // sending would otherwise fill the disk. What fits is kept, the rest
            // ends the download as failed.
            size_t length = d->length;
            // With a size of 1000, 200 bytes at position 900 are cut to 100, written, and the
            // download then fails. A size of 0 sets no limit.
            if (size_ != 0 && pos + length > size_) {
                WriteLog(2, "CIDownFile::DoDataCB past the size offset:%u base:%u size:%llu", unsigned(d->offset),
                         unsigned(base_), static_cast<unsigned long long>(size_));
                length = pos < size_ ? size_t(size_ - pos) : 0;
                ok = false;
            }
            size_t done = 0;
            while (done < length) {
                // pwrite may take fewer bytes than asked, so the loop goes on with the rest.
                const ssize_t w = ::pwrite(fd_, d->data + done, length - done, off_t(pos + done));
                if (w <= 0) {
                    ok = false;
                    break;
                }
                done += size_t(w);
            }
        }
    }
    // fileLock_ is free again here, so whatever FailEnd and Message call may take it.
    if (!ok) {
        FailEnd(102);
        return 0;
    }
    const uint32_t now = port::GetTickCount();
    // Zero means nothing was reported yet, so the first data reports at once. The unsigned
    // difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 5 is 21 ms.
    if (!ended() && (lastProgress_ == 0 || now - lastProgress_ >= GetTimings().progressMs)) {
        lastProgress_ = now;
        // The value is the end of this piece in the local file, capped because the message carries
        // an int.
        Message(4, int(std::min<uint64_t>(pos + d->length, INT32_MAX)));
    }
    return 0;
}

}  // namespace mediasess
