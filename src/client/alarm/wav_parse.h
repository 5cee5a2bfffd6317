#pragma once
// Reading of the alarm sound files (RIFF/WAVE, plain PCM).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// A PCM WAV file's format and samples.
struct WavData {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;  // 8 or 16
    std::vector<uint8_t> pcm;
};

// Reads a RIFF/WAVE image: plain PCM, 1 to 8 channels, 8 or 16 bits. Chunks are
// walked with their sizes checked; a data chunk that claims more than the file
// holds is cut to what is there. nullopt for anything else.
std::optional<WavData> ParseWav(const uint8_t* data, size_t size);
