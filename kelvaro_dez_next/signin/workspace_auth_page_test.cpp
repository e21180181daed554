/*
 * Drives the sign-in page against a local server double and checks what it sends, what it shows
 * and what the store ends up holding. A new store, server and set of auth routes stands ready
 * before each test, so a test adjusts the routes first and builds the page afterwards. Replies
 * arrive through the event loop, so tests spin until settings, a request count or a mode appears,
 * while checks right after a click cover what the page decides on its own. The challenge view is
 * scripted, and the test itself posts the token.
 */
#include "kelvaro_dez_next/signin/workspace_auth_page.h"

#include "kelvaro_dez_next/webview/scripted_challenge_view.h"
#include "kelvaro_dez_next/webview/web_engine_challenge_view.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/shell/dez_shell.h"
#include "platform/dez_origin.h"
#include "testing/routes/auth_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// Serves as the registered member's password and as the text searched for in the vault writes, so
// both uses must share this one string.
const QString kPassword = QStringLiteral("correct horse battery");

// The name must belong to a label below root, since the result of the search is dereferenced at
// once.
QString textOf(QWidget *root, const char *name)
{
    return root->findChild<DezText *>(QLatin1String(name))->text();
}

QLineEdit *edit(QWidget *root, const char *name)
{
    return root->findChild<QLineEdit *>(QLatin1String(name));
}

QPushButton *submitButton(QWidget *root)
{
    return root->findChild<QPushButton *>(QStringLiteral("auth-submit"));
}
} // namespace

class WorkspaceAuthPageTest : public QObject {
    Q_OBJECT

public:
    // Qt Test's hook for setup that has to come before the application object; being static, it
    // needs no test instance.
    static void initMain() { WebEngineChallengeView::prepareApplication(); }

private:
    std::unique_ptr<StoreFixture> f;
    // Built on f->server, so it must go before the fixture does.
    std::unique_ptr<AuthRoutes> auth;
    // Holds one entry for each view the factory made, newest last. The pointers are guarded
    // because ownership goes to the caller of the factory; an entry turns null once its view is
    // deleted.
    QList<QPointer<ScriptedChallengeView>> scripted;

    workspace::AuthPageOptions options()
    {
        workspace::AuthPageOptions result;
        result.challengeViews = [this] {
            auto view = std::make_unique<ScriptedChallengeView>();
            // The raw pointer is noted before the unique_ptr is handed over, as the test has no
            // other way to reach the view.
            scripted.append(view.get());
            return view;
        };
        result.challengeStepLimitMs = 1000;
        return result;
    }
    // An empty name leaves the name field untouched, which is what the sign-in tests want; only
    // sign-up passes one.
    void fill(QWidget *page, const QString &email, const QString &password, const QString &name = {})
    {
        if (!name.isEmpty())
            edit(page, "auth-name")->setText(name);
        edit(page, "auth-email")->setText(email);
        edit(page, "auth-password")->setText(password);
    }
    // A result of 0 shows that the page refused the input itself and no request reached the
    // server.
    int sent(const QString &path) const { return f->server.count(QStringLiteral("POST"), path); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<StoreFixture>();
        QVERIFY(f->started);
        // The origin has to name this fixture's server before a page is built; the recovery test
        // expects the same origin in its redirect address.
        DezOrigin::set(f->server.origin());
        auth = std::make_unique<AuthRoutes>(f->server);
        auth->cookieName = QStringLiteral("better-auth.session_token");
        auth->cookieAttributes = QByteArrayLiteral("Path=/; HttpOnly");
        auth->addMember(AuthMember{QStringLiteral("m1"), QStringLiteral("mira@example.com"), kPassword, QStringLiteral("Mira")});
        f->server.route(QStringLiteral("GET"), QStringLiteral("/api/account"),
                        [](const LoggedRequest &) {
                            return DoubleReply::json(QJsonObject{
                                {QStringLiteral("profile"), QJsonObject{{QStringLiteral("email"), QStringLiteral("mira@example.com")}}},
                                {QStringLiteral("member"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Mira")}}}});
                        });
        // Drops the entries of the previous test, so a non-empty list means that the current page
        // has created a view.
        scripted.clear();
    }
    void cleanup()
    {
        auth.reset();
        f.reset();
    }

    // The first row sits exactly on both limits, and each of the others misses just one: 979 fails
    // on width alone, 599 on height alone.
    void arrangement_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("wide");
        QTest::newRow("980 by 600") << QSize(980, 600) << true;
        QTest::newRow("979 wide") << QSize(979, 600) << false;
        QTest::newRow("599 high") << QSize(1200, 599) << false;
    }
    void arrangement()
    {
        QFETCH(QSize, size);
        QFETCH(bool, wide);
        QCOMPARE(workspace::AuthPage::wideArrangement(size, 0), wide);
        // 450 visible plus 150 of keyboard gives 600, the least height that still counts as wide.
        QVERIFY(workspace::AuthPage::wideArrangement(QSize(980, 450), 150)); // an open keyboard counts back
    }

    void signInHandsTheSessionToTheStoreAndKeepsNoPassword()
    {
        DezPageStack stack;
        auto *root = new QWidget;
        stack.setRoot(root);
        stack.resize(1000, 700);
        stack.show();
        // The outer optional is empty until the coroutine has finished; the inner one is its
        // answer, true after a sign-in and none when the member went back.
        std::optional<std::optional<bool>> answer;
        // The lambda captures nothing and takes everything as parameters, because those are kept
        // in the coroutine's frame. Captures would live in the temporary lambda, which is gone by
        // the time the coroutine resumes.
        RunningTask opening([](QWidget *root, DezStore *store, workspace::AuthPageOptions o,
                               std::optional<std::optional<bool>> *answer) -> QCoro::Task<> {
            *answer = co_await showDezSignIn(root, store, o);
        }(root, f->store.get(), options(), &answer));
        QVERIFY(spinUntil([&] { return stack.depth() == 2; }));
        auto *page = qobject_cast<workspace::AuthPage *>(stack.topPage());
        QVERIFY(page);
        // Submitting before the settings have arrived is refused, so the click has to wait for
        // them.
        QVERIFY(spinUntil([&] { return page->settings().has_value(); }));
        QVERIFY(page->wide());
        QCOMPARE(textOf(page, "auth-heading"), QStringLiteral("Welcome back."));
        // The blanks and the capital M are deliberate: the request checked below carries the
        // address without the blanks but with its case unchanged, and still signs in the member
        // registered in lower case.
        fill(page, QStringLiteral(" Mira@example.com "), kPassword);
        QTest::mouseClick(submitButton(page), Qt::LeftButton);
        // The route closes during this step, so the checks that follow read the stack, the store
        // and the server, no longer the page.
        QVERIFY(opening.finish());
        QCOMPARE(answer, std::optional<std::optional<bool>>(std::optional<bool>(true)));
        QCOMPARE(stack.depth(), 1);
        QVERIFY(f->store->signedIn());
        const QJsonObject body = f->server.requests(QStringLiteral("/api/auth/sign-in/email")).first().json();
        QCOMPARE(body.value(u"email").toString(), QStringLiteral("Mira@example.com"));
        QCOMPARE(body.value(u"rememberMe"), QJsonValue(true));
        // Only the session is kept: the password is in no store of the device.
        QCOMPARE(f->vault->written.size(), 1);
        QVERIFY(!f->vault->written.first().contains(kPassword));
        for (const QString &written : f->tradingVault->written)
            QVERIFY(!written.contains(kPassword));
    }

    void signUpFollowsEmailVerification_data()
    {
        QTest::addColumn<bool>("verification");
        QTest::addColumn<bool>("cookie");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("signedIn");
        // Here the settings ask for verification while the routes' own signUpNeedsVerification is
        // off. The page must follow its settings and leave the store signed out.
        QTest::newRow("verification required") << true << true << "One step closer." << "" << false;
        QTest::newRow("no verification: signed in") << false << true << "Create your Dez account" << "" << true;
        QTest::newRow("no verification, no cookie")
            << false << false << "Create your Dez account" << "Your account is ready. Please verify your email, then sign in."
            << false;
    }
    void signUpFollowsEmailVerification()
    {
        QFETCH(bool, verification);
        QFETCH(bool, cookie);
        QFETCH(QString, heading);
        QFETCH(QString, error);
        QFETCH(bool, signedIn);
        auth->settings.insert(QStringLiteral("emailVerificationRequired"), verification);
        auth->signUpNeedsVerification = !cookie;
        f->server.route(QStringLiteral("GET"), QStringLiteral("/api/account"), DoubleReply::json(QJsonObject{
            {QStringLiteral("profile"), QJsonObject{{QStringLiteral("email"), QStringLiteral("new@example.com")}}}}));
        workspace::AuthPage page(f->store.get(), options());
        // The page stands alone without a route to close, so the spy takes the route's place in
        // noticing the signal.
        QSignalSpy accepted(&page, &workspace::AuthPage::signedIn);
        QVERIFY(spinUntil([&] { return page.settings().has_value(); }));
        page.findChild<QPushButton *>(QStringLiteral("auth-toggle"))->click();
        QCOMPARE(page.mode(), workspace::AuthPage::Mode::signUp);
        fill(&page, QStringLiteral("new@example.com"), QStringLiteral("short"), QStringLiteral(" New Member "));
        submitButton(&page)->click();
        QCOMPARE(sent(QStringLiteral("/api/auth/sign-up/email")), 0); // too short
        // Has 13 characters with the blank and the exclamation mark, so it passes the length check
        // without probing its exact limit.
        edit(&page, "auth-password")->setText(QStringLiteral("twelve chars!"));
        submitButton(&page)->click();
        // The server counts the request before the page has dealt with the reply, so the wait also
        // needs busy() to fall. Asking for exactly 1 shows as well that the short password never
        // went out.
        QVERIFY(spinUntil([&] { return sent(QStringLiteral("/api/auth/sign-up/email")) == 1 && !page.busy(); }));
        QCOMPARE(textOf(&page, "auth-heading"), heading);
        QCOMPARE(page.error(), error);
        QCOMPARE(accepted.size(), signedIn ? 1 : 0);
        QCOMPARE(f->store->signedIn(), signedIn);
        QCOMPARE(f->server.requests(QStringLiteral("/api/auth/sign-up/email")).first().json().value(u"name").toString(),
                 QStringLiteral("New Member"));
    }

    void challengeIsRequiredAndRenewedAfterEveryAttempt()
    {
        auth->settings.insert(QStringLiteral("verificationRequired"), true);
        workspace::AuthPage page(f->store.get(), options());
        // The order of the conditions matters: last() may be called only on a non-empty list. A
        // recorded load shows that the view is in use before a message is posted to it.
        QVERIFY(spinUntil([&] { return page.challenge() && !scripted.isEmpty() && !scripted.last()->loads().isEmpty(); }));
        fill(&page, QStringLiteral("mira@example.com"), QStringLiteral("wrong password"));
        // The button stays enabled without a token; the refusal comes as a message on submit.
        QVERIFY(submitButton(&page)->isEnabled());
        submitButton(&page)->click();
        QCOMPARE(page.error(), QStringLiteral("Complete the security verification below."));
        QCOMPARE(sent(QStringLiteral("/api/auth/sign-in/email")), 0);

        // Taken before the attempt, so that the later, larger key proves a renewal. The check uses
        // "greater" and so does not fix how many renewals happen.
        const int key = page.challengeKey();
        // Plays the message of the challenge page. The token is compared right afterwards without
        // spinning, so it must reach the page within this call.
        scripted.last()->post(QJsonObject{{QStringLiteral("type"), QStringLiteral("dez-captcha")},
                                          {QStringLiteral("token"), auth->captchaToken}});
        QCOMPARE(page.challengeToken(), auth->captchaToken);
        submitButton(&page)->click();
        QVERIFY(spinUntil([&] { return !page.busy() && sent(QStringLiteral("/api/auth/sign-in/email")) == 1; }));
        QCOMPARE(f->server.requests(QStringLiteral("/api/auth/sign-in/email")).first().header("x-captcha-response"),
                 auth->captchaToken.toUtf8());
        QVERIFY(!page.error().isEmpty());
        // A failed attempt keeps the typed password but spends the token on a fresh challenge.
        QCOMPARE(edit(&page, "auth-password")->text(), QStringLiteral("wrong password"));
        QVERIFY(page.challengeToken().isEmpty());
        QVERIFY(page.challengeKey() > key);
        QVERIFY(!f->store->signedIn());
    }

    void recoveryAsksForTheResetLink()
    {
        workspace::AuthPage page(f->store.get(), options());
        QVERIFY(spinUntil([&] { return page.settings().has_value(); }));
        // Finds the button by its caption. If the caption changes, nothing is clicked and the mode
        // check after the loop fails.
        for (QPushButton *b : page.findChildren<QPushButton *>()) {
            if (b->text() == u"Forgot password?")
                b->click();
        }
        QCOMPARE(page.mode(), workspace::AuthPage::Mode::recovery);
        QCOMPARE(submitButton(&page)->text(), QStringLiteral("Send reset link"));
        edit(&page, "auth-email")->setText(QStringLiteral("mira@example.com "));
        submitButton(&page)->click();
        QVERIFY(spinUntil([&] { return page.mode() == workspace::AuthPage::Mode::sent; }));
        QCOMPARE(textOf(&page, "auth-heading"), QStringLiteral("One step closer."));
        const QJsonObject body = f->server.requests(QStringLiteral("/api/auth/request-password-reset")).first().json();
        QCOMPARE(body.value(u"redirectTo").toString(), f->server.origin() + QStringLiteral("/reset-password"));
        QCOMPARE(body.value(u"email").toString(), QStringLiteral("mira@example.com"));
    }

    void missingSettingsAreReadAgainOnSubmit()
    {
        // Only the first read gets the 503; the next one falls through to the normal settings
        // route.
        f->server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/mobile/auth-settings"),
                            DoubleReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Down for a moment.")}}, 503));
        workspace::AuthPage page(f->store.get(), options());
        QVERIFY(spinUntil([&] { return !page.error().isEmpty(); }));
        fill(&page, QStringLiteral("mira@example.com"), kPassword);
        submitButton(&page)->click();
        // Checked before the event loop runs again, so the second read cannot have finished yet
        // and this message has replaced the one from the failed read.
        QCOMPARE(page.error(), QStringLiteral("Connect to the internet to prepare secure sign-in."));
        QVERIFY(spinUntil([&] { return page.settings().has_value(); }));
        // The click only fetched the settings again. The sign-in is not sent on its own once they
        // arrive; the member has to submit once more.
        QCOMPARE(sent(QStringLiteral("/api/auth/sign-in/email")), 0);
    }

    // On a phone, the preview banner's "Sign in" of a shell given no sign-in of its own opens this
    // page over the shell, as the program installs it.
    void thePhonePreviewBannerOpensThisPage()
    {
        setRunningPlatformForTesting(DezPlatform::android);
        // Restores the real platform even when a check returns early, so later tests do not run as
        // Android.
        const auto restore = qScopeGuard([] { setRunningPlatformForTesting(std::nullopt); });
        installTicketSignIn();
        f->store->startPreview();
        // Declared after the guard and therefore destroyed before it, while the platform is still
        // overridden.
        DezPageStack routes;
        DezShellConfig config;
        config.store = f->store.get();
        config.path = QStringLiteral("/app/overview");
        config.tabPages = [](QWidget *, int, bool) -> QWidget * { return new QWidget; };
        config.extraPages = [](QWidget *, const QString &, const QString &) -> QWidget * { return new QWidget; };
        auto *shell = new OriginalDezShell(config);
        routes.setRoot(shell);
        routes.resize(390, 844);
        routes.show();
        QVERIFY(shell->phoneLayout());
        auto *signIn = shell->phoneBody()->findChild<QAbstractButton *>(QStringLiteral("preview-sign-in"));
        QVERIFY(signIn);
        signIn->click();
        // The page may be the top route itself or sit inside a wrapper, so both are accepted;
        // topPage() is tested for null before it is used.
        QTRY_VERIFY(routes.depth() == 2 && routes.topPage()
                    && (routes.topPage()->objectName() == u"workspace-auth-page"
                        || routes.topPage()->findChild<QWidget *>(QStringLiteral("workspace-auth-page"))));
    }
};

DEZ_TEST_MAIN(WorkspaceAuthPageTest)

#include "workspace_auth_page_test.moc"
