// The shipped language files: every translation next to an English file (the
// program's own and each plug-in's) reads with the program's reader, holds the
// English keys and carries over what the code relies on (format placeholders,
// the spaces around a text, line-break escapes, accelerators); Lang.ini offers
// exactly the languages whose files ship, and the skin styles have a name in
// each; and a language chosen in the settings is the one the next start reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fleetbase/settings/lang_mgr.h"
#include "foundation/language.h"
#include "port/codepage.h"
#include "port/ini.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string kRoot = FD_SOURCE_ROOT;
const std::string kLangIni = kRoot + "/res/app/Lang.ini";

// Where language folders ship from: the program's and the alarm plug-ins' under
// res/, the configuration plug-ins' next to their code.
const char* const kLanguageRoots[] = {"res", "src/client/plugin"};

// Every folder holding an "english" language file.
std::vector<fs::path> LanguageFolders() {
    std::vector<fs::path> folders;
    for (const char* sub : kLanguageRoots) {
        for (const auto& entry : fs::recursive_directory_iterator(kRoot + "/" + sub)) {
            if (!entry.is_regular_file() || entry.path().filename() != "english") continue;
            const std::string parent = entry.path().parent_path().filename().string();
            if (parent == "Language" || parent == "language") folders.push_back(entry.path().parent_path());
        }
    }
    return folders;
}

// The file names Lang.ini gives its languages, in number order.
std::vector<std::string> OfferedFiles() {
    std::vector<std::string> files;
    const std::optional<port::IniDocument> doc = port::IniDocument::Load(kLangIni);
    if (!doc) return files;
    const std::string* count = doc->Find("LANGUAGE", "COUNT");
    const int n = count ? port::ParseProfileInt(*count) : 1;
    for (int i = 0; i < n; ++i) {
        const std::string* file = doc->Find("FILE_NAME", "FILE" + std::to_string(i));
        files.push_back(file ? *file : std::string());
    }
    return files;
}

// What a translation must keep of a text: its format placeholders in order
// (printf conversions and the numbered "%1" kind), the line-break escapes, the
// spaces at either end and whether it has an accelerator.
struct Skeleton {
    std::vector<std::string> placeholders;
    int lineBreaks = 0;
    bool leadingSpace = false;
    bool trailingSpace = false;
    bool accelerator = false;
    bool operator==(const Skeleton&) const = default;
};

bool IsConversion(char c) { return std::string_view("diouxXsScfeEgGp%").find(c) != std::string_view::npos; }

Skeleton SkeletonOf(const std::string& text) {
    Skeleton s;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            ++s.lineBreaks;
            ++i;
            continue;
        }
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                ++i;  // "&&" is a plain '&'
            } else if (i + 1 < text.size()) {
                s.accelerator = true;
            }
            continue;
        }
        if (text[i] != '%') continue;
        size_t j = i + 1;
        while (j < text.size() && std::string_view("-+#0").find(text[j]) != std::string_view::npos) ++j;
        const size_t digitsFrom = j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        const size_t digitsTo = j;
        if (j < text.size() && text[j] == '.') {
            ++j;
            while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        }
        while (j < text.size() && std::string_view("hlz").find(text[j]) != std::string_view::npos) ++j;
        if (j < text.size() && IsConversion(text[j])) {
            s.placeholders.push_back(text.substr(i, j - i + 1));
            i = j;
        } else if (digitsFrom == i + 1 && digitsTo > digitsFrom && text[digitsFrom] != '0') {
            s.placeholders.push_back(text.substr(i, digitsTo - i));  // "%1"
            i = digitsTo - 1;
        }
    }
    s.leadingSpace = !text.empty() && text.front() == ' ';
    s.trailingSpace = !text.empty() && text.back() == ' ';
    return s;
}

std::string Describe(const Skeleton& s) {
    std::string out = "[";
    for (const std::string& p : s.placeholders) out += p + " ";
    out += "] breaks=" + std::to_string(s.lineBreaks) + " lead=" + std::to_string(s.leadingSpace) +
           " trail=" + std::to_string(s.trailingSpace) + " accel=" + std::to_string(s.accelerator);
    return out;
}

struct Text {
    std::string section;
    std::string key;
    std::string value;
};

std::vector<Text> TextsOf(const port::IniDocument& doc) {
    std::vector<Text> texts;
    for (const auto& section : doc.Sections())
        for (const auto& entry : section.entries) texts.push_back({section.name, entry.key, entry.value});
    return texts;
}

TEST(LanguageFiles, SkeletonReadsWhatTheCodeFormats) {
    struct Case {
        const char* text;
        std::vector<std::string> placeholders;
        int lineBreaks;
        bool lead, trail, accel;
    } cases[] = {
        {"Parked %d s", {"%d"}, 0, false, false, false},
        {"%s takes values from %d to %d", {"%s", "%d", "%d"}, 0, false, false, false},
        {"at %02d:%02d, %ld bytes, %-5.2f%%", {"%02d", "%02d", "%ld", "%-5.2f", "%%"}, 0, false, false, false},
        {"at most %1 rows", {"%1"}, 0, false, false, false},
        {"Daily reminder (%)", {}, 0, false, false, false},
        {"line one\\nline two\\n", {}, 2, false, false, false},
        {" Restart now?", {}, 0, true, false, false},
        {"Upload: ", {}, 0, false, true, false},
        {"&Open && save", {}, 0, false, false, true},
        {"Fish && chips", {}, 0, false, false, false},
        {"a 50% share", {}, 0, false, false, false},
    };
    for (const Case& c : cases) {
        const Skeleton s = SkeletonOf(c.text);
        EXPECT_EQ(s.placeholders, c.placeholders) << c.text;
        EXPECT_EQ(s.lineBreaks, c.lineBreaks) << c.text;
        EXPECT_EQ(s.leadingSpace, c.lead) << c.text;
        EXPECT_EQ(s.trailingSpace, c.trail) << c.text;
        EXPECT_EQ(s.accelerator, c.accel) << c.text;
    }
}

// Each translation beside each English file: read as UTF-8 by the program's ini
// reader, the same sections and keys in the same order, every text keeping the
// English text's skeleton, blank exactly where the English is blank, and short
// enough that the language object keeps it whole.
TEST(LanguageFiles, TranslationsMatchTheirEnglishFiles) {
    const std::vector<std::string> languages = OfferedFiles();
    ASSERT_FALSE(languages.empty());
    const std::vector<fs::path> folders = LanguageFolders();
    ASSERT_GE(folders.size(), 5u) << "the program's and the four plug-ins' language folders";

    for (const fs::path& folder : folders) {
        const std::string englishPath = (folder / "english").string();
        const std::optional<port::IniDocument> english = port::IniDocument::Load(englishPath);
        ASSERT_TRUE(english) << englishPath;
        const std::vector<Text> englishTexts = TextsOf(*english);
        ASSERT_FALSE(englishTexts.empty()) << englishPath;

        for (const std::string& language : languages) {
            if (language == "english" || language.empty()) continue;  // an unnamed one fails the Lang.ini test
            const std::string path = (folder / language).string();
            SCOPED_TRACE(path);
            const std::optional<port::IniDocument> doc = port::IniDocument::Load(path);
            ASSERT_TRUE(doc) << "missing translation";
            EXPECT_EQ(doc->encoding(), port::IniDocument::Encoding::Utf8) << "not valid UTF-8";
            const std::vector<Text> texts = TextsOf(*doc);

            for (size_t i = 0; i < std::max(texts.size(), englishTexts.size()); ++i) {
                if (i >= texts.size()) {
                    ADD_FAILURE() << "missing key " << englishTexts[i].key << " and what follows";
                    break;
                }
                if (i >= englishTexts.size()) {
                    ADD_FAILURE() << "extra key " << texts[i].key;
                    break;
                }
                const Text& en = englishTexts[i];
                const Text& tr = texts[i];
                if (en.section != tr.section || en.key != tr.key) {
                    ADD_FAILURE() << "entry " << i << " is [" << tr.section << "] " << tr.key << ", English has ["
                                  << en.section << "] " << en.key;
                    break;
                }
                const Skeleton want = SkeletonOf(en.value);
                const Skeleton got = SkeletonOf(tr.value);
                EXPECT_TRUE(got == want) << "key " << en.key << ": \"" << tr.value << "\" " << Describe(got)
                                         << " but \"" << en.value << "\" " << Describe(want);
                EXPECT_EQ(tr.value.empty(), en.value.empty()) << "key " << en.key;
                EXPECT_LE(port::Utf8ToWide(tr.value).size(), CLanguage::kMaxTextChars) << "key " << en.key;
            }
        }
    }
}

// The program's own reader takes the translation whole: every English number has a
// text in it.
TEST(LanguageFiles, ProgramTranslationsLoadThroughTheLanguageObject) {
    const std::string englishPath = kRoot + "/res/Language/english";
    const std::optional<port::IniDocument> english = port::IniDocument::Load(englishPath);
    ASSERT_TRUE(english);
    const port::IniDocument::Section* strings = english->FindSection("STRING");
    ASSERT_NE(strings, nullptr);
    for (const std::string& language : OfferedFiles()) {
        SCOPED_TRACE(language);
        CLanguage::ReleaseInstance();
        ASSERT_EQ(CLanguage::GetInstance()->SetLangFile(kRoot + "/res/Language/" + language), 1);
        for (const auto& entry : strings->entries) {
            if (entry.value.empty()) continue;
            std::wstring text;
            EXPECT_EQ(CLanguage::GetInstance()->LookupString(std::stoi(entry.key), text), 1) << "key " << entry.key;
        }
    }
    CLanguage::ReleaseInstance();
}

// Lang.ini: English is language 0 and the default; each language has its file in
// the program's language folder and a complete, distinct list of names.
TEST(LanguageFiles, LangIniOffersTheShippedLanguages) {
    const std::optional<port::IniDocument> doc = port::IniDocument::Load(kLangIni);
    ASSERT_TRUE(doc);
    const std::vector<std::string> files = OfferedFiles();
    ASSERT_GE(files.size(), 2u);
    EXPECT_EQ(files[0], "english");
    const std::string* current = doc->Find("LANGUAGE", "CUR_LANG");
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(port::ParseProfileInt(*current), 0);
    const std::string* only = doc->Find("CONFIG", "OnlyEnglish");
    EXPECT_TRUE(only == nullptr || port::ParseProfileInt(*only) == 0);

    for (size_t n = 0; n < files.size(); ++n) {
        EXPECT_TRUE(fs::is_regular_file(kRoot + "/res/Language/" + files[n])) << "FILE" << n << "=" << files[n];
        std::vector<std::string> names;
        for (size_t i = 0; i < files.size(); ++i) {
            const std::string* name = doc->Find("LANG" + std::to_string(n), "NAME" + std::to_string(i));
            EXPECT_TRUE(name != nullptr && !name->empty()) << "LANG" << n << " NAME" << i;
            if (name) names.push_back(*name);
        }
        for (size_t i = 0; i < names.size(); ++i)
            for (size_t j = i + 1; j < names.size(); ++j) EXPECT_NE(names[i], names[j]) << "LANG" << n;
    }
    // No file name is offered twice.
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = i + 1; j < files.size(); ++j) EXPECT_NE(files[i], files[j]);
}

// The skin styles are named in every language: the style chooser shows NAME<n+1>
// of each [STYLE<k>] of UIStyle.ini, which the skin generator writes from its
// description.
TEST(LanguageFiles, SkinStylesAreNamedInEveryLanguage) {
    std::ifstream in(kRoot + "/tools/skingen/skin.desc");
    ASSERT_TRUE(in);
    std::string block, line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside) {
            inside = line == "ini UIStyle.ini";
        } else if (line == "end") {
            break;
        } else {
            block += line + "\n";
        }
    }
    const port::IniDocument doc = port::IniDocument::Parse(block);
    const std::string* count = doc.Find("CONFIG", "UI_COUNT");
    ASSERT_NE(count, nullptr);
    const size_t languages = OfferedFiles().size();
    for (int k = 1; k <= port::ParseProfileInt(*count); ++k)
        for (size_t n = 0; n < languages; ++n) {
            const std::string* name = doc.Find("STYLE" + std::to_string(k), "NAME" + std::to_string(n + 1));
            EXPECT_TRUE(name != nullptr && !name->empty()) << "STYLE" << k << " NAME" << n + 1;
        }
}

// The operator's day: a fresh user folder gets the shipped Lang.ini, the settings
// window stores Chinese, and the next start reads the Chinese file, names the
// languages in Chinese and gives the plug-ins their Chinese files.
TEST(LanguageFiles, ChosenLanguageIsReadAtTheNextStart) {
    fdtest::TempDir program;
    fdtest::TempDir data;
    fs::copy_file(kLangIni, program.path() / "Lang.ini");
    fs::copy(kRoot + "/res/Language", program.path() / "Language", fs::copy_options::recursive);
    port::FlushProfileCache();

    fleetbase::CLangMgr& mgr = fleetbase::CLangMgr::Instance();
    mgr.SetPaths(data.path().string(), program.str());
    ASSERT_TRUE(fs::is_regular_file(data.path() / "Lang.ini")) << "the user's copy";
    EXPECT_EQ(mgr.ReadLanguage(), port::Utf8ToWide(program.str() + "Language/english"));
    std::vector<std::wstring> names;
    int selected = -1;
    mgr.GetLangNames(names, selected);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"English", L"Chinese (Simplified)"}));
    EXPECT_EQ(selected, 0);

    mgr.SaveLang(1);
    EXPECT_EQ(mgr.GetCurrentLangType(), 1);
    EXPECT_EQ(mgr.GetCurrentLangFile(), L"english") << "the change waits for the next start";

    // The next start: paths set again, the language determined again.
    mgr.SetPaths(data.path().string(), program.str());
    const std::wstring path = mgr.ReadLanguage();
    EXPECT_EQ(path, port::Utf8ToWide(program.str() + "Language/chinese"));
    EXPECT_EQ(mgr.GetCurrentLangFile(), L"chinese");
    CLanguage::ReleaseInstance();
    ASSERT_EQ(CLanguage::GetInstance()->SetLangFile(port::WideToUtf8(path)), 1);
    EXPECT_EQ(CLanguage::GetInstance()->GetString(10001), L"\u786e\u5b9a");  // OK
    EXPECT_EQ(CLanguage::GetInstance()->GetString(39003), L"\u8bed\u8a00");  // Language
    CLanguage::ReleaseInstance();

    mgr.GetLangNames(names, selected);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"\u82f1\u8bed", L"\u7b80\u4f53\u4e2d\u6587"}));
    EXPECT_EQ(selected, 1);

    // Plug-ins get their file of the current language from their own language folder.
    for (const fs::path& folder : LanguageFolders()) {
        if (folder.filename() == "Language") continue;
        const std::wstring file = mgr.GetAlarmLangLangPath(port::Utf8ToWide(folder.string()));
        EXPECT_TRUE(fs::is_regular_file(port::WideToUtf8(file))) << port::WideToUtf8(file);
    }

    // Back to English the same way.
    mgr.SaveLang(0);
    mgr.SetPaths(data.path().string(), program.str());
    EXPECT_EQ(mgr.ReadLanguage(), port::Utf8ToWide(program.str() + "Language/english"));
}

}  // namespace
