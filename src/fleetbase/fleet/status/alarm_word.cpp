// Names of the alarms of the alarm word and of the alarm bits of status word 2,
// with detail suffixes from the vehicle's extended alarm state.
#include "fleetbase/fleet/status/status_frame.h"
#include "fleetbase/fleet/status/status_words.h"
#include "fleetbase/fleet/texts/text_support.h"

namespace fleetbase::status {

using texts::Format;
using texts::Lang;

namespace {

// Tells which word of the position record the bit is tested in: kAlarm reads uiAlarm, the other
// value reads uiStatus2.
enum class Word : uint8_t { kStatus2, kAlarm };
// Selects the group of fields in the extended alarm data that WithDetail turns into a suffix.
// kNone means the name is written as it is.
enum class Detail : uint8_t { kNone, kA, kB, kC };

// `bit` counts from 0 at the lowest bit and must stay below 32, since it is used as a shift count
// on a 32-bit word. `text` is the language text number of the name.
struct AlarmBit {
    Word word;
    uint8_t bit;
    int text;
    Detail detail;
};

// In the order the names are written.
constexpr AlarmBit kAlarmBits[] = {
    {Word::kStatus2, 15, 84105, Detail::kNone}, {Word::kStatus2, 16, 84106, Detail::kNone},
    {Word::kAlarm, 3, 62035, Detail::kNone},    {Word::kAlarm, 4, 84100, Detail::kA},
    {Word::kAlarm, 5, 31072, Detail::kNone},    {Word::kAlarm, 6, 84101, Detail::kNone},
    {Word::kAlarm, 7, 84102, Detail::kNone},    {Word::kAlarm, 8, 84103, Detail::kNone},
    {Word::kAlarm, 9, 84104, Detail::kNone},    {Word::kAlarm, 10, 84107, Detail::kNone},
    {Word::kAlarm, 11, 84108, Detail::kNone},   {Word::kAlarm, 12, 84109, Detail::kNone},
    {Word::kAlarm, 13, 84110, Detail::kNone},   {Word::kAlarm, 14, 31023, Detail::kNone},
    {Word::kAlarm, 15, 84111, Detail::kB},      {Word::kAlarm, 16, 84112, Detail::kB},
    {Word::kAlarm, 17, 84113, Detail::kC},      {Word::kAlarm, 18, 84114, Detail::kNone},
    {Word::kAlarm, 19, 84115, Detail::kNone},   {Word::kAlarm, 20, 84116, Detail::kNone},
    {Word::kAlarm, 21, 84117, Detail::kNone},   {Word::kAlarm, 22, 31010, Detail::kNone},
    {Word::kAlarm, 23, 84118, Detail::kNone},   {Word::kAlarm, 24, 84119, Detail::kNone},
    {Word::kStatus2, 25, 31148, Detail::kNone}, {Word::kStatus2, 26, 31149, Detail::kNone},
    {Word::kStatus2, 27, 31150, Detail::kNone}, {Word::kStatus2, 28, 31151, Detail::kNone},
    {Word::kStatus2, 29, 31152, Detail::kNone}, {Word::kStatus2, 30, 31153, Detail::kNone},
    {Word::kStatus2, 31, 31154, Detail::kNone}, {Word::kAlarm, 25, 31155, Detail::kNone},
    {Word::kAlarm, 26, 31164, Detail::kNone},   {Word::kAlarm, 27, 31162, Detail::kNone},
    {Word::kAlarm, 28, 31163, Detail::kNone},
};

// Kind 1 gives text 84124 and kind 4 gives 84127. Nothing is checked here, so WithDetail tests the
// range before it calls.
int KindText(int kind) { return 84124 + (kind - 1); }  // kinds 1 to 4
// Kind 4 labels its value with text 84122, the one that detail kC uses too; kinds 1 to 3 use
// 84121.
int ValueLabel(int kind) { return kind == 4 ? 84122 : 84121; }

// Adds the suffix in brackets, or returns the bare name when there is no extended data, when the
// flag of that detail is clear or when its kind is out of range. The alarm is thus still named
// when its details cannot be used.
std::wstring WithDetail(const std::wstring& name, Detail detail, const _tagGPSVehicleStateExDataAlarm* ex) {
    if (detail == Detail::kNone || ex == nullptr) return name;
    switch (detail) {
    case Detail::kA:
        // Bit 0 of nFlags stands for the A fields, bit 1 for the B fields and bit 2 for the C
        // fields. The kind is tested as well because KindText would otherwise give the number of
        // an unrelated text.
        if ((ex->nFlags & 1) == 0 || ex->nKindA < 1 || ex->nKindA > 4) return name;
        return Format(L"%ls(%ls:%ls, %ls:%d)", name.c_str(), Lang(84120).c_str(), Lang(KindText(ex->nKindA)).c_str(),
                      Lang(ValueLabel(ex->nKindA)).c_str(), ex->nValueA);
    case Detail::kB:
        if ((ex->nFlags & 2) == 0 || ex->nKindB < 1 || ex->nKindB > 4) return name;
        // Same form as kA with one more item: selector 0 is written as text 84131, any other value
        // as 84132.
        return Format(L"%ls(%ls:%ls, %ls:%d, %ls:%ls)", name.c_str(), Lang(84120).c_str(),
                      Lang(KindText(ex->nKindB)).c_str(), Lang(ValueLabel(ex->nKindB)).c_str(), ex->nValueB,
                      Lang(84130).c_str(), Lang(ex->nSelectorB == 0 ? 84131 : 84132).c_str());
    case Detail::kC:
        // Here kind 0 is valid too, unlike in kA and kB, where kinds start at 1.
        if ((ex->nFlags & 4) == 0 || (ex->nKindC != 0 && ex->nKindC != 1)) return name;
        return Format(L"%ls(%ls:%d, %ls:%ds)", name.c_str(), Lang(84122).c_str(), ex->nValueC1,
                      Lang(ex->nKindC == 0 ? 84133 : 84113).c_str(), ex->nValueC2);
    case Detail::kNone: break;
    }
    return name;
}

}  // namespace

// Walks the table rather than the words, so the names come out in table order and a set bit
// without an entry is passed over. With uiAlarm bits 3 and 5 set, texts 62035 and 31072 are
// appended in that order. A null exData only costs the suffixes.
void AnalyseAlarmWord(const _tagGPSVehicleGps& gps, const _tagGPSVehicleStateExDataAlarm* exData,
                      std::wstring& text) {
    for (const AlarmBit& a : kAlarmBits) {
        const uint32_t word = a.word == Word::kAlarm ? gps.uiAlarm : gps.uiStatus2;
        if (((word >> a.bit) & 1u) == 0) continue;
        AppendCommaItem(text, WithDetail(Lang(a.text), a.detail, exData));
    }
}

}  // namespace fleetbase::status
