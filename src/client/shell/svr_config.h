#pragma once
// The server configuration word sent with the user information, and the four
// functions its bits switch on. All bits are set until the word arrives.
#include <atomic>
#include <cstdint>

class CSvrConfig {
public:
    static CSvrConfig& Instance();

    // Stores the record's first 32-bit field (little-endian) as the word.
    void SetConfig(const void* record);
    void SetWord(int32_t word) { word_.store(word, std::memory_order_relaxed); }
    int32_t GetWord() const { return word_.load(std::memory_order_relaxed); }

    // bit 0 (never in edition 17): the user's map markers, points and lines
    int IsMapMarkerEnable() const;
    int IsResetEnable() const;     // bit 1: reboot and factory-reset items
    int IsDownSvrEnable() const;   // bit 2: download-server location in the recording search
    int IsFlowEnable() const;      // bit 3: flow statistics item

private:
    CSvrConfig() = default;
    int Bit(int n) const { return (uint32_t(GetWord()) >> n) & 1u; }
    std::atomic<int32_t> word_{-1};
};
