// Interleaved RTP from arbitrary bytes through the frame scan, the H.264
// depacketiser and frame gathering, as the live session reads them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "mediasess/h264_depack.h"
#include "mediasess/rtsp_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mediasess::CH264Depack depack;
    mediasess::CFrameGather gather;
    size_t delivered = 0;
    // the session takes a finished picture's buffer instead of copying it, and hands
    // the depacketiser a spare in its place
    mediasess::PostedBytes spare, taken;
    auto frameSink = [&](const uint8_t* d, size_t n, uint32_t, mediasess::RtpStamps) {
        if (n > 2 * mediasess::kMaxFrameBytes) std::abort();
        volatile uint8_t last = d[n - 1];
        (void)last;
        delivered += n;
        if (depack.Take(d, n, taken, std::move(spare))) {
            constexpr size_t head = mediasess::CH264Depack::kHeadroom;
            if (taken.size() != head + n || taken.data() + head != d) std::abort();
            if (depack.Take(d, n, taken, mediasess::PostedBytes())) std::abort();  // taken once only
            spare = std::move(taken);
        }
    };
    auto unitSink = [&](const uint8_t* u, size_t n, mediasess::RtpStamps s) {
        if (n < 4 || u[0] != 0 || u[1] != 0 || u[2] != 0 || u[3] != 1) std::abort();
        mediasess::NalSummary nals;
        if (depack.Summary(u, n, nals)) gather.Input(u, n, s, nals, frameSink);
        else gather.Input(u, n, s, frameSink);
    };
    size_t pos = 0;
    while (pos < size) {
        auto scan = mediasess::ScanInterleaved(data + pos, size - pos, [&](int ch, const uint8_t* b, size_t n) {
            if (b < data || b + n > data + size) std::abort();
            uint8_t answer[32];
            if (ch == 3) mediasess::MakeSenderReportAnswer(b, n, answer);
            else depack.Input(b, n, unitSink);
        });
        if (scan.consumed > size - pos) std::abort();
        pos += scan.consumed;
        if (scan.consumed == 0) ++pos;  // a reply or an incomplete frame: skip a byte and go on
    }
    return 0;
}
