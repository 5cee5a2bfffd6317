#include "tool_windows.h"

#include <array>

#include "foundation/log_file.h"

namespace {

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

std::array<ToolFactory, size_t(ToolId::Count)>& Factories() {
    static std::array<ToolFactory, size_t(ToolId::Count)> f;
    return f;
}
std::array<ModalTool, size_t(ModalId::Count)>& Modals() {
    static std::array<ModalTool, size_t(ModalId::Count)> m;
    return m;
}

}  // namespace

const ToolInfo& GetToolInfo(ToolId id) { return kTools[size_t(id)]; }

void RegisterToolFactory(ToolId id, ToolFactory factory) { Factories()[size_t(id)] = std::move(factory); }
ToolFactory GetToolFactory(ToolId id) { return Factories()[size_t(id)]; }

void RegisterModalTool(ModalId id, ModalTool tool) { Modals()[size_t(id)] = std::move(tool); }
ModalTool GetModalTool(ModalId id) { return Modals()[size_t(id)]; }

void NotAvailableYet(const char* className) {
    CLogFileA::GetInstance()->WriteLog(2, "%s is not available yet", className);
}
