// RTSP replies and SDP bodies from arbitrary bytes: every reply read must lie inside
// the bytes given, and the scan must always make progress or ask for more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mediasess/h264_depack.h"
#include "mediasess/rtsp_wire.h"

namespace {

// The control URLs and parameter sets a description gives.
void Tracks(const std::string& base, const mediasess::TrackInfo tracks[2]) {
    for (int t = 0; t < 2; ++t) {
        const std::string url = mediasess::ResolveControl(base, tracks[t].control);
        if (tracks[t].control.empty() && !url.empty()) std::abort();
        const auto sets = mediasess::DecodeParamSets(tracks[t].paramSets);
        if (!sets.empty() && (sets.size() < 5 || sets[3] != 1 || ((sets[4] & 0x1F) != 7 && (sets[4] & 0x1F) != 8)))
            std::abort();  // Annex-B units, the first a parameter set
        mediasess::ScanNals(sets.data(), sets.size());
    }
}

}  // namespace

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
        Tracks(reply.contentBase, tracks);
        if (mediasess::SessionId(reply.session).size() > reply.session.size()) std::abort();
        pos += consumed;
    }
    mediasess::TrackInfo tracks[2];
    mediasess::ScanSdp(std::string_view(text, size), tracks);
    Tracks("rtsp://h:1/a", tracks);
    return 0;
}
