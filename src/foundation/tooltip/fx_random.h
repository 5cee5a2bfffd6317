#pragma once
// A small seeded pseudo-random generator for the noise of the background effects:
// values 0 to 32767, the same sequence for the same seed, independent of the C library.
#include <cstdint>

class CFxRandom {
public:
    explicit CFxRandom(uint32_t seed = 1) : state_(seed) {}
    void Seed(uint32_t seed) { state_ = seed; }
    int Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFFu);
    }

private:
    uint32_t state_;
};
