// File downloads against the simulated media server: whole files, a broken
// connection resumed at the local file's length, a local file that already holds
// the beginning, base offsets, misplaced data and failures.
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "file_fixture.h"
#include "foundation/end_elsewhere.h"
#include "temp_dir.h"

using namespace filetest;
using mediasess::GPSFile;

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The file record a search would give for a recording.
std::vector<uint8_t> RecordOf(const fleetsim::Recording& r, uint32_t location) {
    const auto rec = fleetsim::FileRecord(r, location);
    const auto parsed = mediasess::ParseRecvFileRecord(rec.data(), rec.size());
    GPSFile f = location == 1 ? mediasess::DeviceRecordFile(*parsed, r.device, 2024, 5, 1, false)
                              : mediasess::ServerRecordFile(*parsed, r.device);
    std::vector<uint8_t> out(mediasess::kGPSFileSize);
    mediasess::EncodeGPSFile(f, out.data());
    return out;
}

class Download : public Platform {
protected:
    MEDIASESS_HANDLE Open() {
        MEDIASESS_HANDLE h = 0;
        EXPECT_EQ(MEDIASESS_DFOpenDownFile(&h, 0), 0);
        EXPECT_NE(h, 0u);
        MEDIASESS_DFSetDFileMsgCB(h, &msgs, &ChanMsgs::On);
        return Keep(h, MEDIASESS_DFCloseDownFile);
    }
    fdtest::TempDir dir;
    ChanMsgs msgs;
};

TEST_F(Download, WholeFilesArriveByteExactWithProgress) {
    // A device file (no base) and a server file whose data starts at a base offset.
    for (size_t k : {size_t(0), size_t(1)}) {
        const auto rec = Catalogue("D100").at(k);
        SCOPED_TRACE(rec->name);
        const uint32_t location = k == 0 ? 1 : 2;
        ASSERT_EQ(rec->base, k == 0 ? 0u : 4096u);
        ChanMsgs local;
        MEDIASESS_HANDLE h = Open();
        MEDIASESS_DFSetDFileMsgCB(h, &local, &ChanMsgs::On);
        const std::string path = dir.path().string() + "/whole" + std::to_string(k) + ".grec";
        const auto file = RecordOf(*rec, location);
        ASSERT_EQ(MEDIASESS_DFStartDownFile(h, file.data(), path.c_str()), 0);
        EXPECT_EQ(MEDIASESS_DFStartDownFile(h, file.data(), path.c_str()), 1);  // running
        ASSERT_TRUE(WaitFor([&] { return local.Has(3); }));
        EXPECT_FALSE(local.Has(1));
        const auto progress = local.With(4);
        ASSERT_FALSE(progress.empty());
        for (size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i].second, progress[i - 1].second);
        EXPECT_LE(size_t(progress.back().second), rec->bytes.size());
        int rate = -1;
        EXPECT_EQ(MEDIASESS_DFGetFlowRate(h, &rate), 0);
        EXPECT_GE(rate, 0);
        EXPECT_EQ(MEDIASESS_DFStopDownFile(h), 0);
        EXPECT_EQ(ReadAll(path), rec->bytes);
    }
}

TEST_F(Download, ABrokenConnectionResumesAtTheLocalLength) {
    const auto rec = Catalogue("D200").at(0);
    fleetsim::Media2Switches sw;
    sw.downCloseAfter = 20000;
    media->sessions().SetSwitches(sw);
    MEDIASESS_HANDLE h = Open();
    const std::string path = dir.path().string() + "/broken.grec";
    const auto file = RecordOf(*rec, 1);
    ASSERT_EQ(MEDIASESS_DFStartDownFile(h, file.data(), path.c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return msgs.Has(3) || msgs.Has(1); }));
    EXPECT_FALSE(msgs.Has(1));
    MEDIASESS_DFStopDownFile(h);
    EXPECT_EQ(ReadAll(path), rec->bytes);
    const auto resumes = media->sessions().stats().downResumes;
    ASSERT_EQ(resumes.size(), 2u);
    EXPECT_EQ(resumes[0], 0u);
    EXPECT_GE(resumes[1], 20000u);  // what the local file held when the channel connected again
    EXPECT_LT(resumes[1], rec->bytes.size());
}

TEST_F(Download, ALocalFileWithTheBeginningIsResumed) {
    const auto rec = Catalogue("D100").at(1);  // base 4096
    const std::string path = dir.path().string() + "/partial.grec";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(rec->bytes.data()), 5000);
    }
    MEDIASESS_HANDLE h = Open();
    const auto file = RecordOf(*rec, 2);
    ASSERT_EQ(MEDIASESS_DFStartDownFile(h, file.data(), path.c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return msgs.Has(3); }));
    MEDIASESS_DFStopDownFile(h);
    EXPECT_EQ(ReadAll(path), rec->bytes);
    EXPECT_EQ(media->sessions().stats().downResumes.back(), 5000u);
}

TEST_F(Download, AGapIsFetchedAgainAndMisplacedDataFails) {
    const auto rec = Catalogue("D100").at(1);  // base 4096
    ASSERT_GT(rec->bytes.size(), 3u * 4096);
    {
        // One piece never arrives: the channel asks again from the local length.
        SCOPED_TRACE("a lost piece");
        fleetsim::Media2Switches sw;
        sw.downSkipAt = 8192;
        media->sessions().SetSwitches(sw);
        ChanMsgs local;
        MEDIASESS_HANDLE h = Open();
        MEDIASESS_DFSetDFileMsgCB(h, &local, &ChanMsgs::On);
        const std::string path = dir.path().string() + "/gap.grec";
        const auto file = RecordOf(*rec, 2);
        ASSERT_EQ(MEDIASESS_DFStartDownFile(h, file.data(), path.c_str()), 0);
        ASSERT_TRUE(WaitFor([&] { return local.Has(3) || local.Has(1); }));
        EXPECT_FALSE(local.Has(1));
        MEDIASESS_DFStopDownFile(h);
        EXPECT_EQ(ReadAll(path), rec->bytes);
        const auto resumes = media->sessions().stats().downResumes;
        ASSERT_GE(resumes.size(), 2u);
        EXPECT_EQ(resumes.back(), 8192u);
    }
    struct Case {
        const char* what;
        int64_t shift;
    };
    // A server that misplaces every piece: never a file with a hole reported complete.
    for (const Case c : {Case{"a gap of 1000 bytes", 1000}, Case{"64 MiB beyond the end", 64 << 20},
                         Case{"below the base", -100}}) {
        SCOPED_TRACE(c.what);
        fleetsim::Media2Switches sw;
        sw.downOffsetShift = c.shift;
        media->sessions().SetSwitches(sw);
        ChanMsgs local;
        MEDIASESS_HANDLE h = Open();
        MEDIASESS_DFSetDFileMsgCB(h, &local, &ChanMsgs::On);
        const std::string path = dir.path().string() + "/shift" + std::to_string(c.shift + 100) + ".grec";
        const auto file = RecordOf(*rec, 2);
        ASSERT_EQ(MEDIASESS_DFStartDownFile(h, file.data(), path.c_str()), 0);
        ASSERT_TRUE(WaitFor([&] { return local.Has(3) || local.Has(1); }));
        ASSERT_TRUE(local.Has(1));
        EXPECT_FALSE(local.Has(3));
        EXPECT_EQ(local.With(1).front().second, 102);
        MEDIASESS_DFStopDownFile(h);
        EXPECT_FALSE(Exists(path));  // nothing was written, the empty file is gone
    }
}

// A peer that goes on sending past the file's size: what lies past the size is
// never written (a peer sending 64 MiB more would fill the disk) and the download
// ends failed, holding the file's own bytes.
TEST_F(Download, DataPastTheFilesSizeIsNotWritten) {
    for (size_t k : {size_t(0), size_t(1)}) {
        const auto rec = Catalogue("D100").at(k);
        SCOPED_TRACE(rec->name);
        fleetsim::Media2Switches sw;
        sw.downPastSize = 1 << 20;
        media->sessions().SetSwitches(sw);
        ChanMsgs local;
        MEDIASESS_HANDLE h = Open();
        MEDIASESS_DFSetDFileMsgCB(h, &local, &ChanMsgs::On);
        const std::string path = dir.path().string() + "/past" + std::to_string(k) + ".grec";
        const auto file = RecordOf(*rec, k == 0 ? 1 : 2);
        ASSERT_EQ(MEDIASESS_DFStartDownFile(h, file.data(), path.c_str()), 0);
        ASSERT_TRUE(WaitFor([&] { return local.Has(3) || local.Has(1); }));
        ASSERT_TRUE(local.Has(1));
        EXPECT_EQ(local.With(1).front().second, 102);
        MEDIASESS_DFStopDownFile(h);
        EXPECT_EQ(ReadAll(path), rec->bytes);
    }
}

TEST_F(Download, ClosedFromItsOwnMessage) {
    // The first progress message closes the download: its channel thread is the
    // caller, so the download ends on another thread (the sanitizers watch).
    struct Closer {
        MEDIASESS_HANDLE h = 0;
        std::atomic<int> result{-1};
        static void On(int m, int, void* u) {
            auto* c = static_cast<Closer*>(u);
            int none = -1;
            if (m == 4 && c->result.load() == -1) c->result.compare_exchange_strong(none, MEDIASESS_DFCloseDownFile(c->h));
        }
    };
    auto closer = std::make_unique<Closer>();
    const auto rec = Catalogue("D100").at(0);
    ASSERT_EQ(MEDIASESS_DFOpenDownFile(&closer->h, 0), 0);
    MEDIASESS_DFSetDFileMsgCB(closer->h, closer.get(), &Closer::On);
    const std::string path = dir.path().string() + "/closed.grec";
    const auto file = RecordOf(*rec, 1);
    ASSERT_EQ(MEDIASESS_DFStartDownFile(closer->h, file.data(), path.c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return closer->result.load() != -1; }));
    EXPECT_EQ(closer->result.load(), 0);
    foundation::DrainEndElsewhere();
    EXPECT_EQ(MEDIASESS_DFStopDownFile(closer->h), 1);  // the handle is gone
}

TEST_F(Download, FailuresAndStops) {
    // A file the device does not have: the server's failure code; the empty local
    // file is removed by the stop.
    GPSFile missing;
    missing.name = "missing.grec";
    missing.devIdno = "D100";
    missing.location = 1;
    std::vector<uint8_t> file(mediasess::kGPSFileSize);
    mediasess::EncodeGPSFile(missing, file.data());
    MEDIASESS_HANDLE h = Open();
    const std::string path = dir.path().string() + "/missing.grec";
    ASSERT_EQ(MEDIASESS_DFStartDownFile(h, file.data(), path.c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return msgs.Has(1); }));
    EXPECT_EQ(msgs.With(1).front().second, 2);
    int m = 0, v = 0;
    EXPECT_EQ(MEDIASESS_DFGetDFileMsg(h, &m, &v), 0);
    EXPECT_EQ(std::make_pair(m, v), std::make_pair(1, 2));
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(MEDIASESS_DFStopDownFile(h), 0);
    EXPECT_FALSE(Exists(path));

    // A local file that cannot be opened refuses the start.
    const std::string bad = dir.path().string() + "/no/such/folder/x.grec";
    EXPECT_EQ(MEDIASESS_DFStartDownFile(h, file.data(), bad.c_str()), 1);
}

}  // namespace
