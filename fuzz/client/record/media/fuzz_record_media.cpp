// What the platform and devices send to the picture and media windows: download task
// records, media-file alarm records with the names and downloads made from them, and
// snapshot pieces at any offset. Any bytes decode or are refused, never crash; a task
// record writes back to what it read; names stay single components; no piece lands
// past the picture's cap.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/record/media/media_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fdrecmedia;
    DloadTaskRecord task;
    if (task.Decode(data, size)) {
        uint8_t again[kDloadTaskSize];
        task.Encode(again);
        DloadTaskRecord back;
        if (!back.Decode(again, sizeof again) || back.id != task.id || back.idno != task.idno ||
            back.label != task.label || !(back.begin == task.begin))
            __builtin_trap();
        (void)TaskTimeText(task.begin);
        (void)CheckTaskPeriod(task.begin, task.begin, task.end);
    }
    MediaAlarm m;
    if (DecodeMediaAlarm(data, size, m)) {
        const std::string name = MediaLocalName(m);
        if (name.find('/') != std::string::npos || name == ".." || name == ".") __builtin_trap();
        (void)MediaDownloadArg(m);
        (void)MediaTimeText(m);
        (void)ProgressText(m.fileSize, m.fileSize);
        (void)OpenKindOfFile(m.path);
    }
    // pieces: [offset u32][length u16][bytes...] repeated, into a file capped at 64 KiB
    static const std::string path = [] {
        char tmpl[] = "/tmp/fuzz_record_media_XXXXXX";
        const int fd = mkstemp(tmpl);
        if (fd >= 0) close(fd);
        return std::string(tmpl);
    }();
    PieceFile file(65536);
    if (!file.Open(path)) return 0;
    for (size_t at = 0; at + 6 <= size;) {
        uint32_t offset;
        uint16_t length;
        std::memcpy(&offset, data + at, 4);
        std::memcpy(&length, data + at + 4, 2);
        at += 6;
        const size_t n = std::min<size_t>(length, size - at);
        (void)file.WriteAt(data + at, int(n), offset);
        at += n;
    }
    std::fseek(file.handle(), 0, SEEK_END);
    if (std::ftell(file.handle()) > 65536) __builtin_trap();
    return 0;
}
