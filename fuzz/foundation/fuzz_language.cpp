// Language files from outside: any bytes handed to SetLangFile, then lookups.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "foundation/language.h"

namespace {

char gFolder[] = "/tmp/fuzz_language-XXXXXX";

void RemoveFolder() {
    unlink((std::string(gFolder) + "/a.ini").c_str());
    unlink((std::string(gFolder) + "/b.ini").c_str());
    rmdir(gFolder);
}

std::string MakeFolder() {
    if (mkdtemp(gFolder) == nullptr) abort();
    atexit(&RemoveFolder);
    return std::string(gFolder) + "/";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = MakeFolder();
    static int turn = 0;
    // Two names in turn: setting the current path again would change nothing.
    const std::string path = folder + (turn++ % 2 == 0 ? "a.ini" : "b.ini");
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    CLanguage* lang = CLanguage::GetInstance();
    lang->SetLangFile(path);
    for (int id = -2; id < 40; ++id) {
        std::wstring text = lang->GetString(id);
        if (text.size() > CLanguage::kMaxTextChars) abort();
    }
    // Numbers taken from the input itself.
    for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
        int32_t id;
        memcpy(&id, data + i, sizeof id);
        std::wstring text;
        lang->LookupString(id, text);
        if (text.size() > CLanguage::kMaxTextChars) abort();
    }
    return 0;
}
