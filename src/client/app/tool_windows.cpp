/*
 * Keeps fixed tables looked up by enum value, from which a ToolTable also takes the names of
 * entries without a maker.
 */
#include "tool_windows.h"

#include <array>

namespace {

// Rows follow ToolId's order: DevInfo is 3, so it reads the fourth row, dialog 208. A new id needs
// its row at the same position.
constexpr std::array<ToolInfo, size_t(ToolId::Count)> kTools = {{
    {180, "CDlgCmdSend", true},
    {180, "CDlgCmdSend", true},
    {217, "CDlgDevSendMessage", true},
    {208, "CDlgDevInfo", false},
    {311, "CDlgSendCMD", true},
    {312, "CDlgAlarmPic", true},
    {314, "CDlgSendSMS", true},
    {370, "CDlgDevSearchFence", true},
    {375, "CDlgDevFence", true},
    {353, "CDlgKeshTalkBack", true},
    {460, "CDlgAreaUpload", true},
    {465, "CDlgAdministrativeRegion", true},
}};

constexpr std::array<const char*, size_t(ModalId::Count)> kModals = {
    {"CDlgViewMgr", "CDlgDoDevStatus", "CDlgParamerConf", "CDlgDB"}};

}  // namespace

const ToolInfo& GetToolInfo(ToolId id) { return kTools[size_t(id)]; }
const char* ModalClassName(ModalId id) { return kModals[size_t(id)]; }

// Tools are listed before modal tools; with CmdSend and TransDataSend both unset, CDlgCmdSend
// appears twice.
std::vector<std::string> ToolTable::Missing() const {
    std::vector<std::string> missing;
    for (size_t i = 0; i < tools_.size(); ++i)
        if (!tools_[i]) missing.emplace_back(kTools[i].className);
    for (size_t i = 0; i < modals_.size(); ++i)
        if (!modals_[i]) missing.emplace_back(kModals[i]);
    return missing;
}
