#pragma once
// Dialog templates of the top bar, the further-functions popup, the report pane and
// the shell's small dialogs.
namespace fdtopbar {
void RegisterTopbarTemplates();
// The template id, with the templates registered first (for base-class initialisers:
// a dialog takes its template when it is constructed).
inline unsigned TopbarTemplate(unsigned id) {
    RegisterTopbarTemplates();
    return id;
}
}
