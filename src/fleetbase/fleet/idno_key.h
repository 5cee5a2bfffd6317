#pragma once
// The key of an identity index (devices by identity string): sixteen bytes, half a
// std::string, so that an index entry with its object pointer fills half a cache
// line. An identity of up to 15 bytes is held in the key itself; a longer one
// lives in the index's own store of long texts and the key points there. Keys
// order as their texts do (bytewise, unsigned, a prefix first); an identity never
// holds a zero byte (identities are read up to the first one).
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>

namespace fleetbase::fleet {

class CIdnoKey {
public:
    static constexpr size_t kInline = 15;

    CIdnoKey() = default;
    // `longTexts` keeps the text of a key longer than kInline for as long as the key
    // is used (its elements never move).
    CIdnoKey(std::string_view text, std::deque<std::string>& longTexts) {
        if (text.size() <= kInline) {
            std::memcpy(bytes_, text.data(), text.size());
            return;
        }
        const std::string& kept = longTexts.emplace_back(text);
        const char* at = kept.data();
        const auto size = static_cast<uint32_t>(kept.size());
        std::memcpy(bytes_, &at, sizeof at);
        std::memcpy(bytes_ + sizeof at, &size, sizeof size);
        bytes_[kInline] = kLong;
    }

    std::string_view View() const {
        if (bytes_[kInline] != kLong) return std::string_view(bytes_, ::strnlen(bytes_, kInline));
        const char* at;
        uint32_t size;
        std::memcpy(&at, bytes_, sizeof at);
        std::memcpy(&size, bytes_ + sizeof at, sizeof size);
        return std::string_view(at, size);
    }

    friend bool operator<(const CIdnoKey& a, const CIdnoKey& b) {
        // Two short keys: their zero-padded bytes order as their texts.
        if (a.bytes_[kInline] != kLong && b.bytes_[kInline] != kLong) return std::memcmp(a.bytes_, b.bytes_, 16) < 0;
        return a.View() < b.View();
    }
    friend bool operator<(const CIdnoKey& a, std::string_view b) { return a.View() < b; }
    friend bool operator==(const CIdnoKey& a, const CIdnoKey& b) {
        if (a.bytes_[kInline] != kLong && b.bytes_[kInline] != kLong) return std::memcmp(a.bytes_, b.bytes_, 16) == 0;
        return a.View() == b.View();
    }
    friend bool operator==(const CIdnoKey& a, std::string_view b) { return a.View() == b; }

private:
    static constexpr char kLong = 1;  // in the last byte: the key points to its text
    char bytes_[16] = {};
};
static_assert(sizeof(CIdnoKey) == 16);

}  // namespace fleetbase::fleet
