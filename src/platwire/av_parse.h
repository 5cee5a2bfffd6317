#pragma once
// Cuts a received byte stream into stream packets ("@@@" headers). One per
// receiving channel; InputData may be called from any thread, the other
// operations only from the channel's own worker.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace platlink {

struct AVPacket {
    const uint8_t* data = nullptr;  // first byte of the packet header, inside the buffer
    uint32_t length = 0;            // total length, header included
    uint8_t type = 0;
    size_t offset = 0;              // offset of the packet in the buffer

    const uint8_t* payload() const { return data + 8; }
    uint32_t payloadLength() const { return length - 8; }
};

class CAVParse {
public:
    // Every channel allocates this much.
    static constexpr size_t kChannelSize = 10240;

    // InputData results.
    static constexpr int kInputOk = 0;
    static constexpr int kInputOverflow = 1;  // the bytes did not fit and were not kept

    CAVParse() = default;
    CAVParse(const CAVParse&) = delete;
    CAVParse& operator=(const CAVParse&) = delete;

    void Init(size_t size);
    void Reset();
    // Appends received bytes. When they do not fit even after dropping the bytes
    // already handed out, nothing of them is kept and kInputOverflow is returned:
    // the channel must treat that as a stream error (its data is now incomplete).
    int InputData(const uint8_t* bytes, size_t length);
    // How many bytes InputData takes now (bytes already handed out make room).
    // A receive loop reads at most this much, so that a well-formed packet that
    // arrives in pieces always fits.
    size_t FreeSpace() const;
    // The next complete packet, or none. A header whose length is below 8 or above
    // the capacity cannot come from a correct peer: it is skipped and the search
    // goes on behind its marker.
    std::optional<AVPacket> GetPacket();
    void RemovePacket(AVPacket& packet);
    void Compact();

    size_t capacity() const { return capacity_; }
    size_t filled() const { return filled_; }
    size_t consumed() const { return consumed_; }
    const uint8_t* buffer() const { return buffer_.get(); }

private:
    void MoveToFront(size_t from);

    mutable std::mutex lock_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t capacity_ = 0;
    size_t filled_ = 0;
    size_t consumed_ = 0;
};

}  // namespace platlink
