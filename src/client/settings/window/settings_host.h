#pragma once
// What the settings window needs of the program around it: the main window's
// pending-restart mask and restart, and the panes a saved setting must reach at once.
// The main window implements it; the settings window finds it on the window it is
// opened from.
#include "port/ui/portui.h"

namespace fdsettings {

class ISettingsHost {
public:
    virtual ~ISettingsHost() = default;

    // A save that needs a restart (changed true) asks the operator and sets `bit` in
    // the pending-restart mask when the answer agrees (IDOK, IDYES), clears it when it
    // declines; changed false clears the bit and gives IDNO. Returns the answer (IDOK, IDCANCEL, IDYES or IDNO).
    virtual int AskSettingChange(int changed, int bit) = 0;
    // With any bit of the mask set: the program ends its session and starts again.
    virtual void RestartIfSettingsPending() = 0;
    // Every video window takes the stream mode, picture ratio and buffer delay again.
    virtual void ReapplyVideoSettings() = 0;
    // The live windows of the video area's first four pages restart their time limit.
    virtual void ResetPreviewTicks() = 0;
    // The track playback window takes the speed unit (0, 1 or 2) at once.
    virtual void SetTrackMileageUnit(int unit) = 0;
    // The top bar shows or hides its platform-link button again.
    virtual void UpdatePlatformLinkButton() = 0;
    // The event pane repaints its tabs (the input display name changed).
    virtual void InvalidateEventTabs() = 0;
    // The recording page offers its file types again (the device-log switch changed).
    virtual void UpdateRecordFileTypes() = 0;
    // The top bar: receives 0x1409 (change password), 0x1410 (about box) and 0x1411
    // (fuel-sensor settings) from the general page. May be null.
    virtual portui::CWnd* SettingsTopBar() = 0;
};

}  // namespace fdsettings
