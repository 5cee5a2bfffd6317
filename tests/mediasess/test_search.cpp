// File searches on the device (data channel) and on the servers (query stream),
// checked against the simulated device's catalogue of recordings; the record rules
// (dates, sizes) on their own.
#include <map>
#include <set>

#include "file_fixture.h"
#include "mediasess/file_sess.h"

using namespace filetest;
using mediasess::GPSFile;

namespace {

// The recordings of the catalogue on one day, by name.
std::map<std::string, std::shared_ptr<const fleetsim::Recording>> OnDay(
    const std::vector<std::shared_ptr<const fleetsim::Recording>>& all, int day) {
    // Keyed by name because found files are looked up by name, whatever order they arrive in. Only
    // the day of the month is compared, not month or year.
    std::map<std::string, std::shared_ptr<const fleetsim::Recording>> out;
    for (auto& r : all)
        if (r->day == day) out[r->name] = r;
    return out;
}

// Compares found files with the catalogue field by field. The count is checked first, so a missing
// or repeated record fails before the details. A failed ASSERT leaves only this helper, and the
// calling test runs on.
void ExpectMatches(const std::vector<GPSFile>& found, const std::map<std::string, std::shared_ptr<const fleetsim::Recording>>& want,
                   const std::string& dev, uint32_t location, bool serverBase) {
    ASSERT_EQ(found.size(), want.size());
    for (const auto& f : found) {
        auto it = want.find(f.name);
        ASSERT_NE(it, want.end()) << f.name;
        const auto& r = *it->second;
        EXPECT_EQ(f.devIdno, dev);
        EXPECT_EQ(f.location, location);
        EXPECT_EQ(f.year, uint32_t(r.year));
        EXPECT_EQ(f.month, uint32_t(r.month));
        EXPECT_EQ(f.day, uint32_t(r.day));
        EXPECT_EQ(f.begin, r.begin);
        EXPECT_EQ(f.end, r.end);
        EXPECT_EQ(f.size, uint32_t(r.bytes.size()));
        // Only searches on a server report where the recording starts within its stored file; for
        // the device's own files the base must be 0.
        EXPECT_EQ(f.baseOffset, serverBase ? r.base : 0u) << f.name;
        EXPECT_EQ(f.f248, uint32_t(r.channel));
    }
}

TEST_F(Platform, DeviceSearchDeliversTheDaysRecordingsOnceAndFinishes) {
    // The second round has the server send each record twice. The expected files stay the same, so
    // the session has to drop the repeats before calling back.
    for (bool duplicates : {false, true}) {
        SCOPED_TRACE(duplicates ? "server sends every record twice" : "plain");
        fleetsim::Media2Switches sw;
        sw.duplicateRecords = duplicates;
        media->sessions().SetSwitches(sw);
        MEDIASESS_HANDLE h = 0;
        ASSERT_EQ(MEDIASESS_SFOpenSrchFile(&h, "D100", 1, 1), 0);
        ASSERT_NE(h, 0u);
        Keep(h, MEDIASESS_SFCloseSearchFile);
        Files files;
        ChanMsgs msgs;
        MEDIASESS_SFSetSearchFileCB(h, &files, &Files::On);
        MEDIASESS_SFSetSearchMsgCB(h, &msgs, &ChanMsgs::On);
        int m = 0, v = 0;
        // The poll returns 1 when no message is waiting and 0 when it hands one over, leaving the
        // queue empty again after the single finish message below.
        EXPECT_EQ(MEDIASESS_SFGetSearchMsg(h, &m, &v), 1);  // nothing yet
        // Seconds 0 to 86399 span the whole day. A device search returns 1 here even though it
        // runs, while a server search returns 0 for a successful start, so callers cannot read
        // this value alike for both.
        EXPECT_EQ(MEDIASESS_SFStartSearchFile(h, 2024, 5, 1, 0, 0, 0, 86399, 0), 1);  // the channel's start
        // Message 3 marks the end of the search. The files are read only after it, as records may
        // still be arriving before.
        ASSERT_TRUE(WaitFor([&] { return msgs.Has(3); }));
        ExpectMatches(files.Get(), OnDay(Catalogue("D100"), 1), "D100", 1, false);
        ASSERT_EQ(MEDIASESS_SFGetSearchMsg(h, &m, &v), 0);
        EXPECT_EQ(std::make_pair(m, v), std::make_pair(3, 0));
        EXPECT_EQ(MEDIASESS_SFGetSearchMsg(h, &m, &v), 1);  // taken
        EXPECT_EQ(MEDIASESS_SFStopSearchFile(h), 0);
    }
}

TEST_F(Platform, DeviceSearchExtendedSendsItsOwnRequestForm) {
    MEDIASESS_HANDLE h = 0;
    ASSERT_EQ(MEDIASESS_SFOpenSrchFile(&h, "D200", 1, 2), 0);
    Keep(h, MEDIASESS_SFCloseSearchFile);
    Files files;
    ChanMsgs msgs;
    MEDIASESS_SFSetSearchFileCB(h, &files, &Files::On);
    MEDIASESS_SFSetSearchMsgCB(h, &msgs, &ChanMsgs::On);
    // The extended form gives begin and end a date each, here the same day from second 0 to 86399,
    // where the plain form has one date for both.
    EXPECT_EQ(MEDIASESS_SFStartSearchFileEx(h, 2024, 5, 2, 0, 2024, 5, 2, 86399, 7, 9, 11), 1);
    ASSERT_TRUE(WaitFor([&] { return msgs.Has(3); }));
    ExpectMatches(files.Get(), OnDay(Catalogue("D200"), 2), "D200", 1, false);
}

TEST_F(Platform, DeviceSearchOfAnUnknownDeviceFailsWithTheServersCode) {
    MEDIASESS_HANDLE h = 0;
    // Opening succeeds for a device nobody knows; the failure only comes later as message 1, whose
    // value is the code, here 3.
    ASSERT_EQ(MEDIASESS_SFOpenSrchFile(&h, "NOPE", 1, 1), 0);
    Keep(h, MEDIASESS_SFCloseSearchFile);
    ChanMsgs msgs;
    MEDIASESS_SFSetSearchMsgCB(h, &msgs, &ChanMsgs::On);
    MEDIASESS_SFStartSearchFile(h, 2024, 5, 1, 0, 0, 0, 86399, 0);
    ASSERT_TRUE(WaitFor([&] { return msgs.Has(1); }));
    EXPECT_EQ(msgs.With(1).front().second, 3);  // the data server refused the channel
}

TEST_F(Platform, ServerSearchUsesTheCommandOfLocationAndTypeAndKeepsServerFields) {
    struct Case {
        int location, type;
        uint16_t command;
    };
    // Location and type together choose the command: location 2 gives 7 or 9, location 4 gives 16
    // or 5. The request log is therefore read under the command expected for the row.
    for (const Case c : {Case{2, 1, 7}, Case{2, 2, 9}, Case{4, 1, 16}, Case{4, 2, 5}}) {
        SCOPED_TRACE(testing::Message() << "location " << c.location << " type " << c.type);
        MEDIASESS_HANDLE h = 0;
        ASSERT_EQ(MEDIASESS_SFOpenSrchFile(&h, "D100", c.location, c.type), 0);
        Keep(h, MEDIASESS_SFCloseSearchFile);
        Files files;
        ChanMsgs msgs;
        MEDIASESS_SFSetSearchFileCB(h, &files, &Files::On);
        MEDIASESS_SFSetSearchMsgCB(h, &msgs, &ChanMsgs::On);
        MEDIASESS_SFSetSearchParam(h, 77);
        // Counted beforehand so that the check below can demand exactly one new request, which
        // also shows that the refused second start sent nothing.
        const size_t before = sim->data().requests(4, c.command).size();
        // The range runs from second 28800, which is 8:00:00, to 32400 + 3599 = 35999, which is
        // 9:59:59. The two values before it and the last one are free values, picked to differ so
        // that a swap shows in the request.
        EXPECT_EQ(MEDIASESS_SFStartSearchFile(h, 2024, 5, 1, 5, 6, 8 * 3600, 9 * 3600 + 3599, 8), 0);
        EXPECT_EQ(MEDIASESS_SFStartSearchFile(h, 2024, 5, 1, 5, 6, 0, 1, 8), 1);  // worker present
        ASSERT_TRUE(WaitFor([&] { return msgs.Has(3); }));
        // The recordings of the first day, between 8:00 and 9:59:59.
        ExpectMatches(files.Get(), OnDay(Catalogue("D100"), 1), "D100", uint32_t(c.location), true);
        const auto reqs = sim->data().requests(4, c.command);
        ASSERT_EQ(reqs.size(), before + 1);
        // The body starts with the device text, ended by a zero. Values A and B stand in the
        // opposite order to the call, B at 32 and A at 36. The times take 16 bytes each from 40
        // and 56, with the hour at offset 8, the minute at 10 and the second at 12.
        const auto& body = reqs.back();
        ASSERT_EQ(body.size(), 88u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.data())), "D100");
        EXPECT_EQ(body[32], 6);   // value B
        EXPECT_EQ(body[36], 5);   // value A
        EXPECT_EQ(body[40 + 8], 8);   // begin hour
        EXPECT_EQ(body[56 + 8], 9);   // end hour
        EXPECT_EQ(body[56 + 10], 59);  // end minute
        EXPECT_EQ(body[56 + 12], 59);
        EXPECT_EQ(body[72], 8);   // value C
        EXPECT_EQ(body[76], 77);  // search parameter
        // The handle stays open until the fixture closes it, but files and msgs go out of scope
        // with this round, so the search is stopped before the callbacks' targets are gone.
        MEDIASESS_SFStopSearchFile(h);
    }
}

TEST_F(Platform, ServerSearchRefusedByTheServerEndsWithItsResult) {
    // The fault set is read, changed and written back, so other faults already set are kept.
    auto f = sim->data().faults();
    f.queryResult = 5;
    sim->data().SetFaults(f);
    MEDIASESS_HANDLE h = 0;
    ASSERT_EQ(MEDIASESS_SFOpenSrchFile(&h, "D100", 2, 1), 0);
    Keep(h, MEDIASESS_SFCloseSearchFile);
    ChanMsgs msgs;
    MEDIASESS_SFSetSearchMsgCB(h, &msgs, &ChanMsgs::On);
    const size_t before = sim->data().requests(4, 7).size();
    MEDIASESS_SFStartSearchFile(h, 2024, 5, 1, 0, 0, 0, 86399, 0);
    ASSERT_TRUE(WaitFor([&] { return msgs.Has(1); }));
    EXPECT_EQ(msgs.With(1).front().second, 5);
    EXPECT_EQ(sim->data().requests(4, 7).size(), before + 1);  // a refusal is not repeated
}

TEST_F(Platform, ServerSearchOnANamedServerAsksItsAddressAndSendsNoSessionText) {
    MEDIASESS_HANDLE h = 0;
    ASSERT_EQ(MEDIASESS_SFOpenSrchFile(&h, "D100", 4, 1), 0);
    Keep(h, MEDIASESS_SFCloseSearchFile);
    Files files;
    ChanMsgs msgs;
    MEDIASESS_SFSetSearchFileCB(h, &files, &Files::On);
    MEDIASESS_SFSetSearchMsgCB(h, &msgs, &ChanMsgs::On);
    // The named server is the simulator itself, so its own request log shows what the search asked
    // there.
    MEDIASESS_SFSetRealServer(h, "127.0.0.1", sim->port(), 0);
    MEDIASESS_SFStartSearchFile(h, 2024, 5, 2, 0, 0, 0, 86399, 0);
    ASSERT_TRUE(WaitFor([&] { return msgs.Has(3); }));
    EXPECT_EQ(files.Get().size(), OnDay(Catalogue("D100"), 2).size());
    EXPECT_FALSE(sim->data().requests(3, 18).empty());
}

TEST_F(Platform, SearchHandlesOfOtherLocationsAndBadHandles) {
    // The start value shows that the open writes the handle: for location 3 it returns 0 and still
    // gives handle 0. A caller must check the handle as well as the result.
    MEDIASESS_HANDLE h = 123;
    EXPECT_EQ(MEDIASESS_SFOpenSrchFile(&h, "D100", 3, 1), 0);
    EXPECT_EQ(h, 0u);
    // Zero and the highest value both have to be refused with 1 by searches and downloads alike.
    // The download start is refused with no file record given at all.
    for (MEDIASESS_HANDLE bad : {MEDIASESS_HANDLE(0), MEDIASESS_HANDLE(0xFFFFFFFFu)}) {
        int m, v;
        EXPECT_EQ(MEDIASESS_SFStartSearchFile(bad, 2024, 5, 1, 0, 0, 0, 1, 0), 1);
        EXPECT_EQ(MEDIASESS_SFGetSearchMsg(bad, &m, &v), 1);
        EXPECT_EQ(MEDIASESS_SFSetSearchParam(bad, 1), 1);
        EXPECT_EQ(MEDIASESS_SFCloseSearchFile(bad), 1);
        EXPECT_EQ(MEDIASESS_DFStartDownFile(bad, nullptr, "/tmp/x"), 1);
        EXPECT_EQ(MEDIASESS_DFCloseDownFile(bad), 1);
    }
}

TEST(SearchRecords, DeviceDatesFollowTheYearByte) {
    // In these rows a zero year byte puts the request's whole date in place of the record's, so 0,
    // 3, 4 becomes 2023-07-09. From 50 up only the year comes from the request, and 50, 3, 4
    // becomes 2023-03-04. The values 24 and 49 are counted from 2000.
    struct Case {
        uint8_t y, m, d;
        uint32_t year, month, day;
    };
    // Request date 2023-07-09.
    for (const Case c : {Case{0, 3, 4, 2023, 7, 9}, Case{50, 3, 4, 2023, 3, 4}, Case{99, 12, 31, 2023, 12, 31},
                         Case{24, 5, 1, 2024, 5, 1}, Case{49, 1, 2, 2049, 1, 2}}) {
        mediasess::RecvFileRecord r;
        r.name = "n";
        r.yearByte = c.y, r.monthByte = c.m, r.dayByte = c.d;
        r.u240 = 999;
        r.u308 = 4;
        const GPSFile f = mediasess::DeviceRecordFile(r, "DEV", 2023, 7, 9, false);
        EXPECT_EQ(f.year, c.year) << int(c.y);
        EXPECT_EQ(f.month, c.month) << int(c.y);
        EXPECT_EQ(f.day, c.day) << int(c.y);
        EXPECT_EQ(f.baseOffset, 0u);  // device files have no base
        EXPECT_EQ(f.location, 1u);
        // The server form has none of these substitutions: byte 99 gives 2099 and byte 0 gives
        // 2000. It also takes base and location from the record, 999 and 4, where the device form
        // sets 0 and 1.
        const GPSFile s = mediasess::ServerRecordFile(r, "DEV");
        EXPECT_EQ(s.year, 2000u + c.y);
        EXPECT_EQ(s.baseOffset, 999u);
        EXPECT_EQ(s.location, 4u);
    }
}

TEST(SearchRecords, SizeInKilobytesOnlyWhenAsked) {
    mediasess::RecvFileRecord r;
    // 11263 bytes are one short of 11 KB and come out as 10, so the division rounds down.
    r.size = 10 * 1024 + 1023;
    EXPECT_EQ(mediasess::DeviceRecordFile(r, "D", 2024, 1, 1, true).size, 10u);
    EXPECT_EQ(mediasess::DeviceRecordFile(r, "D", 2024, 1, 1, false).size, r.size);
    // A type or location without a server command gives -1; location 1 is the device itself, which
    // is searched over its own channel.
    EXPECT_EQ(mediasess::ServerSearchCommand(2, 3), -1);
    EXPECT_EQ(mediasess::ServerSearchCommand(1, 1), -1);
}

}  // namespace
