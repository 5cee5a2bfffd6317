// The file download object on its own against fleetsim: idle answers, and span
// reports raised before the span window is set are delivered once it is.
#include "client/record/down_file.h"
#include "record_fixture.h"

using namespace fdrecord;
using rectest::RecordPage;

TEST_F(RecordPage, DownFileIdleAnswers) {
    CDownFile d(2);
    int pos = -1;
    EXPECT_EQ(d.Stop(), 0);
    EXPECT_EQ(d.GetFlowRate(), 0);
    EXPECT_EQ(d.GetDownPercent(pos), 1);
    EXPECT_EQ(pos, -1);
}

TEST_F(RecordPage, SpanReportBeforeItsWindowIsSetIsDelivered) {
    std::vector<int> codes;
    portui::CWnd sink;
    ASSERT_TRUE(sink.Create(nullptr, QRect(0, 0, 10, 10), 0, portui::WS_POPUP));
    sink.MapMessage(WM_PLAYBACK_NOTIFY, [&](portui::WPARAM w, portui::LPARAM) {
        codes.push_back(int(w));
        return portui::LRESULT(0);
    });
    // a recording the server does not have: the session fails at once
    _tagGPSFile f;
    std::strcpy(f.szFileName, "no-such-file.grec");
    std::strcpy(f.szVehiIDNO, "D10");
    f.nYear = date_.year, f.nMonth = date_.month, f.nDay = date_.day;
    f.nBeginSecond = 100, f.nEndSecond = 200;
    CDownFile d(2);
    ASSERT_EQ(d.StartSpan(f, home_.str() + "span.grec", 0, 100000), 1);
    ASSERT_TRUE(uitest::RunUntil([&] { return d.PendingSpanReports() > 0; }, 30000)) << "the failure came first";
    const int held = d.PendingSpanReports();
    d.SetSpanNotify(sink.GetSafeHwnd(), WM_PLAYBACK_NOTIFY);
    uitest::RunPosted(500);
    ASSERT_GE(int(codes.size()), held) << "the held reports arrive with the window";
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), kSpanFailed);
    d.Stop();
    sink.DestroyWindow();
}
