#pragma once
// File search (on a device through a data channel, on a server through a query
// stream) and file download (a data channel whose data is written into a local
// file at its offsets, resuming where the local file ends).
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "mediasess/file_chan.h"
#include "mediasess/handles.h"
#include "mediasess/media_wire.h"

namespace mediasess {

// The server of a file object: the one named for it (with an empty session text),
// else the directory server and the library's session text.
class CFileServer {
public:
    void Set(const char* host, uint16_t port);
    std::string Host() const;
    uint16_t Port() const;
    std::string Session() const;
    bool named() const;

private:
    mutable std::mutex lock_;
    std::string host_;
    uint16_t port_ = 0;
};

class CISearchFile : public CFileObject {
public:
    explicit CISearchFile(uint32_t searchType) : searchType_(searchType) {}

    void SetRealServer(const char* host, uint16_t port) { server_.Set(host, port); }
    void SetSearchFileCB(void* user, FUNSearchFileCB cb);
    void SetSearchParam(uint32_t v) { param_ = v; }
    virtual void SetMsgCB(void* user, void* fn) = 0;
    virtual int PollMsg(int& msg, int& value) = 0;
    virtual int Start(const SearchValues& v) = 0;
    virtual int StartEx(const SearchValues& v) = 0;
    virtual int Stop() = 0;
    void Shutdown() override { Stop(); }

protected:
    // Hands one record to the caller, under the search's lock.
    void Deliver(const GPSFile& f);

    CFileServer server_;
    const uint32_t searchType_;
    std::atomic<uint32_t> param_{0};

private:
    std::mutex lock_;
    FUNSearchFileCB cb_ = nullptr;
    void* user_ = nullptr;
};

// Search on the device (location 1).
class CIDateSrchFile final : public CISearchFile, public CDataRecv {
public:
    CIDateSrchFile(const char* dev, uint32_t searchType);
    ~CIDateSrchFile() override;

    void SetMsgCB(void* user, void* fn) override;
    int PollMsg(int& msg, int& value) override { return CDataRecv::PollMsg(msg, value); }
    int Start(const SearchValues& v) override { return Begin(v, false); }
    int StartEx(const SearchValues& v) override { return Begin(v, true); }
    int Stop() override;

protected:
    std::string SvrHost() override { return server_.Host(); }
    uint16_t SvrPort() override { return server_.Port(); }
    std::string SvrSession() override { return server_.Session(); }
    int DeliverData(const uint8_t* inner, const uint8_t* data, size_t length) override;

private:
    int Begin(const SearchValues& v, bool extended);

    std::string dev_;
    const bool sizeInKB_;
    uint32_t reqYear_ = 0, reqMonth_ = 0, reqDay_ = 0;
    std::set<std::string> names_;
};

// Search on a server (location 2 or 4).
class CIDirSrchFile final : public CISearchFile, public CDirRecv {
public:
    CIDirSrchFile(const char* dev, uint32_t location, uint32_t searchType);
    ~CIDirSrchFile() override;

    void SetMsgCB(void* user, void* fn) override;
    int PollMsg(int& msg, int& value) override { return CDirRecv::PollMsg(msg, value); }
    int Start(const SearchValues& v) override { return Begin(v, false); }
    int StartEx(const SearchValues& v) override { return Begin(v, true); }
    int Stop() override;

protected:
    std::string SvrHost() override { return server_.Host(); }
    uint16_t SvrPort() override { return server_.Port(); }
    std::string SvrSession() override { return server_.Session(); }
    bool AskServerAddress() override { return server_.named(); }
    void OnData(const uint8_t* payload, const uint8_t* data, size_t length) override;

private:
    int Begin(const SearchValues& v, bool extended);

    std::string dev_;
    const uint32_t location_;
};

// The bytes a found file's size field stands for: [least, most] (the same for a
// size in bytes; a KB range for a device search with "RecSearchMBSize" set).
std::pair<uint64_t, uint64_t> FileSizeRange(const GPSFile& file);

class CIDownFile final : public CFileObject, public CDataRecv {
public:
    // The failure code of data that could not be placed (also a gap not fetched again).
    static constexpr int kGapCode = 102;
    CIDownFile();
    ~CIDownFile() override;

    void SetRealServer(const char* host, uint16_t port) { server_.Set(host, port); }
    // 1 when running or the local file cannot be opened; else 0 (started).
    int Start(const GPSFile& file, const char* localPath);
    // Stops the channel, closes the local file and removes it when it is empty.
    int Stop();
    void Shutdown() override { Stop(); }

protected:
    std::string SvrHost() override { return server_.Host(); }
    uint16_t SvrPort() override { return server_.Port(); }
    std::string SvrSession() override { return server_.Session(); }
    void Prepare() override;
    int DeliverData(const uint8_t* inner, const uint8_t* data, size_t length) override;

private:
    uint64_t FileLength();

    CFileServer server_;
    std::mutex fileLock_;
    int fd_ = -1;
    std::string path_;
    uint32_t base_ = 0;
    uint64_t size_ = 0;  // the peer's file size (0: not known)
    uint32_t lastProgress_ = 0;
};

}  // namespace mediasess
