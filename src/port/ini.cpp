/*
 * Reads and edits INI files and offers profile functions in the Windows style on top of them. A
 * file is parsed into sections and entries that also keep their original lines and the comments
 * around them, so a rewrite can put unchanged lines back. Readers go through LoadShared, which
 * shares one immutable parsed document per path until the file's identity changes. Writers go
 * through Modify, which under g_writeMutex copies that document, changes the copy and replaces the
 * file by a rename. g_cacheMutex guards the cache and is taken after g_writeMutex when both are
 * needed.
 */
#include "port/ini.h"

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "port/bytes.h"
#include "port/codepage.h"

namespace port {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

// A default is returned without its trailing blanks, as the profile reader does.
template <typename Char>
std::basic_string_view<Char> TrimTrailingBlanks(std::basic_string_view<Char> s) {
    while (!s.empty() && (s.back() == Char(' ') || s.back() == Char('\t'))) s.remove_suffix(1);
    return s;
}

// True when the legacy code page holds the text exactly.
bool AnsiHolds(std::string_view utf8) {
    std::string ignored;
    return Utf8ToAnsiExact(utf8, ignored);
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Case is folded for ASCII letters only. Other bytes must match exactly, so names that differ in
// the case of an accented letter are different names.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

bool Enclosed(std::string_view v) { return v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front(); }

std::string_view Unquote(std::string_view v) {
    // Takes off one pair only, which Compose relies on: ""a"" becomes "a" with its own quotes
    // intact.
    if (Enclosed(v)) return v.substr(1, v.size() - 2);
    return v;
}

// The explicit length 3 keeps the zero byte in the set; a plain literal would end before it.
bool HasLineBreak(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; }

// The line an entry set in memory is written as; quotes keep what reading would
// otherwise trim or unquote.
std::string Compose(const std::string& key, const std::string& value) {
    // The outer pair added here is the one Unquote removes on reading, so a value with a leading
    // blank, or one already in quotes, comes back exactly.
    const bool quote = !value.empty() && (IsSpace(value.front()) || IsSpace(value.back()) || Enclosed(value));
    return quote ? key + "=\"" + value + "\"" : key + "=" + value;
}

}  // namespace

// Skips leading space, takes one sign and stops at the first character that is not a digit: "
// -12px" gives -12, and text without digits gives 0.
int32_t ParseProfileInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // Clamping after each digit keeps v * 10 far inside 64 bits, however many digits follow.
        // The limit is one above INT32_MAX so that -2147483648 stays exact; the positive side is
        // cut down at the end.
        if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;  // stays clamped
    }
    if (negative) return static_cast<int32_t>(-v);  // -(2^31) fits
    return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v);
}

// ---- the document -----------------------------------------------------------------

IniDocument IniDocument::Parse(std::string_view bytes) {
    IniDocument doc;
    if (bytes.size() > kMaxFile) bytes = bytes.substr(0, kMaxFile);

    std::string text;
    // The order of the tests matters: byte order marks decide first, then valid UTF-8, and only
    // what fails both counts as legacy text. A plain ASCII file is therefore Utf8. The result is
    // kept so Serialize can write the same encoding back.
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        doc.encoding_ = Encoding::Utf16LE;
        text = WideToUtf8(Utf16LEBytesToWide(bytes.substr(2)));
    } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        doc.encoding_ = Encoding::Utf8Bom;
        text = WideToUtf8(Utf8ToWide(bytes.substr(3)));  // bad bytes become '?'
    } else if (IsValidUtf8(bytes)) {
        doc.encoding_ = Encoding::Utf8;
        text.assign(bytes);
    } else {
        doc.encoding_ = Encoding::Ansi;
        text = AnsiToUtf8(bytes);
    }

    // Comments, blank lines and lines the readers ignore wait here until the next header or entry
    // takes them as its `before` lines.
    std::vector<std::string> pending;
    bool eolSeen = false;
    size_t pos = 0;
    while (pos < text.size()) {
        // A lone \r or \n ends a line just as the pair does. The first break found sets the style
        // for the whole file, so mixed endings become uniform when it is written.
        size_t end = text.find_first_of("\r\n", pos);
        size_t next;
        if (end == std::string::npos) {
            end = next = text.size();
        } else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
            next = end + 2;
            if (!eolSeen) doc.crlf_ = true;
            eolSeen = true;
        } else {
            next = end + 1;
            eolSeen = true;
        }
        std::string_view raw(text.data() + pos, end - pos);
        pos = next;
        if (raw.size() > kMaxLine) raw = TruncateUtf8(raw, kMaxLine);

        const std::string_view t = port::TrimSpace(raw);
        if (t.empty() || t.front() == ';') {
            pending.emplace_back(raw);
            continue;
        }
        if (t.front() == '[') {
            // Text after ']' is ignored, and without a ']' the name runs to the end of the line.
            // The raw line is stored as well, so the original form can be written back.
            std::string_view name = t.substr(1);
            const size_t close = name.find(']');
            if (close != name.npos) name = name.substr(0, close);
            Section s;
            s.name = std::string(port::TrimSpace(name));
            s.line = std::string(raw);
            s.before = std::move(pending);
            pending.clear();
            doc.sections_.push_back(std::move(s));
            continue;
        }
        const size_t eq = t.find('=');
        const std::string_view key = eq == t.npos ? std::string_view() : port::TrimSpace(t.substr(0, eq));
        if (doc.sections_.empty() || key.empty()) {  // not an entry the readers see
            pending.emplace_back(raw);
            continue;
        }
        Entry e;
        e.key = std::string(key);
        // Trimming comes before unquoting, so blanks inside quotes survive: k = " a " gives a
        // value with both its blanks.
        e.value = std::string(Unquote(port::TrimSpace(t.substr(eq + 1))));
        e.line = std::string(raw);
        e.before = std::move(pending);
        pending.clear();
        doc.sections_.back().entries.push_back(std::move(e));
    }
    // With no section at all the lines go in front, so a section added later follows them.
    // Otherwise they stay at the end of the file, behind any section added later.
    if (doc.sections_.empty())
        doc.prologue_ = std::move(pending);
    else
        doc.epilogue_ = std::move(pending);
    return doc;
}

// The first section of a name wins; entries in a later duplicate are out of reach for Find.
const IniDocument::Section* IniDocument::FindSection(std::string_view section) const {
    section = port::TrimSpace(section);
    for (const auto& s : sections_)
        if (SameName(s.name, section)) return &s;
    return nullptr;
}

// Null means the key is absent, while a present but empty value gives a pointer to an empty
// string. The pointer leads into the document, so it must not be used after a change to it.
const std::string* IniDocument::Find(std::string_view section, std::string_view key) const {
    const Section* s = FindSection(section);
    if (!s) return nullptr;
    key = port::TrimSpace(key);
    for (const auto& e : s->entries)
        if (SameName(e.key, key)) return &e.value;
    return nullptr;
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    section = port::TrimSpace(section);
    key = port::TrimSpace(key);
    // Refuses names that Parse would read back differently, such as a section containing ']' or a
    // key that starts like a comment. The refusals come before the first change, so a false result
    // leaves the document as it was.
    if (section.empty() || HasLineBreak(section) || section.find(']') != section.npos) return false;
    if (key.empty() || HasLineBreak(key) || key.find('=') != key.npos || key.front() == '[' ||
        key.front() == ';')
        return false;
    // Texts are UTF-8: bytes that are not would make a UTF-8 file read as the legacy
    // code page (every other value corrupted), so they are refused.
    if (!IsValidUtf8(section) || !IsValidUtf8(key) || !IsValidUtf8(value)) return false;
    // Line breaks and zero bytes in a value become blanks instead of causing a refusal; a break
    // written out would split the entry over two lines.
    std::string v(value);
    for (char& c : v)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    // A legacy code page file that cannot hold a text becomes a UTF-8 file; nothing
    // is written as '?'.
    if (encoding_ == Encoding::Ansi && (!AnsiHolds(section) || !AnsiHolds(key) || !AnsiHolds(v)))
        encoding_ = Encoding::Utf8;

    Section* target = const_cast<Section*>(FindSection(section));
    if (!target) {
        Section s;
        s.name = std::string(section);
        sections_.push_back(std::move(s));
        target = &sections_.back();
    }
    for (auto& e : target->entries) {
        if (SameName(e.key, key)) {
            // Clearing the line makes Serialize compose a new one, while the comments in `before`
            // stay. Of duplicate keys only the first is changed, which is the one Find returns.
            if (e.value != v || !e.line.empty()) {
                e.value = std::move(v);
                e.line.clear();
            }
            return true;
        }
    }
    Entry e;
    e.key = std::string(key);
    e.value = std::move(v);
    target->entries.push_back(std::move(e));
    return true;
}

bool IniDocument::EraseKey(std::string_view section, std::string_view key) {
    Section* s = const_cast<Section*>(FindSection(section));
    if (!s) return false;
    key = port::TrimSpace(key);
    bool erased = false;
    // Every copy of the key goes, so a deleted key does not come back from a duplicate.
    for (size_t i = 0; i < s->entries.size();) {
        if (!SameName(s->entries[i].key, key)) {
            ++i;
            continue;
        }
        // The comments above the entry outlive it: they move in front of the next entry's own, or
        // into the section's `after` lines if it was the last. The index stays put because the
        // next entry has slid into it.
        std::vector<std::string> keep = std::move(s->entries[i].before);
        s->entries.erase(s->entries.begin() + static_cast<ptrdiff_t>(i));
        auto& dest = i < s->entries.size() ? s->entries[i].before : s->after;
        dest.insert(dest.begin(), keep.begin(), keep.end());
        erased = true;
    }
    return erased;
}

bool IniDocument::EraseSection(std::string_view section) {
    const size_t before = sections_.size();
    section = port::TrimSpace(section);
    // Removes all sections of that name, along with the comment lines stored above their headers.
    std::erase_if(sections_, [&](const Section& s) { return SameName(s.name, section); });
    return sections_.size() != before;
}

std::string IniDocument::Serialize() const {
    const char* eol = crlf_ ? "\r\n" : "\n";
    std::string text;
    auto put = [&](const std::string& line) {
        text += line;
        text += eol;
    };
    // Goes through the lines in the order Parse split them. An empty `line` marks a section or
    // entry created or changed in memory, whose text is composed from its fields.
    for (const auto& l : prologue_) put(l);
    for (const auto& s : sections_) {
        for (const auto& l : s.before) put(l);
        put(s.line.empty() ? "[" + s.name + "]" : s.line);
        for (const auto& e : s.entries) {
            for (const auto& l : e.before) put(l);
            put(e.line.empty() ? Compose(e.key, e.value) : e.line);
        }
        for (const auto& l : s.after) put(l);
    }
    for (const auto& l : epilogue_) put(l);

    switch (encoding_) {
        case Encoding::Utf8:
            return text;
        case Encoding::Utf8Bom:
            return "\xEF\xBB\xBF" + text;
        case Encoding::Ansi:
            // Parse and Serialize both use the code page set at the time they run, so it has to
            // stay the same between them for the text to match.
            return Utf8ToAnsi(text);
        case Encoding::Utf16LE:
            return "\xFF\xFE" + WideToUtf16LEBytes(Utf8ToWide(text));
    }
    return text;
}

bool IniDocument::Save(const std::string& path) const { return WriteFileAtomic(path, Serialize()); }

// ---- files ------------------------------------------------------------------------

bool WriteFileAtomic(const std::string& path, std::string_view bytes, unsigned mode) {
    if (path.empty() || path.back() == '/') return false;
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);

    struct stat st;
    // An existing file keeps its permission bits, so `mode` matters for new files only. A
    // directory or device is refused.
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return false;
        mode = st.st_mode & 07777;
    }

    // The temporary file sits in the target's directory because rename cannot cross file systems.
    // Cutting the name to 200 bytes gives at most 208 in all, within the usual limit of 255.
    std::string tmp = dir + "/." + name.substr(0, 200) + ".XXXXXX";
    const int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // mkostemp creates the file for its owner only; fchmod sets the wanted bits and is not
    // affected by the umask.
    bool ok = fchmod(fd, static_cast<mode_t>(mode)) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The data has to reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    ok = ok && fsync(fd) == 0;
    // close stands first in the expression so that it runs even after a failure.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(tmp.c_str());
        return false;
    }
    // Syncing the directory makes the rename itself durable. A failure here is ignored, since the
    // new file is already in place.
    const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

namespace {

// A parsed file and the identity of the bytes it came from.
struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    time_t sec = 0;
    long nsec = 0;

    static Identity Of(const struct stat& st) {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    }
    bool operator==(const Identity&) const = default;
};

// The document is const and shared, so a reader can go on using it after its entry is evicted or
// replaced.
struct Cached {
    Identity id;
    std::shared_ptr<const IniDocument> doc;
    uint64_t lastUse = 0;
};

constexpr size_t kMaxCached = 64;

std::mutex g_cacheMutex;
// Raised by Modify just before it writes and by FlushProfileCache, so a caller can compare values
// to notice that profiles may have changed. A write that then fails has raised it too; edits by
// other programs do not.
std::atomic<uint64_t> g_writeGeneration{0};
std::unordered_map<std::string, Cached> g_cache;
uint64_t g_useClock = 0;
// Serialises read-modify-write cycles, so two threads' writes never lose one another.
std::mutex g_writeMutex;

void Remember(const std::string& path, const Identity& id, std::shared_ptr<const IniDocument> doc) {
    std::lock_guard lock(g_cacheMutex);
    // Storing a path that is already cached needs no room, so nothing is evicted for it. Otherwise
    // the entry with the lowest lastUse goes.
    if (g_cache.size() >= kMaxCached && !g_cache.count(path)) {
        auto oldest = g_cache.begin();
        for (auto it = g_cache.begin(); it != g_cache.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        g_cache.erase(oldest);
    }
    g_cache[path] = Cached{id, std::move(doc), ++g_useClock};
}

void Forget(const std::string& path) {
    std::lock_guard lock(g_cacheMutex);
    g_cache.erase(path);
}

// The difference matters to Modify: a Missing file starts as an empty document, while an
// Unreadable one stops the write, so its contents are not replaced by a nearly empty file.
enum class LoadStatus { Ok, Missing, Unreadable };

struct Loaded {
    LoadStatus status = LoadStatus::Missing;
    std::shared_ptr<const IniDocument> doc;
};

// The parsed file, from the cache while the file is unchanged.
Loaded LoadShared(const std::string& path) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        // errno is looked at before Forget runs, because calls made there could overwrite it.
        const bool missing = path.empty() || errno == ENOENT || errno == ENOTDIR;
        Forget(path);
        return {missing ? LoadStatus::Missing : LoadStatus::Unreadable, nullptr};
    }
    {
        // The lock covers the lookup only and is dropped before any reading, so a slow file does
        // not hold up other paths. Two threads may then parse the same file, and the later result
        // is stored.
        std::lock_guard lock(g_cacheMutex);
        auto it = g_cache.find(path);
        if (it != g_cache.end() && it->second.id == Identity::Of(st)) {
            it->second.lastUse = ++g_useClock;
            return {LoadStatus::Ok, it->second.doc};
        }
    }
    // Regular files only: a fifo or a device would block or never end.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {LoadStatus::Unreadable, nullptr};
    // fstat describes the file really opened, which may differ from the one stat saw a moment
    // before, and refreshes st for the identity stored below.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > IniDocument::kMaxFile) {
        close(fd);
        return {LoadStatus::Unreadable, nullptr};
    }
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    bytes.resize(got);
    auto doc = std::make_shared<const IniDocument>(IniDocument::Parse(bytes));
    // This identity was taken before the bytes were read, so a later change shows as a mismatch on
    // the next load.
    Remember(path, Identity::Of(st), doc);
    return {LoadStatus::Ok, doc};
}

// Read, change, write back, and cache what was written. `change` returns false to
// fail, and sets `dirty` when the document changed.
template <typename Change>
bool Modify(const std::string& path, Change change) {
    // Held from the load to the rename. The mutex is not recursive, so `change` must not call
    // another writing function.
    std::lock_guard writeLock(g_writeMutex);
    const Loaded cur = LoadShared(path);
    if (cur.status == LoadStatus::Unreadable) return false;
    // Works on a copy, because the cached document is shared with readers. If `change` fails, the
    // copy is simply dropped.
    IniDocument doc = cur.doc ? *cur.doc : IniDocument();
    bool dirty = false;
    if (!change(doc, dirty)) return false;
    // Nothing to write counts as success, and a missing file is not created for it.
    if (!dirty) return true;
    const std::string bytes = doc.Serialize();
    g_writeGeneration.fetch_add(1, std::memory_order_acq_rel);
    if (!WriteFileAtomic(path, bytes)) return false;
    struct stat st;
    // Parsing the written bytes again gives the cache the same document a fresh load would
    // produce.
    if (stat(path.c_str(), &st) == 0)
        Remember(path, Identity::Of(st), std::make_shared<const IniDocument>(IniDocument::Parse(bytes)));
    else
        Forget(path);
    return true;
}

}  // namespace

std::optional<IniDocument> IniDocument::Load(const std::string& path) {
    const Loaded l = LoadShared(path);
    // A missing and an unreadable file both give nullopt. The caller gets its own copy, so its
    // edits do not reach the cache.
    if (!l.doc) return std::nullopt;
    return *l.doc;
}

// ---- the profile functions ----------------------------------------------------------

std::string GetProfileString(std::string_view section, std::string_view key, std::string_view def,
                             const std::string& path) {
    // Holding the result keeps the document alive while the value is copied. A key that is present
    // but empty returns the empty text, not the default.
    const Loaded l = LoadShared(path);
    if (l.doc)
        if (const std::string* v = l.doc->Find(section, key)) return *v;
    return std::string(TrimTrailingBlanks(def));
}

int32_t GetProfileInt(std::string_view section, std::string_view key, int32_t def, const std::string& path) {
    const Loaded l = LoadShared(path);
    // Text that is not a number gives 0 here; the default stands in only for a missing or empty
    // value.
    if (l.doc)
        if (const std::string* v = l.doc->Find(section, key); v && !v->empty()) return ParseProfileInt(*v);
    return def;  // like the Windows reader, an empty value also gives the default
}

std::wstring GetProfileStringW(std::wstring_view section, std::wstring_view key, std::wstring_view def,
                               const std::string& path) {
    const Loaded l = LoadShared(path);
    if (l.doc)
        if (const std::string* v = l.doc->Find(WideToUtf8(section), WideToUtf8(key))) return Utf8ToWide(*v);
    return std::wstring(TrimTrailingBlanks(def));
}

bool WriteProfileString(std::string_view section, std::string_view key, std::optional<std::string_view> value,
                        const std::string& path) {
    return Modify(path, [&](IniDocument& doc, bool& dirty) {
        // No value means deletion. Deleting an absent key leaves `dirty` false, so the call
        // succeeds without a write.
        if (!value) {
            dirty = doc.EraseKey(section, key);
            return true;
        }
        const std::string* old = doc.Find(section, key);
        if (old && *old == *value) {
            // Unchanged; still write when the line would be rewritten differently.
            return true;
        }
        dirty = doc.Set(section, key, *value);
        return dirty;
    });
}

bool WriteProfileStrings(const std::vector<ProfileWrite>& writes, const std::string& path) {
    return Modify(path, [&](IniDocument& doc, bool& dirty) {
        for (const ProfileWrite& w : writes) {
            // Looked up in the document as changed so far, so of two writes to the same key the
            // later one wins. The whole batch leads to one write of the file.
            const std::string* old = doc.Find(w.section, w.key);
            if (old && *old == w.value) continue;
            if (!doc.Set(w.section, w.key, w.value)) return false;  // refused: nothing is written
            dirty = true;
        }
        return true;
    });
}

bool WriteProfileInt(std::string_view section, std::string_view key, int32_t value, const std::string& path) {
    return WriteProfileString(section, key, std::to_string(value), path);
}

bool DeleteProfileSection(std::string_view section, const std::string& path) {
    return Modify(path, [&](IniDocument& doc, bool& dirty) {
        // If the section was not there, the file stays untouched and the call still succeeds.
        dirty = doc.EraseSection(section);
        return true;
    });
}

bool WriteProfileSections(const std::vector<std::pair<std::string, ProfileEntries>>& sections,
                          const std::string& path) {
    // Unlike in WriteProfileStrings, a refused entry does not stop the rest: the others are still
    // written, and the refusal shows only in the result.
    bool refused = false;
    const bool written = Modify(path, [&](IniDocument& doc, bool& dirty) {
        for (const auto& [name, entries] : sections) {
            if (const IniDocument::Section* s = doc.FindSection(name)) {
                // Order and exact spelling count: the same keys in another order or letter case
                // make the section differ and be rebuilt.
                bool same = s->entries.size() == entries.size();
                for (size_t i = 0; same && i < entries.size(); ++i)
                    same = s->entries[i].key == entries[i].first && s->entries[i].value == entries[i].second;
                // one section of that name only: a duplicate further down is dropped too
                size_t count = 0;
                for (const auto& other : doc.Sections()) count += SameName(other.name, s->name) ? 1 : 0;
                if (same && count == 1) continue;
            } else if (entries.empty()) {
                continue;
            }
            // The old section goes as a whole and Set builds it anew behind the other sections,
            // without its former comments. With an empty entry list it is simply removed.
            doc.EraseSection(name);
            dirty = true;
            for (const auto& [key, value] : entries)
                if (!doc.Set(name, key, value)) refused = true;
        }
        return true;
    });
    return written && !refused;
}

std::vector<std::string> GetProfileSectionNames(const std::string& path) {
    std::vector<std::string> names;
    const Loaded l = LoadShared(path);
    if (!l.doc) return names;
    for (const auto& s : l.doc->Sections()) {
        bool seen = false;
        // Names are compared the way the readers do it, so [Net] and [NET] give one result, in the
        // spelling that comes first.
        for (const auto& n : names) seen = seen || SameName(n, s.name);
        if (!seen) names.push_back(s.name);
    }
    return names;
}

std::vector<std::pair<std::string, std::string>> GetProfileSection(std::string_view section,
                                                                    const std::string& path) {
    std::vector<std::pair<std::string, std::string>> out;
    const Loaded l = LoadShared(path);
    if (!l.doc) return out;
    // Duplicate keys are all listed in file order, although Find would return only the first.
    if (const auto* s = l.doc->FindSection(section))
        for (const auto& e : s->entries) out.emplace_back(e.key, e.value);
    return out;
}

void FlushProfileCache() {
    {
        std::lock_guard lock(g_cacheMutex);
        // Documents already handed out live on through their shared pointers; later reads parse
        // their files again.
        g_cache.clear();
    }
    g_writeGeneration.fetch_add(1, std::memory_order_acq_rel);
}

uint64_t ProfileWriteGeneration() { return g_writeGeneration.load(std::memory_order_acquire); }

}  // namespace port
