#pragma once
// Base of the objects that hold one run-time loaded library (a plug-in). The
// library is loaded from an absolute path only, never through the current folder
// or a search path; the libraries it depends on are found through its own $ORIGIN
// run path, i.e. in its own folder first (plug-ins are linked that way). A
// subclass resolves the exports it uses in BindExports and forgets them in
// ClearExports.
#include <string>

// Whether a plug-in library may be loaded, and why not. Every plug-in loader asks
// CheckPluginFile before it loads a library it found.
enum class PluginFileCheck {
    kTrusted,
    kMissing,           // the file or one of its folders is not there
    kOutsideFolder,     // the path does not lie below the plug-in folder, or goes through "." or ".."
    kNotPlain,          // a symbolic link (file or folder below the plug-in folder) or not a regular file
    kForeignOwner,      // owned by neither the user running the program nor root
    kWritableByOthers,  // group or others may write it
    kNameNotFolder,     // the library is not named after its folder
};

enum class PluginNaming {
    kAnyName,       // a library whose path the program fixes
    kNameIsFolder,  // found by a folder walk: <folder>/<name>/<name>.<ext>
};

// The one check of a plug-in library at `path` below the plug-in folder `root`
// (both absolute): the file and every folder from its own up to and including
// `root` belong to the user running the program or to root and cannot be written by
// group or others; below `root` nothing on the way is a symbolic link; with
// kNameIsFolder the library's name without its extension is its folder's name.
PluginFileCheck CheckPluginFile(const std::string& path, const std::string& root, PluginNaming naming);
inline bool IsTrustedPluginFile(const std::string& path, const std::string& root, PluginNaming naming) {
    return CheckPluginFile(path, root, naming) == PluginFileCheck::kTrusted;
}
// The folder that holds `path`, without a trailing '/' ("/" for a file at the top;
// empty when `path` has no '/').
std::string PluginParentFolder(const std::string& path);

class CPluginEntity {
public:
    // Longest path accepted, in characters. A longer path is refused rather than
    // cut, since a cut path would name a different file.
    static constexpr size_t kMaxPathChars = 259;

    CPluginEntity();
    // Unloads; only the base ClearExports runs by then, so subclasses forget their
    // exports themselves (their ClearExports runs whenever Unload is called earlier).
    virtual ~CPluginEntity();
    CPluginEntity(const CPluginEntity&) = delete;
    CPluginEntity& operator=(const CPluginEntity&) = delete;

    // Unloads what is held, then loads the library at `path` and returns what
    // BindExports returns; 1 when the path is not absolute, too long, or the
    // library does not load. 0 means loaded and bound.
    virtual int Load(const std::string& path);
    // Frees the library when one is loaded; returns what ClearExports returns.
    virtual int Unload();
    // Resolve the library's exports; the base does nothing and returns 0.
    virtual int BindExports();
    // Forget the resolved exports; the base does nothing and returns 0.
    virtual int ClearExports();

    bool IsLoaded() const { return module_ != nullptr; }
    const std::string& GetPath() const { return path_; }

protected:
    // The address of an export of the loaded library; null when it lacks it or
    // nothing is loaded.
    void* GetExport(const char* name) const;
    template <typename Fn>
    Fn GetExportAs(const char* name) const {
        return reinterpret_cast<Fn>(GetExport(name));
    }

    void* module_ = nullptr;

private:
    std::string path_;
};
