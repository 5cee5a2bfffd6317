// Stored key frames to JPEG through the decoding front, in a private temporary folder.
#include <QtGui/QImage>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "client_helpers.h"
#include "viddecoder/viddecoder.h"

namespace fdclient {

// Makes the folder on the first call and returns the same one later, as long as lstat still finds
// a real directory owned by this user; a removed folder or a symbolic link in its place leads to a
// new one. The result is empty when no folder can be made. The mutex guards the shared path.
std::string PrivateTempFolder() {
    static std::mutex mu;
    static std::string folder;
    std::lock_guard<std::mutex> lock(mu);
    struct stat st;
    if (!folder.empty() && lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid())
        return folder;
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/fleetdesk-XXXXXX";
    // mkdtemp makes the folder with owner-only access under an unguessable name
    if (!mkdtemp(tmpl.data())) return {};
    folder = tmpl;
    // at exit the folder goes when the callers took their files away
    static const bool cleanup = [] { return std::atexit([] { rmdir(folder.c_str()); }) == 0; }();
    (void)cleanup;
    return folder;
}

namespace {

// A new empty file with an unguessable name in the private folder.
std::string NewTempFile(const char* prefix, const char* suffix) {
    const std::string folder = PrivateTempFolder();
    if (folder.empty()) return {};
    std::string name = folder + "/" + prefix + "XXXXXX" + suffix;
    // The suffix length tells mkostemps where the six X end: for ".bmp" it is 4.
    const int fd = mkostemps(name.data(), int(std::strlen(suffix)), O_CLOEXEC);
    if (fd < 0) return {};
    close(fd);
    return name;
}

}  // namespace

// Returns 1 and sets jpegPath on success; the JPEG then stays on disk for the caller to remove. On
// failure it returns 0 and leaves jpegPath as it was. The file's read position is moved.
int IFrameFileToJpeg(std::FILE* file, std::string* jpegPath) {
    if (!file || !jpegPath) return 0;
    uint8_t start[4] = {};
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(start, 1, 4, file) != 4) return 0;
    // Only data that opens with the start code 00 00 00 01 goes to the decoder.
    if (!(start[0] == 0 && start[1] == 0 && start[2] == 0 && start[3] == 1)) return 0;
    VIDDEC_PlayHandle play = 0;
    if (VIDDEC_OpenPlayHandle(VIDDEC_GetDecHandle(), &play) != 0) return 0;
    int ok = 0;
    std::vector<uint8_t> data;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        // The limit of 2^30 bytes keeps the later cast to int32_t in range.
        if (size > 0 && size < (1L << 30) && std::fseek(file, 0, SEEK_SET) == 0) {
            data.resize(size_t(size));
            if (std::fread(data.data(), 1, data.size(), file) != data.size()) data.clear();
        }
    }
    if (!data.empty()) {
        const std::string bmp = NewTempFile("frame-", ".bmp");
        const std::string jpg = NewTempFile("frame-", ".jpg");
        if (!bmp.empty() && !jpg.empty() &&
            VIDDEC_IFrameToBMP(play, data.data(), int32_t(data.size()), bmp.c_str()) == 0) {
            const QImage picture(QString::fromStdString(bmp), "BMP");
            if (!picture.isNull() && picture.save(QString::fromStdString(jpg), "JPEG", 100)) {
                *jpegPath = jpg;
                ok = 1;
            }
        }
        // The bitmap is only a step on the way and goes in either case; the JPEG goes only when
        // the conversion failed.
        if (!bmp.empty()) unlink(bmp.c_str());
        if (!ok && !jpg.empty()) unlink(jpg.c_str());
    }
    VIDDEC_ClosePlayHandle(play);
    return ok;
}

}  // namespace fdclient
