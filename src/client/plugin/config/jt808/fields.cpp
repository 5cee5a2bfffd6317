/*
 * Turns a table of FieldDef rows into a page's controls, captions and layout rows, and copies
 * texts between the edits and a map keyed by parameter id. AddFieldItems must run first, as the
 * other calls find controls by the ids it added.
 */
#include "fields.h"

namespace jt808cfg {

using namespace portui;

void AddFieldItems(DlgTemplate& t, const std::vector<FieldDef>& fields) {
    for (const FieldDef& f : fields) {
        t.items.push_back(Item(f.label, CtlKind::Static, 0, f.hidden));
        t.items.push_back(Item(f.edit, CtlKind::Edit, f.style, f.hidden));
        if (f.unit) t.items.push_back(Item(f.unit, CtlKind::Static, 0, f.hidden));
    }
}

void InitFields(CDlgCfgBase& page, const std::vector<FieldDef>& fields) {
    for (const FieldDef& f : fields) {
        page.SetDlgItemText(f.label, Tx(f.labelText));
        // A literal takes precedence over unitText.
        if (f.unit) page.SetDlgItemText(f.unit, f.literal ? QString::fromUtf8(f.literal) : Tx(f.unitText));
        if (auto* e = dynamic_cast<CEdit*>(page.GetDlgItem(f.edit))) e->SetLimitText(f.maxChars);
    }
}

std::vector<std::vector<UINT>> FieldRows(const std::vector<FieldDef>& fields) {
    std::vector<std::vector<UINT>> rows;
    // A field without a unit still contributes a 0 as its third entry.
    for (const FieldDef& f : fields) rows.push_back({f.label, f.edit, f.unit});
    return rows;
}

const FieldDef* FindField(const std::vector<FieldDef>& fields, uint32_t id) {
    for (const FieldDef& f : fields)
        if (f.id == id) return &f;
    return nullptr;
}

int VisibleLabel(const std::vector<FieldDef>& fields, uint32_t id) {
    // A hidden field counts as not shown and gives 0, like an unknown id.
    const FieldDef* f = FindField(fields, id);
    return f && !f->hidden ? f->labelText : 0;
}

void ReadFields(const CDlgCfgBase& page, const std::vector<FieldDef>& fields, FieldTexts& texts) {
    // Overwrites the entry of every field, hidden ones included; an empty edit stores an empty
    // text.
    for (const FieldDef& f : fields) texts[f.id] = U16(page.GetDlgItemText(f.edit));
}

void ShowFields(CDlgCfgBase& page, const std::vector<FieldDef>& fields, const FieldTexts& texts) {
    // a field without a text (its parameter was not in the reply) shows empty
    for (const FieldDef& f : fields) {
        auto it = texts.find(f.id);
        page.SetDlgItemText(f.edit, it != texts.end() ? Q(it->second) : QString());
    }
}

}  // namespace jt808cfg
