// Boxes with a length limit in the program's windows: what the operator pastes past
// the limit is refused whole, never cut, and the box says so in the program's language.
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include "app_fixture.h"
#include "client/app/client_app.h"
#include "port/ui/controls.h"

namespace {

using fdapptest::AppFixture;

class TipWatch : public QObject {
public:
    explicit TipWatch(QString& shown) : shown_(shown) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && o->inherits("QTipLabel"))
            if (auto* label = qobject_cast<QLabel*>(o)) shown_ = label->text();
        return false;
    }

private:
    QString& shown_;
};

using fdapptest::SampleFleet;

TEST_F(AppFixture, ALimitedBoxRefusesAPasteThatDoesNotFitAndSaysSo) {
    StartSim(SampleFleet());
    fdapp::CTavoClientApp::LoadLanguage();  // as the program loads its language
    fdapp::IMainWindowWatch* watch = this;
    auto main = std::make_unique<fdapp::CCorvanaDlg>(nullptr, watch);
    fdapp::LoginPrefill p;
    p.server = QStringLiteral("127.0.0.1");
    p.port = sim->port();
    p.user = QStringLiteral("admin");
    main->SetPrefill(p);
    uitest::ScriptNextModal([](portui::CDialog&) {}, 60000);
    struct Seen {
        int limit = 0;
        QString before, after, said;
    };
    std::vector<Seen> seen;
    // the tip the operator sees, caught as it shows (the window's own focus changes
    // may take it down again before a look afterwards)
    QString shownTip;
    TipWatch tipWatch{shownTip};
    qApp->installEventFilter(&tipWatch);
    bool done = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!login || done) return;
        done = true;
        // the password box and the user box, each pasted into past its limit
        for (UINT id : {1013u, 1384u}) {
            auto* box = dynamic_cast<portui::CEdit*>(login->GetDlgItem(id));
            auto* line = box ? qobject_cast<QLineEdit*>(box->widget()) : nullptr;
            if (!line || box->GetLimitText() <= 0) continue;
            Seen s;
            s.limit = box->GetLimitText();
            line->setText(QStringLiteral("ab"));
            line->setFocus();
            line->end(false);
            s.before = line->text();
            shownTip.clear();
            line->insert(QString(s.limit, QLatin1Char('x')));
            uitest::RunPosted();
            s.after = line->text();
            s.said = shownTip;
            seen.push_back(s);
        }
        login->PostMessage(portui::WM_COMMAND, 1003, 0);
    });
    poll.start(50);
    ASSERT_TRUE(main->Create(fdapp::IDD_MAIN_WINDOW, nullptr));
    ASSERT_TRUE(uitest::RunUntil([&] { return !main->m_hWnd; }, 30000));
    poll.stop();
    qApp->removeEventFilter(&tipWatch);
    ASSERT_FALSE(seen.empty()) << "no limited box in the login window";
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.limit);
        EXPECT_EQ(s.after, s.before) << "the paste was cut in or the text lost";
        EXPECT_EQ(s.said, Text(90049).replace(QStringLiteral("%d"), QString::number(s.limit)));
    }
    login = nullptr;
}

}  // namespace
