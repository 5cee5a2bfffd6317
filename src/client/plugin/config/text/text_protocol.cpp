/*
 * Handles the text exchanged with the device: it splits replies into key="value" pairs, checks and
 * converts values, fills request templates, packs requests into fixed-size records and masks
 * secrets. GetReplyInt and GetReplyString reach ParseReplyPairs through FindReplyValue and
 * LookupReplyValue, so they share one idea of what a key is. No state is kept between calls. The
 * string views handed out point into the caller's reply, which must outlive them.
 */
#include "text_protocol.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace cfgtext {
namespace {

// Plain ASCII ranges keep the result independent of the locale, and bytes of multi-byte characters
// never count as part of a key.
bool IsKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Matched exactly, including case. A further key that holds a secret must be added here, or
// MaskSecrets copies its value unchanged.
constexpr std::string_view kSecretKeys[] = {"WifiSecretKey", "MIDPassword", "UserPassword", "AdminPassword"};

}  // namespace

// Collects the pairs from left to right and keeps duplicates. The key must touch the `="`: in `A
// ="1"` the space ends the key, and the quoted 1 is then passed over without giving a pair.
std::vector<ReplyPair> ParseReplyPairs(std::string_view reply) {
    std::vector<ReplyPair> pairs;
    const size_t n = reply.size();
    size_t i = 0;
    while (i < n) {
        const char c = reply[i];
        if (c == '"') {
            // a quoted text after no key: passed over whole, nothing inside it is a key
            const size_t close = reply.find('"', i + 1);
            // A quote without a partner ends the scan; the pairs found so far are still returned.
            if (close == std::string_view::npos) break;
            i = close + 1;
            continue;
        }
        if (!IsKeyChar(c) || (i > 0 && IsKeyChar(reply[i - 1]))) {
            ++i;
            continue;
        }
        size_t e = i;
        while (e < n && IsKeyChar(reply[e])) ++e;
        // The length test comes first so that both characters after the key can be read.
        if (e + 1 >= n || reply[e] != '=' || reply[e + 1] != '"') {
            i = e;
            continue;
        }
        const size_t v = e + 2;
        const size_t close = reply.find('"', v);
        if (close == std::string_view::npos) {
            // The closing quote is missing, so the value is the rest of the reply and is marked as
            // cut; LookupReplyValue does not hand it out.
            pairs.push_back(ReplyPair{reply.substr(i, e - i), reply.substr(v), true});
            break;
        }
        pairs.push_back(ReplyPair{reply.substr(i, e - i), reply.substr(v, close - v), false});
        i = close + 1;
    }
    return pairs;
}

// With duplicate keys the first one wins. The pointer is valid only as long as the vector is
// unchanged.
const ReplyPair* FindPair(const std::vector<ReplyPair>& pairs, std::string_view key) {
    for (const ReplyPair& p : pairs)
        if (p.key == key) return &p;
    return nullptr;
}

bool IsIntegerValue(std::string_view value) { return ParseInteger(value).has_value(); }

ReplyValue LookupReplyValue(std::string_view reply, std::string_view key, std::string_view& value) {
    // the key as the callers name it, with its "="
    if (!key.empty() && key.back() == '=') key.remove_suffix(1);
    if (key.empty()) return ReplyValue::kMissing;
    const std::vector<ReplyPair> pairs = ParseReplyPairs(reply);
    const ReplyPair* p = FindPair(pairs, key);
    if (!p) return ReplyValue::kMissing;
    if (p->cut) return ReplyValue::kCut;
    // This view refers to the reply and not to the local vector, so it survives the return. In the
    // other outcomes `value` is left as it was.
    value = p->value;
    return ReplyValue::kFound;
}

// Reduces three outcomes to two: a cut value becomes an empty one. GetReplyString therefore
// succeeds with an empty string, while GetReplyInt fails.
std::optional<std::string_view> FindReplyValue(std::string_view reply, std::string_view key) {
    std::string_view value;
    switch (LookupReplyValue(reply, key, value)) {
    case ReplyValue::kFound: return value;
    case ReplyValue::kCut: return std::string_view();  // unterminated: empty
    case ReplyValue::kMissing: break;
    }
    return std::nullopt;
}

// Accepts digits with an optional leading minus and nothing else: "-5" gives -5, while "+5", " 5",
// "5a" and "-" fail. On failure `out` is not changed.
bool GetReplyInt(std::string_view reply, std::string_view key, int& out) {
    const auto v = FindReplyValue(reply, key);
    if (!v || v->empty()) return false;
    std::string_view s = *v;
    const bool negative = s.front() == '-';
    std::string_view digits = negative ? s.substr(1) : s;
    if (digits.empty()) return false;
    for (char c : digits)
        if (!IsDigit(c)) return false;
    int value = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    // Catches numbers that do not fit an int, such as "3000000000".
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    out = value;
    return true;
}

bool GetReplyString(std::string_view reply, std::string_view key, std::string& out) {
    const auto v = FindReplyValue(reply, key);
    if (!v) return false;
    out.assign(v->data(), v->size());
    return true;
}

// Success means a Result value that is a nonzero integer. `*result` is written whenever the
// integer could be read, so a 0 is reported there although the function returns false.
bool IsSetOk(std::string_view reply, int* result) {
    if (reply.empty()) return false;
    int value = 0;
    if (!GetReplyInt(reply, "Result=", value)) return false;
    if (result) *result = value;
    return value != 0;
}

// Empty text passes, so callers that need a digit must test for it themselves, as IsPort does.
bool IsAllDigits(std::string_view text) {
    for (char c : text)
        if (!IsDigit(c)) return false;
    return true;
}

// Empty text passes; a sign, or a dot at either end, does not.
bool IsDecimal(std::string_view text) {
    if (text.empty()) return true;
    if (text.front() == '.' || text.back() == '.') return false;
    for (char c : text)
        if (!IsDigit(c) && c != '.') return false;
    return true;
}

// Reads the leading digits only: "12a" gives 12 and empty text gives 0. Long input stops at the
// cap, and since v is at most a twentieth of the type's maximum before each step, v * 10 + 9
// cannot overflow.
long long DigitsValue(std::string_view digits) {
    long long v = 0;
    constexpr long long kCap = std::numeric_limits<long long>::max() / 20;
    for (char c : digits) {
        if (!IsDigit(c)) break;
        v = v * 10 + (c - '0');
        if (v > kCap) return kCap;
    }
    return v;
}

std::optional<double> ParseDecimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    size_t i = text.front() == '-' ? 1 : 0;
    size_t digits = 0, dots = 0;
    // Letting through only digits and one dot keeps out forms that from_chars would accept, such
    // as "1e5" or "inf".
    for (size_t k = i; k < text.size(); ++k) {
        if (IsDigit(text[k])) ++digits;
        else if (text[k] == '.' && ++dots == 1) continue;
        else return std::nullopt;
    }
    // The digit count is tested first because for "-" the index i is already past the end. Refused
    // here are "-.5" and "5.", while "-1.5" goes on.
    if (digits == 0 || text[i] == '.' || text.back() == '.') return std::nullopt;
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// Leading zeros are allowed, so "007" gives 7; a value outside the range of long long gives
// nullopt.
std::optional<long long> ParseInteger(std::string_view text) {
    const std::string_view digits = !text.empty() && text.front() == '-' ? text.substr(1) : text;
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (!IsDigit(c)) return std::nullopt;
    long long value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// Rewrites four dotted fields without leading zeros, reading them as decimal: a field "064"
// becomes "64".
std::optional<std::string> CanonicalIp(std::string_view text) {
    std::string out;
    size_t pos = 0;
    for (int field = 0; field < 4; ++field) {
        if (field > 0) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
            out.push_back('.');
        }
        size_t end = pos;
        while (end < text.size() && IsDigit(text[end])) ++end;
        // Each field needs one to three digits, which also keeps the sum below at 999 or less.
        if (end == pos || end - pos > 3) return std::nullopt;
        int value = 0;
        for (size_t i = pos; i < end; ++i) value = value * 10 + (text[i] - '0');
        if (value > 255) return std::nullopt;
        out += std::to_string(value);
        pos = end;
    }
    // Text after the fourth field makes the whole address invalid.
    if (pos != text.size()) return std::nullopt;
    return out;
}

// "0" and "65536" fail; "00080" passes as 80, being within five digits.
bool IsPort(std::string_view text) {
    if (text.empty() || text.size() > 5 || !IsAllDigits(text)) return false;
    const long long v = DigitsValue(text);
    return v >= 1 && v <= 65535;
}

void KeepDigits(std::string& text) {
    std::string out;
    for (char c : text)
        if (IsDigit(c)) out.push_back(c);
    text.swap(out);
}

// Refuses a quote, which would end a key="value" text early, angle brackets and control
// characters. The unsigned cast matters: as signed chars, UTF-8 bytes from 0x80 up would be
// negative and fail the `< 0x20` test.
bool IsSafeValue(std::string_view text) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '<' || c == '>' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

namespace {

// Walks the placeholders of a template: calls `each(key, integer, start, end)` with the
// range of the "%d"/"%s" in the template.
template <typename Fn>
void WalkPlaceholders(std::string_view tpl, Fn each) {
    size_t pos = 0;
    while ((pos = tpl.find('%', pos)) != std::string_view::npos) {
        if (pos + 1 >= tpl.size()) break;
        const char kind = tpl[pos + 1];
        if (kind != 'd' && kind != 's') {
            // Advances by one character only, so "%%d" is no escape: its second percent sign still
            // starts a placeholder.
            pos += 1;
            continue;
        }
        // the key before `="` (spaces allowed before "=")
        size_t k = pos;
        // For `Port="%d"` this becomes Port. It stays empty when `="` does not stand directly
        // before the placeholder, and FillTemplate then fails.
        std::string key;
        if (k >= 2 && tpl[k - 1] == '"' && tpl[k - 2] == '=') {
            size_t e = k - 2;
            while (e > 0 && tpl[e - 1] == ' ') --e;
            size_t b = e;
            while (b > 0 && IsKeyChar(tpl[b - 1])) --b;
            key.assign(tpl.substr(b, e - b));
        }
        each(key, kind == 'd', pos, pos + 2);
        pos += 2;
    }
}

}  // namespace

// Lists the placeholders in template order, including repeated and empty keys.
std::vector<Placeholder> TemplateKeys(std::string_view tpl) {
    std::vector<Placeholder> out;
    WalkPlaceholders(tpl, [&](const std::string& key, bool integer, size_t, size_t) {
        out.push_back(Placeholder{key, integer});
    });
    return out;
}

// Copies the literal text between placeholders and inserts the looked-up values unchanged, so any
// escaping or checking is up to `lookup`. One missing value voids the whole result.
std::optional<std::string> FillTemplate(std::string_view tpl, const ValueLookup& lookup) {
    std::string out;
    size_t copied = 0;
    bool ok = true;
    WalkPlaceholders(tpl, [&](const std::string& key, bool integer, size_t start, size_t end) {
        // The walk cannot be stopped early, so after a failure the remaining placeholders are
        // ignored and `lookup` is not called again.
        if (!ok) return;
        out.append(tpl.substr(copied, start - copied));
        copied = end;
        auto v = key.empty() ? std::nullopt : lookup(key, integer);
        if (!v) {
            ok = false;
            return;
        }
        out.append(*v);
    });
    if (!ok) return std::nullopt;
    out.append(tpl.substr(copied));
    return out;
}

// An oversized request is refused before `data` or `length` is touched. Otherwise the bytes after
// the request are zero, leaving nothing of the buffer's earlier content.
bool BuildRecord(std::string_view request, uint8_t (&data)[kRecordBytes], int32_t& length) {
    if (request.size() > kMaxRequestBytes) return false;
    std::memset(data, 0, sizeof data);
    std::memcpy(data, request.data(), request.size());
    length = static_cast<int32_t>(request.size());
    return true;
}

// Stops at the first zero byte or at `length`, itself limited to kRecordBytes: length 10 with a
// zero at index 4 gives 4 characters.
std::string ReplyText(const uint8_t* data, int32_t length) {
    if (!data || length <= 0) return {};
    const size_t n = static_cast<size_t>(std::min<int32_t>(length, static_cast<int32_t>(kRecordBytes)));
    const void* zero = std::memchr(data, 0, n);
    const size_t used = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : n;
    return std::string(reinterpret_cast<const char*>(data), used);
}

bool IsSecretKey(std::string_view key) {
    for (std::string_view s : kSecretKeys)
        if (key == s) return true;
    return false;
}

// Turns `UserPassword="abc"` into `UserPassword="***"` and leaves a value of just "?" readable.
// Its match is looser than that of ParseReplyPairs: spaces or repeated equals signs before the
// quote still count.
std::string MaskSecrets(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // a key: a run of key characters at a key boundary, then '=' and a quote
        if (IsKeyChar(text[i]) && (i == 0 || !IsKeyChar(text[i - 1]))) {
            size_t e = i;
            while (e < text.size() && IsKeyChar(text[e])) ++e;
            size_t q = e;
            while (q < text.size() && text[q] == ' ') ++q;
            while (q < text.size() && text[q] == '=') ++q;
            if (q > e && q < text.size() && text[q] == '"' && IsSecretKey(text.substr(i, e - i))) {
                const size_t close = text.find('"', q + 1);
                const std::string_view value =
                    close == std::string_view::npos ? text.substr(q + 1) : text.substr(q + 1, close - q - 1);
                out.append(text.substr(i, q + 1 - i));
                out.append(value == "?" ? "?" : "***");
                // Without a closing quote everything after the opening one may belong to the
                // secret, so the rest is dropped.
                if (close == std::string_view::npos) return out;
                out.push_back('"');
                i = close + 1;
                continue;
            }
            // Only the key is copied; its value is scanned like other text, so a secret pair
            // nested inside it is masked too.
            out.append(text.substr(i, e - i));
            i = e;
            continue;
        }
        out.push_back(text[i]);
        ++i;
    }
    return out;
}

}  // namespace cfgtext
