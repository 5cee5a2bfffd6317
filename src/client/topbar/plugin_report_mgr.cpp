/*
 * Finds page plug-ins on disk, loads them and forwards calls to their exported functions. The
 * manager walks the plug-in folders in name order and gives each matching entry an index;
 * LoadFolder then creates an entity, which checks the file, loads it and looks up its exports. An
 * entity keeps one pointer per export, null when missing, and its wrappers answer 1 in that case.
 * Indexes stay valid until UnloadAll, which also ends the life of the entities handed out by
 * GetEntity.
 */
#include "plugin_report_mgr.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "fleetbase/common_settings.h"
#include "topbar_texts.h"
#include "port/codepage.h"
#include "port/paths.h"

namespace fdtopbar {

namespace {

std::vector<std::string> Entries(const std::string& folder, const char* pattern) {
    std::vector<std::string> out;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d))
        if (::fnmatch(pattern, e->d_name, 0) == 0) out.emplace_back(e->d_name);
    ::closedir(d);
    // readdir gives no fixed order; sorting keeps plug-in indexes the same from run to run while
    // the folder is unchanged.
    std::sort(out.begin(), out.end());
    return out;
}

QString FromBuffer(const char16_t* b, int size) {
    int n = 0;
    while (n < size && b[n]) ++n;
    // The text ends at the first zero or at the buffer's end, so an unterminated buffer is read no
    // further than its size.
    return QString::fromUtf16(b, n);
}

}  // namespace

bool IsWebAddress(const std::u16string& url) {
    for (char16_t c : url)
        if (c < 0x20 || c == 0x7f) return false;
    const QString text = QString::fromStdU16String(url);
    for (const QString& scheme : {QStringLiteral("http://"), QStringLiteral("https://")}) {
        if (!text.startsWith(scheme, Qt::CaseInsensitive)) continue;
        const QString rest = text.mid(scheme.size());
        return !rest.isEmpty() && !rest.startsWith(u'/') && !rest.startsWith(u'?') && !rest.startsWith(u'#');
    }
    return false;
}

// <page folder>/libclientext_<name>/libclientext_<name>.so, nobody else can change.
bool IsSafePageLibrary(const std::string& path) {
    // Two steps up from the library is the base folder that LoadPluginsFrom scans.
    return IsTrustedPluginFile(path, PluginParentFolder(PluginParentFolder(path)), PluginNaming::kNameIsFolder);
}

// ---- entity ---------------------------------------------------------------------------

CPluginReportEntity::~CPluginReportEntity() { Unload(); }

int CPluginReportEntity::BindExports() {
    init_ = GetExportAs<CP_InitializeFn>("CP_Initialize");
    // CP_Initialize is the one export a library must have; without it the library is unloaded
    // again.
    if (!init_) {
        Unload();
        return 1;
    }
    LookUp();
    return 0;
}

void CPluginReportEntity::LookUp() {
    init_ = GetExportAs<CP_InitializeFn>("CP_Initialize");
    uninit_ = GetExportAs<CP_UnInitializeFn>("CP_UnInitialize");
    competence_ = GetExportAs<CP_SetCompetenceFn>("CP_SetCompetence");
    theme_ = GetExportAs<CP_SetThemePathFn>("CP_SetThemePath");
    lang_ = GetExportAs<CP_SetLangPathFn>("CP_SetLangPath");
    open_ = GetExportAs<CP_OpenHandleFn>("CP_OpenHandle");
    close_ = GetExportAs<CP_CloseHandleFn>("CP_CloseHandle");
    devList_ = GetExportAs<CP_SetDevListFn>("CP_SetDevList");
    move_ = GetExportAs<CP_MoveWndFn>("CP_MoveWnd");
    url_ = GetExportAs<CP_SetURLFn>("CP_SetURL");
    msg_ = GetExportAs<CP_MSGFn>("CP_MSG");
    test_ = GetExportAs<CP_TestFn>("CP_Test");
    module_fn_ = GetExportAs<CP_SetMoudleFn>("CP_SetMoudle");
    caption_ = GetExportAs<CP_GetTextFn>("CP_GetPluginBtnCaption");
    normalImg_ = GetExportAs<CP_GetTextFn>("CP_GetPluginBtnNormalImg");
    overImg_ = GetExportAs<CP_GetTextFn>("CP_GetPluginBtnOverImg");
}

int CPluginReportEntity::ClearExports() {
    // The pointers lead into the library's code and would dangle once it is unloaded, so a new
    // export must be reset here as well as looked up in LookUp.
    init_ = nullptr;
    uninit_ = nullptr;
    competence_ = nullptr;
    theme_ = nullptr;
    lang_ = nullptr;
    open_ = nullptr;
    close_ = nullptr;
    devList_ = nullptr;
    move_ = nullptr;
    url_ = nullptr;
    msg_ = nullptr;
    test_ = nullptr;
    module_fn_ = nullptr;
    caption_ = normalImg_ = overImg_ = nullptr;
    return 0;
}

int CPluginReportEntity::LoadEx(const std::string& path) {
    ClearExports();
    // Checked before loading, because merely loading a shared library already runs its
    // initialisers.
    if (!IsSafePageLibrary(path)) return 1;
    // init_ was cleared above, so a value here shows that BindExports ran and found the required
    // export.
    if (Load(path) != 0 || !init_) {
        Unload();
        return 1;
    }
    LookUp();
    return 0;
}

// An answer of 1 can mean a missing export or the plug-in's own error; callers cannot tell them
// apart.
int CPluginReportEntity::Initialize() { return init_ ? init_() : 1; }
int CPluginReportEntity::UnInitialize() { return uninit_ ? uninit_() : 1; }
int CPluginReportEntity::SetMoudle() { return module_fn_ ? module_fn_(module_) : 1; }
int CPluginReportEntity::SetLangPath(const std::string& language) {
    return lang_ ? lang_(language.c_str()) : 1;
}
int CPluginReportEntity::SetURL(const std::u16string& url, int flag) {
    // Tested before the export, so a refused address never reaches the plug-in.
    if (!IsWebAddress(url)) return 1;
    return url_ ? url_(url.c_str(), flag) : 1;
}
int CPluginReportEntity::OpenHandle(uintptr_t parent, void** view) { return open_ ? open_(parent, view) : 1; }
int CPluginReportEntity::SetDevList(void* view, const void* records, int count) {
    return devList_ ? devList_(view, records, count) : 1;
}
int CPluginReportEntity::MoveWnd(void* view) { return move_ ? move_(view) : 1; }
int CPluginReportEntity::SendMsg(int message, int value, const void* data) {
    return msg_ ? msg_(message, value, data) : 1;
}
int CPluginReportEntity::GetBtnCaption(char16_t* b, int n) { return caption_ ? caption_(b, n) : 1; }
int CPluginReportEntity::GetBtnNormalImg(char16_t* b, int n) { return normalImg_ ? normalImg_(b, n) : 1; }
int CPluginReportEntity::GetBtnOverImg(char16_t* b, int n) { return overImg_ ? overImg_(b, n) : 1; }

// ---- manager --------------------------------------------------------------------------

CPluginReportMgr& CPluginReportMgr::Instance() {
    static CPluginReportMgr mgr;
    return mgr;
}

CPluginReportMgr::~CPluginReportMgr() { UnloadAll(); }

void CPluginReportMgr::LoadPlugins() { LoadPluginsFrom(port::GetAppDir() + "plugin/page/"); }

void CPluginReportMgr::LoadPluginsFrom(const std::string& base) {
    for (const std::string& name : Entries(base, "libclientext_*")) {
        const std::string path = base + name;
        struct stat st{};
        const int index = count_;
        // lstat does not follow links, so a linked folder is passed over.
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) LoadFolder(path + "/", index);
        // Counted even when nothing was loaded, so indexes can have gaps: if the first of two
        // folders is refused, the second has index 1, GetCount gives 2 and GetEntity(0) is null.
        ++count_;
    }
}

void CPluginReportMgr::LoadFolder(const std::string& folder, int index) {
    for (const std::string& name : Entries(folder, "libclientext_*.so")) {
        const std::string path = folder + name;
        auto entity = std::make_unique<CPluginReportEntity>();
        if (entity->LoadEx(path) != 0) {
            Log(2, QStringLiteral("page plug-in %1 refused or not loadable").arg(QString::fromStdString(path)));
            continue;
        }
        // The module handle and language are passed on right after loading; Initialize is left to
        // the user of the entity.
        entity->SetMoudle();
        entity->SetLangPath(port::WideToUtf8(COMMONLANG_GetCurrentLangFile()));
        // A further library has been loaded by now; its entity is destroyed at the end of this
        // pass, and the destructor unloads it.
        if (entities_.count(index)) continue;  // the first library of a folder keeps the index
        entities_[index] = std::move(entity);
        files_[index] = path;
    }
}

void CPluginReportMgr::UnloadAll() {
    for (auto& [i, e] : entities_) {
        // The plug-in's own clean-up has to run while its code is still loaded.
        e->UnInitialize();
        e->Unload();
    }
    entities_.clear();
    files_.clear();
    // Numbering starts from 0 again at the next scan; without this it would continue after the old
    // indexes.
    count_ = 0;
}

CPluginReportEntity* CPluginReportMgr::GetEntity(int index) const {
    auto it = entities_.find(index);
    return it == entities_.end() ? nullptr : it->second.get();
}

std::string CPluginReportMgr::GetFileName(int index) const {
    auto it = files_.find(index);
    return it == files_.end() ? std::string() : it->second;
}

void CPluginReportMgr::GetBtnCaption(int i, char16_t* b, int n) const {
    // For an index without a plug-in the buffer is left untouched, so the caller must clear it
    // beforehand.
    if (auto* e = GetEntity(i)) e->GetBtnCaption(b, n);
}
void CPluginReportMgr::GetBtnNormalImg(int i, char16_t* b, int n) const {
    if (auto* e = GetEntity(i)) e->GetBtnNormalImg(b, n);
}
void CPluginReportMgr::GetBtnOverImg(int i, char16_t* b, int n) const {
    if (auto* e = GetEntity(i)) e->GetBtnOverImg(b, n);
}

QString CPluginReportMgr::BtnCaption(int i) const {
    char16_t b[kCpTextChars] = {};
    // The plug-in is told 259 of the 260 units, so the zeroed last one stays as terminator if it
    // keeps to that size; a missing plug-in or export gives an empty text.
    GetBtnCaption(i, b, kCpTextChars - 1);
    return FromBuffer(b, kCpTextChars);
}
QString CPluginReportMgr::BtnNormalImg(int i) const {
    char16_t b[kCpTextChars] = {};
    GetBtnNormalImg(i, b, kCpTextChars - 1);
    return FromBuffer(b, kCpTextChars);
}
QString CPluginReportMgr::BtnOverImg(int i) const {
    char16_t b[kCpTextChars] = {};
    GetBtnOverImg(i, b, kCpTextChars - 1);
    return FromBuffer(b, kCpTextChars);
}

}  // namespace fdtopbar
