// A stored key frame to JPEG through the decoding front: the JPEG lands in the private
// temporary folder and nothing else stays behind, also on failure.
#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "client/controls/client_helpers.h"
#include "mediasess/mediasess.h"
#include "port/ui/testing/uitest.h"
#include "support/temp_dir.h"
#include "viddecoder/viddecoder.h"

using namespace fdclient;
namespace fs = std::filesystem;

namespace {

// The first access unit of a fixture clip ("FDCL", then size, key flag and bytes).
std::vector<uint8_t> FirstUnit(const std::string& name) {
    std::ifstream in(fdtest::DataDir() + "video/" + name, std::ios::binary);
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (f.size() < 12 || f[0] != 'F' || f[1] != 'D' || f[2] != 'C' || f[3] != 'L') return {};
    const uint32_t n = f[4] | f[5] << 8 | f[6] << 16 | uint32_t(f[7]) << 24;
    if (n > f.size() - 12) return {};
    return {f.begin() + 12, f.begin() + 12 + long(n)};
}

std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    return out;
}

class IFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        uitest::App();
        ASSERT_NE(VIDDEC_Initialize(0), 0u);  // the player beside this program
        ASSERT_NE(MEDIASESS_GetDecHandle(0), 0u);
    }
    std::FILE* Open(const std::vector<uint8_t>& bytes) {
        path_ = dir_.write("frame.264", std::string(bytes.begin(), bytes.end()));
        file_ = std::fopen(path_.c_str(), "rb");
        return file_;
    }
    void TearDown() override {
        if (file_) std::fclose(file_);
    }
    fdtest::TempDir dir_;
    std::string path_;
    std::FILE* file_ = nullptr;
};

}  // namespace

TEST_F(IFrameTest, KeyFrameBecomesAJpegInThePrivateFolder) {
    const auto unit = FirstUnit("h264_96x64.clip");
    ASSERT_GE(unit.size(), 4u);
    ASSERT_EQ(unit[3], 1);
    std::string jpeg;
    ASSERT_EQ(IFrameFileToJpeg(Open(unit), &jpeg), 1);
    const std::string folder = PrivateTempFolder();
    EXPECT_EQ(fs::path(jpeg).parent_path().string(), folder);
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);  // nobody else can read or plant files there
    QImage picture(QString::fromStdString(jpeg), "JPEG");
    EXPECT_EQ(picture.size(), QSize(96, 64));
    // only the JPEG stays: the intermediate bitmap is gone
    EXPECT_EQ(Files(folder), std::vector<std::string>{fs::path(jpeg).filename().string()});
    // a second conversion gets a name of its own
    std::string second;
    ASSERT_EQ(IFrameFileToJpeg(file_, &second), 1);
    EXPECT_NE(second, jpeg);
    fs::remove(jpeg);
    fs::remove(second);
}

TEST_F(IFrameTest, FailuresLeaveNothingBehind) {
    const std::string folder = PrivateTempFolder();
    ASSERT_FALSE(folder.empty());
    const auto before = Files(folder);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> junk = {0, 0, 0, 1};
    junk.resize(500, 0x5A);
    const Case cases[] = {
        {"three-byte start code", {0, 0, 1, 0x65, 1, 2, 3}},
        {"shorter than a start code", {0, 0}},
        {"start code and junk", junk},
    };
    for (const Case& c : cases) {
        std::string jpeg = "unchanged";
        EXPECT_EQ(IFrameFileToJpeg(Open(c.bytes), &jpeg), 0) << c.name;
        EXPECT_EQ(jpeg, "unchanged");
        std::fclose(file_);
        file_ = nullptr;
        EXPECT_EQ(Files(folder), before) << c.name;
    }
    std::string jpeg;
    EXPECT_EQ(IFrameFileToJpeg(nullptr, &jpeg), 0);
}
