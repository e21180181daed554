/*
 * Checks the challenge widget in three ways. The token, address, message and script rules are
 * called directly; the widget's states are then driven through a scripted web view; finally the
 * widget runs over the real web engine against a local server double. init() starts a server and
 * makes it the Dez origin, so the widget's own address building leads to it. The scripted views
 * are collected in creation order, so index 0 belongs to the first start and index 1 to the one
 * after a retry.
 */
#include "kelvaro_dez_next/signin/security_challenge.h"

#include "kelvaro_dez_next/webview/scripted_challenge_view.h"
#include "kelvaro_dez_next/webview/web_engine_challenge_view.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "platform/dez_origin.h"
#include "testing/routes/challenge_routes.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

// Lets a Script travel through QVariant, which the test data table needs for its column.
Q_DECLARE_METATYPE(dez::ScriptedChallengeView::Script)

namespace {
// Both sentences repeat constants that are private to security_challenge.cpp, so a change of
// wording has to be made in both places.
const QString kStartFailure = QStringLiteral(
    "Security verification could not start. Check your connection and Microsoft Edge WebView2, then retry.");
const QString kBlocked = QStringLiteral("Verification navigation was blocked. Please retry.");

// Gives the tokens in the order they were sent. A withdrawal stays in the list as an empty string,
// so tests can check when it came.
QStringList tokensOf(const QSignalSpy &spy)
{
    QStringList tokens;
    for (const QList<QVariant> &call : spy)
        tokens.append(call.first().toString());
    return tokens;
}

QPushButton *retryButton(QWidget *view)
{
    for (QPushButton *button : view->findChildren<QPushButton *>()) {
        // isVisibleTo() tells whether the button would show if the view did, so this also works
        // for widgets that are never shown. While another pane is current, the button does not
        // count and the result is null.
        if (button->text() == u"Retry verification" && button->isVisibleTo(view))
            return button;
    }
    return nullptr;
}

QJsonObject captcha(const QString &token)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("dez-captcha")}, {QStringLiteral("token"), token}};
}
} // namespace

class SecurityChallengeTest : public QObject {
    Q_OBJECT

public:
    // By Qt Test's convention initMain() runs before the application object is created, which
    // suits preparation that has to come earlier than that.
    static void initMain() { WebEngineChallengeView::prepareApplication(); }

private:
    std::unique_ptr<ServerDouble> server;
    std::unique_ptr<ChallengeRoutes> challenge;
    // The widget owns the views and may delete them on retry. A QPointer then turns null but keeps
    // its place, so the indexes still match the order of creation.
    QList<QPointer<ScriptedChallengeView>> scripted;

    // The first view made gets the first script, and so on; once the list is used up, views get a
    // default Script. With one failing script, view 0 fails and view 1, made by the retry, behaves
    // normally. The list is captured by value because the factory outlives this call.
    ChallengeView::Factory scriptedFactory(QList<ScriptedChallengeView::Script> scripts)
    {
        return [this, scripts] {
            const int index = int(scripted.size());
            auto view = std::make_unique<ScriptedChallengeView>(index < scripts.size() ? scripts[index]
                                                                                       : ScriptedChallengeView::Script());
            scripted.append(view.get());
            return view;
        };
    }
    QString challengeUrl() const { return server->origin() + QStringLiteral("/mobile-verification"); }
    // The same page from a host that is not the Dez server's.
    QString foreign(const QString &path) const
    {
        // The server and port are the same and only the host name differs. The address check
        // compares names as text and refuses it, yet a request that did slip through would reach
        // this server and show up in its counts.
        return QStringLiteral("http://localhost:%1").arg(server->port()) + path;
    }

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<ServerDouble>();
        QVERIFY(server->start());
        // The origin can be taken only once the server has started, because it contains the
        // server's port.
        DezOrigin::set(server->origin());
        challenge = std::make_unique<ChallengeRoutes>(*server);
        scripted.clear();
    }
    void cleanup()
    {
        // The routes were built on a reference to the server, so they go before it.
        challenge.reset();
        server.reset();
    }

    // The rules, without a web view.

    void tokenForm_data()
    {
        // The rows sit on both sides of each limit. The tilde is 0x7E, the highest character
        // allowed, and the delete character 0x7F is one above; the space 0x20 is one below the
        // lowest, 0x21.
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty: there is none") << QString() << true;
        QTest::newRow("2048 printable characters") << QString(2048, u'~') << true;
        QTest::newRow("2049 characters") << QString(2049, u'a') << false;
        QTest::newRow("a space") << QStringLiteral("solved token") << false;
        QTest::newRow("a tab") << QStringLiteral("solved\ttoken") << false;
        QTest::newRow("delete character") << QStringLiteral("solved\x7f") << false;
        QTest::newRow("non-ASCII letter") << QStringLiteral("solvé") << false;
        QTest::newRow("punctuation") << QStringLiteral("0.AbC-_:/+=!~") << true;
    }
    void tokenForm()
    {
        QFETCH(QString, token);
        QFETCH(bool, valid);
        QCOMPARE(validChallengeToken(token), valid);
    }

    void challengeAddress_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        const QString dez = QStringLiteral("https://dez.example");
        const QString local = QStringLiteral("http://127.0.0.1:8123");
        QTest::newRow("the challenge") << dez << "https://dez.example/mobile-verification" << true;
        QTest::newRow("explicit port 443") << dez << "https://dez.example:443/mobile-verification" << true;
        // QUrl lowers the case of the host while parsing, so capitals make no difference.
        QTest::newRow("host in capitals") << dez << "https://DEZ.example/mobile-verification" << true;
        QTest::newRow("port 8443") << dez << "https://dez.example:8443/mobile-verification" << false;
        QTest::newRow("empty query") << dez << "https://dez.example/mobile-verification?" << false;
        QTest::newRow("query") << dez << "https://dez.example/mobile-verification?next=1" << false;
        QTest::newRow("fragment") << dez << "https://dez.example/mobile-verification#done" << false;
        QTest::newRow("user name") << dez << "https://member@dez.example/mobile-verification" << false;
        QTest::newRow("plain http") << dez << "http://dez.example/mobile-verification" << false;
        QTest::newRow("other path") << dez << "https://dez.example/mobile-verification/" << false;
        QTest::newRow("other host") << dez << "https://dez.example.net/mobile-verification" << false;
        QTest::newRow("nothing") << dez << "" << false;
        // The widget lets a view show the blank page, but this stricter rule also decides who may
        // post a token, and there it must fail.
        QTest::newRow("blank page") << dez << "about:blank" << false;
        QTest::newRow("relative") << dez << "/mobile-verification" << false;
        QTest::newRow("loopback origin") << local << "http://127.0.0.1:8123/mobile-verification" << true;
        QTest::newRow("loopback, other port") << local << "http://127.0.0.1:8124/mobile-verification" << false;
        // A missing port reads as 80, the default of http, which differs from the origin's 8123.
        QTest::newRow("loopback, no port") << local << "http://127.0.0.1/mobile-verification" << false;
        QTest::newRow("loopback, other name") << local << "http://localhost:8123/mobile-verification" << false;
    }
    void challengeAddress()
    {
        QFETCH(QString, origin);
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        // Replaces the origin that init() set. The rule reads the origin on each call, and init()
        // sets it anew before the next row.
        DezOrigin::set(origin);
        QCOMPARE(isDezChallengeUrl(address), accepted);
    }

    void messages_data()
    {
        QTest::addColumn<QJsonValue>("message");
        QTest::addColumn<QString>("token"); // "-": none
        QTest::newRow("object") << QJsonValue(captcha(QStringLiteral("t1"))) << "t1";
        QTest::newRow("JSON text") << QJsonValue(QStringLiteral(R"({"type":"dez-captcha","token":"t2"})")) << "t2";
        QTest::newRow("text that is not JSON") << QJsonValue(QStringLiteral("t3")) << "-";
        QTest::newRow("other type") << QJsonValue(QJsonObject{{"type", "other"}, {"token", "t4"}}) << "-";
        QTest::newRow("token not a text") << QJsonValue(QJsonObject{{"type", "dez-captcha"}, {"token", 5}}) << "-";
        QTest::newRow("no type") << QJsonValue(QJsonObject{{"token", "t5"}}) << "-";
        // A list is neither text nor object, so it is refused even though its one element would be
        // a valid message.
        QTest::newRow("list") << QJsonValue(QJsonArray{captcha(QStringLiteral("t6"))}) << "-";
    }
    void messages()
    {
        QFETCH(QJsonValue, message);
        QFETCH(QString, token);
        // The dash makes no token differ from an empty token, which would be a result of its own.
        QCOMPARE(challengeToken(message).value_or(QStringLiteral("-")), token);
    }

    void scriptIsGuardedByTheOrigin()
    {
        // The full text is compared, so an edit to the script must be repeated here. The last
        // brace closes the origin test that wraps the whole statement.
        QCOMPARE(dezChallengeScript(QStringLiteral("https://dez.example")),
                 QStringLiteral("if(window.top===window && window.location.origin==='https://dez.example'){"
                                "window.DezCaptcha={postMessage:function(token){window.chrome.webview.postMessage({type:"
                                "'dez-captcha',token:token});}};}"));
    }

    // The view over a scripted web view.

    void startsAndShowsTheChallenge()
    {
        SecurityChallenge view(scriptedFactory({}), 1000);
        QSignalSpy tokens(&view, &SecurityChallenge::tokenReceived);
        // The load is the last step start() asks of the view, so once it is recorded, the popup
        // rule and the script must already be there to check.
        QVERIFY(spinUntil([&] { return !scripted.isEmpty() && scripted[0]->loads().size() == 1; }));
        ScriptedChallengeView *web = scripted[0];
        QVERIFY(web->popupsDenied());
        QCOMPARE(web->scripts(), QStringList{dezChallengeScript(server->origin())});
        QCOMPARE(web->loads().first(), QUrl(challengeUrl()));
        QVERIFY(web->display()->isVisibleTo(&view));
        QCOMPARE(view.height(), 96);

        web->post(captcha(QStringLiteral("first")));
        // The space makes this token invalid. It is dropped silently and, as the check of error()
        // below shows, does not count as a failure.
        web->post(captcha(QStringLiteral("bad token")));
        web->navigate(QStringLiteral("about:blank")); // let through, but no page to post from
        web->post(captcha(QStringLiteral("from-blank")));
        QVERIFY(!view.error());
        // Back on the challenge address posting works again without a retry, because the blank
        // page set no error. Of the four posts only the first and the last get through.
        web->navigate(challengeUrl());
        web->post(captcha(QStringLiteral("second")));
        QCOMPARE(tokensOf(tokens), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    }

    void startFailureOffersARetryWithAFreshView_data()
    {
        // Each row sets one of the four flags, in the order of the steps: the engine start fails
        // or hangs, then the page load fails or hangs.
        QTest::addColumn<ScriptedChallengeView::Script>("script");
        QTest::newRow("engine does not start") << ScriptedChallengeView::Script{true, false, false, false};
        QTest::newRow("engine start times out") << ScriptedChallengeView::Script{false, true, false, false};
        QTest::newRow("page does not load") << ScriptedChallengeView::Script{false, false, true, false};
        QTest::newRow("page load times out") << ScriptedChallengeView::Script{false, false, false, true};
    }
    void startFailureOffersARetryWithAFreshView()
    {
        QFETCH(ScriptedChallengeView::Script, script);
        // The short limit of 50 ms lets the two rows that hang run into their timeout quickly.
        SecurityChallenge view(scriptedFactory({script}), 50);
        QSignalSpy tokens(&view, &SecurityChallenge::tokenReceived);
        QVERIFY(spinUntil([&] { return view.error().has_value(); }));
        QCOMPARE(*view.error(), kStartFailure);
        QCOMPARE(view.findChild<DezText *>(QStringLiteral("challenge-error"))->text(), kStartFailure);
        QPushButton *retry = retryButton(&view);
        QVERIFY(retry);

        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(spinUntil([&] { return scripted.size() == 2 && scripted[1]->loads().size() == 1; }));
        // The old view may already be deleted, which leaves the pointer null; if it still exists,
        // it must at least have been disposed.
        QVERIFY(!scripted[0] || scripted[0]->disposed());
        // The single empty token comes from retry(); the failed start sends none itself.
        QCOMPARE(tokensOf(tokens), QStringList{QString()}); // the token is withdrawn
        QVERIFY(!view.error());
        QVERIFY(scripted[1]->display()->isVisibleTo(&view));
        if (scripted[0])
            scripted[0]->release(); // a late end of the old start changes nothing
        QVERIFY(!view.error());
    }

    void blockedNavigationWithdrawsTheToken()
    {
        SecurityChallenge view(scriptedFactory({}), 1000);
        QSignalSpy tokens(&view, &SecurityChallenge::tokenReceived);
        QVERIFY(spinUntil([&] { return !scripted.isEmpty() && scripted[0]->loads().size() == 1; }));
        ScriptedChallengeView *web = scripted[0];
        web->post(captcha(QStringLiteral("solved")));
        // The path is right, but the query alone makes it a different address, so this counts as
        // leaving the challenge.
        web->navigate(challengeUrl() + QStringLiteral("?next=/app"));
        QCOMPARE(web->stops(), 1);
        QCOMPARE(view.error(), std::optional<QString>(kBlocked));
        // The address is valid again, yet the error is still set, so the token posted next is
        // dropped. The list stays at the solved token followed by one withdrawal.
        web->navigate(challengeUrl());
        web->post(captcha(QStringLiteral("after")));
        QCOMPARE(tokensOf(tokens), (QStringList{QStringLiteral("solved"), QString()}));
        QVERIFY(retryButton(&view));
    }

    // The view over the real web engine, with the challenge page of the server double.

    void thePageHandsBackItsToken()
    {
        // Without a factory the constructor takes the platform's own web view, so the script, the
        // message bridge and the address rule are tested together here.
        SecurityChallenge view;
        view.resize(400, 96);
        view.show();
        QSignalSpy tokens(&view, &SecurityChallenge::tokenReceived);
        QVERIFY(spinUntil([&] { return !tokens.isEmpty(); }));
        QCOMPARE(tokensOf(tokens), QStringList{QStringLiteral("solved-challenge")});
        QVERIFY(!view.error());
        // One request shows that a normal start loads the page once, with no reload behind the
        // scenes.
        QCOMPARE(server->count(QStringLiteral("GET"), QStringLiteral("/mobile-verification")), 1);
        QVERIFY(view.view()->display()->isVisibleTo(&view));
    }

    void thePageMessagesAreChecked_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("tokens");
        // Marks the end of each row. It is posted after the message under test, so once it arrives
        // an accepted earlier token would already be in the list, and a refused one is proved by
        // its absence without a fixed wait.
        const QString last = QStringLiteral("window.DezCaptcha.postMessage('last');");
        QTest::newRow("2048 printable characters")
            << QStringLiteral("window.DezCaptcha.postMessage('~'.repeat(2048));") + last
            << QStringList{QString(2048, u'~'), QStringLiteral("last")};
        QTest::newRow("2049 characters") << QStringLiteral("window.DezCaptcha.postMessage('a'.repeat(2049));") + last
                                         << QStringList{QStringLiteral("last")};
        QTest::newRow("a space") << QStringLiteral("window.DezCaptcha.postMessage('solved token');") + last
                                 << QStringList{QStringLiteral("last")};
        // Goes past DezCaptcha straight to the host, because that helper always fills in the right
        // type.
        QTest::newRow("another type")
            << QStringLiteral("window.chrome.webview.postMessage({type: 'other', token: 'x'});") + last
            << QStringList{QStringLiteral("last")};
        // The helper passes the number on unchanged, so it is the check for a text token in
        // challengeToken() that drops it.
        QTest::newRow("token not a text") << QStringLiteral("window.DezCaptcha.postMessage(7);") + last
                                          << QStringList{QStringLiteral("last")};
        QTest::newRow("JSON text")
            << QStringLiteral("window.chrome.webview.postMessage(JSON.stringify({type: 'dez-captcha', token: 'as-text'}));")
                + last
            << QStringList{QStringLiteral("as-text"), QStringLiteral("last")};
        QTest::newRow("solved twice") << QStringLiteral("window.DezCaptcha.postMessage('one');") + last
                                      << QStringList{QStringLiteral("one"), QStringLiteral("last")};
        // Nothing of the bridge is in reach of the page's own scripts.
        QTest::newRow("no transport in the page's world")
            << QStringLiteral("if (typeof qt !== 'undefined') window.DezCaptcha.postMessage('transport-visible');") + last
            << QStringList{QStringLiteral("last")};
    }
    void thePageMessagesAreChecked()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, tokens);
        // Has to be set before the widget exists, because its constructor already starts loading
        // the page.
        challenge->script = script;
        SecurityChallenge view;
        QSignalSpy spy(&view, &SecurityChallenge::tokenReceived);
        QVERIFY(spinUntil([&] { return tokensOf(spy).contains(QStringLiteral("last")); }));
        QCOMPARE(tokensOf(spy), tokens);
    }

    void framesCannotPost()
    {
        // A frame of another site tries every way to the host; then the page posts its own token.
        const QString attempt = QStringLiteral(
            "try { window.chrome.webview.postMessage({type: 'dez-captcha', token: 'frame-webview'}); } catch (e) {}"
            "try { qt.webChannelTransport.send('{}'); } catch (e) {}"
            "try { window.top.DezCaptcha.postMessage('frame-top'); } catch (e) {}"
            "parent.postMessage('frame-done', '*');");
        server->route(QStringLiteral("GET"), QStringLiteral("/frame"),
                      DoubleReply::text(ChallengeRoutes::page(QString(), attempt), 200, "text/html"));
        // The frame uses the foreign host name, which makes it another origin to the browser as
        // well as to the address rule.
        challenge->body = QStringLiteral("<iframe src=\"%1\"></iframe>").arg(foreign(QStringLiteral("/frame")));
        // The page posts only after the frame reports that its attempts are over, so a token that
        // came from the frame would be recorded first.
        challenge->script = QStringLiteral(
            "window.addEventListener('message', function (e) {"
            "  if (e.data === 'frame-done') window.DezCaptcha.postMessage('last');"
            "});");
        SecurityChallenge view;
        QSignalSpy spy(&view, &SecurityChallenge::tokenReceived);
        QVERIFY(spinUntil([&] { return !spy.isEmpty(); }));
        QCOMPARE(tokensOf(spy), QStringList{QStringLiteral("last")});
        // Proves that the frame was really loaded; without this the test would also pass if its
        // script had never run.
        QCOMPARE(server->count(QStringLiteral("GET"), QStringLiteral("/frame")), 1);
    }

    void leavingTheChallengeIsBlocked_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("script goes to another site") << "script";
        QTest::newRow("server redirects to another site") << "redirect";
        QTest::newRow("script goes to another path of the Dez server") << "path";
    }
    void leavingTheChallengeIsBlocked()
    {
        QFETCH(QString, how);
        // The other pages try to post as well; none of it may count.
        const QString post = QStringLiteral(
            "try { window.chrome.webview.postMessage({type: 'dez-captcha', token: 'elsewhere'}); } catch (e) {}");
        // The target exists and would post a token, so a navigation that got through would be seen
        // both in the request count and in the token list.
        server->route(QStringLiteral("GET"), QStringLiteral("/elsewhere"),
                      DoubleReply::text(ChallengeRoutes::page(QString(), post), 200, "text/html"));
        // The path case stays on the Dez origin itself, to show that the right host alone is not
        // enough.
        const QString target = how == u"path" ? server->origin() + QStringLiteral("/elsewhere")
                                              : foreign(QStringLiteral("/elsewhere"));
        // The redirect answers in place of the challenge page, so that row never posts a token of
        // its own. The two script rows post one and then leave.
        if (how == u"redirect")
            server->routeOnce(QStringLiteral("GET"), QStringLiteral("/mobile-verification"),
                              DoubleReply::text(QByteArray(), 302).header("Location", target.toUtf8()));
        else
            challenge->script = QStringLiteral("window.DezCaptcha.postMessage('before'); window.location.href = '%1';")
                                    .arg(target);
        SecurityChallenge view;
        QSignalSpy spy(&view, &SecurityChallenge::tokenReceived);
        QVERIFY(spinUntil([&] { return view.error().has_value(); }));
        QCOMPARE(*view.error(), kBlocked);
        QCOMPARE(server->count(QStringLiteral("GET"), QStringLiteral("/elsewhere")), 0); // refused before it left
        QVERIFY(retryButton(&view));
        // Only the last entry is compared, because the script rows may have the token posted
        // before leaving ahead of the withdrawal, while the redirect row has none.
        QVERIFY(spinUntil([&] { return !tokensOf(spy).isEmpty() && tokensOf(spy).last().isEmpty(); }));
        // A token that must not come gives no event to wait for, so a fixed pause stands in for
        // it.
        QTest::qWait(200); // anything the other page might still post
        QVERIFY(!tokensOf(spy).contains(QStringLiteral("elsewhere")));
    }

    void permissionsAndPopupsAreRefused()
    {
        // The page packs both answers into one token: a refused popup gives true for the null
        // test, and a refused permission gives denied. The result holds only letters and hyphens,
        // so it passes the token check.
        challenge->script = QStringLiteral(
            "var popup = window.open('%1');"
            "Notification.requestPermission().then(function (answer) {"
            "  window.DezCaptcha.postMessage('popup-' + (popup === null) + '-notifications-' + answer);"
            "});")
                                .arg(challengeUrl());
        SecurityChallenge view;
        QSignalSpy spy(&view, &SecurityChallenge::tokenReceived);
        QVERIFY(spinUntil([&] { return !spy.isEmpty(); }));
        QCOMPARE(tokensOf(spy), QStringList{QStringLiteral("popup-true-notifications-denied")});
        // The popup asked for the challenge address as well, so had it opened, the count would be
        // 2.
        QCOMPARE(server->count(QStringLiteral("GET"), QStringLiteral("/mobile-verification")), 1);
    }
};


// The test class carries Q_OBJECT inside a source file, so moc's output must be included after the
// class for the test to link.
DEZ_TEST_MAIN(SecurityChallengeTest)

#include "security_challenge_test.moc"
