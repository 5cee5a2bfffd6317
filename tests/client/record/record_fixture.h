/*
 * Builds a working recording page for each test and takes it down again. SetUp loads the client's
 * fleet, starts the servers, points the media library at them, and only then creates the page;
 * TearDown closes the page before the servers it talks to. Tests act through the condition and
 * result panes and can compare what they show with the recording held on the server side. Message
 * tips are collected and answered by a hook instead of being displayed.
 */
#pragma once
// The recording page against an in-process simulator: a small fleet in the common
// library (vehicle 1 "Van 1" with device "D10" of two channels) and the same fleet in
// fleetsim with its dated recording catalogue, the media session library pointed at
// it, the language file of the source tree and a private data root.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "client/controls/dlg_loading.h"
#include "client/controls/msg_tip.h"
#include "client/record/dlg_rec_search.h"
#include "client/record/rec_ui_util.h"
#include "devtree_fixture.h"
#include "fleetsim_support.h"
#include "foundation/language.h"
#include "media_server.h"
#include "mediasess/mediasess.h"
#include "port/ui/testing/uitest.h"
#include "recordings.h"
#include "server.h"

namespace rectest {

// Has to describe the same vehicle as the LoadFleet call in SetUp: id 1, "Van 1", one online
// device with two channels. Change both together, or the page will ask for something the simulator
// does not have.
inline fleetsim::Fleet SimFleet() {
    fleetsim::Fleet f;
    fleetsim::Vehicle v;
    v.id = 1;
    v.idno = fdtest::Idno(1);
    v.name = "Van 1";
    fleetsim::Device d;
    d.idno = fdtest::DevIdno(1);
    d.channels.resize(2);
    d.online = true;
    v.devices.push_back(d);
    f.vehicles.push_back(v);
    return f;
}

// A file that cannot be opened gives an empty string, just like an empty file. Binary mode keeps
// the bytes unchanged.
inline std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class RecordPage : public fdtest::DevTreeTest {
protected:
    // The media library is started once for the suite, while its server address and session are
    // set again for each test.
    static void SetUpTestSuite() { MEDIASESS_Initialize(0); }
    static void TearDownTestSuite() {
        MEDIASESS_UnInitialize();
        fdtest::KeepLoadedModules();
    }
    void SetUp() override {
        fdtest::DevTreeTest::SetUp();
        CLanguage::GetInstance()->SetLangFile(std::string(FD_SOURCE_DIR) + "/res/Language/english");
        fdtest::LoadFleet({{1, 0, "Fleet"}}, {{1, "Van 1", 1, 2, true}});
        // A failed assertion leaves SetUp early and skips the test body, but TearDown still runs,
        // so it must cope with a page that was never made.
        ASSERT_TRUE(fdtest::StartSimWithMedia(SimFleet(), sim_, media_));
        // The date is stored once so the catalogue and the tests agree even if midnight passes
        // during a run.
        date_ = fleetsim::TodayDate();
        media_->sessions().UseDatedCatalogue(date_);
        // File searches sent to the simulator are answered from the media server's catalogue.
        sim_->data().SetFileSearchHook(
            [this](uint16_t c, const std::vector<uint8_t>& b) { return media_->sessions().ServerSearch(c, b); });
        MEDIASESS_SetDirSvr("127.0.0.1", sim_->port());
        MEDIASESS_SetSession("SESSION0001");
        // The hook holds this fixture's pointer, so TearDown removes it. A test sets tipAnswer_
        // beforehand to choose the reply.
        fdclient::SetMsgTipHookForTesting([this](const QString& text, const QString&, int) {
            tips_.push_back(text);
            return tipAnswer_;
        });
        ASSERT_TRUE(frame_.Create(nullptr, QRect(0, 0, 1200, 800), 0, portui::WS_POPUP));
        OpenPage();
    }
    void TearDown() override {
        // The page is a child of frame_ and goes first.
        ClosePage();
        frame_.DestroyWindow();
        fdclient::SetMsgTipHookForTesting(nullptr);
        uitest::ClearModalScripts();
        media_.reset();
        sim_.reset();
        fdtest::DevTreeTest::TearDown();
    }
    void OpenPage() {
        page_ = std::make_unique<fdrecord::CDlgRecSearch>(&frame_);
        ASSERT_TRUE(page_->Create(fdrecord::CDlgRecSearch::IDD, &frame_));
        page_->MoveWindow(0, 0, 1200, 800);
        page_->ShowWindow(portui::SW_SHOW);
    }
    // Can be called repeatedly, so a test may close the page itself, or reopen it with OpenPage,
    // before TearDown.
    void ClosePage() {
        if (page_ && page_->GetSafeHwnd()) page_->DestroyWindow();
        page_.reset();
    }
    // The reference is good only while the page exists; fetch it again after reopening.
    fdrecord::CDlgRecSearchCondition& Cond() { return *page_->GetSearchCondition(); }
    fdrecord::CDlgRecSearchInfo& Info() { return *page_->GetSearchInfo(); }
    // Runs a search of the whole day for vehicle 1 and waits for its end.
    bool SearchAndWait() {
        Cond().SetSearchDevice(fleetbase::VehicleId(1), -1);
        Cond().OnSearch();
        // False means the search was still running after 30 seconds.
        return uitest::RunUntil([&] { return !Cond().IsSearching(); }, 30000);
    }
    std::shared_ptr<const fleetsim::Recording> SimRecording(const std::string& name) {
        return media_->sessions().Find(fdtest::DevIdno(1), name);
    }

    std::unique_ptr<fleetsim::Server> sim_;
    std::unique_ptr<fleetsim::MediaServer> media_;
    fleetsim::CatalogueDate date_;
    portui::CWnd frame_;
    std::unique_ptr<fdrecord::CDlgRecSearch> page_;
    std::vector<QString> tips_;
    int tipAnswer_ = portui::IDOK;
};

}  // namespace rectest
