// RTSP replies and SDP bodies from arbitrary bytes: every reply read must lie inside
// the bytes given, and the scan must always make progress or ask for more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "mediasess/rtsp_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    size_t pos = 0;
    while (pos < size) {
        mediasess::RtspReply reply;
        size_t consumed = 0;
        const auto r = mediasess::ScanRtspReply(text + pos, size - pos, reply, consumed);
        if (r == mediasess::ReplyScan::kNeedMore) break;
        if (consumed == 0 || consumed > size - pos) std::abort();
        if (reply.body.data() && (reply.body.data() < text + pos || reply.body.data() + reply.body.size() > text + size))
            std::abort();
        if (reply.session.size() > mediasess::kRtspTextMax) std::abort();
        mediasess::TrackInfo tracks[2];
        mediasess::ScanSdp(reply.body, tracks);
        pos += consumed;
    }
    mediasess::TrackInfo tracks[2];
    mediasess::ScanSdp(std::string_view(text, size), tracks);
    return 0;
}
