#pragma once
// The dialog templates of the program's windows (ids, kinds and texts of their
// controls); registered once before any of them is made.
namespace fdapp {
void RegisterAppTemplates();
}
