#pragma once
// What the alarm linkage form shows and takes, apart from its window: the values of
// its controls, how a stored action is shown (counts out of range fall back), how the
// controls are checked before a save and how the record to save is built.
#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <optional>

#include "client/plugin/alarm/shared/alarm_plugin_api.h"

namespace alarmform {

inline constexpr int kChannels = 12;

// The form's values as its controls hold them (texts as typed).
struct Values {
    uint8_t flags = 0;  // bit0 preview, bit1 sound, bit2 window, bit3 lock, bit4 record, bit5 auto-close, bit6 pictures
    std::array<bool, kChannels> preview{}, snap{}, record{};
    QString sound;  // chosen sound file name (empty: none)
    QString soundCount, recordSeconds, closeSeconds, snapCount, snapInterval;
    int beginSeconds = 0, endSeconds = 0;  // arming window, seconds of the day
    bool enable = true;
};

// A check that failed: the message's text number, its two numbers when it has them
// (0 otherwise), the control to focus (0: none) and the text number of the field it
// names (its %s; 0: none).
struct Problem {
    int textId = 0;
    int a = 0, b = 0;
    unsigned focus = 0;
    int label = 0;
};

// The bytes a sound file's name takes in the record (its own code page), and at most.
inline constexpr int kSoundNameBytes = 31;
int SoundNameBytes(const QString& sound);

// The values of a stored record for a vehicle of `channels` channels; `maxPictures`
// is the largest picture count allowed (setting 95).
Values Show(const _tagAlarmActionParam& record, int channels, int maxPictures);
// The first problem of the values, in the order the form checks them.
std::optional<Problem> Validate(const Values& v, int maxPictures);
// The record to save from the values (the working record gives what the form does
// not edit); nullopt with the problem when the values cannot be saved.
std::optional<_tagAlarmActionParam> Build(const Values& v, const _tagAlarmActionParam& working, int channels,
                                          int maxPictures, Problem* problem);

}  // namespace alarmform
