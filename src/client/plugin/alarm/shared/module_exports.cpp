// The PA_ exports every alarm plug-in answers the same way: its module handle,
// language file and action folder.
#include "alarm_plugin_api.h"
#include "plugin_module.h"

using alertplug::CPluginModule;

namespace {

std::u16string_view View(const char16_t* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

}  // namespace

PA_API int PA_SetModule(void* module) {
    CPluginModule::Instance().SetModule(module);
    return 0;
}

PA_API int PA_SetLangPath(const char16_t* language) { return CPluginModule::Instance().SetLangPath(View(language)); }

PA_API int PA_SetAlarmActionFilePath(const char16_t* folder) {
    CPluginModule::Instance().SetActionFolder(View(folder));
    return 0;
}

PA_API int PA_UnInitialize() { return 0; }
