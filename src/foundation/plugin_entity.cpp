/*
 * Decides from a path's text and the file system's metadata whether a library may be loaded, and
 * holds one dlopen handle. CheckPluginFile looks at the string first, then the file, then each
 * folder upward, and returns the first reason to refuse. CPluginEntity::Load does not run that
 * check itself, so a loader has to call it beforehand. Load and Unload drive the virtual
 * BindExports and ClearExports around the handle's lifetime.
 */
#include "foundation/plugin_entity.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

bool OwnedByUsOrRoot(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }
bool WritableByOthers(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

std::string WithoutTrailingSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

size_t CountUtf8Chars(const std::string& text) {
    size_t chars = 0;
    for (unsigned char c : text) {
        // Continuation bytes have the form 10xxxxxx and are skipped, so "é" (C3 A9) counts once.
        if ((c & 0xC0) != 0x80) ++chars;
    }
    return chars;
}

}  // namespace

std::string PluginParentFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

PluginFileCheck CheckPluginFile(const std::string& path, const std::string& rootIn, PluginNaming naming) {
    const std::string root = WithoutTrailingSlashes(rootIn);
    if (root.empty() || root.front() != '/' || path.find('\0') != std::string::npos)
        return PluginFileCheck::kOutsideFolder;
    // The added slash keeps sibling folders out: root "/opt/p" becomes "/opt/p/", which
    // "/opt/plug/x.so" does not start with.
    const std::string prefix = root == "/" ? root : root + "/";
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
        return PluginFileCheck::kOutsideFolder;
    // the steps below the plug-in folder: no empty, "." or ".." step
    std::vector<std::string> steps;
    for (size_t at = prefix.size();;) {
        const size_t slash = path.find('/', at);
        const std::string step = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        // An empty step comes from "//" or a trailing slash. Refusing these steps also lets the
        // upward walk below reach the root by plain text cutting.
        if (step.empty() || step == "." || step == "..") return PluginFileCheck::kOutsideFolder;
        steps.push_back(step);
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    if (naming == PluginNaming::kNameIsFolder) {
        // A file directly in the root has a single step and thus no folder to be named after.
        if (steps.size() < 2) return PluginFileCheck::kNameNotFolder;
        const std::string& file = steps.back();
        const size_t dot = file.rfind('.');
        const std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
        if (stem != steps[steps.size() - 2]) return PluginFileCheck::kNameNotFolder;
    }
    struct stat st{};
    // lstat does not follow a link, so a linked file fails the regular-file test instead of being
    // judged by its target.
    if (::lstat(path.c_str(), &st) != 0) return PluginFileCheck::kMissing;
    if (!S_ISREG(st.st_mode)) return PluginFileCheck::kNotPlain;
    if (!OwnedByUsOrRoot(st)) return PluginFileCheck::kForeignOwner;
    if (WritableByOthers(st)) return PluginFileCheck::kWritableByOthers;
    // the folders from the file's own up to the plug-in folder; the plug-in folder
    // itself may be reached through a link (an installed program folder often is)
    std::string folder = PluginParentFolder(path);
    for (;;) {
        const bool isRoot = folder == root;
        const int r = isRoot ? ::stat(folder.c_str(), &st) : ::lstat(folder.c_str(), &st);
        if (r != 0) return PluginFileCheck::kMissing;
        if (!S_ISDIR(st.st_mode)) return PluginFileCheck::kNotPlain;
        if (!OwnedByUsOrRoot(st)) return PluginFileCheck::kForeignOwner;
        if (WritableByOthers(st)) return PluginFileCheck::kWritableByOthers;
        if (isRoot) break;
        folder = PluginParentFolder(folder);
    }
    return PluginFileCheck::kTrusted;
}

CPluginEntity::CPluginEntity() = default;

CPluginEntity::~CPluginEntity() { CPluginEntity::Unload(); }

int CPluginEntity::Load(const std::string& path) {
    // Runs first, even if the new path is then refused, so a subclass drops its old exports in
    // every case.
    Unload();
    path_.clear();
    if (path.empty() || path.front() != '/' || CountUtf8Chars(path) > kMaxPathChars ||
        path.find('\0') != std::string::npos) {
        return 1;
    }
    path_ = path;
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call; RTLD_LOCAL keeps
    // the library's symbols from satisfying libraries loaded afterwards.
    module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_ == nullptr) return 1;
    // A nonzero result leaves the library loaded, so IsLoaded alone does not mean bound.
    return BindExports();
}

int CPluginEntity::Unload() {
    if (module_ != nullptr) {
        dlclose(module_);
        module_ = nullptr;
    }
    // Reached after dlclose, and also when nothing was loaded: an override may drop its pointers
    // but not call through them.
    return ClearExports();
}

int CPluginEntity::BindExports() { return 0; }

int CPluginEntity::ClearExports() { return 0; }

void* CPluginEntity::GetExport(const char* name) const {
    if (module_ == nullptr || name == nullptr) return nullptr;
    return dlsym(module_, name);
}
