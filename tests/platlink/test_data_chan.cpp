// Data channels against the simulator: a receive channel that fetches a device
// configuration, a send channel with an in-memory source, and the connect,
// reconnect, resume and failure rules of both.
#include <gtest/gtest.h>

#include "platlink/cmd_head.h"
#include "platlink/data_chan.h"
#include "sim_data.h"
#include "test_download_session.h"

namespace {

// Collects what one channel reports. The callbacks can come from the channel's thread while the
// test polls, hence the mutex; `data` is compared directly only once the channel has been stopped.
struct MsgLog {
    std::mutex mu;
    std::vector<std::pair<int, int>> msgs;
    std::string data;
    static void OnMsg(int msg, int param, void* user) {
        auto* l = static_cast<MsgLog*>(user);
        std::lock_guard g(l->mu);
        l->msgs.push_back({msg, param});
    }
    static void OnData(void* data, int len, int type, void* user) {
        auto* l = static_cast<MsgLog*>(user);
        std::lock_guard g(l->mu);
        EXPECT_EQ(type, 16);
        l->data.append(static_cast<const char*>(data), size_t(len));
    }
    std::vector<std::pair<int, int>> Msgs() {
        std::lock_guard g(mu);
        return msgs;
    }
};

// Receives a device configuration (channel kind 4): data of inner kind 16 goes out.
class ConfigRecv : public platlink::CIDataRecvEx {
public:
    // Stopping here, and not only in the base destructor, means a running worker cannot call
    // DeliverData on an object whose derived part is already gone.
    ~ConfigRecv() override { Stop(); }
protected:
    void DeliverData(const uint8_t* inner, const uint8_t* data, size_t length) override {
        // The kind is read at offset 4 of the inner header; data of another kind is dropped
        // without a message.
        if (platlink::GetU32(inner + 4) == 16) CallData(data, length, 16);
    }
};

// Sends an in-memory source; request kind as given.
class MemorySend : public platlink::CIDataSend {
public:
    MemorySend(uint32_t kind, std::string source) : source_(std::move(source)) {
        platlink::PutU32(request_, kind);
        // The request starts with the kind, and the device id follows at offset 4.
        std::memcpy(request_ + 4, "50001", 5);
    }
    ~MemorySend() override { Stop(); }
    // Offsets in the order Position received them, one per connection, for comparison with those
    // the server recorded.
    std::vector<uint32_t> positions;
protected:
    void Position(uint32_t offset) override {
        positions.push_back(offset);
        // Clamping keeps `pos_` within the source, so an offset beyond the end makes ReadChunk
        // report the end and its subtraction cannot wrap.
        pos_ = std::min<size_t>(offset, source_.size());
    }
    bool ReadChunk(uint8_t* buf, size_t capacity, size_t& length, uint32_t& first, uint32_t& second) override {
        // False means the end, which an empty source reaches on the first call. With 20000 bytes
        // and a capacity of 4096, the lengths would be four times 4096 and then 3616, with
        // `second` running 0, 4096, 8192, 12288, 16384.
        if (pos_ >= source_.size()) return false;
        length = std::min(capacity, source_.size() - pos_);
        std::memcpy(buf, source_.data() + pos_, length);
        first = 0;
        second = uint32_t(pos_);
        pos_ += length;
        return true;
    }
    void OnPacket(uint8_t type, const uint8_t* payload, size_t length) override {
        // The length is checked before the code is read, so a short payload is never read past its
        // end.
        if (type == 18 && length >= 4) {
            const uint32_t code = platlink::GetU32(payload);
            if (code) Message(1, int(code));
            else Message(2, 0);
            SetDone();
        }
        HandleUploadResult(type, payload, length);
    }
private:
    std::string source_;
    size_t pos_ = 0;
};

class DataChannel : public fdtest::SimSession {
protected:
    void SetUp() override {
        SimSession::SetUp();
        auto& t = platlink::GetTimings();
        // Set after the base SetUp so that nothing assigned there overrides them, and before any
        // channel starts.
        t.dataRetryPauseMs = 100;
        t.dataSilenceMs = 1500;
        Login();
    }
    std::string ConfigOf(const char* idno) {
        auto fleet = fdtest::SampleFleet();
        // `idno` has to name a device of the sample fleet, because the lookup result is
        // dereferenced directly.
        return fleetsim::DeviceConfigText(*fleet.FindDevice(idno));
    }
    // Runs a receive channel until its final message.
    std::vector<std::pair<int, int>> Receive(const char* idno, MsgLog& log) {
        ConfigRecv recv;
        recv.SetRequest(idno, 4);
        recv.SetMsgCB(&log, &MsgLog::OnMsg);
        recv.SetDataCB(&log, &MsgLog::OnData);
        EXPECT_EQ(recv.Start(), 1);
        // Start and Stop return 1 only when they change something: a second Start on a running
        // channel and a second Stop both give 0.
        EXPECT_EQ(recv.Start(), 0);
        EXPECT_TRUE(fdtest::WaitFor([&] { return !log.Msgs().empty(); }, 20000));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // anything after the final message
        EXPECT_EQ(recv.Stop(), 1);
        EXPECT_EQ(recv.Stop(), 0);
        return log.Msgs();
    }
};

TEST_F(DataChannel, ReceivesTheWholeConfiguration) {
    MsgLog log;
    // On a receive channel (3, 0) is the successful end; on a send channel message 3 is progress
    // and (2, 0) is the successful end.
    EXPECT_EQ(Receive("50003", log), (std::vector<std::pair<int, int>>{{3, 0}}));
    EXPECT_EQ(log.data, ConfigOf("50003"));
    auto addr = sim->data().requests(3, 1);
    ASSERT_EQ(addr.size(), 1u);
    // The request has a fixed size, with 2 at offset 0, the kind given to SetRequest at 4 and the
    // device id at 8.
    EXPECT_EQ(addr[0].size(), 628u);
    EXPECT_EQ(platlink::GetU32(addr[0].data()), 2u);
    EXPECT_EQ(platlink::GetU32(addr[0].data() + 4), 4u);
    EXPECT_EQ(fdtest::Str(addr[0].data() + 8, 32), "50003");
}

TEST_F(DataChannel, ReceiveFailuresAndReconnects) {
    struct Case {
        const char* name;
        fleetsim::DataFaults faults;
        const char* idno;
        std::vector<std::pair<int, int>> msgs;
        bool data;
    };
    fleetsim::DataFaults again2, again1, refused, once26, twice26, error, dupEnd;
    // Result 107 is forgiven once: one occurrence still ends in (3, 0), two end in (1, 107). Error
    // 26 follows the same pattern through a reconnect, while codes 9 and 5 are passed on as they
    // are.
    again2.openResult = 107, again2.openResultTimes = 2;
    again1.openResult = 107, again1.openResultTimes = 1;
    refused.openResult = 9, refused.openResultTimes = 5;
    once26.error26Times = 1;
    twice26.error26Times = 2;
    error.errorCode = 5;
    dupEnd.duplicateEnd = true;
    const Case cases[] = {
        {"try again twice", again2, "50001", {{1, 107}}, false},
        {"try again once", again1, "50001", {{3, 0}}, true},
        {"refused", refused, "50001", {{1, 9}}, false},
        {"reconnect after 26", once26, "50001", {{3, 0}}, true},
        {"26 in both rounds", twice26, "50001", {{1, 26}}, false},
        {"error code", error, "50001", {{1, 5}}, false},
        {"unknown device", {}, "nosuch", {{1, 2}}, false},
        {"end twice", dupEnd, "50001", {{3, 0}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim->data().SetFaults(c.faults);
        MsgLog log;
        EXPECT_EQ(Receive(c.idno, log), c.msgs);
        // A failed case must deliver no bytes at all, and the doubled end must not deliver the
        // text twice.
        EXPECT_EQ(log.data, c.data ? ConfigOf("50001") : std::string());
    }
}

TEST_F(DataChannel, ReceiveWithoutServer) {
    // The login is already done, so the channel gets as far as connecting, and that failure is
    // reported as 101.
    sim->Stop();
    MsgLog log;
    EXPECT_EQ(Receive("50001", log), (std::vector<std::pair<int, int>>{{1, 101}}));
}

TEST_F(DataChannel, SendsAndResumesAtTheServersOffset) {
    std::string source(20000, 0);
    // A chunk of 4096 bytes is not a multiple of 26 letters, so one that is lost or sent twice
    // shifts the pattern by 14 letters and the comparison fails.
    for (size_t i = 0; i < source.size(); ++i) source[i] = char('a' + i % 26);
    fleetsim::DataFaults f;
    f.closeAfterBytes = 8192;  // the first connection breaks after two chunks
    sim->data().SetFaults(f);
    MsgLog log;
    MemorySend send(3, source);
    send.SetMsgCB(&log, &MsgLog::OnMsg);
    ASSERT_EQ(send.Start(), 1);
    ASSERT_TRUE(fdtest::WaitFor([&] { return !log.Msgs().empty(); }, 20000));
    EXPECT_EQ(send.Stop(), 1);
    EXPECT_EQ(log.Msgs(), (std::vector<std::pair<int, int>>{{2, 0}}));
    auto ups = sim->data().uploads();
    // One upload with two offsets means the second connection continued the first upload instead
    // of opening another.
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(std::string(ups[0].data.begin(), ups[0].data.end()), source);
    ASSERT_EQ(ups[0].offsets.size(), 2u);
    EXPECT_EQ(ups[0].offsets[0], 0u);
    // Only a lower bound, since the server may have stored more than 8192 bytes by the time it
    // breaks the connection.
    EXPECT_GE(ups[0].offsets[1], 8192u);
    EXPECT_EQ(send.positions, ups[0].offsets);
}

TEST_F(DataChannel, SendResultsProgressAndRestart) {
    struct Case {
        const char* name;
        fleetsim::DataFaults faults;
        std::vector<std::pair<int, int>> msgs;
    };
    fleetsim::DataFaults ok, zero, failed, broken, refused;
    // A progress total of zero has to be reported as 0 percent, so the three reports that normally
    // read 0, 50, 100 become 0, 0, 0.
    zero.zeroProgressTotal = true;
    failed.uploadResult = 9;
    broken.breakFirstUpload = true;  // half a packet, then the connection breaks
    refused.openResult = 12, refused.openResultTimes = 1;
    const Case cases[] = {
        {"accepted", ok, {{3, 0}, {3, 50}, {3, 100}, {2, 0}}},
        {"progress without total", zero, {{3, 0}, {3, 0}, {3, 0}, {2, 0}}},
        {"refused by the device", failed, {{3, 0}, {3, 50}, {3, 100}, {1, 9}}},
        {"stale bytes of a broken connection", broken, {{3, 0}, {3, 50}, {3, 100}, {2, 0}}},
        {"open refused", refused, {{1, 12}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim->data().SetFaults(c.faults);
        MsgLog log;
        MemorySend send(4, "");  // writes a configuration: no data, the end at once
        send.SetMsgCB(&log, &MsgLog::OnMsg);
        ASSERT_EQ(send.Start(), 1);
        ASSERT_TRUE(fdtest::WaitFor([&] {
            auto m = log.Msgs();
            // Message 3 is only progress here, so the run is over when the last message is
            // something else.
            return !m.empty() && m.back().first != 3;
        }, 20000));
        send.Stop();
        EXPECT_EQ(log.Msgs(), c.msgs);
    }
    // A finished channel started again runs again.
    sim->data().SetFaults({});
    MsgLog log;
    MemorySend send(4, "");
    send.SetMsgCB(&log, &MsgLog::OnMsg);
    for (int run = 1; run <= 2; ++run) {
        ASSERT_EQ(send.Start(), 1);
        // A run gives three progress messages and one end, so the second is complete at eight.
        // Counting keeps the first run's end from passing for the second's.
        ASSERT_TRUE(fdtest::WaitFor([&] { return log.Msgs().size() == size_t(4 * run); }, 20000));
        EXPECT_EQ(send.Stop(), 1);
    }
    EXPECT_EQ(log.Msgs().back(), std::make_pair(2, 0));
}

TEST_F(DataChannel, SendWithoutServer) {
    sim->Stop();
    // Every attempt fails without a server, so a low retry count keeps the wait short.
    platlink::SetRetryCount(1);
    MsgLog log;
    MemorySend send(4, "");
    send.SetMsgCB(&log, &MsgLog::OnMsg);
    send.Start();
    ASSERT_TRUE(fdtest::WaitFor([&] { return !log.Msgs().empty(); }, 20000));
    send.Stop();
    EXPECT_EQ(log.Msgs(), (std::vector<std::pair<int, int>>{{1, 101}}));
}

}  // namespace
