// What the upgrade and traffic windows read from devices and files: the traffic record
// of a reply (its bytes written back unchanged), an upgrade notice document, file
// names and versions, and the values an operator types.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/devcmd/transfer/transfer_rules.h"

using namespace fdtransfer;

namespace {

// Printable UTF-8 (what a file name from the chooser is): the values that must survive
// a notice unchanged.
bool PlainUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size() || (n == 1 && c < 0x20) || (n > 1 && c < 0xC2)) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const auto r = NetFlowParam::Decode(data, size)) {
        const auto back = r->Encode();
        // every byte goes back as read (NaN floats keep their bits too)
        if (std::memcmp(back.data(), data, NetFlowParam::kSize) != 0) std::abort();
        (void)DaysToSettlement(r->settlementDay % 40, r->settlementDay, int(data[0] % 14), 1900 + data[1]);
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto notice = ParseUpgradeNoticeXml(text);
        notice && PlainUtf8(notice->fileName) && PlainUtf8(notice->password)) {
        // a notice read back builds a document that reads back the same
        const auto again = ParseUpgradeNoticeXml(BuildUpgradeNoticeXml(*notice));
        if (!again || again->fileName != notice->fileName || again->password != notice->password) std::abort();
    }
    const std::string name = GetFileNameOfPath(text);
    if (name.size() > text.size()) std::abort();
    const std::string version = GetVersionOfFileName(text);
    if (!version.empty() && version[0] != 'V') std::abort();
    if (const auto v = ParseAdjustValue(text); v && (*v < 0 || *v > 10240)) std::abort();
    (void)DigitsInRange(text, 0, 1024000);
    (void)FilterToNameFilters(text);
    return 0;
}
