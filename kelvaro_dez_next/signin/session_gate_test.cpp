/*
 * Drives a real SessionGate and its controller against the server, clock and vault of a
 * SignInFixture. Each test gets a fresh fixture, builds the gate with makeGate() and then starts
 * the controller with initialize(). Answers marked held() stop a request halfway, so a test can
 * look at the splash or the checking layer before releaseAll() lets the controller go on.
 * homesBuilt records each call of the home builder, which tells a kept home from a rebuilt one.
 */
#include "kelvaro_dez_next/signin/session_gate.h"

#include "kelvaro_workspace/ui/kit/dez_startup_splash.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "testing/run_task.h"
#include "testing/sign_in_fixture.h"
#include "testing/test_main.h"
#include "testing/transport_later_read.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// The login of the member the fixture starts with, whose home appears as member-1 in the tests.
const QString kEmail = QLatin1String(SignInFixture::kEmail);
const QString kPassword = QLatin1String(SignInFixture::kPassword);
} // namespace

class SessionGateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SignInFixture> f;
    std::unique_ptr<DezPageStack> window;
    // Does not own the gate, which is created without a parent and handed to the window as its
    // root.
    QPointer<SessionGate> gate;
    QStringList homesBuilt; // the member of every home the builder made

    void makeGate()
    {
        window = std::make_unique<DezPageStack>();
        installDezTheme(window.get(), dezTheme(false, true));
        AuthPageOptions options;
        options.challengeViews = f->challengeViews();
        gate = new SessionGate(f->controller.get(), [this](AuthController &controller) {
            // The session can be dereferenced because refresh() calls the builder only in the
            // branch that has one.
            const QString member = controller.session()->identity.id;
            homesBuilt << member;
            auto *home = new QLabel(QStringLiteral("Home of ") + member);
            // This names the label itself; the member's id is in the name of the host around it,
            // such as home-member-1, which the tests read through parentWidget().
            home->setObjectName(QStringLiteral("home"));
            return home;
        }, options);
        window->setRoot(gate);
        window->resize(1200, 800);
        // The isVisible() checks hold only while the window itself is shown.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Opens a session on the fixture's server and writes it to the vault, as if an earlier run had
    // left it there. It has to run before initialize(), which reads the vault.
    AuthSession saveSession(const QString &member = QStringLiteral("member-1"))
    {
        const QString token = f->auth->openSession(member);
        // The expiry comes from the server's own record of the token, so the saved copy and the
        // server agree.
        const AuthSession session{SessionCredential{f->auth->cookieName, token}, AuthIdentity{member, kEmail, QString()},
                                  f->auth->sessionExpiry(token)};
        runTask(f->controller->vault().write(session.encode()));
        return session;
    }

    void signIn(const QString &email = kEmail)
    {
        runTask(f->controller->submit(QString(), email, std::nullopt, kPassword));
        QCOMPARE(f->controller->stage(), AuthStage::verified);
    }

private Q_SLOTS:
    // If this fails, QtTest runs none of the test functions.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }
    // Runs before each test function and each data row, so routes, clock and saved sessions do not
    // carry over.
    void init()
    {
        f = std::make_unique<SignInFixture>();
        QVERIFY(f->started);
        homesBuilt.clear();
    }
    void cleanup()
    {
        // The window goes first because the gate in it uses the controller, which belongs to the
        // fixture.
        window.reset();
        f.reset();
    }

    void restoreShowsTheSplashThenTheHome()
    {
        const AuthSession saved = saveSession();
        // Held back so that the restore stays unfinished while the splash is examined.
        f->server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/auth/get-session"),
                             DoubleReply::json(AuthRoutes::sessionAnswer(f->auth->members().first(), saved.credential.value,
                                                                         saved.expires))
                                 .held());
        makeGate();
        QCOMPARE(gate->shown(), SessionGate::Shown::page); // before the restore starts
        auto restoring = f->controller->initialize();
        QCOMPARE(gate->shown(), SessionGate::Shown::splash);
        QCOMPARE(gate->splash()->status(), QStringLiteral("Opening Kelvaro Dez…"));
        QVERIFY(gate->splash()->isVisible());
        // The request must have reached the server before the release, or there would be no held
        // answer to let go.
        QVERIFY(spinUntil([&] { return f->server->heldCount() == 1; }));
        f->server->releaseAll();
        runTask(std::move(restoring));
        QCOMPARE(gate->shown(), SessionGate::Shown::home);
        QCOMPARE(homesBuilt, QStringList{QStringLiteral("member-1")});
        QVERIFY(gate->home()->isVisible());
        // drop() deletes through the event loop, so the pointer clears only after some spinning.
        QVERIFY(spinUntil([&] { return !gate->splash(); })); // gone, not hidden
    }

    void nothingSavedShowsTheSignInPage()
    {
        makeGate();
        runTask(f->controller->initialize());
        QCOMPARE(gate->shown(), SessionGate::Shown::page);
        QVERIFY(gate->page()->isVisible());
        QVERIFY(homesBuilt.isEmpty());
    }

    void eachMemberGetsAHomeOfTheirOwn()
    {
        // Shares kPassword with the first member, so signIn() needs only the other email.
        f->auth->addMember(AuthMember{QStringLiteral("member-2"), QStringLiteral("kim@example.com"), kPassword,
                                      QStringLiteral("Kim"), true});
        makeGate();
        runTask(f->controller->initialize());
        signIn();
        const QPointer<QWidget> first = gate->home();
        QCOMPARE(first->parentWidget()->objectName(), QStringLiteral("home-member-1"));
        // Signing out removes the first home through the sign-in branch of refresh(), so the
        // second sign-in starts without a host.
        runTask(f->controller->signOut());
        QCOMPARE(gate->shown(), SessionGate::Shown::page);
        QVERIFY(spinUntil([&] { return !first; })); // nothing of it is kept
        signIn(QStringLiteral("kim@example.com"));
        QCOMPARE(homesBuilt, (QStringList{QStringLiteral("member-1"), QStringLiteral("member-2")}));
        QCOMPARE(gate->home()->parentWidget()->objectName(), QStringLiteral("home-member-2"));
    }

    // The rows sit on either side of the limit: 300000 ms is exactly 300 seconds and sends
    // nothing, while 301000 ms is over it and starts a check.
    void returningAfterALongAbsenceChecksTheSession_data()
    {
        QTest::addColumn<qint64>("awayMs");
        QTest::addColumn<bool>("checked");
        QTest::newRow("exactly 300 seconds") << 300000LL << false;
        QTest::newRow("301 seconds") << 301000LL << true;
    }
    void returningAfterALongAbsenceChecksTheSession()
    {
        QFETCH(qint64, awayMs);
        QFETCH(bool, checked);
        makeGate();
        runTask(f->controller->initialize());
        signIn();
        // A copy, so the prepared answer does not depend on what the controller does with its
        // session later.
        const AuthSession held = *f->controller->session();
        // Drops the requests made so far, so the count below covers only what the return to the
        // window causes.
        f->server->clearLog();
        f->server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/auth/get-session"),
                             DoubleReply::json(AuthRoutes::sessionAnswer(f->auth->members().first(), held.credential.value,
                                                                         held.expires))
                                 .held());
        QPointer<QWidget> home = gate->home();

        window->hide(); // to the tray
        // Moves the fixture's clock instead of waiting, between the hide and the show that mark
        // the absence.
        f->clock.advance(awayMs);
        window->show();
        if (!checked) {
            QVERIFY(testing::laterReadAnswered(*f->server, *f->net)); // a check sent on showing has arrived
            QCOMPARE(f->server->count(QStringLiteral("GET"), QStringLiteral("/api/auth/get-session")), 0);
            QVERIFY(home->isVisible());
            return;
        }
        QVERIFY(spinUntil([&] { return f->server->heldCount() == 1; }));
        QVERIFY(f->controller->checking());
        // The home stays underneath, not shown, while the check runs.
        QVERIFY(home);
        QVERIFY(!home->isVisible());
        QVERIFY(gate->checkingLayer()->isVisible());
        QVERIFY(gate->checkingLayer()->findChild<QWidget *>(QStringLiteral("read-view-skeleton")));
        f->server->releaseAll();
        QVERIFY(spinUntil([&] { return !f->controller->checking(); }));
        // The same pointer and a single entry in homesBuilt show that the check only covered the
        // home and did not rebuild it.
        QCOMPARE(gate->home(), home.data()); // the same home, unchanged
        QVERIFY(home->isVisible());
        QCOMPARE(homesBuilt.size(), 1);
    }

    void anEndedSessionClosesEverythingAboveTheGate()
    {
        makeGate();
        runTask(f->controller->initialize());
        signIn();
        // The signed-in home opened a page and a dialog.
        auto opening = window->push(workspacePageRoute(gate, [] { return new QLabel(QStringLiteral("Account page")); }));
        QCOMPARE(window->depth(), 2);
        // Its parent is the window, which is what closeRoutesAbove() looks for when it picks the
        // dialogs to reject.
        QPointer<QDialog> dialog = new QDialog(window.get());
        dialog->show();

        // The 401 makes the revalidation end the session, which leads refresh() to queue the
        // closing.
        f->server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/auth/get-session"), DoubleReply::json(QJsonObject(), 401));
        runTask(f->controller->revalidate()); // the server no longer knows the session
        QCOMPARE(gate->shown(), SessionGate::Shown::page);
        // The gate has switched already, but the routes close from a zero timer, so this has to
        // wait. The dialog is rejected, not deleted, hence the check that it still exists.
        QVERIFY(spinUntil([&] { return window->depth() == 1 && dialog && !dialog->isVisible(); }));
        // The gate is the root page, and popping stops there: depth goes from 2 to 1.
        QCOMPARE(window->topPage(), gate.data());
        QCOMPARE(f->controller->notice(), std::optional<QString>(QStringLiteral("Your session expired. Sign in again.")));
    }
};

DEZ_TEST_MAIN(SessionGateTest)
#include "session_gate_test.moc"
