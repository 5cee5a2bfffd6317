/*
 * Implements the exported upload calls: local files sent in chunks, actions on devices that send
 * only a request block, and the device configuration read. An open function creates the object,
 * puts it in the handle table and usually fills its request block; later calls find the object
 * again through the handle. A file upload needs its path, and for most kinds its measured size,
 * before it is started. While it runs, Position and ReadChunk supply the data and OnPacket stores
 * the server's result under resultLock_, where the getters read it.
 */
#include "platlink/upload.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platlink/feature.h"
#include "platlink/md5.h"
#include "platlink/plog.h"
#include "platlink/upgrade_file.h"
#include "platwire/cmd_head.h"
#include "port/bytes.h"
#include "port/codepage.h"

namespace platlink {
namespace {

// The struct is copied byte for byte into request blocks at offsets 40 and 300, so its size is
// part of their layout.
static_assert(sizeof(PLATLINK_UpgradeFileInfo) == 40);

uint64_t FileSize(const std::string& path) {
    struct stat st{};
    // A failed stat gives 0, the same answer as for an empty file.
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

std::string FileMd5(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    // An empty string means the file could not be opened; an empty file still gets a digest.
    if (!f) return std::string();
    Md5 md5;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) md5.Update(buf, n);
    std::fclose(f);
    auto digest = md5.Final();
    return ToHex(digest.data(), digest.size());
}

}  // namespace

void GetUpgradeFileInfo(const std::string& path, PLATLINK_UpgradeFileInfo* info) {
    if (!info) return;
    // Zeroing first also supplies the terminator behind a name of up to 31 characters.
    std::memset(info, 0, sizeof *info);
    uint8_t head[kUpgradeHeadSize] = {};
    size_t got = 0;
    uint64_t size = 0;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
        size = FileSize(path);
    }
    // Recognition runs even when the file could not be opened: with no head bytes and size 0, the
    // name alone decides the result.
    const UpgradeFile r = RecognizeUpgradeFile(head, got, size, BaseName(path));
    std::memcpy(info->szName, r.name.data(), r.name.size() < 31 ? r.name.size() : 31);
    info->uKind = r.kind;
    info->uLength = r.length;
}

// ---- local file uploads ----

CULFile::CULFile(uint32_t kind) { PutU32(request_, kind); }

// Derived classes make the same call in their own destructors, so the channel stops while their
// part of the object still exists. The repeated call here then finds no open file and does
// nothing.
CULFile::~CULFile() { StopUpload(); }

// Null becomes an empty path and longer text is cut to 259 characters. The flag makes OpenPath use
// whichever of the two forms was set last.
void CULFile::SetPath(const char* path) {
    path_ = path ? std::string(path).substr(0, 259) : std::string();
    wideLast_ = false;
}

void CULFile::SetPathW(const wchar_t* path) {
    pathW_ = path ? std::wstring(path).substr(0, 259) : std::wstring();
    wideLast_ = true;
}

std::string CULFile::OpenPath() const { return wideLast_ ? port::WideToUtf8(pathW_) : path_; }

int CULFile::StartUpload() {
    // The open file doubles as the started mark. It stays set after the transfer has ended by
    // itself, so StopUpload has to come before another start.
    if (file_) return 1;
    const std::string path = OpenPath();
    file_ = std::fopen(path.c_str(), "rb");
    // errno is taken straight after fopen, before the log call can change it.
    const int err = file_ ? 0 : errno;
    WriteLog(2, "StartUpload %08X, error:%d, length:%d", file_ ? unsigned(fileno(file_)) : 0u, err, int(length_));
    if (!file_) return 1;
    {
        std::lock_guard g(resultLock_);
        // Cleared before Start, so the getters cannot return the result of an earlier run.
        std::memset(result_, 0, sizeof result_);
    }
    Start();
    return 0;
}

int CULFile::StopUpload() {
    if (!file_) return 1;
    // The channel stops before the file is closed, because Position and ReadChunk work on file_.
    Stop();
    std::fclose(file_);
    file_ = nullptr;
    return 0;
}

uint32_t CULFile::ResultCode() const {
    std::lock_guard g(resultLock_);
    return GetU32(result_);
}

std::string CULFile::DestName() const {
    std::lock_guard g(resultLock_);
    // The result record holds the code at 0, the name at 8 and the id at 264.
    return FieldText(result_ + 8, 255);
}

uint32_t CULFile::DestId() const {
    std::lock_guard g(resultLock_);
    return GetU32(result_ + 264);
}

void CULFile::Position(uint32_t offset) {
    if (file_) std::fseek(file_, long(offset), SEEK_SET);
}

bool CULFile::ReadChunk(uint8_t* buf, size_t capacity, size_t& length, uint32_t& first, uint32_t& second) {
    if (!file_) return false;
    // Taken before the read, so the second value is the offset at which this chunk begins.
    const long pos = std::ftell(file_);
    length = std::fread(buf, 1, capacity, file_);
    // The end of the file and a read error both end the data here.
    if (length == 0) return false;
    first = 0;
    second = uint32_t(pos);
    // 64-bit arithmetic: no overflow for files of any size.
    uint64_t percent = uint64_t(pos < 0 ? 0 : pos) * 100 / length_;
    // The percentage counts the bytes before this chunk: at offset 500 of 1000 it reports 50, so
    // the last chunk normally reports less than 100. The cap matters when length_ is smaller than
    // the real file, as with its default of 1, where offset 65536 would give 6553600. SetLength
    // turns 0 into 1, which keeps the division valid.
    Message(3, int(percent > 100 ? 100 : percent));
    return true;
}

void CULFile::OnPacket(uint8_t type, const uint8_t* payload, size_t length) {
    // Packets of other types are ignored and leave the upload running.
    if (type != 18) return;
    if (length < sizeof result_) {
        // A result record cut short cannot be read; it counts as a failure.
        Message(1, 1);
        SetDone();
        return;
    }
    uint32_t code;
    {
        std::lock_guard g(resultLock_);
        std::memcpy(result_, payload, sizeof result_);
        // Byte 263 is the last one before the id, so the name is terminated even if the server
        // filled the whole field.
        result_[8 + 255] = 0;
        code = GetU32(result_);
    }
    // The code was copied out so that Message runs with resultLock_ released; a callback may
    // therefore ask for the result without locking the mutex twice. A nonzero code is reported as
    // message 1, success as message 2.
    if (code) Message(1, int(code));
    else Message(2, 0);
    SetDone();
}

CIDataSendAction::CIDataSendAction(uint32_t kind) { PutU32(request_, kind); }

void CIGetDevCfg::DeliverData(const uint8_t* inner, const uint8_t* data, size_t length) {
    // Only records whose second word is 16 are delivered, with their first word passed along; the
    // others are dropped.
    if (GetU32(inner + 4) == 16) CallData(data, length, int(GetU32(inner)));
}

// ---- the concrete upload kinds ----

class CULDevUpgradeFile final : public CULFile {
public:
    CULDevUpgradeFile(const PLATLINK_UpgradeFileInfo* info) : CULFile(1) {
        if (info) std::memcpy(request_ + 40, info, sizeof *info);
        // Progress is measured against the length in the caller's information, not against the
        // file itself. Without information the length becomes 1, so chunks after the first report
        // 100.
        SetLength(info ? info->uLength : 0);
    }
    ~CULDevUpgradeFile() override { StopUpload(); }
};

class CULDevParamFile final : public CULFile {
public:
    CULDevParamFile() : CULFile(3) {}
    ~CULDevParamFile() override { StopUpload(); }
    // Needs the path to be set already. The request carries the low 32 bits of the size, while
    // progress uses all 64.
    void Measure() {
        const uint64_t size = FileSize(OpenPath());
        PutU32(request_ + 40, uint32_t(size));
        SetLength(size);
    }
};

class CULFile2SvrMD5 final : public CULFile {
public:
    CULFile2SvrMD5() : CULFile(6) {}
    ~CULFile2SvrMD5() override { StopUpload(); }
    void Take(uint32_t value) {
        const std::string path = OpenPath();
        // Opened only as a probe, since FileSize cannot tell a missing file from an empty one.
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return;  // the block stays empty but for the kind
        std::fclose(f);
        const uint64_t size = FileSize(path);
        // The block holds the bare file name at 40, the size at 168, the digest text at 172 and
        // the caller's value at 236. The folders of the local path are not sent.
        port::PutText(request_ + 40, 127, std::string(BaseName(path)));
        PutU32(request_ + 168, uint32_t(size));
        port::PutText(request_ + 172, 63, FileMd5(path));
        PutU32(request_ + 236, value);
        SetLength(size);
    }
};

class CULFile2SvrMD5Ex final : public CULFile {
public:
    CULFile2SvrMD5Ex() : CULFile(7) {}
    ~CULFile2SvrMD5Ex() override { StopUpload(); }
    // A non-null record must provide 232 readable bytes. Its size at 64 and digest at 68 are
    // replaced by values computed from the file, and the rest goes into the request as given.
    void Take(const void* record) {
        uint8_t rec[232] = {};
        if (record) std::memcpy(rec, record, sizeof rec);
        const std::string path = OpenPath();
        const uint64_t size = FileSize(path);
        PutU32(rec + 64, uint32_t(size));
        // Clears the whole 40-byte field, so nothing of a longer text from the caller remains
        // behind the 32 digits of the new digest.
        std::memset(rec + 68, 0, 40);
        port::PutText(rec + 68, 39, FileMd5(path));
        std::memcpy(request_ + 40, rec, sizeof rec);
        SetLength(size);
    }
};

}  // namespace platlink

using namespace platlink;

namespace {

// Returns 1 only for a null handle pointer. If the allocation fails it still returns 0 but stores
// handle 0, so callers have to look at the handle too.
template <typename T, typename... Args>
int OpenUpload(PLATLINK_HANDLE* handle, Args&&... args) {
    if (!handle) return 1;
    std::shared_ptr<T> object(new (std::nothrow) T(std::forward<Args>(args)...));
    *handle = object ? AddFeature(object) : 0;
    return 0;
}

std::string Narrow(const wchar_t* path) { return path ? port::WideToUtf8(path) : std::string(); }

}  // namespace

PLATLINK_API int PLATLINK_GetDevUpgradeFileInfo(const char* szPath, PLATLINK_UpgradeFileInfo* pInfo) {
    GetUpgradeFileInfo(szPath ? szPath : "", pInfo);
    return 0;
}

PLATLINK_API int PLATLINK_GetDevUpgradeFileInfoW(const wchar_t* szPath, PLATLINK_UpgradeFileInfo* pInfo) {
    GetUpgradeFileInfo(Narrow(szPath), pInfo);
    return 0;
}

PLATLINK_API int PLATLINK_ULOpenDevUpgradeFile(PLATLINK_HANDLE* pHandle, const PLATLINK_UpgradeFileInfo* pInfo,
                                               const char* szPath) {
    int r = OpenUpload<CULDevUpgradeFile>(pHandle, pInfo);
    // OpenUpload hands back only a handle, so the object is looked up again to receive its path; a
    // null pHandle skips this.
    if (auto o = pHandle ? GetFeature<CULFile>(*pHandle) : nullptr) o->SetPath(szPath);
    return r;
}

PLATLINK_API int PLATLINK_ULOpenDevUpgradeFileW(PLATLINK_HANDLE* pHandle, const PLATLINK_UpgradeFileInfo* pInfo,
                                                const wchar_t* szPath) {
    int r = OpenUpload<CULDevUpgradeFile>(pHandle, pInfo);
    if (auto o = pHandle ? GetFeature<CULFile>(*pHandle) : nullptr) o->SetPathW(szPath);
    return r;
}

PLATLINK_API int PLATLINK_ULOpenDevParamFile(PLATLINK_HANDLE* pHandle, const char* szPath) {
    int r = OpenUpload<CULDevParamFile>(pHandle);
    // The order matters: Measure takes the size of the path that SetPath has just stored.
    if (auto o = pHandle ? GetFeature<CULDevParamFile>(*pHandle) : nullptr) o->SetPath(szPath), o->Measure();
    return r;
}

PLATLINK_API int PLATLINK_ULOpenDevParamFileW(PLATLINK_HANDLE* pHandle, const wchar_t* szPath) {
    int r = OpenUpload<CULDevParamFile>(pHandle);
    if (auto o = pHandle ? GetFeature<CULDevParamFile>(*pHandle) : nullptr) o->SetPathW(szPath), o->Measure();
    return r;
}

PLATLINK_API int PLATLINK_ULOpenFile2SvrMD5(PLATLINK_HANDLE* pHandle, const char* szPath, unsigned int uValue) {
    int r = OpenUpload<CULFile2SvrMD5>(pHandle);
    // Take reads the whole file for its digest, so this open call lasts longer for larger files.
    if (auto o = pHandle ? GetFeature<CULFile2SvrMD5>(*pHandle) : nullptr) o->SetPath(szPath), o->Take(uValue);
    return r;
}

PLATLINK_API int PLATLINK_ULOpenFile2SvrMD5W(PLATLINK_HANDLE* pHandle, const wchar_t* szPath, unsigned int uValue) {
    int r = OpenUpload<CULFile2SvrMD5>(pHandle);
    if (auto o = pHandle ? GetFeature<CULFile2SvrMD5>(*pHandle) : nullptr) o->SetPathW(szPath), o->Take(uValue);
    return r;
}

PLATLINK_API int PLATLINK_ULOpenFile2SvrMD5Ex(PLATLINK_HANDLE* pHandle) { return OpenUpload<CULFile2SvrMD5Ex>(pHandle); }

// The matching open function takes no path, so this call has to come before the start: it supplies
// the path and builds the request from it.
PLATLINK_API int PLATLINK_ULSetFileInfoMD5Ex(PLATLINK_HANDLE hHandle, const char* szPath, const void* pRecord) {
    auto o = GetFeature<CULFile2SvrMD5Ex>(hHandle);
    if (!o) return 1;
    o->SetPath(szPath);
    o->Take(pRecord);
    return 0;
}

PLATLINK_API int PLATLINK_ULSetFileInfoMD5ExW(PLATLINK_HANDLE hHandle, const wchar_t* szPath, const void* pRecord) {
    auto o = GetFeature<CULFile2SvrMD5Ex>(hHandle);
    if (!o) return 1;
    o->SetPathW(szPath);
    o->Take(pRecord);
    return 0;
}

PLATLINK_API int PLATLINK_ULSetUploadMsgCB(PLATLINK_HANDLE hHandle, void* pUsr, FUNUploadMsgCB pfnCB) {
    // Looked up as the base class CIDataSend, whereas start and stop below ask for CULFile.
    auto o = GetFeature<CIDataSend>(hHandle);
    if (!o) return 1;
    o->SetMsgCB(pUsr, pfnCB);
    return 0;
}

PLATLINK_API int PLATLINK_ULStartUpload(PLATLINK_HANDLE hHandle) {
    auto o = GetFeature<CULFile>(hHandle);
    return o ? o->StartUpload() : 1;
}

PLATLINK_API int PLATLINK_ULStopUpload(PLATLINK_HANDLE hHandle) {
    auto o = GetFeature<CULFile>(hHandle);
    return o ? o->StopUpload() : 1;
}

PLATLINK_API int PLATLINK_ULGetDestFileName(PLATLINK_HANDLE hHandle, unsigned int* pValue, char* szName) {
    auto o = GetFeature<CULFile>(hHandle);
    if (!o) return 1;
    // Either output pointer may be null when the caller does not want that value.
    if (pValue) *pValue = o->AddrFirst();
    if (szName) {
        const std::string name = o->DestName();
        std::memcpy(szName, name.c_str(), name.size() + 1);  // at most 255 + 1 of the 256 bytes
    }
    return 0;
}

PLATLINK_API int PLATLINK_ULGetDestFileID(PLATLINK_HANDLE hHandle, unsigned int* pID) {
    auto o = GetFeature<CULFile>(hHandle);
    if (!o) return 1;
    if (pID) *pID = o->DestId();
    return 0;
}

PLATLINK_API int PLATLINK_ULCloseUpload(PLATLINK_HANDLE hHandle) { return CloseFeature(hHandle); }

// ---- actions on devices ----

PLATLINK_API int PLATLINK_DUOpenDevUpgrade(PLATLINK_HANDLE* pHandle, const char* szDevIDNO,
                                           const PLATLINK_UpgradeFileInfo* pInfo, unsigned int uValue,
                                           const char* szText) {
    int r = OpenUpload<CIDataSendAction>(pHandle, 2u);
    if (auto o = pHandle ? GetFeature<CIDataSendAction>(*pHandle) : nullptr) {
        uint8_t* b = o->block();
        // The caps leave one byte free in each field: 31 of the 32 bytes from 4 to 35, and 259 of
        // the 260 from 40 to 299. The file information follows at 300.
        if (szDevIDNO) std::memcpy(b + 4, szDevIDNO, strnlen(szDevIDNO, 31));
        PutU32(b + 36, uValue);
        if (szText) std::memcpy(b + 40, szText, strnlen(szText, 259));
        if (pInfo) std::memcpy(b + 300, pInfo, sizeof *pInfo);
    }
    return r;
}

PLATLINK_API int PLATLINK_DUOpenDevUploadFile(PLATLINK_HANDLE* pHandle, const char* szDevIDNO, unsigned int uA,
                                              const char* szDevFile, unsigned int uB, const char* szText) {
    int r = OpenUpload<CIDataSendAction>(pHandle, 5u);
    if (auto o = pHandle ? GetFeature<CIDataSendAction>(*pHandle) : nullptr) {
        uint8_t* b = o->block();
        if (szDevIDNO) std::memcpy(b + 4, szDevIDNO, strnlen(szDevIDNO, 31));
        // The two numbers do not go in by parameter order: uB takes the word at 36 and uA the one
        // at 368, just before the device file name.
        PutU32(b + 36, uB);
        if (szText) std::memcpy(b + 40, szText, strnlen(szText, 259));
        PutU32(b + 368, uA);
        if (szDevFile) std::memcpy(b + 372, szDevFile, strnlen(szDevFile, 31));
    }
    return r;
}

PLATLINK_API int PLATLINK_ULOpenSetDevCfg(PLATLINK_HANDLE* pHandle, const char* szDevIDNO, unsigned int uKind,
                                          const char* szText) {
    // The 4 is the request kind in the first word of the block; the caller's uKind is a separate
    // value at offset 36.
    int r = OpenUpload<CIDataSendAction>(pHandle, 4u);
    if (auto o = pHandle ? GetFeature<CIDataSendAction>(*pHandle) : nullptr) {
        uint8_t* b = o->block();
        if (szDevIDNO) std::memcpy(b + 4, szDevIDNO, strnlen(szDevIDNO, 31));
        PutU32(b + 36, uKind);
        if (szText) std::memcpy(b + 40, szText, strnlen(szText, 259));
    }
    return r;
}

namespace {
// This helper and the two below serve three families of exported functions. The request kind was
// fixed at open and is not checked here, so a handle from one family also works with the calls of
// another.
int SetActionMsg(PLATLINK_HANDLE h, void* user, FUNUploadMsgCB cb) {
    auto o = GetFeature<CIDataSendAction>(h);
    if (!o) return 1;
    o->SetMsgCB(user, cb);
    return 0;
}
int StartAction(PLATLINK_HANDLE h) {
    auto o = GetFeature<CIDataSendAction>(h);
    return o ? o->Start() : 1;
}
int StopAction(PLATLINK_HANDLE h) {
    auto o = GetFeature<CIDataSendAction>(h);
    return o ? o->Stop() : 1;
}
}  // namespace

PLATLINK_API int PLATLINK_DUSetDevUpMsgCB(PLATLINK_HANDLE h, void* pUsr, FUNUploadMsgCB pfnCB) { return SetActionMsg(h, pUsr, pfnCB); }
PLATLINK_API int PLATLINK_DUSetDevUploadFileMsgCB(PLATLINK_HANDLE h, void* pUsr, FUNUploadMsgCB pfnCB) { return SetActionMsg(h, pUsr, pfnCB); }
PLATLINK_API int PLATLINK_ULSetSetDCfgMsgCB(PLATLINK_HANDLE h, void* pUsr, FUNUploadMsgCB pfnCB) { return SetActionMsg(h, pUsr, pfnCB); }
PLATLINK_API int PLATLINK_DUStartDevUpgrade(PLATLINK_HANDLE h) { return StartAction(h); }
PLATLINK_API int PLATLINK_DUStartDevUploadFile(PLATLINK_HANDLE h) { return StartAction(h); }
PLATLINK_API int PLATLINK_ULStartSetDevCfg(PLATLINK_HANDLE h) { return StartAction(h); }
PLATLINK_API int PLATLINK_DUStopDevUgprade(PLATLINK_HANDLE h) { return StopAction(h); }
PLATLINK_API int PLATLINK_DUStopDevUploadFile(PLATLINK_HANDLE h) { return StopAction(h); }
PLATLINK_API int PLATLINK_ULStopSetDevCfg(PLATLINK_HANDLE h) { return StopAction(h); }
PLATLINK_API int PLATLINK_DUCloseDevUpgrade(PLATLINK_HANDLE h) { return CloseFeature(h); }
PLATLINK_API int PLATLINK_DUCloseDevUploadFile(PLATLINK_HANDLE h) { return CloseFeature(h); }
PLATLINK_API int PLATLINK_ULCloseSetDevCfg(PLATLINK_HANDLE h) { return CloseFeature(h); }

// ---- device configuration read ----

PLATLINK_API int PLATLINK_DLOpenGetDevCfg(PLATLINK_HANDLE* pHandle, const char* szDevIDNO) {
    // The device id goes straight to the constructor, which builds the request, so no second
    // lookup is needed.
    return OpenUpload<CIGetDevCfg>(pHandle, szDevIDNO);
}
PLATLINK_API int PLATLINK_DLSetGetDCfgMsgCB(PLATLINK_HANDLE h, void* pUsr, FUNDataMsgCB pfnCB) {
    auto o = GetFeature<CIGetDevCfg>(h);
    if (!o) return 1;
    o->SetMsgCB(pUsr, pfnCB);
    return 0;
}
PLATLINK_API int PLATLINK_DLSetGetDCfgDataCB(PLATLINK_HANDLE h, void* pUsr, FUNDataRecvCB pfnCB) {
    auto o = GetFeature<CIGetDevCfg>(h);
    if (!o) return 1;
    o->SetDataCB(pUsr, pfnCB);
    return 0;
}
PLATLINK_API int PLATLINK_DLStartGetDevCfg(PLATLINK_HANDLE h) {
    auto o = GetFeature<CIGetDevCfg>(h);
    // Returns 1 when the handle gives no configuration read, otherwise whatever the channel's
    // Start returns.
    return o ? o->Start() : 1;
}
PLATLINK_API int PLATLINK_DLStopGetDevCfg(PLATLINK_HANDLE h) {
    auto o = GetFeature<CIGetDevCfg>(h);
    return o ? o->Stop() : 1;
}
PLATLINK_API int PLATLINK_DLCloseGetDevCfg(PLATLINK_HANDLE h) { return CloseFeature(h); }
