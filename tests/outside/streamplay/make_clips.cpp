// Writes the video fixtures of tests/data/video (run once; the files are kept).
#include <cstdio>
#include <string>

#include "clip_encoder.h"

// Takes the output directory from the first argument, or the current one, and stops with 1 at the
// first clip that fails to open or encode.
int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    const struct { const char* encoder; const char* name; } clips[] = {{"libx264", "h264_96x64.clip"},
                                                                       {"libx265", "h265_96x64.clip"}};
    for (const auto& c : clips) {
        // A key interval of 5 puts key pictures at 0 and 5, positions the seek tests count on.
        const auto units = fdclip::Encode(c.encoder, 96, 64, 10, 5);
        const auto bytes = fdclip::Pack(units);
        FILE* f = std::fopen((dir + "/" + c.name).c_str(), "wb");
        if (!f || units.empty()) return 1;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        std::printf("%s: %zu units, %zu bytes\n", c.name, units.size(), bytes.size());
    }
    return 0;
}
