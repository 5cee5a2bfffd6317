#pragma once
// A 64-bit digest of a few values, a word at a time: tells cheaply whether what
// something was built from has changed since it was last built. Not for security.
// A value is never 0, so callers can keep 0 for "nothing yet".
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace foundation {

class CDigest {
public:
    void Word(uint64_t w) {
        h_ = (h_ ^ w) * 0xFF51AFD7ED558CCDull;
        h_ ^= h_ >> 32;
    }
    // The bytes and their count (so "ab","c" and "a","bc" differ).
    void Add(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            Word(w);
        }
        uint64_t tail = 0;
        if (size > i) std::memcpy(&tail, p + i, size - i);
        Word(tail);
        Word(size);
    }
    void Add(const std::wstring& s) { Add(s.data(), s.size() * sizeof(wchar_t)); }
    void Add(int v) { Word(uint64_t(uint32_t(v))); }
    uint64_t value() const { return h_ ? h_ : 1; }

private:
    uint64_t h_ = 0x9E3779B97F4A7C15ull;
};

}  // namespace foundation
