#include "foundation/plugin_entity.h"

#include <dlfcn.h>

namespace {

size_t CountUtf8Chars(const std::string& text) {
    size_t chars = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++chars;
    }
    return chars;
}

}  // namespace

CPluginEntity::CPluginEntity() = default;

CPluginEntity::~CPluginEntity() { CPluginEntity::Unload(); }

int CPluginEntity::Load(const std::string& path) {
    Unload();
    path_.clear();
    if (path.empty() || path.front() != '/' || CountUtf8Chars(path) > kMaxPathChars ||
        path.find('\0') != std::string::npos) {
        return 1;
    }
    path_ = path;
    module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_ == nullptr) return 1;
    return BindExports();
}

int CPluginEntity::Unload() {
    if (module_ != nullptr) {
        dlclose(module_);
        module_ = nullptr;
    }
    return ClearExports();
}

int CPluginEntity::BindExports() { return 0; }

int CPluginEntity::ClearExports() { return 0; }

void* CPluginEntity::GetExport(const char* name) const {
    if (module_ == nullptr || name == nullptr) return nullptr;
    return dlsym(module_, name);
}
