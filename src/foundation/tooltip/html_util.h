#pragma once
// Number helpers of the markup drawer (internal).
#include <QtCore/QString>

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace htmlutil {

// Numbers in markup are held to this size, so sums and products of lengths stay in range.
inline constexpr int64_t kMaxNumber = 1000000;

inline int Clamp64(int64_t v) {
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// a x b / c rounded to the nearest, halves away from zero; -1 when c is 0.
inline int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const int64_t p = static_cast<int64_t>(a) * b;
    const bool negative = (p < 0) != (c < 0);
    const int64_t ap = p < 0 ? -p : p, ac = c < 0 ? -static_cast<int64_t>(c) : c;
    const int64_t q = (ap * 2 + ac) / (ac * 2);
    return Clamp64(negative ? -q : q);
}

// The decimal number at the start of `text` (after an optional sign when `sign`), held
// to kMaxNumber; 0 when there is none.
inline int LeadingInt(const QString& text, bool sign) {
    int i = 0;
    bool negative = false;
    if (sign && i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    int64_t v = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        v = v * 10 + (text[i].unicode() - u'0');
        if (v > kMaxNumber) v = kMaxNumber;
    }
    return static_cast<int>(negative ? -v : v);
}

// The whole text as an unsigned number with automatic base ("0x" hexadecimal, a
// leading "0" octal, else decimal), as far as it reads; 32 bits kept.
inline uint32_t AutoBaseNumber(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    const unsigned long long v = std::strtoull(bytes.constData(), nullptr, 0);
    return static_cast<uint32_t>(v > 0xFFFFFFFFull ? 0xFFFFFFFFull : v);
}

inline bool IsNameStart(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.';
}

}  // namespace htmlutil
