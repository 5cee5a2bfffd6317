// The offline records from the platform (file records of the file query, the task
// block of the task query) and the Wi-Fi area document built from map markers of
// the platform: any bytes decode, split and write without reading past their ends.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "client/devcmd/offline/ofl_records.h"
#include "client/devcmd/offline/wifi_area_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fdofl;
    if (size >= _tagOflFileInfo::kSize) {
        const _tagOflFileInfo f = _tagOflFileInfo::Decode(data);
        (void)f.VersionName();
        (void)f.VersionNumber();
        (void)FormatTime(f.stored);
        uint8_t back[_tagOflFileInfo::kSize];
        f.Encode(back);
    }
    if (auto block = DecodeTaskBlock(data, size)) (void)FormatTime(block->task.setTime);
    _tagGPSMapMarker marker;
    std::memcpy(&marker, data, size < sizeof marker ? size : sizeof marker);
    std::string xml;
    (void)BuildAreaXml({&marker}, xml);
    std::vector<std::string> pieces;
    SplitText(std::string(reinterpret_cast<const char*>(data), size), ",", pieces);
    (void)GetFileNameOfPath(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
