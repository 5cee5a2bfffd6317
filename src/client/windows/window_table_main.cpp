// window_table [language file]: prints the table of the program's windows (how each is
// reached from the main window) as Markdown, with the language file's words.
#include <cstdio>
#include <string>

#include "client/windows/window_registry.h"
#include "foundation/language.h"

int main(int argc, char** argv) {
    const std::string file = argc > 1 ? argv[1] : FD_DEFAULT_LANG_FILE;
    if (argc > 2 || file == "-h" || file == "--help") {
        std::fprintf(stderr, "usage: window_table [language file]\n");
        return 2;
    }
    if (CLanguage::GetInstance()->SetLangFile(file) == 0) {
        std::fprintf(stderr, "window_table: cannot read the language file %s\n", file.c_str());
        return 1;
    }
    const std::string table = fdwindows::WindowTableMarkdown(
        [](int n) { return QString::fromStdWString(CLanguage::GetInstance()->GetString(n)); });
    std::fputs(table.c_str(), stdout);
    return 0;
}
