/*
 * Loads numbered texts from an ini file and serves them by id. SetLangFile builds a complete new
 * table on the side and swaps it in last, so a lookup sees the old file's texts or the new one's,
 * not a mixture. GetString goes through LookupString, which passes unknown ids to ReportMissing
 * for the log.
 */
#include "foundation/language.h"

#include <charconv>
#include <optional>

#include "foundation/log_file.h"
#include "port/codepage.h"
#include "port/ini.h"

namespace {

std::mutex gInstanceMu;
std::atomic<CLanguage*> gInstance{nullptr};

// The number a key stands for, when it is written exactly as "%d" writes it.
std::optional<int> KeyNumber(const std::string& key) {
    int value = 0;
    const char* begin = key.data();
    const char* end = key.data() + key.size();
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    if (key != std::to_string(value)) return std::nullopt;  // "0100", "+5", "-0"
    return value;
}

}  // namespace

// Starts with an empty table, so LookupString can dereference the pointer before any file is set.
CLanguage::CLanguage() : table_(std::make_shared<const Texts>()) {}
CLanguage::~CLanguage() = default;

CLanguage* CLanguage::GetInstance() {
    CLanguage* p = gInstance.load(std::memory_order_acquire);
    if (p != nullptr) return p;
    std::lock_guard guard(gInstanceMu);
    // Another thread may have created the instance while this one waited for the lock.
    p = gInstance.load(std::memory_order_relaxed);
    if (p == nullptr) {
        p = new CLanguage();
        gInstance.store(p, std::memory_order_release);
    }
    return p;
}

// Pointers from GetInstance must no longer be in use here; a later GetInstance starts without a
// language file.
void CLanguage::ReleaseInstance() {
    std::lock_guard guard(gInstanceMu);
    delete gInstance.exchange(nullptr);
}

int CLanguage::SetLangFile(const std::string& path) {
    std::lock_guard guard(setMu_);
    // Setting the current path again does not reread the file, even if its content has changed.
    if (path == path_) return 0;
    std::optional<port::IniDocument> doc = port::IniDocument::Load(path);
    if (!doc) return 0;
    auto texts = std::make_shared<Texts>();
    texts->path = path;
    if (const port::IniDocument::Section* section = doc->FindSection("STRING")) {
        for (const port::IniDocument::Entry& entry : section->entries) {
            std::optional<int> id = KeyNumber(entry.key);
            if (!id) continue;
            std::wstring text = port::Utf8ToWide(entry.value);
            if (text.size() > kMaxTextChars) text.resize(kMaxTextChars);
            texts->table.emplace(*id, std::move(text));  // the first of equal keys wins, even when empty
        }
    }
    path_ = path;
    table_.store(std::move(texts));
    return 1;
}

int CLanguage::LookupString(int id, std::wstring& out) const {
    // Holding this reference keeps the table alive for the whole call if SetLangFile swaps it
    // meanwhile.
    std::shared_ptr<const Texts> texts = table_.load();
    auto it = texts->table.find(id);
    if (it == texts->table.end()) {
        ReportMissing(*texts, id);
        return 0;
    }
    if (it->second.empty()) return 0;
    out = it->second;
    return 1;
}

void CLanguage::ReportMissing(const Texts& texts, int id) const {
    if (texts.path.empty()) return;  // no language yet: every text is missing alike
    {
        // The lock ends before the log write, so other misses do not wait on it.
        std::lock_guard guard(texts.missMu);
        if (!texts.missing.insert(id).second) return;
    }
    fdlog::WriteModuleLog(2, "language: text %d is missing from %s", id, texts.path.c_str());
}

std::wstring CLanguage::GetString(int id) const {
    std::wstring text;
    LookupString(id, text);
    return text;
}

std::string CLanguage::GetLangFile() const {
    std::lock_guard guard(setMu_);
    return path_;
}
