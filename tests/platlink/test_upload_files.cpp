// Uploads and device upgrades against the simulator, the device configuration
// read, and the recognition of device upgrade files on small crafted files.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "device_transfers.h"
#include "platlink/md5.h"
#include "platlink/upgrade_file.h"
#include "temp_dir.h"
#include "test_download_session.h"

namespace {

using fdtest::Str;
using fdtest::U32;

// The temporary stream closes at the end of its statement, so the bytes are on file before the
// path is returned. Binary mode keeps line ends and zero bytes unchanged.
std::string WriteFile(const std::string& dir, const std::string& name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Writes the lowest byte first whatever the host's byte order: 0x20120905 becomes 05 09 12 20.
std::string Le32(uint32_t v) {
    std::string s(4, 0);
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char(v >> (8 * i));
    return s;
}

// Kind 1 marks a recognised upgrade file and 3 everything else. The contents decide first in some
// cases and the file name in others, and both also shape the name that is reported.
TEST(UpgradeFile, RecognitionRules) {
    fdtest::TempDir dir;
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
        uint32_t kind;
        std::string expected;
    };
    const std::string pad92(92, 'x');
    // The .sw case has 4 + 996 bytes, so its extension gives way to "_1000". The VRT name counts 8
    // + 34 + 10 + 3 = 55 characters and yields the ten before ".UP" plus the file length 5. One
    // character less makes it an ordinary name, cut to 31 characters so that the terminator fits
    // in 32 bytes. Strings with zero bytes carry an explicit length, since they would otherwise
    // end at the first zero.
    const Case cases[] = {
        {"magic 1 keeps the name", "fw_v2.bin", Le32(0xC9B3BED6) + pad92, 1, "fw_v2.bin"},
        {"magic 2 and a .sw name", ".sw_abc.bin", Le32(0x20120905) + std::string(996, 'x'), 1, ".sw_abc_1000"},
        {"magic but shorter than 92 bytes", "short.bin", Le32(0x20120905) + "abc", 3, "short.bin"},
        {"name behind a second magic", "any.bin", Le32(0xAABBCCDD) + std::string("DEV-FW-77\0junk", 14), 1, "DEV-FW-77"},
        {"55-character VRT name", "VRT5820_" + std::string(34, 'a') + "0123456789.UP", "plain", 1, "0123456789_5"},
        {"VRT name one character short", "VRT5820_" + std::string(33, 'a') + "0123456789.UP", "plain", 3,
         "VRT5820_" + std::string(23, 'a')},
        {"Y3 head gives hex", "cfg.bin", std::string("\x80\x01\x02\x03Y3\xfe\xff", 8) + "tail", 3, "800102035933feff"},
        {"0x15 '5' head gives hex", "cfg.bin", std::string("\x00\x00\x00\x00\x15" "5\x00\x01", 8), 3, "0000000015350001"},
        {"anything else", "notes.txt", "hello", 3, "notes.txt"},
        {"empty file", "empty.bin", "", 3, "empty.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteFile(dir.path().string(), c.file, c.bytes);
        PLATLINK_UpgradeFileInfo info;
        // Filling with 0x7f makes a field that the call leaves unset show up as a wrong value
        // instead of passing as zero.
        std::memset(&info, 0x7f, sizeof info);
        ASSERT_EQ(PLATLINK_GetDevUpgradeFileInfo(path.c_str(), &info), 0);
        EXPECT_EQ(info.uKind, c.kind);
        EXPECT_EQ(info.uLength, c.bytes.size());
        EXPECT_EQ(Str(reinterpret_cast<uint8_t*>(info.szName), 32), c.expected);
    }
    // A file that cannot be read counts as empty.
    PLATLINK_UpgradeFileInfo info;
    // The name contains ".sw", yet the kind is 3: without readable contents there is no magic, and
    // the name alone is not enough.
    PLATLINK_GetDevUpgradeFileInfo((dir.path().string() + "/missing.sw_x.bin").c_str(), &info);
    EXPECT_EQ(info.uKind, 3u);
    EXPECT_EQ(info.uLength, 0u);
    // The wide path is converted to UTF-8, where U+00E9 becomes the bytes C3 A9, and the directory
    // part is dropped. The file need not exist for its name to be reported.
    std::wstring wide = L"/nonexistent/\u00e9t\u00e9.bin";
    PLATLINK_GetDevUpgradeFileInfoW(wide.c_str(), &info);
    EXPECT_EQ(std::string(info.szName), "\xc3\xa9t\xc3\xa9.bin");
}

// Collects what the callbacks deliver. The tests pass its address as the user pointer, so it has
// to outlive the transfer, and the mutex lets callbacks add entries while a test polls Final.
struct UpLog {
    std::mutex mu;
    std::vector<std::pair<int, int>> msgs;
    std::string data;
    static void OnMsg(int msg, int param, void* user) {
        auto* l = static_cast<UpLog*>(user);
        std::lock_guard g(l->mu);
        l->msgs.push_back({msg, param});
    }
    // Pieces are joined in order of arrival, so data ends up as the whole text.
    static void OnData(void* data, int len, int, void* user) {
        auto* l = static_cast<UpLog*>(user);
        std::lock_guard g(l->mu);
        l->data.append(static_cast<const char*>(data), size_t(len));
    }
    // Message 3 is progress and may repeat; any other number, such as 2 for success or 1 for a
    // refusal, ends the transfer. An empty log is not final.
    bool Final() {
        std::lock_guard g(mu);
        return !msgs.empty() && msgs.back().first != 3;
    }
};

class Upload : public fdtest::SimSession {
protected:
    void SetUp() override {
        SimSession::SetUp();
        // Set after the base SetUp so that the 100 ms stand, and before Login.
        platlink::GetTimings().dataRetryPauseMs = 100;
        Login();
    }
    fdtest::TempDir dir;
};

// Runs four ways of opening an upload through the same steps, then compares the bytes and the
// request block that the server kept. The kind in the table is the first number of that block and
// has nothing to do with uKind: the upgrade case sends 1 although param.dat is no recognised
// upgrade file.
TEST_F(Upload, FilesReachTheServerWithTheirBlocks) {
    std::string content(10000, 0);
    // As 31 is odd, 256 bytes in a row are all different, so a lost or swapped byte changes the
    // content.
    for (size_t i = 0; i < content.size(); ++i) content[i] = char(i * 31);
    const std::string path = WriteFile(dir.path().string(), "param.dat", content);
    struct Case {
        const char* name;
        std::function<int(PLATLINK_HANDLE*)> open;
        uint32_t kind;
        std::function<void(const std::vector<uint8_t>&)> check;
    };
    PLATLINK_UpgradeFileInfo info{};
    PLATLINK_GetDevUpgradeFileInfo(path.c_str(), &info);
    // The 0xAB filling tells the caller's bytes from those the library writes into the record: the
    // file length at offset 64 and the MD5 text at 68.
    std::vector<uint8_t> record(232, 0xAB);
    const Case cases[] = {
        {"parameter file", [&](PLATLINK_HANDLE* h) { return PLATLINK_ULOpenDevParamFile(h, path.c_str()); }, 3,
         [&](const std::vector<uint8_t>& b) { EXPECT_EQ(U32(b.data() + 40), 10000u); }},
        {"upgrade file", [&](PLATLINK_HANDLE* h) { return PLATLINK_ULOpenDevUpgradeFile(h, &info, path.c_str()); }, 1,
         [&](const std::vector<uint8_t>& b) { EXPECT_EQ(Str(b.data() + 40, 32), "param.dat"); }},
        {"file with its MD5", [&](PLATLINK_HANDLE* h) { return PLATLINK_ULOpenFile2SvrMD5(h, path.c_str(), 7); }, 6,
         [&](const std::vector<uint8_t>& b) {
             // The fields follow each other without gaps: name at 40, length at 40 + 128 = 168,
             // MD5 text at 172 and the caller's number at 172 + 64 = 236. The name goes without
             // its directory.
             EXPECT_EQ(Str(b.data() + 40, 128), "param.dat");
             EXPECT_EQ(U32(b.data() + 168), 10000u);
             EXPECT_EQ(Str(b.data() + 172, 64), platlink::Md5Hex(content));
             EXPECT_EQ(U32(b.data() + 236), 7u);
         }},
        {"file with a record", [&](PLATLINK_HANDLE* h) {
             int r = PLATLINK_ULOpenFile2SvrMD5Ex(h);
             // Path and record are attached to the handle that the open call has just filled in,
             // so this has to come second.
             PLATLINK_ULSetFileInfoMD5Ex(*h, path.c_str(), record.data());
             return r;
         }, 7, [&](const std::vector<uint8_t>& b) {
             EXPECT_EQ(b[40], 0xAB);
             EXPECT_EQ(U32(b.data() + 40 + 64), 10000u);
             EXPECT_EQ(Str(b.data() + 40 + 68, 40), platlink::Md5Hex(content).substr(0, 39));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server keeps the uploads of earlier cases, so the new one is found by count. The
        // file ID follows the same count, starting at 1.
        const size_t before = sim->data().uploads().size();
        UpLog log;
        PLATLINK_HANDLE h = 0;
        ASSERT_EQ(c.open(&h), 0);
        // Set before the start, or the first progress message could be missed.
        PLATLINK_ULSetUploadMsgCB(h, &log, &UpLog::OnMsg);
        ASSERT_EQ(PLATLINK_ULStartUpload(h), 0);
        EXPECT_EQ(PLATLINK_ULStartUpload(h), 1);
        ASSERT_TRUE(fdtest::WaitFor([&] { return log.Final(); }, 20000));
        EXPECT_EQ(log.msgs.back(), std::make_pair(2, 0));
        EXPECT_EQ(log.msgs.front(), std::make_pair(3, 0));
        ASSERT_GE(log.msgs.size(), 4u);  // progress for each of the three chunks
        // The third message comes after two of the three chunks. 81 fits chunks of 4096 bytes:
        // 8192 * 100 / 10000 is 81.92, cut to 81.
        EXPECT_EQ(log.msgs[2], std::make_pair(3, 81));
        char name[256];
        unsigned first = 1, id = 0;
        EXPECT_EQ(PLATLINK_ULGetDestFileName(h, &first, name), 0);
        EXPECT_EQ(std::string(name), "upload_10000.bin");
        EXPECT_EQ(PLATLINK_ULGetDestFileID(h, &id), 0);
        EXPECT_EQ(id, unsigned(before + 1));
        EXPECT_EQ(PLATLINK_ULStopUpload(h), 0);
        // A second stop finds nothing left to stop and returns 1. The handle itself stays valid
        // until it is closed, which is why name and ID can be read after the transfer ended.
        EXPECT_EQ(PLATLINK_ULStopUpload(h), 1);
        EXPECT_EQ(PLATLINK_ULCloseUpload(h), 0);
        auto ups = sim->data().uploads();
        ASSERT_EQ(ups.size(), before + 1);
        EXPECT_EQ(std::string(ups.back().data.begin(), ups.back().data.end()), content);
        EXPECT_EQ(U32(ups.back().request.data()), c.kind);
        c.check(ups.back().request);
    }
}

TEST_F(Upload, RefusalMissingFileAndSmallFile) {
    fleetsim::DataFaults f;
    // The server now answers the upload with 17. The client passes that number on as the parameter
    // of message 1, after the opening progress of 0.
    f.uploadResult = 17;
    sim->data().SetFaults(f);
    const std::string small = WriteFile(dir.path().string(), "small.bin", std::string(100, 'q'));
    UpLog log;
    PLATLINK_HANDLE h = 0;
    PLATLINK_ULOpenDevParamFile(&h, small.c_str());
    PLATLINK_ULSetUploadMsgCB(h, &log, &UpLog::OnMsg);
    ASSERT_EQ(PLATLINK_ULStartUpload(h), 0);
    ASSERT_TRUE(fdtest::WaitFor([&] { return log.Final(); }, 20000));
    EXPECT_EQ(log.msgs, (std::vector<std::pair<int, int>>{{3, 0}, {1, 17}}));
    PLATLINK_ULCloseUpload(h);

    PLATLINK_ULOpenDevParamFile(&h, (dir.path().string() + "/missing.bin").c_str());
    // A missing file shows at the start, not at the open. As nothing was started, the stop fails
    // too.
    EXPECT_EQ(PLATLINK_ULStartUpload(h), 1);
    EXPECT_EQ(PLATLINK_ULStopUpload(h), 1);
    PLATLINK_ULCloseUpload(h);
    EXPECT_EQ(PLATLINK_ULStartUpload(0), 1);
    PLATLINK_ULOpenFile2SvrMD5(&h, (dir.path().string() + "/missing.bin").c_str(), 1);  // block empty but for the kind
    PLATLINK_ULCloseUpload(h);
}

// Start and stop return 1 on success and 0 when repeated, the reverse of the ULStartUpload family,
// while the open calls still return 0 on success.
TEST_F(Upload, DeviceActionsReportProgressAndResult) {
    PLATLINK_UpgradeFileInfo info{};
    // Copies four characters without a terminator; the zero-initialised info supplies it.
    std::memcpy(info.szName, "fw_1", 4);
    info.uKind = 1;
    info.uLength = 1234;
    struct Case {
        const char* name;
        std::function<int(PLATLINK_HANDLE*)> open;
        // Plain function pointers let both kinds of action share one loop although each has its
        // own set of exported calls.
        int (*setMsg)(PLATLINK_HANDLE, void*, FUNUploadMsgCB);
        int (*start)(PLATLINK_HANDLE);
        int (*stop)(PLATLINK_HANDLE);
        uint32_t kind;
        std::function<void(const std::vector<uint8_t>&)> check;
    };
    // A firmware upgrade is carried out by the device's transfer model (progress in
    // quarters, the upgrade file's name kept per device).
    {
        SCOPED_TRACE("upgrade");
        UpLog log;
        PLATLINK_HANDLE h = 0;
        ASSERT_EQ(PLATLINK_DUOpenDevUpgrade(&h, "50001", &info, 3, "now"), 0);
        PLATLINK_DUSetDevUpMsgCB(h, &log, &UpLog::OnMsg);
        EXPECT_EQ(PLATLINK_DUStartDevUpgrade(h), 1);
        EXPECT_EQ(PLATLINK_DUStartDevUpgrade(h), 0);
        ASSERT_TRUE(fdtest::WaitFor([&] { return log.Final(); }, 20000));
        EXPECT_EQ(log.msgs, (std::vector<std::pair<int, int>>{{3, 25}, {3, 50}, {3, 75}, {3, 100}, {2, 0}}));
        EXPECT_EQ(PLATLINK_DUStopDevUgprade(h), 1);
        EXPECT_EQ(PLATLINK_DUStopDevUgprade(h), 0);
        PLATLINK_ULCloseUpload(h);
        // The records are kept per device and outside this fixture's server object, so the last
        // entry is the one to look at.
        const auto done = fleetsim::Transfers("50001");
        ASSERT_FALSE(done.empty());
        EXPECT_EQ(done.back().kind, 2u);
        EXPECT_EQ(done.back().upgradeName, "fw_1");
        EXPECT_EQ(done.back().result, 0);
    }
    // No local file is read here; the request block carries all the arguments. The number before
    // the final text argument or, for the configuration, before "cfg" lands at offset 36 in both
    // cases.
    const Case cases[] = {
        {"file onto a device", [](PLATLINK_HANDLE* h) { return PLATLINK_DUOpenDevUploadFile(h, "50001", 102, "dev_areas.xml", 4, "t"); },
         PLATLINK_DUSetDevUploadFileMsgCB, PLATLINK_DUStartDevUploadFile, PLATLINK_DUStopDevUploadFile, 5,
         [](const std::vector<uint8_t>& b) {
             EXPECT_EQ(U32(b.data() + 368), 102u);
             EXPECT_EQ(Str(b.data() + 372, 32), "dev_areas.xml");
             EXPECT_EQ(U32(b.data() + 36), 4u);
         }},
        {"device configuration", [](PLATLINK_HANDLE* h) { return PLATLINK_ULOpenSetDevCfg(h, "50001", 9, "cfg"); },
         PLATLINK_ULSetSetDCfgMsgCB, PLATLINK_ULStartSetDevCfg, PLATLINK_ULStopSetDevCfg, 4,
         [](const std::vector<uint8_t>& b) {
             EXPECT_EQ(U32(b.data() + 36), 9u);
             EXPECT_EQ(Str(b.data() + 40, 260), "cfg");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpLog log;
        PLATLINK_HANDLE h = 0;
        ASSERT_EQ(c.open(&h), 0);
        c.setMsg(h, &log, &UpLog::OnMsg);
        EXPECT_EQ(c.start(h), 1);
        EXPECT_EQ(c.start(h), 0);
        ASSERT_TRUE(fdtest::WaitFor([&] { return log.Final(); }, 20000));
        // Progress comes in halves here, unlike the quarters of the upgrade above.
        EXPECT_EQ(log.msgs, (std::vector<std::pair<int, int>>{{3, 0}, {3, 50}, {3, 100}, {2, 0}}));
        EXPECT_EQ(c.stop(h), 1);
        EXPECT_EQ(c.stop(h), 0);
        PLATLINK_ULCloseUpload(h);
        auto ups = sim->data().uploads();
        ASSERT_FALSE(ups.empty());
        EXPECT_EQ(U32(ups.back().request.data()), c.kind);
        c.check(ups.back().request);
    }
}

// The start and stop results follow the device actions: 1 the first time, 0 when repeated. The
// configuration itself arrives through the data callback, so both callbacks are set before the
// start.
TEST_F(Upload, DeviceConfigurationRead) {
    UpLog log;
    PLATLINK_HANDLE h = 0;
    ASSERT_EQ(PLATLINK_DLOpenGetDevCfg(&h, "50001"), 0);
    PLATLINK_DLSetGetDCfgMsgCB(h, &log, &UpLog::OnMsg);
    PLATLINK_DLSetGetDCfgDataCB(h, &log, &UpLog::OnData);
    EXPECT_EQ(PLATLINK_DLStartGetDevCfg(h), 1);
    EXPECT_EQ(PLATLINK_DLStartGetDevCfg(h), 0);
    ASSERT_TRUE(fdtest::WaitFor([&] { return !log.msgs.empty(); }, 20000));
    EXPECT_EQ(PLATLINK_DLStopGetDevCfg(h), 1);
    EXPECT_EQ(PLATLINK_DLStopGetDevCfg(h), 0);
    PLATLINK_DLCloseGetDevCfg(h);
    // The read reports progress 0 and no closing message, so waiting for UpLog::Final would run
    // into the timeout.
    EXPECT_EQ(log.msgs, (std::vector<std::pair<int, int>>{{3, 0}}));
    // The expected text comes from a new sample fleet and the simulator's own formatter, so a
    // change to the sample data needs no edit here.
    auto fleet = fdtest::SampleFleet();
    EXPECT_EQ(log.data, fleetsim::DeviceConfigText(*fleet.FindDevice("50001")));
    // Handle 0 gets the same 1 as a successful start, so the result alone does not tell the two
    // apart.
    EXPECT_EQ(PLATLINK_DLStartGetDevCfg(0), 1);
}

}  // namespace
