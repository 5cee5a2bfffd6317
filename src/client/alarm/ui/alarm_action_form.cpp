/*
 * Converts between a stored alarm action and the texts and ticks of its form. Show turns a record
 * into Values; Build takes Values back, runs Validate on them and writes the result over a copy of
 * the working record. The functions share no state, so the channel count and the picture limit
 * must be passed to each call that needs them. A picture count or interval out of range is
 * replaced by a default when shown, but refused when saved.
 */
#include "alarm_action_form.h"

#include <algorithm>
#include <cstring>

namespace alarmform {

namespace {

// Control ids of the form (for the focus of a problem).
constexpr unsigned kSoundCombo = 1118, kSoundCount = 1120, kRecordSeconds = 1121, kCloseSeconds = 1122,
                   kSnapCount = 1123, kSnapInterval = 1124, kEndPicker = 1126;

// Gives nullopt for empty text, for text with trailing letters such as "12a", and for numbers too
// large for an int, so callers need no separate checks.
std::optional<int> Number(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

bool InRange(const QString& text, int low, int high) {
    const auto v = Number(text);
    return v && *v >= low && *v <= high;
}

// Box i becomes bit i: boxes 0 and 2 ticked with 4 channels give 5. A tick at or beyond the
// channel count is dropped.
uint32_t Mask(const std::array<bool, kChannels>& boxes, int channels) {
    uint32_t m = 0;
    for (int i = 0; i < kChannels && i < channels; ++i)
        if (boxes[size_t(i)]) m |= 1u << i;
    return m;
}

}  // namespace

Values Show(const _tagAlarmActionParam& record, int channels, int maxPictures) {
    const _tagAlarmAction& a = record.action;
    Values v;
    v.flags = a.nFlags & 0x7F;
    for (int i = 0; i < kChannels && i < channels; ++i) {
        v.preview[size_t(i)] = (a.uPreviewChannels >> i) & 1;
        v.snap[size_t(i)] = (a.uSnapChannels >> i) & 1;
        v.record[size_t(i)] = (a.uRecordChannels >> i) & 1;
    }
    // strnlen bounds the read to the field, so a name that fills it without a terminator is still
    // read correctly.
    v.sound = QString::fromLocal8Bit(a.szSound, int(strnlen(a.szSound, sizeof a.szSound)));
    v.soundCount = QString::number(a.nSoundCount);
    v.recordSeconds = QString::number(a.nRecordSeconds);
    v.closeSeconds = QString::number(a.nCloseSeconds);
    // With a limit of 5, a stored 4 shows as 4, while a stored 0 or 9 shows as 3.
    v.snapCount = QString::number(a.nSnapCount >= 1 && a.nSnapCount <= maxPictures ? int(a.nSnapCount) : 3);
    v.snapInterval = QString::number(a.nSnapInterval >= 1 && a.nSnapInterval <= 30 ? int(a.nSnapInterval) : 5);
    v.beginSeconds = record.nBeginTime;
    v.endSeconds = record.nEndTime;
    v.enable = record.nEnable != 0;
    return v;
}

int SoundNameBytes(const QString& sound) { return int(sound.toLocal8Bit().size()); }

std::optional<Problem> Validate(const Values& v, int maxPictures) {
    // a sound whose name the record cannot hold whole is refused, never kept cut (the
    // alarm would look for a file that is not there)
    if (const int bytes = SoundNameBytes(v.sound); bytes > kSoundNameBytes)
        return Problem{40095, bytes, kSoundNameBytes, kSoundCombo, 30010};
    if (v.flags & 0x02) {
        if (v.sound.isEmpty()) return Problem{30052, 0, 0, kSoundCombo};
        if (!InRange(v.soundCount, 1, 10)) return Problem{30021, 0, 0, kSoundCount};
    }
    // Both ends are allowed: 30 passes, 29 does not. With the option off the text is not checked
    // at all, which is why Build has to cope with any content here.
    if ((v.flags & 0x10) && !InRange(v.recordSeconds, 30, 1800)) return Problem{30033, 30, 1800, kRecordSeconds};
    if ((v.flags & 0x20) && !InRange(v.closeSeconds, 5, 1800)) return Problem{39030, 5, 1800, kCloseSeconds};
    // the picture fields are checked whether pictures are chosen or not
    if (!InRange(v.snapCount, 1, maxPictures)) return Problem{84702, maxPictures, 0, kSnapCount};
    if (!InRange(v.snapInterval, 1, 30)) return Problem{84703, 0, 0, kSnapInterval};
    return std::nullopt;
}

std::optional<_tagAlarmActionParam> Build(const Values& v, const _tagAlarmActionParam& working, int channels,
                                          int maxPictures, Problem* problem) {
    // The caller may pass no Problem; the nullopt alone then reports the failure.
    auto fail = [&](Problem p) {
        if (problem) *problem = p;
        return std::nullopt;
    };
    // Asked for even when the sound option is off, whereas Validate looks at the count only with
    // that option on.
    if (v.soundCount.trimmed().isEmpty()) return fail(Problem{30021, 0, 0, kSoundCount});
    if (auto p = Validate(v, maxPictures)) return fail(*p);
    _tagAlarmActionParam out = working;
    _tagAlarmAction& a = out.action;
    a.nFlags = v.flags & 0x7F;
    a.nStreamType = 0;
    a.nSoundCount = Number(v.soundCount).value_or(0);
    // Cleared first, so a shorter name leaves no tail of the old one behind it.
    std::memset(a.szSound, 0, sizeof a.szSound);
    const QByteArray sound = v.sound.toLocal8Bit();  // fits: checked above
    std::memcpy(a.szSound, sound.constData(), size_t(sound.size()));
    // The clamp matters when the option is off and the text went unchecked: 70000 is stored as
    // 65535 instead of wrapping to 4464, and unreadable text becomes 0.
    a.nRecordSeconds = uint16_t(std::clamp(Number(v.recordSeconds).value_or(0), 0, 0xFFFF));
    a.nCloseSeconds = std::clamp(Number(v.closeSeconds).value_or(0), 0, 0xFFFF);
    a.nSnapInterval = uint16_t(Number(v.snapInterval).value_or(5));
    a.nSnapCount = uint16_t(Number(v.snapCount).value_or(3));
    a.uPreviewChannels = Mask(v.preview, channels);
    a.uSnapChannels = Mask(v.snap, channels);
    a.uRecordChannels = Mask(v.record, channels);
    // Equal times pass. A failure this late loses nothing, because only the local copy has been
    // changed.
    if (v.endSeconds < v.beginSeconds) return fail(Problem{30026, 0, 0, kEndPicker});
    out.nBeginTime = v.beginSeconds;
    out.nEndTime = v.endSeconds;
    out.nEnable = 1;  // the enable box is hidden and always checked
    return out;
}

}  // namespace alarmform
