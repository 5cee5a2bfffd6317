#pragma once
// Uploads over the data-send channel (files, device upgrades, device
// configurations) and the device configuration read over a data-receive channel.
#include <cstdio>
#include <memory>
#include <string>

#include "platlink/data_chan.h"
#include "platlink/platlink.h"

namespace platlink {

// A local file sent in chunks (kinds 1, 3, 6, 7).
class CULFile : public CIDataSend {
public:
    explicit CULFile(uint32_t kind);
    ~CULFile() override;
    void SetPath(const char* path);
    void SetPathW(const wchar_t* path);
    // 1 when the file is open already or cannot be opened; else opens it and starts.
    int StartUpload();
    // 1 when no file is open; else stops the channel and closes the file.
    int StopUpload();
    void Shutdown() override { StopUpload(); }
    uint32_t ResultCode() const;
    std::string DestName() const;
    uint32_t DestId() const;

protected:
    void Position(uint32_t offset) override;
    bool ReadChunk(uint8_t* buf, size_t capacity, size_t& length, uint32_t& first, uint32_t& second) override;
    void OnPacket(uint8_t type, const uint8_t* payload, size_t length) override;
    // The path to open (UTF-8).
    std::string OpenPath() const;
    void SetLength(uint64_t length) { length_ = length ? length : 1; }

    std::string path_;
    std::wstring pathW_;
    bool wideLast_ = false;

private:
    FILE* file_ = nullptr;
    uint64_t length_ = 1;
    mutable std::mutex resultLock_;
    uint8_t result_[268] = {};
};

// Kinds that send no data: the end at once, then the server's progress and result.
class CIDataSendAction : public CIDataSend {
public:
    explicit CIDataSendAction(uint32_t kind);
    ~CIDataSendAction() override { Stop(); }
    uint8_t* block() { return request_; }

protected:
    void Position(uint32_t) override {}
    void OnPacket(uint8_t type, const uint8_t* payload, size_t length) override {
        HandleUploadResult(type, payload, length);
    }
};

// Reads a device configuration (channel kind 4).
class CIGetDevCfg final : public CIDataRecvEx {
public:
    explicit CIGetDevCfg(const char* idno) { SetRequest(idno, 4); }
    ~CIGetDevCfg() override { Stop(); }

protected:
    void DeliverData(const uint8_t* inner, const uint8_t* data, size_t length) override;
};

// Fills the 40-byte information of a device upgrade file.
void GetUpgradeFileInfo(const std::string& path, PLATLINK_UpgradeFileInfo* info);

}  // namespace platlink
