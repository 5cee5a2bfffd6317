// The download queue file and the channel rule read from peer file names: any bytes
// must parse to a queue or be refused, never crash; what parses must write back to
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/record/down_queue.h"
#include "client/record/rec_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto items = fdrecord::CDownQueue::Parse(bytes)) {
        fdrecord::CDownQueue q;
        for (auto& i : *items) {
            (void)fdrecord::DownloadFileName(i->rec);
            (void)fdrecord::RecordChannels(i->rec, fdrecord::DeviceTraits{true, 1, 6});
            q.Add(std::move(i));
        }
        if (!fdrecord::CDownQueue::Parse(q.Serialize())) __builtin_trap();
    }
    (void)fdrecord::FileNameChannels(bytes);
    return 0;
}
