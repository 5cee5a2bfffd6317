#pragma once
// Little-endian fields and fixed-size text fields of the binary records and wire
// messages, shared by every library: one reader and one writer of each.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace port {

inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Copies at most `max` bytes of `text` into a zeroed field (no terminator added:
// the field's size leaves room for one where the record wants it).
inline void PutText(uint8_t* field, size_t max, std::string_view text) {
    std::memcpy(field, text.data(), text.size() < max ? text.size() : max);
}
// The same for a C text, which may be null; it ends at its first zero.
inline void PutText(uint8_t* field, size_t max, const char* text) {
    if (text) std::memcpy(field, text, strnlen(text, max));
}
inline void PutText(uint8_t* field, size_t max, const std::string& text) {
    PutText(field, max, std::string_view(text));
}

// A zero-terminated text of at most `size` bytes from a record field.
inline std::string FieldString(const uint8_t* field, size_t size) {
    const char* p = reinterpret_cast<const char*>(field);
    return std::string(p, strnlen(p, size));
}

// White space (" \t\r\n\v\f") off both ends.
inline std::string_view TrimSpace(std::string_view s) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const size_t first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

}  // namespace port
