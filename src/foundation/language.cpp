#include "foundation/language.h"

#include <charconv>
#include <optional>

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

CLanguage::CLanguage() : table_(std::make_shared<const Table>()) {}
CLanguage::~CLanguage() = default;

CLanguage* CLanguage::GetInstance() {
    CLanguage* p = gInstance.load(std::memory_order_acquire);
    if (p != nullptr) return p;
    std::lock_guard guard(gInstanceMu);
    p = gInstance.load(std::memory_order_relaxed);
    if (p == nullptr) {
        p = new CLanguage();
        gInstance.store(p, std::memory_order_release);
    }
    return p;
}

void CLanguage::ReleaseInstance() {
    std::lock_guard guard(gInstanceMu);
    delete gInstance.exchange(nullptr);
}

int CLanguage::SetLangFile(const std::string& path) {
    std::lock_guard guard(setMu_);
    if (path == path_) return 0;
    std::optional<port::IniDocument> doc = port::IniDocument::Load(path);
    if (!doc) return 0;
    auto table = std::make_shared<Table>();
    if (const port::IniDocument::Section* section = doc->FindSection("STRING")) {
        for (const port::IniDocument::Entry& entry : section->entries) {
            std::optional<int> id = KeyNumber(entry.key);
            if (!id) continue;
            std::wstring text = port::Utf8ToWide(entry.value);
            if (text.size() > kMaxTextChars) text.resize(kMaxTextChars);
            table->emplace(*id, std::move(text));  // the first of equal keys wins, even when empty
        }
    }
    path_ = path;
    table_.store(std::move(table));
    return 1;
}

int CLanguage::LookupString(int id, std::wstring& out) const {
    std::shared_ptr<const Table> table = table_.load();
    auto it = table->find(id);
    if (it == table->end() || it->second.empty()) return 0;
    out = it->second;
    return 1;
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
