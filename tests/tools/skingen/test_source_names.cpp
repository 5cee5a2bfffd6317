// Every picture file the program's sources name literally is one skingen draws, and
// it is in the program folder where the generated set lands. The names are read from
// the sources when the test runs, so a window that starts loading a new picture
// fails here until a description file draws it.
#include <gtest/gtest.h>

#include <QImageReader>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "desc.h"

namespace {

namespace fs = std::filesystem;

const fs::path kProgram = FD_PROGRAM_DIR;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The string literals of C++ source text, comments skipped: plain, wide, UTF and raw
// literals; character literals are stepped over so '"' opens nothing. Escapes are
// kept as written (a picture name holds none).
std::vector<std::string> StringLiterals(std::string_view src) {
    std::vector<std::string> out;
    size_t i = 0;
    const size_t n = src.size();
    while (i < n) {
        const char c = src[i];
        if (c == '/' && i + 1 < n && src[i + 1] == '/') {
            while (i < n && src[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && src[i + 1] == '*') {
            const size_t end = src.find("*/", i + 2);
            i = end == std::string_view::npos ? n : end + 2;
        } else if (c == 'R' && i + 1 < n && src[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(src[i - 1])) || src[i - 1] == '_') ||
                    src[i - 1] == 'L' || src[i - 1] == 'u' || src[i - 1] == 'U' || src[i - 1] == '8')) {
            const size_t open = src.find('(', i + 2);
            if (open == std::string_view::npos) break;
            const std::string close = ")" + std::string(src.substr(i + 2, open - i - 2)) + "\"";
            const size_t end = src.find(close, open + 1);
            if (end == std::string_view::npos) break;
            out.emplace_back(src.substr(open + 1, end - open - 1));
            i = end + close.size();
        } else if (c == '"' || c == '\'') {
            // A digit separator (1'000) is no character literal.
            if (c == '\'' && i > 0 && std::isxdigit(static_cast<unsigned char>(src[i - 1])) && i + 1 < n &&
                std::isxdigit(static_cast<unsigned char>(src[i + 1]))) {
                ++i;
                continue;
            }
            size_t j = i + 1;
            std::string text;
            while (j < n && src[j] != c && src[j] != '\n') {
                if (src[j] == '\\' && j + 1 < n) text += src[j++];
                text += src[j++];
            }
            if (c == '"') out.push_back(text);
            i = j + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// A literal that is a whole picture file name, bare or under one folder of the skin
// ("picture/loading.jpg"). Extensions alone (".png"), name parts ("_over.jpg"),
// formats ("%d-%d.jpg") and addresses with several folders are no file names.
bool IsPictureName(const std::string& s) {
    static const std::regex kName(R"(^([A-Za-z0-9][A-Za-z0-9_-]*/)?[A-Za-z0-9][A-Za-z0-9_.-]*\.(jpg|jpeg|png|bmp|gif|ico)$)",
                                  std::regex::icase);
    return std::regex_match(s, kName);
}

// Names the sources spell that are no pictures of the skin: files of the operator or
// the server kept in the user's folder, and patterns of files the program writes.
const std::map<std::string, std::string> kNotSkin = {
    {"logo.png", "the operator's own logo in the user folder"},
    {"svrlogo.png", "the server's logo, fetched into the user folder"},
    {"tempLogo.png", "the logo dialog's working copy in the user folder"},
    {"login_bg2.png", "the logo dialog's working copy in the user folder"},
    {"meger.jpg", "the end of a merged recorded picture's file name"},
};

struct Named {
    std::string name;
    std::string where;  // first source file that names it
};

std::vector<Named> NamesInSources() {
    std::map<std::string, std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(FD_SOURCE_DIR)) {
        if (!e.is_regular_file()) continue;
        const std::string ext = e.path().extension().string();
        if (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".cc") continue;
        for (const std::string& s : StringLiterals(ReadAll(e.path())))
            if (IsPictureName(s)) found.emplace(s, fs::relative(e.path(), FD_SOURCE_DIR).string());
    }
    std::vector<Named> out;
    for (auto& [name, where] : found) out.push_back({name, where});
    return out;
}

// The whole description as skingen reads it: the main file, then the further files in
// name order.
std::vector<fs::path> MoreFiles() {
    std::vector<fs::path> more;
    for (const auto& e : fs::directory_iterator(FD_SKIN_MORE_DIR))
        if (e.path().extension() == ".desc") more.push_back(e.path());
    std::sort(more.begin(), more.end());
    return more;
}

const skingen::Description& Whole() {
    static const skingen::Description d = [] {
        std::string text = ReadAll(FD_SKIN_DESC);
        for (const fs::path& p : MoreFiles()) text += "\n" + ReadAll(p);
        auto r = skingen::ParseDescription(text);
        EXPECT_TRUE(r.description) << r.error;
        return r.description.value_or(skingen::Description{});
    }();
    return d;
}

// Where the program folder holds a family's pictures, per style folder.
fs::path FolderOf(const std::string& folder, const std::string& style) {
    if (folder == "common") return kProgram / "Theme" / "Common";
    if (folder == "logo") return kProgram / "Theme" / "Logo";
    if (folder == "picture") return kProgram / "Theme" / style / "picture";
    if (folder == "res") return kProgram / "resource";
    if (folder == "app") return kProgram;
    return kProgram / "Theme" / style;
}

const char* const kStyles[] = {"Default", "Night"};

TEST(SkinSourceNames, LexerFindsLiteralsOutsideCommentsAndCharacters) {
    const std::string src = R"cpp(
// "commented.jpg" is no load
/* neither is "blocked.png" */
const char q = '"'; const char* a = "a_over.jpg";
int big = 1'000; auto b = L"wide.png"; auto c = QStringLiteral("tab.bmp");
auto d = skin + "btn_" + name + "_over.jpg"; auto e = "%d-%d.jpg"; auto f = ".png";
auto g = "picture/loading.jpg"; auto h = "product/x/install/logo.png"; auto i = "svrlogo.png.tmp";
auto j = R"x(raw.gif)x"; auto k = "say \"q.jpg\""; auto l = u8"Track_X-1.JPG";
)cpp";
    std::set<std::string> names;
    for (const std::string& s : StringLiterals(src))
        if (IsPictureName(s)) names.insert(s);
    EXPECT_EQ(names, (std::set<std::string>{"a_over.jpg", "wide.png", "tab.bmp", "picture/loading.jpg", "raw.gif",
                                            "Track_X-1.JPG"}));
}

TEST(SkinSourceNames, EveryPictureTheSourcesNameIsDrawn) {
    const std::vector<Named> named = NamesInSources();
    ASSERT_FALSE(named.empty()) << "no picture names found under " << FD_SOURCE_DIR;
    // every drawn file, by folder kind and name
    std::set<std::pair<std::string, std::string>> drawn;
    std::map<std::string, std::string> folderOf;
    for (const auto& f : Whole().families)
        for (const auto& p : f.pictures) {
            drawn.emplace(f.folder, p.file);
            folderOf.emplace(p.file, f.folder);
        }
    std::vector<std::string> missing, absent;
    std::set<std::string> seen;
    for (const Named& n : named) {
        seen.insert(n.name);
        if (kNotSkin.contains(n.name)) continue;
        const size_t slash = n.name.find('/');
        const std::string folder = slash == std::string::npos ? std::string() : n.name.substr(0, slash);
        const std::string file = slash == std::string::npos ? n.name : n.name.substr(slash + 1);
        const bool described = folder.empty() ? folderOf.contains(file) : drawn.contains({folder, file});
        if (!described) {
            missing.push_back(n.name + " (" + n.where + ")");
            continue;
        }
        // and the build put it where the program looks, in every style
        const std::string kind = folder.empty() ? folderOf.at(file) : folder;
        for (const char* style : kStyles) {
            const fs::path path = FolderOf(kind, style) / file;
            if (!fs::exists(path)) absent.push_back(path.string());
        }
    }
    EXPECT_TRUE(missing.empty()) << "named in the sources, drawn by no description file: "
                                 << ::testing::PrintToString(missing);
    EXPECT_TRUE(absent.empty()) << "described but not in the program folder: " << ::testing::PrintToString(absent);
    // The list of names that are no skin pictures stays honest: each is still named.
    for (const auto& [name, why] : kNotSkin) EXPECT_TRUE(seen.contains(name)) << name << " (" << why << ") is no longer named";
}

// skin.desc's own families are checked with the set; these are the further files'.
TEST(SkinSourceNames, FurtherFilesPicturesHaveTheirFamilySizeInEveryStyle) {
    auto main = skingen::ParseDescription(ReadAll(FD_SKIN_DESC));
    ASSERT_TRUE(main.description) << main.error;
    const auto& all = Whole().families;
    ASSERT_GE(all.size(), main.description->families.size());
    size_t checked = 0;
    for (size_t i = main.description->families.size(); i < all.size(); ++i) {
        const auto& f = all[i];
        for (const auto& p : f.pictures) {
            for (const char* style : kStyles) {
                const bool styled = f.folder == "skin" || f.folder == "picture";
                if (!styled && std::string(style) != "Default") continue;
                const fs::path path = FolderOf(f.folder, style) / p.file;
                QImageReader reader(QString::fromStdString(path.string()));
                const QImage img = reader.read();
                EXPECT_EQ(img.size(), QSize(f.width, f.height)) << path << " of family " << f.id << ": "
                                                                << reader.errorString().toStdString();
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0u);
}

}  // namespace
