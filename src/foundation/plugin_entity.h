#pragma once
// Base of the objects that hold one run-time loaded library (a plug-in). The
// library is loaded from an absolute path only, never through the current folder
// or a search path; the libraries it depends on are found through its own $ORIGIN
// run path, i.e. in its own folder first (plug-ins are linked that way). A
// subclass resolves the exports it uses in BindExports and forgets them in
// ClearExports.
#include <string>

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
