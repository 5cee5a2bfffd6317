// A colour file of arbitrary bytes loaded into the colour table in both palettes,
// and the bytes read as one colour value.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fleetbase/ui/ui_manager.h"
#include "port/codepage.h"
#include "port/ini.h"

namespace {

// One folder serves the whole process, and the returned path ends in a slash so that a file name
// can be appended. The inner path is static because the exit handler captures nothing, and it is
// built before the handler is registered so that it still exists when the handler runs.
std::string Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/fuzz_ui_colors.XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) std::abort();
        static const std::string path = made;
        std::atexit([] { std::filesystem::remove_all(path); });
        return path + "/";
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fleetbase::ui::CUIManager;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (CUIManager::ParseColor(bytes) > 0xFFFFFFu) std::abort();

    const std::string folder = Folder();
    {
        std::ofstream out(folder + "color_config.ini", std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    // The same path is rewritten for each input, so without the flush the table could be filled
    // from the previous input's cached file.
    port::FlushProfileCache();
    CUIManager& table = CUIManager::Instance();
    table.Initialize(port::Utf8ToWide(folder));
    // Palette 1 comes last, so it is the one loaded when the lookups below run.
    for (int palette : {2, 1}) {
        table.LoadPalette(palette);
        for (int c = 0; c < fleetbase::ui::kColorCount; ++c)
            if (table.Get(fleetbase::ui::Color(c)) > 0xFFFFFFu) std::abort();
    }
    // The range starts at -1 to try a number below zero as well.
    for (int n = -1; n <= 21; ++n) table.GetUIColor(n);
    return 0;
}
