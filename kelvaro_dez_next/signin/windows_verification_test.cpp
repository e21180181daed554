/*
 * Tests the token and address rules, the challenge widget over a scripted web view, its download
 * button and, last, the widget over the real web engine. Before each test a new server double
 * starts and its origin becomes the Dez origin, so that pages under it can count as the challenge.
 * The widget starts by itself in its constructor, so the tests wait with spinUntil() for a result
 * they can see. Scripted views belong to the widget, and the tests reach them through guarded
 * pointers.
 */
#include "kelvaro_dez_next/signin/windows_verification.h"

#include "kelvaro_dez_next/webview/scripted_challenge_view.h"
#include "kelvaro_dez_next/webview/web_engine_challenge_view.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "platform/dez_origin.h"
#include "testing/routes/challenge_routes.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QDesktopServices>
#include <QJsonObject>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

// Test data columns hold their values by metatype, so Script has to be known as one.
Q_DECLARE_METATYPE(dez::ScriptedChallengeView::Script)

namespace {
// The widget's own constant is local to its source file, so the sentence is repeated here and the
// two have to change together.
const QString kStartFailure =
    QStringLiteral("Security verification could not start. Retry, or check that Microsoft Edge WebView2 is installed.");

// Empty tokens stay in the list, because an empty one is how a retry withdraws the last token.
QStringList tokensOf(const QSignalSpy &spy)
{
    QStringList tokens;
    for (const QList<QVariant> &call : spy)
        tokens.append(call.first().toString());
    return tokens;
}

// isVisibleTo() asks whether the button would show if the view did, so this works on views that
// are never shown, and it passes over buttons on a stacked widget that is not the current one.
// Null when none matches.
QPushButton *buttonOf(QWidget *view, const QString &text)
{
    for (QPushButton *button : view->findChildren<QPushButton *>()) {
        if (button->text() == text && button->isVisibleTo(view))
            return button;
    }
    return nullptr;
}

QJsonObject captcha(const QString &token)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("dez-captcha")}, {QStringLiteral("token"), token}};
}
} // namespace

// Takes the addresses the desktop is asked to open, in place of the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this by the name given to setUrlHandler(), so it has to stay a slot
    // called open that takes a QUrl.
    void open(const QUrl &url) { opened.append(url); }
};

class WindowsVerificationTest : public QObject {
    Q_OBJECT

public:
    // Qt Test's hook for setup that has to come before the application object exists.
    static void initMain() { WebEngineChallengeView::prepareApplication(); }

private:
    std::unique_ptr<ServerDouble> server;
    std::unique_ptr<ChallengeRoutes> challenge;
    // An entry turns null once the widget that owns the view is gone.
    QList<QPointer<ScriptedChallengeView>> scripted;

    ChallengeView::Factory scriptedFactory(ScriptedChallengeView::Script script = {})
    {
        // Each call adds an entry to scripted, which lets a test count how many views a widget
        // asked for.
        return [this, script] {
            auto view = std::make_unique<ScriptedChallengeView>(script);
            scripted.append(view.get());
            return view;
        };
    }
    QString challengeUrl() const { return server->origin() + QStringLiteral("/mobile-verification"); }

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<ServerDouble>();
        QVERIFY(server->start());
        // The origin is shared by the whole process, so it is set again for every test;
        // challengeAddress() puts its own in place of this one.
        DezOrigin::set(server->origin());
        challenge = std::make_unique<ChallengeRoutes>(*server);
        scripted.clear();
    }
    void cleanup()
    {
        // The routes were built on *server, so they go before it.
        challenge.reset();
        server.reset();
    }

    void tokenRule_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("accepted");
        // 2048 spaces and 2048 letters make exactly 4096, the longest text accepted; the next row
        // is one longer.
        QTest::newRow("4096 characters with spaces") << QString(2048, u' ') + QString(2048, u'x') << true;
        QTest::newRow("4097 characters") << QString(4097, u'x') << false;
        QTest::newRow("a line feed") << QStringLiteral("solved\ntoken") << false;
        // Only the line feed is refused; other control characters pass.
        QTest::newRow("a tab and a carriage return") << QStringLiteral("solved\t\rtoken") << true;
    }
    void tokenRule()
    {
        QFETCH(QString, token);
        QFETCH(bool, accepted);
        QCOMPARE(workspaceChallengeToken(token), accepted);
    }

    void challengeAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the challenge") << "https://dez.example/mobile-verification" << true;
        QTest::newRow("with a query") << "https://dez.example/mobile-verification?x=1" << true;
        QTest::newRow("with a fragment") << "https://dez.example/mobile-verification#done" << true;
        // 443 is the default port of https, so naming it leaves the origin the same, while 8443
        // makes it another.
        QTest::newRow("explicit port 443") << "https://dez.example:443/mobile-verification" << true;
        QTest::newRow("another path") << "https://dez.example/login" << false;
        QTest::newRow("another port") << "https://dez.example:8443/mobile-verification" << false;
        QTest::newRow("another host") << "https://evil.example/mobile-verification" << false;
        QTest::newRow("plain http") << "http://dez.example/mobile-verification" << false;
        // Stands for the time before the web view has reported an address.
        QTest::newRow("nothing yet") << "" << false;
    }
    void challengeAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        DezOrigin::set(QStringLiteral("https://dez.example"));
        QCOMPARE(onWorkspaceChallenge(address), accepted);
    }

    void showsTheChallengeAndIgnoresOtherPages()
    {
        WindowsVerification view(scriptedFactory(), 1000);
        QSignalSpy tokens(&view, &WindowsVerification::tokenReceived);
        // Loading is the last step of start(), so a recorded load means that the handlers and the
        // document script are in place.
        QVERIFY(spinUntil([&] { return !scripted.isEmpty() && scripted[0]->loads().size() == 1; }));
        ScriptedChallengeView *web = scripted[0];
        QVERIFY(web->popupsDenied());
        QCOMPARE(web->scripts(),
                 QStringList{QStringLiteral("window.DezCaptcha={postMessage:function(token){window.chrome.webview."
                                            "postMessage({type:'dez-captcha',token:token});}};")});
        QCOMPARE(web->loads().first(), QUrl(challengeUrl()));
        QCOMPARE(view.height(), 90);
        QVERIFY(web->display()->isVisibleTo(&view));

        // 4000 letters and 12 more characters make 4012, within the limit.
        const QString spaced = QString(4000, u'a') + QStringLiteral(" with spaces");
        web->post(captcha(spaced));
        web->post(captcha(QString(4097, u'b')));
        web->navigate(server->origin() + QStringLiteral("/help")); // allowed, but not the challenge
        // Dropped because the last address reported is now the help page.
        web->post(captcha(QStringLiteral("from-help")));
        QVERIFY(view.error().isEmpty());
        web->navigate(challengeUrl() + QStringLiteral("?again=1"));
        // The same message as JSON text in place of an object has to be understood too.
        web->post(QJsonValue(QStringLiteral(R"({"type":"dez-captcha","token":"second"})")));
        // Four messages were posted: the one of 4097 characters and the one from the help page are
        // missing.
        QCOMPARE(tokensOf(tokens), (QStringList{spaced, QStringLiteral("second")}));
    }

    void failureOffersRetryOnTheSameControllerAndTheDownload_data()
    {
        QTest::addColumn<ScriptedChallengeView::Script>("script");
        // Each row sets one flag, in the order of the rows.
        QTest::newRow("engine does not start") << ScriptedChallengeView::Script{true, false, false, false};
        QTest::newRow("engine start times out") << ScriptedChallengeView::Script{false, true, false, false};
        QTest::newRow("page does not load") << ScriptedChallengeView::Script{false, false, true, false};
        QTest::newRow("page load times out") << ScriptedChallengeView::Script{false, false, false, true};
    }
    void failureOffersRetryOnTheSameControllerAndTheDownload()
    {
        QFETCH(ScriptedChallengeView::Script, script);
        // A limit of 50 ms keeps the rows that time out short.
        WindowsVerification view(scriptedFactory(script), 50);
        QList<QUrl> launched;
        view.setLauncher([&launched](const QUrl &url) { launched.append(url); });
        QSignalSpy tokens(&view, &WindowsVerification::tokenReceived);
        QVERIFY(spinUntil([&] { return !view.error().isEmpty(); }));
        QCOMPARE(view.error(), kStartFailure);
        QCOMPARE(view.findChild<DezText *>(QStringLiteral("challenge-error"))->text(), kStartFailure);

        QTest::mouseClick(buttonOf(&view, QStringLiteral("Get Microsoft WebView2")), Qt::LeftButton);
        QCOMPARE(launched, QList<QUrl>{webView2DownloadUrl()});

        // Set before the click, so that the second attempt meets no failure.
        scripted[0]->setScript({});
        scripted[0]->release(); // a late end of the first attempt
        QTest::mouseClick(buttonOf(&view, QStringLiteral("Retry verification")), Qt::LeftButton);
        // In the two page rows the engine is up before the retry, so initialized() alone proves
        // nothing; the visible display shows that the error view has given way.
        QVERIFY(spinUntil([&] { return view.view()->initialized() && !scripted[0]->loads().isEmpty()
                                       && view.view()->display()->isVisibleTo(&view); }));
        QCOMPARE(scripted.size(), 1); // one controller for the view's whole life
        QVERIFY(view.error().isEmpty());
        QCOMPARE(tokensOf(tokens), QStringList{QString()});
        scripted[0]->post(captcha(QStringLiteral("after-retry")));
        // One entry for one message: handlers left over from the first attempt would list it
        // twice.
        QCOMPARE(tokensOf(tokens), (QStringList{QString(), QStringLiteral("after-retry")}));
    }

    // The download address may come from the setting; only a web address reaches the desktop.
    void theDownloadOpensOnlyAWebAddress_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QList<QUrl>>("opened");
        // The null setting ends as an empty variable, which webView2DownloadUrl() treats as not
        // set.
        QTest::newRow("the usual address")
            << QString() << QList<QUrl>{QUrl(QStringLiteral("https://developer.microsoft.com/microsoft-edge/webview2/"))};
        QTest::newRow("a local program") << QStringLiteral("file:///bin/sh") << QList<QUrl>{};
        QTest::newRow("an address of another handler") << QStringLiteral("kelvaro-test:run") << QList<QUrl>{};
    }
    void theDownloadOpensOnlyAWebAddress()
    {
        QFETCH(QString, setting);
        QFETCH(QList<QUrl>, opened);
        UrlCatcher catcher;
        // Covers the schemes of all rows, so an address that got past the launcher would land in
        // the catcher and fail the comparison instead of opening on the machine.
        for (const char *scheme : {"https", "http", "file", "kelvaro-test"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
        qputenv("KELVARO_WEBVIEW2_DOWNLOAD", setting.toUtf8());
        // Runs also when a check ends the test early, and before the catcher declared above is
        // destroyed, so no handler is left pointing at it.
        const auto restore = qScopeGuard([] {
            qunsetenv("KELVARO_WEBVIEW2_DOWNLOAD");
            for (const char *scheme : {"https", "http", "file", "kelvaro-test"})
                QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        });
        // No launcher is set, so the click takes the widget's own way through urlLauncher().
        WindowsVerification view(scriptedFactory(ScriptedChallengeView::Script{true, false, false, false}), 50);
        QVERIFY(spinUntil([&] { return !view.error().isEmpty(); }));
        QTest::mouseClick(buttonOf(&view, QStringLiteral("Get Microsoft WebView2")), Qt::LeftButton);
        QCOMPARE(catcher.opened, opened); // the desktop is asked at once
    }

    // Over the real web engine, with the challenge page of the server double.
    void thePageHandsBackItsToken_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("tokens");
        // Posted last in each row: once it arrives, the message before it has had its turn, and a
        // refused one shows by its absence.
        const QString last = QStringLiteral("window.DezCaptcha.postMessage('last');");
        // 96 spaces and 4000 letters make 4096.
        QTest::newRow("4096 characters with spaces")
            << QStringLiteral("window.DezCaptcha.postMessage(' '.repeat(96) + 'x'.repeat(4000));") + last
            << QStringList{QString(96, u' ') + QString(4000, u'x'), QStringLiteral("last")};
        QTest::newRow("4097 characters") << QStringLiteral("window.DezCaptcha.postMessage('x'.repeat(4097));") + last
                                         << QStringList{QStringLiteral("last")};
        // The doubled backslash leaves a JavaScript escape in the script, which becomes a real
        // line feed only in the page.
        QTest::newRow("a line feed") << QStringLiteral("window.DezCaptcha.postMessage('a\\nb');") + last
                                     << QStringList{QStringLiteral("last")};
    }
    void thePageHandsBackItsToken()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, tokens);
        // Set before the view is built, since its constructor sets the loading going.
        challenge->script = script;
        WindowsVerification view;
        QSignalSpy spy(&view, &WindowsVerification::tokenReceived);
        QVERIFY(spinUntil([&] { return tokensOf(spy).contains(QStringLiteral("last")); }));
        QCOMPARE(tokensOf(spy), tokens);
        QVERIFY(view.error().isEmpty());
    }
};

DEZ_TEST_MAIN(WindowsVerificationTest)

#include "windows_verification_test.moc"
