/*
 * Computes MD5 digests from data given in pieces of any size. Update collects bytes in a 64-byte
 * buffer and passes each full one to Block, which mixes it into the four state words; Final adds
 * the padding and writes the state out as 16 bytes. Final sends its padding through Update and so
 * changes the object, which makes it the last call on an instance. Md5Hex runs the whole sequence
 * for one text.
 */
#include "platlink/md5.h"

#include <cstring>

namespace platlink {
namespace {

constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kS[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                        5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                        4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                        6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// The counts in kS lie between 4 and 23, so neither shift reaches the word width of 32, which
// would be undefined.
inline uint32_t Rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

}  // namespace

Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, pending_{} {}

void Md5::Block(const uint8_t* b) {
    uint32_t m[16];
    // Words are put together byte by byte, low byte first, so the digest does not depend on the
    // byte order of the machine.
    for (int i = 0; i < 16; ++i)
        m[i] = uint32_t(b[i * 4]) | (uint32_t(b[i * 4 + 1]) << 8) | (uint32_t(b[i * 4 + 2]) << 16) |
               (uint32_t(b[i * 4 + 3]) << 24);
    uint32_t a = state_[0], bb = state_[1], c = state_[2], d = state_[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (bb & c) | (~bb & d);
            g = i;
        } else if (i < 32) {
            f = (d & bb) | (~d & c);
            // Each round reads the 16 words in another order: here step 16 takes word 1 and step
            // 17 word 6.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = bb ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (bb | ~d);
            g = (7 * i) % 16;
        }
        uint32_t tmp = d;
        d = c;
        c = bb;
        bb = bb + Rotl(a + f + kT[i] + m[g], kS[i]);
        a = tmp;
    }
    // The result is added to the old state, not stored over it, which chains each block to those
    // before it.
    state_[0] += a;
    state_[1] += bb;
    state_[2] += c;
    state_[3] += d;
}

void Md5::Update(const void* data, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bits_ += uint64_t(length) * 8;
    while (length > 0) {
        // With 60 bytes pending and 10 given, 4 complete the block and the other 6 start the next
        // one.
        size_t take = 64 - pendingLen_;
        if (take > length) take = length;
        std::memcpy(pending_ + pendingLen_, p, take);
        pendingLen_ += take;
        p += take;
        length -= take;
        if (pendingLen_ == 64) {
            Block(pending_);
            pendingLen_ = 0;
        }
    }
}

std::array<uint8_t, 16> Md5::Final() {
    // The length is saved first because the padding also passes through Update and raises bits_.
    uint64_t bits = bits_;
    uint8_t pad = 0x80;
    Update(&pad, 1);
    // A 3-byte message has 4 bytes pending after the 0x80; 52 zeros bring it to 56 and the length
    // fills the block. If more than 56 are pending, the zeros run on into a further block.
    uint8_t zero = 0;
    while (pendingLen_ != 56) Update(&zero, 1);
    uint8_t len[8];
    for (int i = 0; i < 8; ++i) len[i] = uint8_t(bits >> (8 * i));
    Update(len, 8);
    std::array<uint8_t, 16> out{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i * 4 + j] = uint8_t(state_[i] >> (8 * j));
    return out;
}

std::string ToHex(const uint8_t* bytes, size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s;
    s.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        s.push_back(kDigits[bytes[i] >> 4]);
        s.push_back(kDigits[bytes[i] & 0xF]);
    }
    return s;
}

std::string Md5Hex(std::string_view bytes) {
    Md5 md;
    md.Update(bytes.data(), bytes.size());
    auto d = md.Final();
    return ToHex(d.data(), d.size());
}

}  // namespace platlink
