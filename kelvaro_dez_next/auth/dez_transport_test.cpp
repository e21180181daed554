/*
 * Exercises the transport and its request rules end to end against a local server double, so what
 * was really sent can be counted and inspected. The helpers build one valid body per write action,
 * and rows change a single detail of it to show which rule refuses. init builds server, client,
 * prefetcher and transport afresh for each test and gives the listed routes a default success; a
 * test then sets its own reply with routeOnce. failureOf turns an outcome into a sentence, where
 * empty means success.
 */
#include "kelvaro_dez_next/auth/dez_transport.h"

#include "kelvaro_dez_next/auth/early_reads.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "platform/dez_origin.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// A credential that passes the gate's validity check; call() attaches it unless told otherwise.
const SessionCredential kMember{QStringLiteral("__Secure-better-auth.session_token"), QStringLiteral("member.token")};
// Two different ids of valid form, so a mismatch test fails on the comparison and not on the form.
const QString kId1 = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString kId2 = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
// Spelled out again because the transport's own constant is local to its source file; a changed
// sentence has to be changed here too.
const QString kNotSupported = QStringLiteral("This Dez request is not supported.");

// Works on a copy, so the base body stays intact. insert replaces an existing key, so this both
// adds "note" and overrides "revision".
QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value)
{
    object.insert(key, value);
    return object;
}
// Also works on a copy; used to show which keys are optional.
QJsonObject without(QJsonObject object, const QString &key)
{
    object.remove(key);
    return object;
}

// Passes as it stands, with the optional product and requestId included. The refusal rows alter
// one entry, so that entry is the reason for the refusal.
QJsonObject botSettings()
{
    return QJsonObject{{"action", "configure"},
                       {"accountId", "acc-1"},
                       {"botId", "tavio-quick-scalp"},
                       {"product", "tavio-quick-scalp"},
                       {"symbol", "XAUUSD.m"},
                       {"timeframe", "M5"},
                       {"settings", QJsonObject{{"lots", 0.1}, {"useTrail", true}, {"mode", "safe"}}},
                       {"revision", 3},
                       {"requestId", kId2}};
}
QJsonObject settingsOf(int entries, const QString &text = QStringLiteral("x"))
{
    QJsonObject settings;
    // Keys run s0, s1, s2 and so on, which fit the key form and hold no refused word, so only the
    // count or the text decides.
    for (int i = 0; i < entries; ++i)
        settings.insert(QStringLiteral("s%1").arg(i), text);
    return with(botSettings(), QStringLiteral("settings"), settings);
}
// profileId equals id, which the default product tressane requires. For a tavio product the two
// may differ.
QJsonObject botChoice(const QString &product = QStringLiteral("tressane"))
{
    return QJsonObject{{"id", kId1},        {"action", "select"},    {"product", product},
                       {"profileId", kId1}, {"revision", 2},         {"requestId", kId2},
                       {"confirm", true},   {"flatConfirmed", true}};
}
// Carries the optional password too, so rows can remove it or spoil it.
QJsonObject accountConnection()
{
    return QJsonObject{{"action", "setup"},     {"confirm", true},   {"login", "51234567"},
                       {"server", "Exness-MT5Real8"}, {"requestId", kId2}, {"password", "s3cret"}};
}
// The fields the automation actions share. "pause" is complete with them, while "start" still
// needs confirm.
QJsonObject tressane(const QString &action)
{
    return QJsonObject{{"action", action}, {"login", "51234567"}, {"server", "Exness-MT5Real8"}, {"revision", 4}};
}
QJsonObject testSend()
{
    QJsonObject body = tressane(QStringLiteral("test-send"));
    body.insert("testId", kId1);
    body.insert("confirm", true);
    // id and revision repeat testId and the revision 4 set in tressane(). Changing one side alone
    // makes the body refused.
    body.insert("receipt", QJsonObject{{"id", kId1}, {"revision", 4}, {"volume", 0.01}, {"phase", "check"}, {"status", "ready"}});
    return body;
}
QJsonObject testPrepare()
{
    QJsonObject body = tressane(QStringLiteral("test-prepare"));
    body.insert("testId", kId1);
    body.insert("volume", 0.01);
    body.insert("side", "sell");
    // The largest distance allowed, so the refusal row needs just one more.
    body.insert("distancePoints", 100000);
    return body;
}
QJsonObject preferences()
{
    // Revision 0 is the one revision the gate takes for this document; the value itself is free.
    return QJsonObject{{"revision", 0}, {"value", QJsonObject{{"theme", "dark"}}}};
}
QJsonObject chartPicture()
{
    // One flag is false on purpose: the rule asks for booleans, not for true.
    return QJsonObject{{"instrument", "XAU_USD"}, {"timeframe", "H1"}, {"theme", "light"},
                       {"kelvaroEnabled", true},   {"velmoraEnabled", false}, {"strategy", QJsonObject()}};
}
QJsonObject trade(const QString &action)
{
    QJsonObject body{{"action", action}, {"id", kId1}, {"login", "51234567"}, {"server", "Exness-MT5Real8"}};
    // Preview carries the input and no confirmation, submit the reverse; either key in the other
    // body would be refused as unknown.
    if (action == u"preview")
        body.insert("input", QJsonObject{{"side", "buy"}});
    else
        body.insert("confirm", true);
    return body;
}

// Splits without decoding, so "acc 1" keeps its space. A repeated key keeps its last value and an
// empty text gives an empty map.
QMap<QString, QString> queryOf(const QString &text)
{
    QMap<QString, QString> query;
    for (const QString &pair : text.split(u'&', Qt::SkipEmptyParts))
        query.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    return query;
}

// An undefined body means none is sent, while an empty object is a body. The rules treat the two
// differently on member reads.
DezRequest call(const QString &method, const QString &query = {}, const QJsonValue &body = QJsonValue::Undefined,
                bool credential = true, const QString &captcha = {})
{
    DezRequest r;
    r.method = method;
    r.query = queryOf(query);
    if (body.isObject())
        r.body = body.toObject();
    if (credential)
        r.credential = kMember;
    r.captcha = captcha;
    return r;
}

// The sentence of the failure, or empty when the request succeeded.
QString failureOf(const DezTransport &transport, const QString &path, const DezRequest &request,
                  AuthFailure *failure = nullptr)
{
    try {
        // Runs the coroutine to its end, so requests have been logged when this returns.
        // Exceptions other than AuthFailure are not caught and reach the test.
        runTask(transport.request(path, request));
    } catch (const AuthFailure &e) {
        // Hands out the whole failure for tests that also compare code and status.
        if (failure)
            *failure = e;
        return e.sentence();
    }
    return {};
}

// Takes raw bytes, so a test can send broken JSON under a JSON content type.
DoubleReply jsonText(const QByteArray &body, int status)
{
    return DoubleReply::text(body, status, "application/json");
}

// A JSON object body of exactly this many bytes.
QByteArray objectOfSize(qsizetype size)
{
    // The shell is 8 bytes long, so for 65536 bytes the text is filled with 65528 letters.
    const QByteArray shell = R"({"p":""})";
    // (no raw strings here: moc misreads one that ends in a quote)
    return QByteArray("{\"p\":\"") + QByteArray(size - shell.size(), 'x') + QByteArray("\"}");
}
} // namespace

// Holds the chain under test. The transport keeps a pointer to the prefetcher, which was built on
// the network client, so the members are declared in the order they depend on each other and
// cleanup takes them down in reverse.
class DezTransportTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerDouble> server;
    std::unique_ptr<NetworkHttpClient> net;
    std::unique_ptr<EarlyReads> reads;
    std::unique_ptr<DezTransport> transport;

    // Gives the routes a success under each of the three methods. A request wrongly let through by
    // the rules would then succeed and show up in the log, instead of failing for lack of a route.
    void answerEverything(const DoubleReply &reply)
    {
        for (const char *path : {"/api/mobile/auth-settings", "/api/auth/sign-in/email", "/api/auth/sign-up/email",
                                 "/api/auth/get-session", "/api/auth/sign-out", "/api/accounts/summary",
                                 "/api/accounts/setup", "/api/mt5", "/api/bots", "/api/billing", "/api/tressane",
                                 "/api/broker-symbols", "/api/trading", "/api/bots/suite", "/api/accounts/native-setup",
                                 "/api/tressane/replay", "/api/mobile/chart", "/api/trading/commands",
                                 "/api/trading/stream", "/api/workspace"}) {
            for (const char *method : {"GET", "POST", "PUT"})
                server->route(QString::fromLatin1(method), QString::fromLatin1(path), reply);
        }
    }

private Q_SLOTS:
    void init()
    {
        // The clock and the origin are global, so both are set anew here; otherwise one test's
        // offset or address would leak into the next.
        DezClock::reset();
        server = std::make_unique<ServerDouble>();
        QVERIFY(server->start());
        // Comes after start(), when the server's address is known.
        DezOrigin::set(server->origin());
        net = std::make_unique<NetworkHttpClient>();
        reads = std::make_unique<EarlyReads>(*net);
        transport = std::make_unique<DezTransport>(*reads);
        answerEverything(DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}}));
    }
    void cleanup()
    {
        // Lets go of replies still held by timeLimit before the objects that wait for them are
        // destroyed.
        server->releaseAll();
        // From the outside in: the transport points to the prefetcher and must go first.
        transport.reset();
        reads.reset();
        net.reset();
        server.reset();
    }

    void allowList_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<bool>("credential");
        QTest::addColumn<QString>("captcha");
        QTest::addColumn<bool>("allowed");
        // Undefined stands for "no body" in call(), unlike QJsonObject(), which sends {}.
        const QJsonValue none(QJsonValue::Undefined);
        const QString noQuery;
        // Here allowed comes before credential and captcha, so that these two can have defaults;
        // the table's columns have it last.
        auto row = [&](const char *name, const char *path, const char *method, const QString &query,
                       const QJsonValue &body, bool allowed, bool credential = true, const QString &captcha = {}) {
            QTest::newRow(name) << QString::fromLatin1(path) << QString::fromLatin1(method) << query << body
                                << credential << captcha << allowed;
        };
        // paths and methods
        row("settings", "/api/mobile/auth-settings", "GET", noQuery, none, true, false);
        // Auth bodies are not matched against fixed shapes, so any object will do.
        row("sign-in without credential", "/api/auth/sign-in/email", "POST", noQuery, QJsonObject{{"email", "a"}}, true, false);
        row("DELETE on an auth path", "/api/auth/sign-out", "DELETE", noQuery, none, false);
        // Carries a valid credential, so the method alone is the reason.
        row("PATCH on a member path", "/api/billing", "PATCH", noQuery, none, false);
        row("path not listed", "/api/admin", "GET", noQuery, none, false);
        // Shows that paths are compared whole and not by prefix.
        row("listed path with a trailing slash", "/api/billing/", "GET", noQuery, none, false);
        // PUT is an accepted method in general but not on auth paths.
        row("PUT on an auth path", "/api/auth/sign-in/email", "PUT", noQuery, QJsonObject(), false, false);
        // Pairs with the next row: the same read passes once the credential is there.
        row("member read without credential", "/api/accounts/summary", "GET", noQuery, none, false, false);
        row("member read", "/api/accounts/summary", "GET", noQuery, none, true);
        // An empty object still counts as a body, which a member read may not have.
        row("member read with a body", "/api/billing", "GET", noQuery, QJsonObject(), false);
        // "/api/billing" has no write action, so any POST to it is refused.
        row("member POST that is no write action", "/api/billing", "POST", noQuery, QJsonObject(), false);
        row("query on an auth path", "/api/auth/get-session", "GET", QStringLiteral("x=1"), none, false);
        // query rules
        row("tressane with its account", "/api/tressane", "GET", QStringLiteral("accountId=acc-1"), none, true);
        row("tressane without query", "/api/tressane", "GET", noQuery, none, false);
        // The account is valid here; the extra key is what refuses it.
        row("tressane with a second key", "/api/tressane", "GET", QStringLiteral("accountId=acc-1&x=1"), none, false);
        // The space is outside accountForm.
        row("account id outside its form", "/api/mt5", "GET", QStringLiteral("accountId=acc 1"), none, false);
        row("workspace preferences", "/api/workspace", "GET", QStringLiteral("key=preferences"), none, true);
        row("workspace other key", "/api/workspace", "GET", QStringLiteral("key=layouts"), none, false);
        row("bot suite by id", "/api/bots/suite", "GET", QStringLiteral("id=") + kId1, none, true);
        // The characters fit but the length is 4 instead of 36.
        row("bot suite id outside its form", "/api/bots/suite", "GET", QStringLiteral("id=1234"), none, false);
        row("trading quote", "/api/trading", "GET", QStringLiteral("accountId=a1&instrument=XAU_USD&symbol=XAUUSD.m"), none, true);
        // mode=execution takes the place of the symbol.
        row("trading execution without symbol", "/api/trading", "GET", QStringLiteral("accountId=a1&instrument=XAU_USD&mode=execution"), none, true);
        // The symbol is valid, yet a mode other than execution still refuses.
        row("trading other mode", "/api/trading", "GET", QStringLiteral("accountId=a1&instrument=XAU_USD&symbol=XAUUSD&mode=live"), none, false);
        // Neither symbol nor mode is given, and one of them is needed.
        row("trading without symbol", "/api/trading", "GET", QStringLiteral("accountId=a1&instrument=XAU_USD"), none, false);
        row("trading without instrument", "/api/trading", "GET", QStringLiteral("accountId=a1&symbol=XAUUSD"), none, false);
        // The same query passes on "/api/trading"; broker-symbols does not know the key mode.
        row("broker symbols with mode", "/api/broker-symbols", "GET", QStringLiteral("accountId=a1&instrument=XAU_USD&mode=execution"), none, false);
        // events is allowed by name on this path and its value is not checked.
        row("stream grant", "/api/trading/stream", "GET", QStringLiteral("accountId=a1&renew=1&events=quotes,executions"), none, true);
        row("stream grant without renew", "/api/trading/stream", "GET", QStringLiteral("accountId=a1"), none, false);
        // The commands path takes accountId and renew only, so the stream's events key is refused.
        row("command grant with events", "/api/trading/commands", "GET", QStringLiteral("accountId=a1&renew=1&events=x"), none, false);
        // credential and captcha
        row("invalid credential on an auth path", "/api/auth/get-session", "GET", noQuery, none, false, false);
        // The limit is inclusive: 2048 characters pass and the next row, one longer, is refused.
        row("captcha of 2048", "/api/auth/sign-in/email", "POST", noQuery, QJsonObject(), true, false, QString(2048, u'c'));
        row("captcha of 2049", "/api/auth/sign-in/email", "POST", noQuery, QJsonObject(), false, false, QString(2049, u'c'));
        row("captcha with a line feed", "/api/auth/sign-in/email", "POST", noQuery, QJsonObject(), false, false, QStringLiteral("a\nb"));
        row("captcha with a carriage return", "/api/auth/sign-in/email", "POST", noQuery, QJsonObject(), false, false, QStringLiteral("a\rb"));
        // bot settings
        row("bot settings", "/api/bots", "POST", noQuery, botSettings(), true);
        // Shows that a key outside the fixed list refuses an otherwise valid body.
        row("bot settings with an extra key", "/api/bots", "POST", noQuery, with(botSettings(), "note", "x"), false);
        row("bot settings without the optional keys", "/api/bots", "POST", noQuery,
            without(without(botSettings(), "requestId"), "product"), true);
        // product is optional but must equal botId when it is sent.
        row("bot settings for another product", "/api/bots", "POST", noQuery, with(botSettings(), "product", "tressane"), false);
        // 1.5 is above 0 but not whole.
        row("bot settings revision not whole", "/api/bots", "POST", noQuery, with(botSettings(), "revision", 1.5), false);
        row("bot settings timeframe unknown", "/api/bots", "POST", noQuery, with(botSettings(), "timeframe", "W1"), false);
        // The word is found inside the key and in any letter case. The value is a harmless number,
        // so the key alone refuses.
        row("a setting named like a token", "/api/bots", "POST", noQuery,
            with(botSettings(), "settings", QJsonObject{{"apiTOKENid", 1}}), false);
        row("a setting named like an address", "/api/bots", "POST", noQuery,
            with(botSettings(), "settings", QJsonObject{{"callbackUrl", "x"}}), false);
        row("a setting named like a licence", "/api/bots", "POST", noQuery,
            with(botSettings(), "settings", QJsonObject{{"License_key", "x"}}), false);
        // The key form demands a letter first.
        row("a setting key starting with a digit", "/api/bots", "POST", noQuery,
            with(botSettings(), "settings", QJsonObject{{"1lots", 1}}), false);
        // Pairs with the next row on both sides of the text limit.
        row("a setting of 80 characters", "/api/bots", "POST", noQuery, settingsOf(1, QString(80, u'x')), true);
        row("a setting of 81 characters", "/api/bots", "POST", noQuery, settingsOf(1, QString(81, u'x')), false);
        row("a setting with a line break", "/api/bots", "POST", noQuery, settingsOf(1, QStringLiteral("a\nb")), false);
        // A setting must be a boolean, a number or a text; this row and the null row cover types
        // outside that.
        row("a setting that is a list", "/api/bots", "POST", noQuery,
            with(botSettings(), "settings", QJsonObject{{"levels", QJsonArray{1, 2}}}), false);
        row("a setting that is null", "/api/bots", "POST", noQuery,
            with(botSettings(), "settings", QJsonObject{{"levels", QJsonValue::Null}}), false);
        // Three rows around the bounds: 70 is the most, 71 is too many and an empty object is too
        // few.
        row("70 settings", "/api/bots", "POST", noQuery, settingsOf(70), true);
        row("71 settings", "/api/bots", "POST", noQuery, settingsOf(71), false);
        row("no settings", "/api/bots", "POST", noQuery, settingsOf(0), false);
        // the other write actions
        row("bot choice", "/api/bots/suite", "POST", noQuery, botChoice(), true);
        // The same query is right for a GET on this path, but a POST carries the id in its body.
        row("bot choice with a query", "/api/bots/suite", "POST", QStringLiteral("id=") + kId1, botChoice(), false);
        // Read with the row after it: the same mismatch is refused for tressane and accepted for a
        // tavio bot.
        row("bot choice of tressane with another profile", "/api/bots/suite", "POST", noQuery,
            with(botChoice(), "profileId", kId2), false);
        row("bot choice of a tavio bot with another profile", "/api/bots/suite", "POST", noQuery,
            with(botChoice("tavio-semi-auto"), "profileId", kId2), true);
        // The text "true" is not the boolean true.
        row("bot choice confirmed as text", "/api/bots/suite", "POST", noQuery, with(botChoice(), "confirm", "true"), false);
        // The query rule holds for writes as well, so accountId has to be there beside the body.
        row("account connection", "/api/accounts/native-setup", "POST", QStringLiteral("accountId=acc-1"), accountConnection(), true);
        row("account connection without password", "/api/accounts/native-setup", "POST", QStringLiteral("accountId=acc-1"),
            without(accountConnection(), "password"), true);
        row("account connection password with a line break", "/api/accounts/native-setup", "POST",
            QStringLiteral("accountId=acc-1"), with(accountConnection(), "password", "a\nb"), false);
        // The digits are right but the JSON type is a number, and login must be text.
        row("account connection login as a number", "/api/accounts/native-setup", "POST",
            QStringLiteral("accountId=acc-1"), with(accountConnection(), "login", 51234567), false);
        row("automation start", "/api/tressane", "POST", QStringLiteral("accountId=acc-1"),
            with(tressane("start"), "confirm", true), true);
        // Revision 0 passes the shared account check; starting asks for one above 0.
        row("automation start at revision 0", "/api/tressane", "POST", QStringLiteral("accountId=acc-1"),
            with(with(tressane("start"), "confirm", true), "revision", 0), false);
        row("automation pause", "/api/tressane", "POST", QStringLiteral("accountId=acc-1"), tressane("pause"), true);
        // Login, server and revision are absent: for this action only the key names and the action
        // itself are checked.
        row("automation configuration", "/api/tressane", "POST", QStringLiteral("accountId=acc-1"),
            QJsonObject{{"action", "configure"}, {"config", QJsonObject{{"any", "thing"}}}}, true);
        row("automation configuration bound to advanced rules", "/api/tressane", "POST", QStringLiteral("accountId=acc-1"),
            QJsonObject{{"action", "configure"}, {"advancedRulesVersion", 1}, {"config", QJsonObject()}}, true);
        // The version key is optional and allowed on start as well as on configure.
        row("automation start bound to advanced rules", "/api/tressane", "POST", QStringLiteral("accountId=acc-1"),
            with(with(tressane("start"), "confirm", true), "advancedRulesVersion", 1), true);
        // The path and the other fields fit, but no predicate accepts the action "stop".
        row("automation action unknown", "/api/tressane", "POST", QStringLiteral("accountId=acc-1"), tressane("stop"), false);
        row("test order prepare", "/api/tressane", "POST", QStringLiteral("accountId=acc-1"), testPrepare(), true);
        // One point beyond the inclusive upper limit of 100000.
        row("test order prepare too far", "/api/tressane", "POST", QStringLiteral("accountId=acc-1"),
            with(testPrepare(), "distancePoints", 100001), false);
        row("test order send", "/api/tressane", "POST", QStringLiteral("accountId=acc-1"), testSend(), true);
        // Only the receipt's id changes, to kId2, while testId stays kId1, so the two no longer
        // match.
        row("test order send for another receipt", "/api/tressane", "POST", QStringLiteral("accountId=acc-1"),
            with(testSend(), "receipt", with(testSend().value("receipt").toObject(), "id", kId2)), false);
        row("preferences document", "/api/workspace", "PUT", QStringLiteral("key=preferences"), preferences(), true);
        // 0 is the single revision accepted here.
        row("preferences document at revision 1", "/api/workspace", "PUT", QStringLiteral("key=preferences"),
            with(preferences(), "revision", 1), false);
        row("chart picture", "/api/mobile/chart", "POST", noQuery, chartPicture(), true);
        // The light theme is the only one this request may name.
        row("chart picture in the dark theme", "/api/mobile/chart", "POST", noQuery, with(chartPicture(), "theme", "dark"), false);
        row("trade preview", "/api/trading", "POST", QStringLiteral("accountId=a1&instrument=XAU_USD&symbol=XAUUSD.m"),
            trade("preview"), true);
        row("trade submit", "/api/trading", "POST", QStringLiteral("accountId=a1&instrument=XAU_USD&symbol=XAUUSD.m"),
            trade("submit"), true);
        // The body is otherwise complete; a missing confirm reads as undefined and not as true.
        row("trade submit unconfirmed", "/api/trading", "POST", QStringLiteral("accountId=a1&instrument=XAU_USD&symbol=XAUUSD.m"),
            without(trade("submit"), "confirm"), false);
    }
    void allowList()
    {
        QFETCH(QString, path);
        QFETCH(QString, method);
        QFETCH(QString, query);
        QFETCH(QJsonValue, body);
        QFETCH(bool, credential);
        QFETCH(QString, captcha);
        QFETCH(bool, allowed);
        DezRequest request = call(method, query, body, credential, captcha);
        // A credential that is present but not valid. Leaving it out instead would be allowed on
        // this auth path, so this case has to be built by hand.
        if (path == u"/api/auth/get-session" && !credential)
            request.credential = SessionCredential{QStringLiteral("sid"), QStringLiteral("x")};
        const QString failure = failureOf(*transport, path, request);
        // An allowed row must lead to exactly one request with the same method. A refused one must
        // leave the log empty, which proves that the refusal came before sending.
        if (allowed) {
            QCOMPARE(failure, QString());
            QCOMPARE(server->requests().size(), 1);
            QCOMPARE(server->requests().first().method, method);
        } else {
            QCOMPARE(failure, kNotSupported);
            QCOMPARE(server->requests().size(), 0);
        }
    }

    // Two requests are sent in turn, and the log is read by position: 0 is the sign-in, 1 the
    // member read.
    void headersAndBody()
    {
        DezRequest signIn = call(QStringLiteral("POST"), {}, QJsonValue::Undefined, false, QStringLiteral("token-1"));
        // The accented letter checks that text goes out as plain UTF-8 and not as an escape.
        signIn.body = OrderedJson{{QStringLiteral("email"), QStringLiteral("m@example.com")},
                                  {QStringLiteral("password"), QStringLiteral("p \u00e9")},
                                  {QStringLiteral("rememberMe"), true}};
        QCOMPARE(failureOf(*transport, QStringLiteral("/api/auth/sign-in/email"), signIn), QString());
        runTask(transport->request(QStringLiteral("/api/billing"), call(QStringLiteral("GET"))));

        const LoggedRequest post = server->requests().at(0);
        // Compared byte for byte, so spacing, key order and encoding are fixed by this test.
        QCOMPARE(post.body, QStringLiteral(R"({"email":"m@example.com","password":"p é","rememberMe":true})").toUtf8());
        QCOMPARE(post.header("accept"), QByteArrayLiteral("application/json"));
        QCOMPARE(post.header("origin"), server->origin().toUtf8());
        QCOMPARE(post.header("content-type"), QByteArrayLiteral("application/json"));
        QCOMPARE(post.header("x-captcha-response"), QByteArrayLiteral("token-1"));
        // The sign-in was built without a credential, so no empty Cookie header may appear either.
        QVERIFY(!post.hasHeader("cookie"));

        const LoggedRequest get = server->requests().at(1);
        QCOMPARE(get.header("cookie"), kMember.header().toUtf8());
        // No body and no captcha, so neither header may be sent.
        QVERIFY(!get.hasHeader("content-type"));
        QVERIFY(!get.hasHeader("x-captcha-response"));
    }

    void queryValuesAreEncoded()
    {
        DezRequest request = call(QStringLiteral("GET"));
        // Set directly, because queryOf would cut this value at its "&". The value holds the
        // characters that a query treats specially.
        request.query = {{QStringLiteral("accountId"), QStringLiteral("a1")},
                         {QStringLiteral("renew"), QStringLiteral("1")},
                         {QStringLiteral("events"), QStringLiteral("a+b&c=d #e")}};
        runTask(transport->request(QStringLiteral("/api/trading/stream"), request));
        const QUrlQuery query = server->requests().first().query;
        QCOMPARE(query.queryItemValue(QStringLiteral("events"), QUrl::FullyDecoded), QStringLiteral("a+b&c=d #e"));
        // Had the "&" gone out as it is, "c=d" would have been counted as a fourth item.
        QCOMPARE(query.queryItems().size(), 3);
    }

    void writeBodySizeLimit_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("failure");
        const QString tooLarge = QStringLiteral("These settings are too large to save.");
        const QString put = QStringLiteral("PUT");
        const QString prefs = QStringLiteral("key=preferences");
        // 12000 bytes is the largest write body; one byte more fails with the size sentence, not
        // with the refusal of the rules.
        QTest::newRow("preferences of 12000 bytes") << QStringLiteral("/api/workspace") << put << prefs << 12000 << QString();
        QTest::newRow("preferences of 12001 bytes") << QStringLiteral("/api/workspace") << put << prefs << 12001 << tooLarge;
        // Far above the write limit and still sent, since an auth request has no write action.
        QTest::newRow("sign-up of 40000 bytes") << QStringLiteral("/api/auth/sign-up/email") << QStringLiteral("POST")
                                                << QString() << 40000 << QString();
    }
    void writeBodySizeLimit()
    {
        QFETCH(QString, path);
        QFETCH(QString, method);
        QFETCH(QString, query);
        QFETCH(int, bytes);
        QFETCH(QString, failure);
        // {"revision":0,"value":{"n":"..."}} padded to the size.
        const QByteArray shell = R"({"revision":0,"value":{"n":""}})";
        QJsonObject body = preferences();
        // Replaces the whole value, so nothing of the default theme entry adds to the size.
        body.insert("value", QJsonObject{{"n", QString(bytes - shell.size(), u'x')}});
        DezRequest request = call(method, query, body, !path.startsWith(u"/api/auth"));
        // Checks the test's own padding; if the shell were miscounted, the boundary rows would
        // prove nothing.
        QCOMPARE(request.body->compactJson().size(), bytes);
        QCOMPARE(failureOf(*transport, path, request), failure);
        // A body that is too large must be stopped before it reaches the server.
        QCOMPARE(server->requests().size(), failure.isEmpty() ? 1 : 0);
    }

    void answers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        // The status carried by the failure, not the one the server sent: it is 0 where the answer
        // was rejected before its status was judged.
        QTest::addColumn<int>("failureStatus");
        const QString retry = QStringLiteral("Dez could not complete this request. Please try again.");
        const QString invalid = QStringLiteral("Dez returned an invalid authentication response.");
        const QString changed =
            QStringLiteral("The account, saved rules or broker state changed. Refresh and review before continuing.");
        // One text at the 400-character limit for showing a server error and, below, one just over
        // it.
        const QByteArray error400 = QByteArray("{\"error\":\"") + QByteArray(400, 'e') + QByteArray("\"}");
        const QByteArray error401 = QByteArray("{\"error\":\"") + QByteArray(401, 'e') + QByteArray("\"}");
        // The body is a valid object, so the redirect status alone makes this a failure.
        QTest::newRow("redirect with a body") << "sign-in" << 301 << QByteArray(R"({"ok":true})")
                                              << QStringLiteral("Authentication redirected unexpectedly. Please retry from Dez.")
                                              << QString() << 0;
        QTest::newRow("e-mail not verified") << "sign-in" << 403 << QByteArray(R"({"code":"EMAIL_NOT_VERIFIED"})")
                                             << QStringLiteral("Verify your email before signing in. Open the link in your inbox, then return here.")
                                             << QStringLiteral("EMAIL_NOT_VERIFIED") << 403;
        // The code outranks the status: a plain 401 would say that the session is no longer valid.
        QTest::newRow("wrong password") << "sign-in" << 401 << QByteArray(R"({"code":"INVALID_EMAIL_OR_PASSWORD"})")
                                        << QStringLiteral("The email or password was not accepted.")
                                        << QStringLiteral("INVALID_EMAIL_OR_PASSWORD") << 401;
        QTest::newRow("reserved e-mail") << "sign-in" << 422 << QByteArray(R"({"code":"RESERVED_EMAIL"})")
                                         << QStringLiteral("Sign in to this existing account instead of creating a new one.")
                                         << QStringLiteral("RESERVED_EMAIL") << 422;
        QTest::newRow("verification mail unavailable") << "sign-in" << 503
                                                       << QByteArray(R"({"code":"EMAIL_VERIFICATION_UNAVAILABLE"})")
                                                       << QStringLiteral("Email verification is temporarily unavailable. Please try again later.")
                                                       << QStringLiteral("EMAIL_VERIFICATION_UNAVAILABLE") << 503;
        QTest::newRow("recovery unavailable") << "sign-in" << 503 << QByteArray(R"({"code":"PASSWORD_RECOVERY_UNAVAILABLE"})")
                                              << QStringLiteral("Password recovery is temporarily unavailable.")
                                              << QStringLiteral("PASSWORD_RECOVERY_UNAVAILABLE") << 503;
        QTest::newRow("challenge failed") << "sign-in" << 400 << QByteArray(R"({"code":"CAPTCHA_FAILED"})")
                                          << QStringLiteral("Complete a fresh security verification and try again.")
                                          << QStringLiteral("CAPTCHA_FAILED") << 400;
        // An empty body stands for an empty object, so the answer is judged by its status.
        QTest::newRow("too many attempts") << "sign-in" << 429 << QByteArray() 
                                           << QStringLiteral("Too many attempts. Wait a minute before trying again.")
                                           << QString() << 429;
        // The code is a number, so it is dropped and the 401 sentence applies with an empty code.
        QTest::newRow("session no longer valid") << "billing" << 401 << QByteArray(R"({"code":7})")
                                                 << QStringLiteral("Your session is no longer valid. Sign in again.")
                                                 << QString() << 401;
        // At exactly 400 characters the server's text is shown, ahead of the 409 sentence.
        QTest::newRow("bot choice error of 400 characters") << "bot choice" << 409 << error400
                                                            << QString(400, u'e') << QString() << 409;
        // One character more and the text is ignored, so the conflict sentence takes over.
        QTest::newRow("bot choice error of 401 characters") << "bot choice" << 409 << error401 << changed << QString() << 409;
        // Blank text would leave the member without a message, so it counts as no text.
        QTest::newRow("bot choice empty error") << "bot choice" << 409 << QByteArray(R"({"error":"  "})") << changed
                                                << QString() << 409;
        // Preferences do not show server text, so "bad" is passed over for the 400 sentence of a
        // write.
        QTest::newRow("preferences refused") << "preferences" << 400 << QByteArray(R"({"error":"bad"})")
                                             << QStringLiteral("Dez did not accept these settings. Review the rules and account limits.")
                                             << QString() << 400;
        // The error is not text, and account connection is left out of the conflict sentence,
        // which leaves the general one.
        QTest::newRow("account connection conflict") << "account connection" << 409 << QByteArray(R"({"error":7})")
                                                     << retry << QString() << 409;
        QTest::newRow("account connection error text") << "account connection" << 400
                                                       << QByteArray(R"({"error":"The broker refused the login."})")
                                                       << QStringLiteral("The broker refused the login.") << QString() << 400;
        // A read has no action, so it gets neither the server's text nor the conflict sentence.
        QTest::newRow("conflict on a read") << "billing" << 409 << QByteArray(R"({"error":"x"})") << retry << QString() << 409;
        // Decoding fails before the status is looked at, so the failure carries 0 and not 502.
        QTest::newRow("gateway page") << "billing" << 502 << QByteArray("<html>Bad gateway</html>") << invalid << QString() << 0;
        // Valid JSON, but an answer must be an object.
        QTest::newRow("a list") << "billing" << 200 << QByteArray("[1]") << invalid << QString() << 0;
        QTest::newRow("two values") << "billing" << 200 << QByteArray("{},{}") << invalid << QString() << 0;
        // The byte 0xff cannot occur in UTF-8, so the strict decoder refuses the body.
        QTest::newRow("bad UTF-8") << "billing" << 200 << QByteArray("{\"a\":\"\xff\"}") << invalid << QString() << 0;
        QTest::newRow("session gone") << "get-session" << 200 << QByteArray("null")
                                      << QStringLiteral("Your session expired. Sign in again.") << QString() << 401;
        // The null rule comes before the status rule, and blanks around the value do not matter:
        // the result is 401, not 500.
        QTest::newRow("session gone with a failure status") << "get-session" << 500 << QByteArray(" null ")
                                                            << QStringLiteral("Your session expired. Sign in again.")
                                                            << QString() << 401;
        // Null has its special meaning on get-session alone; on other paths it is an invalid
        // answer.
        QTest::newRow("null elsewhere") << "billing" << 200 << QByteArray("null") << invalid << QString() << 0;
    }
    // Each kind stands for a path and a request the rules accept, so the failure comes from the
    // answer and not from the gate. An unknown kind falls to account connection.
    void answers()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QString, code);
        QFETCH(int, failureStatus);
        QString path;
        DezRequest request;
        if (kind == u"sign-in") {
            path = QStringLiteral("/api/auth/sign-in/email");
            request = call(QStringLiteral("POST"), {}, QJsonObject{{"email", "m@example.com"}}, false);
        } else if (kind == u"billing") {
            path = QStringLiteral("/api/billing");
            request = call(QStringLiteral("GET"));
        } else if (kind == u"get-session") {
            path = QStringLiteral("/api/auth/get-session");
            request = call(QStringLiteral("GET"));
        } else if (kind == u"bot choice") {
            path = QStringLiteral("/api/bots/suite");
            request = call(QStringLiteral("POST"), {}, botChoice());
        } else if (kind == u"preferences") {
            path = QStringLiteral("/api/workspace");
            request = call(QStringLiteral("PUT"), QStringLiteral("key=preferences"), preferences());
        } else {
            path = QStringLiteral("/api/accounts/native-setup");
            request = call(QStringLiteral("POST"), QStringLiteral("accountId=acc-1"), accountConnection());
        }
        // Laid over the default success from init, under the method of the request just built.
        server->routeOnce(request.method, path, jsonText(body, status));
        // Starts with values no row expects, so a failure that was not copied out shows up in the
        // code and status comparisons.
        AuthFailure failure(QString(), QStringLiteral("unset"), -1);
        QCOMPARE(failureOf(*transport, path, request, &failure), message);
        QCOMPARE(failure.code(), code);
        QCOMPARE(failure.status(), failureStatus);
    }

    // Two Set-Cookie lines and an empty 204 answer cover the joining of headers and the empty body
    // in one request.
    void successAnswers()
    {
        server->routeOnce(QStringLiteral("POST"), QStringLiteral("/api/auth/sign-out"),
                          DoubleReply::text(QByteArray(), 204)
                              .header("Set-Cookie", "a=1; Path=/")
                              .header("Set-Cookie", "b=2; Expires=Wed, 09 Jun 2027 10:18:14 GMT")
                              .header("X-Trace", "t1"));
        DezRequest signOut = call(QStringLiteral("POST"), {}, QJsonObject());
        const DezResponse response = runTask(transport->request(QStringLiteral("/api/auth/sign-out"), signOut));
        // No body came, yet the caller gets an object it can read.
        QCOMPARE(response.data, QJsonObject());
        // The comma inside the Expires date stays as it is beside the one that joins the two
        // lines.
        QCOMPARE(response.headers.value(QStringLiteral("set-cookie")),
                 QStringLiteral("a=1; Path=/, b=2; Expires=Wed, 09 Jun 2027 10:18:14 GMT"));
        // The header was sent as X-Trace; names are stored in lower case.
        QCOMPARE(response.headers.value(QStringLiteral("x-trace")), QStringLiteral("t1"));
    }

    // The sizes stand at the caps and one byte above them. 65537 fails for auth but is read for
    // billing, and 524289 fails for billing but is read for the chart, so each path is shown to
    // have its own cap.
    void answerSizeCaps_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("read");
        QTest::newRow("auth 65536") << "auth" << 65536 << true;
        QTest::newRow("auth 65537") << "auth" << 65537 << false;
        QTest::newRow("billing 65537") << "billing" << 65537 << true;
        QTest::newRow("billing 524289") << "billing" << 524289 << false;
        QTest::newRow("chart 524289") << "chart" << 524289 << true;
        QTest::newRow("chart 8388609") << "chart" << 8388609 << false;
    }
    void answerSizeCaps()
    {
        QFETCH(QString, kind);
        QFETCH(int, bytes);
        QFETCH(bool, read);
        QString path = QStringLiteral("/api/billing");
        DezRequest request = call(QStringLiteral("GET"));
        // The default is a billing read; this path needs no credential and falls under the auth
        // cap.
        if (kind == u"auth") {
            path = QStringLiteral("/api/mobile/auth-settings");
            request = call(QStringLiteral("GET"), {}, QJsonValue::Undefined, false);
        } else if (kind == u"chart") {
            path = QStringLiteral("/api/mobile/chart");
            request = call(QStringLiteral("POST"), {}, chartPicture());
        }
        // The body is valid JSON with status 200, so size is the only possible reason to fail.
        server->routeOnce(request.method, path, jsonText(objectOfSize(bytes), 200));
        QCOMPARE(failureOf(*transport, path, request),
                 read ? QString() : QStringLiteral("Authentication returned an invalid response."));
    }

    void dateHeaderFeedsTheServerClock()
    {
        // Fixes the device time, so the offset can be compared exactly.
        FakeClock clock(QDateTime(QDate(2026, 3, 9), QTime(0, 5), Qt::UTC));
        server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/billing"),
                          DoubleReply::json(QJsonObject()).date(clock.now().addSecs(600)));
        runTask(transport->request(QStringLiteral("/api/billing"), call(QStringLiteral("GET"))));
        // The header is 600 seconds ahead of the fake clock, and the expected offset is one second
        // more than that.
        QCOMPARE(DezClock::offsetMillis(), 601000);

        // A prefetched answer carries no date: it leaves the clock alone.
        DezClock::reset();
        // The date is 900 seconds ahead, so the offset would move visibly if this header reached
        // the clock.
        server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/accounts/summary"),
                          DoubleReply::json(QJsonObject{{"kept", true}}).date(clock.now().addSecs(900)));
        // Starts the read ahead of time, with the same credential that call() attaches.
        reads->ask(kMember, {QStringLiteral("/api/accounts/summary")});
        const DezResponse kept = runTask(transport->request(QStringLiteral("/api/accounts/summary"), call(QStringLiteral("GET"))));
        QCOMPARE(kept.data.value("kept"), QJsonValue(true));
        // A count of one shows that the transport took the prefetched answer and did not send its
        // own request.
        QCOMPARE(server->count(QStringLiteral("GET"), QStringLiteral("/api/accounts/summary")), 1);
        QCOMPARE(DezClock::offsetMillis(), 0);
    }

    void timeLimit()
    {
        // 150 ms instead of the default 20 seconds keeps the test short.
        DezTransport quick(*reads, 150);
        // A held reply is not sent until it is released, so only the time limit can end the wait.
        server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/billing"), DoubleReply::json(QJsonObject()).held());
        AuthFailure failure{QString()};
        QCOMPARE(failureOf(quick, QStringLiteral("/api/billing"), call(QStringLiteral("GET")), &failure),
                 QStringLiteral("Dez did not respond in time. Check your connection before trying again."));
        // No answer came, so there is no status to report.
        QCOMPARE(failure.status(), 0);

        // Waiting on the same read already pending in the prefetcher is held to the same limit: the
        // prefetcher's own limit is an hour here, so only the transport's can end the wait.
        EarlyReads patient(*net, EarlyReadsLimits{12000, 3600000});
        DezTransport quickOnPatient(patient, 150);
        server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/accounts/summary"), DoubleReply::json(QJsonObject()).held());
        // The reply of the first part may still be held, so the count is compared with this start
        // value and not with zero.
        const int heldBefore = server->heldCount();
        patient.ask(kMember, {QStringLiteral("/api/accounts/summary")});
        // Makes sure the prefetch has reached the server before the transport asks for the same
        // path; otherwise the two might not share one read.
        QVERIFY(spinUntil([&] { return server->heldCount() == heldBefore + 1; }));
        QCOMPARE(failureOf(quickOnPatient, QStringLiteral("/api/accounts/summary"), call(QStringLiteral("GET"))),
                 QStringLiteral("Dez did not respond in time. Check your connection before trying again."));
        // The transport joined the pending read and did not start a second one.
        QCOMPARE(server->count(QStringLiteral("GET"), QStringLiteral("/api/accounts/summary")), 1);
    }

    void unreachableServer()
    {
        quint16 closedPort = 0;
        {
            ServerDouble gone;
            QVERIFY(gone.start());
            // Taken from a server that is gone at the end of this block, so nothing should be
            // listening on the port.
            closedPort = gone.port();
        }
        DezOrigin::set(QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
        QCOMPARE(failureOf(*transport, QStringLiteral("/api/billing"), call(QStringLiteral("GET"))),
                 QStringLiteral("Could not reach Dez securely. Check your internet connection."));
        // Second case: the server is reachable again but the client is closed. With the origin put
        // back, the closed client is the only reason left for the failure.
        net->close();
        DezOrigin::set(server->origin());
        QCOMPARE(failureOf(*transport, QStringLiteral("/api/billing"), call(QStringLiteral("GET"))),
                 QStringLiteral("Could not reach Dez securely. Check your internet connection."));
    }

    void redirectIsNotFollowed()
    {
        // The target is a route that would answer with success, so a followed redirect would give
        // no failure and a second logged request.
        server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/billing"),
                          DoubleReply::text("", 302).header("Location", (server->origin() + QStringLiteral("/api/mt5")).toUtf8()));
        QCOMPARE(failureOf(*transport, QStringLiteral("/api/billing"), call(QStringLiteral("GET"))),
                 QStringLiteral("Authentication redirected unexpectedly. Please retry from Dez."));
        QCOMPARE(server->requests().size(), 1);
    }
};

// The .moc include after this is needed because the Q_OBJECT class is defined in a source file;
// without it the generated code would be missing at link time.
DEZ_TEST_GUILESS_MAIN(DezTransportTest)
#include "dez_transport_test.moc"
