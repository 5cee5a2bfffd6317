#pragma once
// Pages whose parameters are one edit each: the rows of such a page, its template and
// layout, and the copies between the edits and the page's texts.
#include <map>
#include <string>
#include <vector>

#include "cfg_base.h"

namespace jt808cfg {

struct FieldDef {
    uint32_t id;
    portui::UINT edit;
    int maxChars;
    portui::UINT label;
    int labelText;
    portui::UINT unit = 0;       // 0: none
    int unitText = 0;            // a language text, or
    const char* literal = nullptr;  // the dialog's own text
    bool hidden = false;
    portui::DWORD style = portui::ES_NUMBER;
};

// Adds the rows' controls to a template (group captions are given separately).
void AddFieldItems(portui::DlgTemplate& t, const std::vector<FieldDef>& fields);
// Puts the label and unit texts and the edits' limits.
void InitFields(CDlgCfgBase& page, const std::vector<FieldDef>& fields);
// The layout rows of the fields, in table order.
std::vector<std::vector<portui::UINT>> FieldRows(const std::vector<FieldDef>& fields);
const FieldDef* FindField(const std::vector<FieldDef>& fields, uint32_t id);

// The page's texts by parameter id.
using FieldTexts = std::map<uint32_t, std::u16string>;
void ReadFields(const CDlgCfgBase& page, const std::vector<FieldDef>& fields, FieldTexts& texts);
// Every field shows its text; a field `texts` has none for shows empty.
void ShowFields(CDlgCfgBase& page, const std::vector<FieldDef>& fields, const FieldTexts& texts);
// The label text of the visible field of parameter `id`; 0 when none shows it.
int VisibleLabel(const std::vector<FieldDef>& fields, uint32_t id);

}  // namespace jt808cfg
