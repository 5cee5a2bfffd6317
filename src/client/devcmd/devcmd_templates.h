#pragma once
// Dialog templates of the device command windows.
namespace fddevcmd {
// Registers them once; returns nothing (for base-class initialisers).
void RegisterDevcmdTemplates();
}  // namespace fddevcmd
