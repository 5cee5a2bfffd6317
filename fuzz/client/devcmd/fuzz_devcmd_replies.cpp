// What the device commands read from the platform and devices: the rename reply, the
// dispatch id of a reply's record and a device's text back and forth through the
// server's text options. The text sent never exceeds its call's limit nor splits a
// UTF-8 character.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/devcmd/devcmd_text.h"
#include "port/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)fddevcmd::ParseRenameReply(data, int(size));
    std::vector<uint8_t> record(fddevcmd::kDispatchRecordSize, 0);
    std::memcpy(record.data(), data, std::min(size, record.size()));
    if (fddevcmd::DispatchIdOf(record.data()).size() > 40) std::abort();
    if (size < 2) return 0;
    const fddevcmd::TextOptions o{data[0] % 3, int(int8_t(data[1]))};
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::wstring wide = fddevcmd::DecodeDeviceText(text.c_str(), o);
    const fddevcmd::DeviceText out = fddevcmd::EncodeDeviceText(wide, o);
    if (out.bytes.size() > fddevcmd::TextByteLimit(out.call)) std::abort();
    // a text is cut only when it is longer than the call carries, and then says so
    if (out.bytes.size() > out.needed) std::abort();
    if (out.whole() != (out.needed <= fddevcmd::TextByteLimit(out.call))) std::abort();
    if (out.call == fddevcmd::TextCall::SendEx && !port::IsValidUtf8(out.bytes)) std::abort();
    return 0;
}
