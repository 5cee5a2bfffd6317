/*
 * Turns lists of fields into single text lines and back, and computes the proof a client sends to
 * log in. FormatLine escapes each field with EncodeField and ParseLine undoes it, both relying on
 * Plain to decide which bytes may appear as they are. A change to Plain therefore changes both
 * directions at once. Failure is an empty string when formatting and nullopt when parsing.
 */
#include "ptt_proto.h"

#include <QtCore/QByteArray>
#include <QtCore/QMessageAuthenticationCode>

namespace ptt {

namespace {
// '-' is excluded so that a field holding just "-" is sent as "%2D" and cannot be taken for the
// empty field.
bool Plain(unsigned char c) { return c > 0x20 && c < 0x7f && c != '%' && c != '-'; }
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

std::string EncodeField(std::string_view raw) {
    if (raw.empty()) return "-";
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : raw) {
        if (Plain(c)) {
            out.push_back(char(c));
        } else {
            // The high half of the byte comes first: 0xE4 gives "%E4" and a space gives "%20".
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

std::string FormatLine(const std::vector<std::string>& fields) {
    if (fields.empty() || fields.size() > kMaxFields) return {};
    std::string line;
    for (const std::string& f : fields) {
        if (!line.empty()) line.push_back(' ');
        line += EncodeField(f);
    }
    line.push_back('\n');
    // The limit includes the newline, as it does in ParseLine.
    return line.size() <= kMaxLine ? line : std::string();
}

std::optional<std::vector<std::string>> ParseLine(std::string_view line) {
    if (line.size() > kMaxLine) return std::nullopt;
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (line.empty()) return std::nullopt;
    std::vector<std::string> fields;
    size_t at = 0;
    while (true) {
        // With no further space, find gives npos, and min turns that into the end of the line.
        const size_t end = std::min(line.find(' ', at), line.size());
        const std::string_view raw = line.substr(at, end - at);
        // An empty piece comes from a leading, doubled or trailing space. The size test refuses a
        // ninth field.
        if (raw.empty() || fields.size() == kMaxFields) return std::nullopt;
        std::string f;
        if (raw != "-") {
            for (size_t i = 0; i < raw.size(); ++i) {
                const unsigned char c = static_cast<unsigned char>(raw[i]);
                if (c == '%') {
                    // Both digits must lie inside the field: "%4" is refused, "%41" gives 'A'.
                    if (i + 2 >= raw.size()) return std::nullopt;
                    const int hi = Hex(raw[i + 1]), lo = Hex(raw[i + 2]);
                    if (hi < 0 || lo < 0) return std::nullopt;
                    f.push_back(char(hi * 16 + lo));
                    i += 2;
                } else if (Plain(c)) {
                    f.push_back(char(c));
                } else {
                    return std::nullopt;
                }
            }
        }
        fields.push_back(std::move(f));
        if (end == line.size()) break;
        at = end + 1;
    }
    return fields;
}

std::string LoginProof(std::string_view password, std::string_view nonce, std::string_view device) {
    const QByteArray key(password.data(), qsizetype(password.size()));
    // Nonce "abc" and device "7" are hashed as "abc 7".
    QByteArray message(nonce.data(), qsizetype(nonce.size()));
    message.append(' ');
    message.append(device.data(), qsizetype(device.size()));
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256).toHex().toStdString();
}

}  // namespace ptt
