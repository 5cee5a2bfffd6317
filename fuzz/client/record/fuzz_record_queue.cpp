// The download queue file and the rules read from peer file names: any bytes must
// parse to the good items of a queue or be refused, never crash; what parses must
// write back to bytes that parse whole to the same items; the folder rule and the
// local-name rules take any text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/record/down_queue.h"
#include "client/record/rec_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto parsed = fdrecord::CDownQueue::Parse(bytes)) {
        fdrecord::CDownQueue q;
        for (auto& i : parsed->items) {
            const std::string name = fdrecord::DownloadFileName(i->rec);
            if (name.empty() || name.find('/') != std::string::npos) __builtin_trap();
            (void)fdrecord::RecordChannels(i->rec, fdrecord::DeviceTraits{true, 1, 6});
            (void)fdrecord::InsideFolder("/home/op/download/", i->localPath);
            q.Add(std::move(i));
        }
        const auto again = fdrecord::CDownQueue::Parse(q.Serialize());
        if (!again || again->damaged != 0 || int(again->items.size()) != q.size()) __builtin_trap();
        for (int n = 0; n < q.size(); ++n)
            if (again->items[size_t(n)]->localPath != q.At(n)->localPath) __builtin_trap();
    }
    (void)fdrecord::FileNameChannels(bytes);
    const std::string text(bytes);
    if (fdrecord::InsideFolder("/home/op/download/", text) && text.find("..") != std::string::npos &&
        text.find("/../") != std::string::npos)
        __builtin_trap();
    if (auto folder = fdrecord::ResolveDownloadFolder(text, "/data/")) {
        if (folder->empty() || folder->front() != '/' || folder->back() != '/' ||
            folder->find("/../") != std::string::npos)
            __builtin_trap();
    }
    const std::string clean = fdrecord::CleanLocalName(text);
    if (clean.find("\xE2\x80\xAE") != std::string::npos) __builtin_trap();
    return 0;
}
