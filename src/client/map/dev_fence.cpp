/*
 * Checks a fence binding's form and copies it to and from the fixed-layout device record, with
 * helpers for prompts, mode texts and times of day. Reading a record into a form and writing it
 * back touches only the fields the form knows.
 */
#include "dev_fence.h"

#include <algorithm>
#include <cstdio>

bool ValidateDevFence(const DevFenceForm& f) {
    if (f.fenceId < 0) return false;
    // A minimum of 80 with a maximum of 60 is refused, but passes with a maximum of 0.
    if (f.maxSpeed != 0 && f.minSpeed != 0 && f.minSpeed > f.maxSpeed) return false;
    if (f.parkDelay < 60 || f.parkDelay > 9999) return false;
    if (f.beginSecond > f.endSecond) return false;
    return true;
}

void PutTts(char16_t (&field)[64], const std::u16string& text) {
    // Clears the whole field first, so no tail of a longer old prompt stays behind.
    std::fill(std::begin(field), std::end(field), u'\0');
    std::copy_n(text.begin(), std::min<size_t>(text.size(), 63), field);
}

// The bound of 64 ends the scan even if the field has no terminator.
std::u16string GetTts(const char16_t (&field)[64]) {
    size_t n = 0;
    while (n < 64 && field[n]) ++n;
    return std::u16string(field, n);
}

void ApplyDevFenceForm(_tagDevFence& r, const DevFenceForm& f) {
    r.nFenceID = f.fenceId;
    r.nAreaMode = f.areaMode;
    r.nSpeedMode = f.speedMode;
    r.nParkMode = f.parkMode;
    r.nMaxSpeed = f.maxSpeed;
    r.nMinSpeed = f.minSpeed;
    r.nPreSpeed = f.preSpeed;
    r.nParkDelay = f.parkDelay;
    r.nBeginSecond = f.beginSecond;
    r.nEndSecond = f.endSecond;
    PutTts(r.szOverTts, f.overTts);
    PutTts(r.szPreTts, f.preTts);
    PutTts(r.szLowTts, f.lowTts);
}

DevFenceForm DevFenceFormOf(const _tagDevFence& r) {
    DevFenceForm f;
    f.fenceId = r.nFenceID;
    f.areaMode = r.nAreaMode;
    f.speedMode = r.nSpeedMode;
    f.parkMode = r.nParkMode;
    f.maxSpeed = r.nMaxSpeed;
    f.minSpeed = r.nMinSpeed;
    f.preSpeed = r.nPreSpeed;
    // Brought into range so the form passes the delay check in ValidateDevFence.
    f.parkDelay = r.nParkDelay < 60 || r.nParkDelay > 9999 ? 60 : r.nParkDelay;
    f.beginSecond = r.nBeginSecond;
    f.endSecond = r.nEndSecond;
    f.overTts = GetTts(r.szOverTts);
    f.preTts = GetTts(r.szPreTts);
    f.lowTts = GetTts(r.szLowTts);
    return f;
}

int DevFenceModeTextId(int mode) {
    switch (mode) {
    case 0: return 70167;
    case 1: return 70203;
    case 2: return 70204;
    default: return 0;
    }
}

std::string DaySecondsText(int s) {
    char b[32];
    // 3661 seconds give 01:01:01.
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", s / 3600, s % 3600 / 60, s % 60);
    return b;
}
