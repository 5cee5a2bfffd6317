// A device's reply record to the text parameter protocol: the reply text is cut out of
// the record by its length and first zero, walked into its key and value pairs, then
// every reader and the log masking run over it with the keys the pages ask for, with the checks a page runs on a value.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "client/plugin/config/text/text_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    int32_t length = 0;
    std::memcpy(&length, data, 4);
    uint8_t record[cfgtext::kRecordBytes] = {};
    std::memcpy(record, data + 4, std::min(size - 4, sizeof record));
    const std::string reply = cfgtext::ReplyText(record, length);
    static const char* const kKeys[] = {"Result=", "DevID=", "AutionDevID=", "SerialPort=", "MIDAp=", "WifiSecretKey=",
                                        "CustomDataOutput=", "AlarmValueX=", "Ch1=", "=", ""};
    for (const char* key : kKeys) {
        int n = 0;
        std::string text;
        cfgtext::GetReplyInt(reply, key, n);
        // a page keeps a found value as its bytes: it lies inside the reply
        std::string_view value;
        if (cfgtext::LookupReplyValue(reply, key, value) == cfgtext::ReplyValue::kFound) {
            if (value.data() < reply.data() || value.data() + value.size() > reply.data() + reply.size())
                __builtin_trap();
            cfgtext::ParseInteger(value);
            cfgtext::CanonicalIp(value);
            cfgtext::IsPort(value);
        }
        if (cfgtext::GetReplyString(reply, key, text)) {
            cfgtext::IsSafeValue(text);
            cfgtext::IsDecimal(text);
            cfgtext::ParseDecimal(text);
            cfgtext::DigitsValue(text);
            cfgtext::KeepDigits(text);
        }
    }
    // the walk of the reply's structure: its pairs lie inside the reply one after the
    // other, each with a key; no value holds a quote; only the last may be cut
    const std::vector<cfgtext::ReplyPair> pairs = cfgtext::ParseReplyPairs(reply);
    const char* end = reply.data() + reply.size();
    const char* after = reply.data();
    for (size_t i = 0; i < pairs.size(); ++i) {
        const cfgtext::ReplyPair& p = pairs[i];
        if (p.key.empty() || p.key.data() < after || p.value.data() < p.key.data() + p.key.size() ||
            p.value.data() + p.value.size() > end || p.value.find('"') != std::string_view::npos ||
            (p.cut && i + 1 != pairs.size()))
            __builtin_trap();
        after = p.value.data() + p.value.size();
        if (cfgtext::FindPair(pairs, p.key) == nullptr) __builtin_trap();
        cfgtext::IsIntegerValue(p.value);
    }
    cfgtext::IsSetOk(reply);
    const std::string masked = cfgtext::MaskSecrets(reply);
    // masking never lets a secret value through
    std::string secret;
    if (cfgtext::GetReplyString(masked, "WifiSecretKey=", secret) && !secret.empty() && secret != "?" &&
        secret != "***") {
        std::string original;
        cfgtext::GetReplyString(reply, "WifiSecretKey=", original);
        if (original == secret) __builtin_trap();
    }
    uint8_t out[cfgtext::kRecordBytes];
    int32_t outLength = 0;
    cfgtext::BuildRecord(reply, out, outLength);
    return 0;
}
