/*
 * Drives the sign-in page through real key and mouse events in a plain window, against a scripted
 * server behind a real controller. Each test gets its own SignInFixture, and most then call
 * makePage, which builds the page over that fixture's controller. Anything the first settings
 * request must see, such as a failing route or a required challenge, has to be set before the
 * controller is initialized. Actions finish asynchronously, so tests click, spin the event loop
 * until a condition holds, and then compare the visible texts, the requests the server recorded
 * and the controller's stage.
 */
#include "kelvaro_dez_next/signin/auth_page.h"

#include "kelvaro_workspace/core/base/dez_assets.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "testing/run_task.h"
#include "testing/sign_in_fixture.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// The account the fixture knows: signing in with this address and password ends in the verified
// stage, and another password is refused.
const QString kEmail = QLatin1String(SignInFixture::kEmail);
const QString kPassword = QLatin1String(SignInFixture::kPassword);
} // namespace

// Qt Test creates one object of this class for the whole run, so members live on from test to
// test; init and cleanup renew them. Data-driven tests go through that pair once for each row.
class AuthPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SignInFixture> f;
    // A plain window: the program's own route stack is tested where the program builds it.
    std::unique_ptr<QWidget> window;
    // The window owns the page, so this pointer turns null by itself when cleanup destroys the
    // window.
    QPointer<AuthPage> page;
    QList<QJsonObject> samplesOpened;

    // Returns nothing because QVERIFY needs a void function; the result is left in `window` and
    // `page`. By default a failed check returns from this helper alone, so the calling test
    // continues with the failure recorded.
    void makePage(bool initialize = true, QSize size = QSize(1280, 900))
    {
        // Runs to completion before the page exists, so the page is built over a controller that
        // already has its settings or its failure. Pass false when the test has initialized the
        // controller itself.
        if (initialize)
            runTask(f->controller->initialize());
        window = std::make_unique<QWidget>();
        installDezTheme(window.get(), dezTheme(false, true));
        AuthPageOptions options;
        options.challengeViews = f->challengeViews();
        // Replaces SecurityChallenge::kStepLimitMs, so these tests do not depend on the default
        // limit.
        options.challengeStepLimitMs = 1000;
        // Stands in for the sample workspace: it records the settings it was given and returns one
        // button whose click calls the page's exit action. The button has no parent here; the page
        // has to take it in, and the sample test later finds it among the page's children.
        options.sample = [this](QJsonObject settings, std::function<void()> exit) {
            samplesOpened.append(settings);
            auto *sample = new QPushButton(QStringLiteral("Exit sample"));
            // The button is also the connection's context object, so the connection ends with it.
            // `exit` is captured by value because the parameter is gone by the time of the click.
            connect(sample, &QPushButton::clicked, sample, [exit] { exit(); });
            return sample;
        };
        page = new AuthPage(f->controller.get(), options);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        // Adding the page to the window's layout makes the window its parent, which is why the
        // page created with `new` is not deleted by hand.
        column->addWidget(page);
        window->resize(size);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Finds the field whether or not it is shown, so a test can check hidden fields too;
    // visibility is asserted separately with isVisibleTo. An unknown name gives null.
    QLineEdit *field(const char *name) const { return page->findChild<QLineEdit *>(QLatin1String(name)); }
    // The shown button with that text or accessible name.
    QPushButton *button(const QString &text) const
    {
        for (QPushButton *b : page->findChildren<QPushButton *>()) {
            // isVisibleTo(page) asks whether anything between the button and the page is
            // explicitly hidden. Buttons of other modes may still exist as children and must not
            // match.
            if ((b->text() == text || b->accessibleName() == text) && b->isVisibleTo(page))
                return b;
        }
        // Null is a normal answer: tests write `!button(...)` to assert that an action is not
        // offered.
        return nullptr;
    }
    QString textOf(const char *name) const { return page->findChild<DezText *>(QLatin1String(name))->text(); }
    QString messageText() const
    {
        // A hidden message box may still hold its last sentence, so hidden counts as no message
        // and gives an empty string.
        QWidget *box = page->findChild<QWidget *>(QStringLiteral("auth-message"));
        return box->isVisibleTo(page) ? box->accessibleName() : QString();
    }
    // The validation sentences shown under the fields.
    QStringList fieldErrors() const
    {
        QStringList errors;
        // The search covers just the card, and the sentences come in child order. The expected
        // lists therefore follow the form: name, e-mail, password.
        for (DezText *text : page->card()->findChildren<DezText *>(QStringLiteral("field-error"))) {
            if (text->isVisibleTo(page))
                errors << text->text();
        }
        return errors;
    }
    void click(const QString &text)
    {
        QPushButton *b = button(text);
        // Checked before clicking, since a mouse event sent to a disabled button does nothing and
        // the test would fail later with a less telling condition. The text is printed to identify
        // the button.
        QVERIFY2(b, qPrintable(text));
        QVERIFY2(b->isEnabled(), qPrintable(text));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    int sent(const QString &path) const { return f->server->requests(path).size(); }
    bool idle() const { return !f->controller->busy(); }

private Q_SLOTS:
    // The returned list must be empty for the fonts to count as loaded. This runs once, before the
    // first page is laid out.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }
    void init()
    {
        f = std::make_unique<SignInFixture>();
        // When a check in init fails, Qt Test skips the test function, so no test runs against a
        // server that did not start.
        QVERIFY(f->started);
        samplesOpened.clear();
    }
    void cleanup()
    {
        // The page uses the controller until it is destroyed, and the fixture owns the controller,
        // so the window has to go first.
        window.reset();
        f.reset();
        // The assets directory is set outside the fixture and would outlast it; without this,
        // later tests would look in the sample test's temporary folder.
        setDezAssetsDir(QString());
    }

    void arrangement_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<int>("keyboard");
        QTest::addColumn<bool>("wide");
        // The keyboard's height is added back before the comparison: 480 + 200 = 680, which is at
        // least 650, so opening the keyboard does not collapse the layout.
        QTest::newRow("1080 by 480 with a 200-pixel keyboard open") << QSize(1080, 480) << 200 << true;
        QTest::newRow("1079 wide") << QSize(1079, 900) << 0 << false;
        QTest::newRow("1080 by 650") << QSize(1080, 650) << 0 << true;
        // One pixel short in height, as the 1079 row is in width. With the 1080 by 650 row this
        // pins both limits as inclusive.
        QTest::newRow("1080 by 649") << QSize(1080, 649) << 0 << false;
    }
    void arrangement()
    {
        QFETCH(QSize, available);
        QFETCH(int, keyboard);
        QFETCH(bool, wide);
        QCOMPARE(AuthPage::wideArrangement(available, keyboard), wide);
    }

    void theCardKeepsItsStateAcrossArrangements()
    {
        makePage(true, QSize(1280, 900));
        QVERIFY(page->wide());
        QWidget *welcome = page->findChild<QWidget *>(QStringLiteral("auth-welcome"));
        QVERIFY(welcome->isVisible());
        QCOMPARE(page->card()->width(), 480);
        QTest::keyClicks(field("auth-email"), kEmail);

        // The height stays at 900, so width alone crosses the limit. The resize may reach the page
        // later, hence the wait.
        window->resize(1079, 900);
        QVERIFY(spinUntil([&] { return !page->wide(); }));
        QVERIFY(!welcome->isVisible());
        QVERIFY(page->card()->width() <= 500);
        // The typed address survives because the same card is rearranged and not built anew.
        QCOMPARE(field("auth-email")->text(), kEmail);
        // The scroll area spans the whole window, which also relies on the zero margins set in
        // makePage.
        QCOMPARE(page->findChild<QScrollArea *>(QStringLiteral("auth-scroll"))->width(), 1079);
    }

    void modesFollowTheLinks()
    {
        makePage();
        QCOMPARE(textOf("auth-heading"), QStringLiteral("Welcome back."));
        QVERIFY(!field("auth-name")->isVisibleTo(page));
        QVERIFY(button(QStringLiteral("Sign in")));

        click(QStringLiteral("New to Dez? Create an account"));
        QCOMPARE(page->mode(), AuthPage::Mode::createAccount);
        QCOMPARE(textOf("auth-heading"), QStringLiteral("Create your Dez account"));
        QVERIFY(field("auth-name")->isVisibleTo(page));
        QVERIFY(button(QStringLiteral("Create account")));
        // Typed so that the next click has something to clear: moving to recovery must not leave a
        // password in a hidden field.
        QTest::keyClicks(field("auth-password"), QStringLiteral("secret"));

        click(QStringLiteral("Forgot password?"));
        QCOMPARE(textOf("auth-heading"), QStringLiteral("Recover your account"));
        QCOMPARE(textOf("auth-lead"), QStringLiteral("We’ll email a secure link if your account is eligible."));
        QVERIFY(!field("auth-name")->isVisibleTo(page));
        QVERIFY(!field("auth-password")->isVisibleTo(page));
        QVERIFY(field("auth-password")->text().isEmpty());
        QVERIFY(button(QStringLiteral("Send recovery email")));
        QVERIFY(!button(QStringLiteral("Forgot password?")));

        click(QStringLiteral("Back to sign in"));
        QCOMPARE(page->mode(), AuthPage::Mode::signIn); // not back to create-account
        QVERIFY(button(QStringLiteral("New to Dez? Create an account")));
        // Moving between modes is local to the page; none of the clicks above may have sent a
        // sign-in.
        QCOMPARE(sent(QStringLiteral("/api/auth/sign-in/email")), 0);
    }

    void fieldsAreCheckedOnlyOnSubmit_data()
    {
        QTest::addColumn<bool>("createAccount");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("errors"); // empty: the request is sent
        // Two spaces are not a name: the value is trimmed before it is judged. The password has
        // exactly 12 characters, counting its space, so it adds no second error.
        QTest::newRow("name missing") << true << "  " << "new@example.com" << "twelve chars" << QStringList{"Enter your name."};
        QTest::newRow("not an e-mail") << false << "" << "dara@" << kPassword << QStringList{"Enter a valid email address."};
        QTest::newRow("no password") << false << "" << kEmail << "" << QStringList{"Enter your password."};
        QTest::newRow("new password of 11") << true << "New" << "new@example.com" << "elevenchars"
                                            << QStringList{"Use at least 12 characters."};
        // The 12-character minimum applies to new passwords. At sign-in the same 11 characters go
        // to the server, which decides.
        QTest::newRow("sign-in password of 11") << false << "" << kEmail << "elevenchars" << QStringList{};
        // All fields are checked in one pass, not just up to the first error. An empty new
        // password gets the "enter" sentence and not the length one as well.
        QTest::newRow("everything wrong") << true << "" << "x" << ""
                                          << QStringList{"Enter your name.", "Enter a valid email address.",
                                                         "Enter your password."};
    }
    void fieldsAreCheckedOnlyOnSubmit()
    {
        QFETCH(bool, createAccount);
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QStringList, errors);
        makePage();
        if (createAccount)
            click(QStringLiteral("New to Dez? Create an account"));
        // The name field is hidden in sign-in mode; those rows carry an empty name, so no keys are
        // sent to it.
        QTest::keyClicks(field("auth-name"), name);
        QTest::keyClicks(field("auth-email"), email);
        QTest::keyClicks(field("auth-password"), password);
        QVERIFY(fieldErrors().isEmpty()); // nothing is checked while typing

        // Return in the password field submits like the main button does.
        QTest::keyClick(field("auth-password"), Qt::Key_Return);
        // A refused form leaves the controller idle, so this passes at once; a sent one waits here
        // for its reply.
        QVERIFY(spinUntil([&] { return idle(); }));
        const QString path = createAccount ? QStringLiteral("/api/auth/sign-up/email") : QStringLiteral("/api/auth/sign-in/email");
        QCOMPARE(fieldErrors(), errors);
        QCOMPARE(sent(path), errors.isEmpty() ? 1 : 0);
        // The password is kept for a correction while the form refuses it, and gone once sent.
        QCOMPARE(field("auth-password")->text().isEmpty(), errors.isEmpty() || password.isEmpty());
    }

    void signInReachesTheControllerAndClearsThePassword()
    {
        makePage();
        // Spaces around the address are removed but its capitals are kept, as the recorded request
        // shows below.
        QTest::keyClicks(field("auth-email"), QStringLiteral(" Dara@Example.com "));
        QTest::keyClicks(field("auth-password"), kPassword);
        click(QStringLiteral("Sign in"));
        QVERIFY(field("auth-password")->text().isEmpty()); // at once, whatever the outcome
        QVERIFY(spinUntil([&] { return f->controller->stage() == AuthStage::verified; }));
        QCOMPARE(f->server->requests(QStringLiteral("/api/auth/sign-in/email")).first().json().value(u"email").toString(),
                 QStringLiteral("Dara@Example.com")); // trimmed
    }

    void aFailedSignInShowsTheControllersSentence()
    {
        makePage();
        QTest::keyClicks(field("auth-email"), kEmail);
        QTest::keyClicks(field("auth-password"), QStringLiteral("wrong"));
        click(QStringLiteral("Sign in"));
        QVERIFY(spinUntil([&] { return idle() && !messageText().isEmpty(); }));
        QCOMPARE(messageText(), QStringLiteral("The email or password was not accepted."));
        auto *box = page->findChild<QWidget *>(QStringLiteral("auth-message"));
        const QImage picture = box->grab().toImage();
        // Failure tone: red on a faint red.
        const QColor fill = picture.pixelColor(box->width() / 2, 3);
        QVERIFY(fill.red() > fill.green() && fill.red() > fill.blue());
    }

    void whileBusyEveryControlWaits()
    {
        makePage();
        // The held reply keeps the operation unfinished until releaseAll, giving the test a steady
        // busy state to inspect. Its 401 then leaves the page on the sign-in form, where the
        // controls must come back.
        f->server->routeOnce(QStringLiteral("POST"), QStringLiteral("/api/auth/sign-in/email"),
                             DoubleReply::json(QJsonObject(), 401).held());
        QTest::keyClicks(field("auth-email"), kEmail);
        QTest::keyClicks(field("auth-password"), kPassword);
        click(QStringLiteral("Sign in"));
        QVERIFY(spinUntil([&] { return f->server->heldCount() == 1; }));
        QVERIFY(!field("auth-email")->isEnabled());
        QVERIFY(!field("auth-password")->isEnabled());
        QPushButton *main = page->findChild<QPushButton *>(QStringLiteral("auth-submit"));
        QVERIFY(!main->isEnabled());
        QVERIFY(main->text().isEmpty()); // a progress circle instead
        // The mode link is not offered at all while busy, whereas the sample button, looked up by
        // object name, is merely disabled.
        QVERIFY(!button(QStringLiteral("New to Dez? Create an account")));
        QVERIFY(!page->findChild<QPushButton *>(QStringLiteral("explore-sample"))->isEnabled());
        f->server->releaseAll();
        QVERIFY(spinUntil([&] { return idle(); }));
        QVERIFY(field("auth-email")->isEnabled());
        QCOMPARE(main->text(), QStringLiteral("Sign in"));
        QVERIFY(main->isEnabled());
    }

    void theChallengeTokenIsUsedOnce()
    {
        // Set before makePage, because the settings fetched during initialization decide whether
        // the page shows a challenge.
        f->auth->settings.insert(QStringLiteral("verificationRequired"), true);
        makePage();
        QVERIFY(spinUntil([&] { return f->lastView() && f->lastView()->loads().size() == 1; }));
        // The number in the object name counts the challenges this page has made. This test goes
        // from 0 to 1 by spending the token, to 2 by the refresh button and to 3 by the change of
        // mode.
        QCOMPARE(page->challenge()->objectName(), QStringLiteral("challenge-0"));
        QPushButton *main = page->findChild<QPushButton *>(QStringLiteral("auth-submit"));
        QTest::keyClicks(field("auth-email"), kEmail);
        QTest::keyClicks(field("auth-password"), QStringLiteral("wrong"));
        // Address and password are filled in, so the missing token is what holds the button back.
        QVERIFY(!main->isEnabled()); // no token yet

        ScriptedChallengeView *first = f->lastView();
        first->post(QJsonObject{{"type", "dez-captcha"}, {"token", "first-token"}});
        first->post(QJsonObject{{"type", "dez-captcha"}, {"token", "solved-challenge"}}); // solved twice: the last counts
        QCOMPARE(page->challengeToken(), QStringLiteral("solved-challenge"));
        QVERIFY(main->isEnabled());

        click(QStringLiteral("Sign in"));
        QVERIFY(spinUntil([&] { return idle() && !messageText().isEmpty(); }));
        // The token travels in a request header, not in the JSON body.
        QCOMPARE(f->server->requests(QStringLiteral("/api/auth/sign-in/email")).first().header("x-captcha-response"),
                 QByteArrayLiteral("solved-challenge"));
        // Spent: a fresh challenge loads and the member solves it again.
        QVERIFY(page->challengeToken().isEmpty());
        QCOMPARE(page->challenge()->objectName(), QStringLiteral("challenge-1"));
        QVERIFY(spinUntil([&] { return f->views.size() == 2 && f->lastView()->loads().size() == 1; }));
        // The replaced view may already be deleted or may still await deletion; in the second case
        // it must at least have been disposed.
        QVERIFY(!f->views.first() || f->views.first()->disposed());
        QVERIFY(!main->isEnabled());

        // The refresh button and a change of mode load a fresh challenge too.
        click(QStringLiteral("Refresh security check"));
        QCOMPARE(page->challenge()->objectName(), QStringLiteral("challenge-2"));
        click(QStringLiteral("New to Dez? Create an account"));
        QCOMPARE(page->challenge()->objectName(), QStringLiteral("challenge-3"));
    }

    void reconnectOffersOnlyRetryAndSignOut()
    {
        runTask(f->controller->initialize());
        makePage(false);
        click(QStringLiteral("New to Dez? Create an account"));
        QTest::keyClicks(field("auth-name"), QStringLiteral("New Member"));
        QTest::keyClicks(field("auth-email"), QStringLiteral("new@example.com"));
        QTest::keyClicks(field("auth-password"), kPassword);
        // Fails only from here on, after initialization and page building, so that the account is
        // created on the server and just the saving goes wrong.
        f->store.setFailing(true); // the new session cannot be saved, and the store cannot be cleared
        click(QStringLiteral("Create account"));
        QVERIFY(spinUntil([&] { return idle() && f->controller->stage() == AuthStage::unavailable; }));
        QCOMPARE(textOf("auth-heading"), QStringLiteral("Reconnect securely"));
        QCOMPARE(messageText(), QStringLiteral("Your sign-in could not be saved securely. Retry after unlocking this device."));
        QVERIFY(button(QStringLiteral("Retry secure connection")));
        QVERIFY(button(QStringLiteral("Sign out on this device")));
        QVERIFY(!field("auth-email")->isVisibleTo(page));
        QVERIFY(!button(QStringLiteral("Forgot password?")));
        QVERIFY(button(QStringLiteral("Privacy policy")));
        QVERIFY(field("auth-password")->text().isEmpty());

        // The store must work again before signing out, so that this attempt can end in signedOut
        // and not in unavailable again.
        f->store.setFailing(false);
        click(QStringLiteral("Sign out on this device"));
        QVERIFY(spinUntil([&] { return idle() && f->controller->stage() == AuthStage::signedOut; }));
        QCOMPARE(messageText(), QStringLiteral("Signed out on this device."));
        QVERIFY(field("auth-email")->isVisibleTo(page));
    }

    void withoutSettingsTheMainButtonWaits()
    {
        // Answers the first settings request only, so the retry below reaches the normal route and
        // succeeds. It has to be in place before makePage, which sends that first request.
        f->server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/mobile/auth-settings"),
                             DoubleReply::json(QJsonObject(), 503));
        makePage();
        QCOMPARE(messageText(), QStringLiteral("Connect to the internet to prepare secure sign-in."));
        QPushButton *main = page->findChild<QPushButton *>(QStringLiteral("auth-submit"));
        QVERIFY(!main->isEnabled());
        QVERIFY(!button(QStringLiteral("Forgot password?")));
        click(QStringLiteral("Retry connection"));
        QVERIFY(spinUntil([&] { return idle() && f->controller->settings().has_value(); }));
        // Enabled although all fields are empty: the button depends on the settings, and the
        // fields are judged on submit.
        QVERIFY(main->isEnabled());
        QVERIFY(!button(QStringLiteral("Retry connection")));
        QVERIFY(button(QStringLiteral("Forgot password?")));
    }

    void verificationAndRecoveryEmails()
    {
        // Makes the sign-up end in verifyEmail instead of a signed-in session.
        f->auth->signUpNeedsVerification = true;
        makePage();
        click(QStringLiteral("New to Dez? Create an account"));
        QTest::keyClicks(field("auth-name"), QStringLiteral("New Member"));
        QTest::keyClicks(field("auth-email"), QStringLiteral("new@example.com"));
        QTest::keyClicks(field("auth-password"), kPassword);
        click(QStringLiteral("Create account"));
        QVERIFY(spinUntil([&] { return idle() && f->controller->stage() == AuthStage::verifyEmail; }));
        QCOMPARE(textOf("auth-heading"), QStringLiteral("Check your email"));
        QVERIFY(!field("auth-password")->isVisibleTo(page));
        QVERIFY(!field("auth-name")->isVisibleTo(page));
        click(QStringLiteral("Resend verification email"));
        QVERIFY(spinUntil([&] { return idle() && f->auth->verificationMails.size() == 1; }));
        QCOMPARE(f->auth->verificationMails.first(), QStringLiteral("new@example.com"));
        QCOMPARE(messageText(), QStringLiteral("If this address needs verification, an email is on its way. Open its link, "
                                               "then return to sign in."));

        click(QStringLiteral("Back to sign in"));
        QCOMPARE(page->mode(), AuthPage::Mode::signIn);
        // The confirmation of the resent e-mail belongs to the mode being left, so it must not
        // follow the member to the sign-in form.
        QVERIFY(messageText().isEmpty());
        click(QStringLiteral("Forgot password?"));
        // No address is typed again after the sign-up, so the request has to go out with what the
        // page already holds.
        click(QStringLiteral("Send recovery email"));
        QVERIFY(spinUntil([&] { return idle() && f->auth->recoveryMails.size() == 1; }));
        QCOMPARE(page->mode(), AuthPage::Mode::recovery);
        QCOMPARE(messageText(), QStringLiteral("If this account is eligible, a recovery email is on its way. Follow its "
                                               "link, then return to sign in."));
    }

    void passwordCanBeShown()
    {
        makePage();
        QLineEdit *password = field("auth-password");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // Relies on the reveal action being the last one added to the field. Its tooltip names
        // what a click will do, not the current state, so it changes together with the echo mode.
        QAction *reveal = password->actions().last();
        QCOMPARE(reveal->toolTip(), QStringLiteral("Show password"));
        reveal->trigger();
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        QCOMPARE(reveal->toolTip(), QStringLiteral("Hide password"));
    }

    void theSampleOpensFromItsPackagedSettings()
    {
        QDir assets(f->folders.temporary());
        assets.mkpath(QStringLiteral("assets"));
        // The directory exists but is still empty, so the first attempt to open the sample must
        // fail and show the snack bar.
        setDezAssetsDir(assets.filePath(QStringLiteral("assets")));
        makePage();
        click(QStringLiteral("Explore sample"));
        QVERIFY(spinUntil([&] { return page->findChild<QWidget *>(QStringLiteral("snack-bar"))->isVisible(); }));
        QCOMPARE(page->findChild<QWidget *>(QStringLiteral("snack-bar"))->accessibleName(),
                 QStringLiteral("Sample assets could not load. Please try again."));
        QVERIFY(!page->sampleShown());
        QVERIFY(button(QStringLiteral("Explore sample"))->isEnabled());

        // The file appears only after the failed attempt, so the second click proves that a
        // failure is not remembered.
        QFile settings(assets.filePath(QStringLiteral("assets/mobile-config.json")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"theme":"dez"})");
        // Closing flushes the settings to disk before the page reads them.
        settings.close();
        QTest::keyClicks(field("auth-email"), kEmail);
        QTest::keyClicks(field("auth-password"), kPassword);
        click(QStringLiteral("Explore sample"));
        QVERIFY(spinUntil([&] { return page->sampleShown(); }));
        // Exactly one entry: the failed attempt must not have called the factory, and the
        // successful one passes on the file's object unchanged.
        QCOMPARE(samplesOpened, (QList<QJsonObject>{QJsonObject{{"theme", "dez"}}}));
        QVERIFY(field("auth-password")->text().isEmpty());
        for (QPushButton *b : page->findChildren<QPushButton *>()) {
            if (b->text() == u"Exit sample") {
                QTest::mouseClick(b, Qt::LeftButton);
                // Leaves the loop at once, because the click begins closing the sample and the
                // remaining pointers in the list should not be relied on.
                break;
            }
        }
        // The sample counts as shown until its widget is gone, which may be after the click
        // returns.
        QVERIFY(spinUntil([&] { return !page->sampleShown(); }));
        // Opening the sample clears the password but keeps the address, so the member can resume
        // signing in.
        QCOMPARE(field("auth-email")->text(), kEmail);
    }
};

DEZ_TEST_MAIN(AuthPageTest)
#include "auth_page_test.moc"
