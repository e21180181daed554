/*
 * Drives DezTressaneApi, the parser behind TressaneSettings and the checks in TressaneDraft
 * against a server double and a fake clock. Before a test or data row runs, init serves two
 * accounts, one research document at revision 4 and one Tressane settings answer, then fetches the
 * catalog and empties the request log. A test changes the served state, the clock or the arguments
 * of a call, runs the task to its end, and compares the sentence it fails with and the requests
 * the server logged. Saves follow one path: read again, compare with the reviewed settings, write,
 * then reread to prove the result. The sentences are compared word for word, so their wording is
 * part of what is tested.
 */
#include "kelvaro_dez_next/tressane/tressane_api.h"

#include "kelvaro_dez_next/accounts/dez_account_api.h"
#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/research/strategy_rules.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "platform/dez_origin.h"
#include "testing/fake_clock.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/tressane_routes.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <functional>

using namespace dez;
using namespace dez::testing;

namespace {
// Shared by the refusals before a request and the one after an answer has arrived for a session
// that is no longer current.
const QString kOwner = QStringLiteral("Refresh your paid account before continuing.");
const QString kChanged = QStringLiteral("The account or saved rules changed. Refresh before continuing.");
const QString kRefreshPaused = QStringLiteral("Refresh and keep Tressane paused before saving.");
const QString kReviewedChanged = QStringLiteral("The reviewed settings changed. Refresh and review again.");
const QString kDefaultsFirst = QStringLiteral("Review creating your shared research defaults first.");
const QString kUnconfirmed = QStringLiteral("Saving has not been confirmed. Refresh to check the saved account settings "
                                            "before reviewing another save. No automatic retry was sent.");
const QString kPath = QStringLiteral("/api/tressane");

using Edit = std::function<void(QJsonObject &answer, QJsonObject &preferences)>;

// A status of -1 means that no AuthFailure was thrown at all. Refusals raised on the client carry
// status 0, and a failed HTTP request carries the server's status, such as 503.
struct Refusal {
    QString sentence;
    int status = -1;
};

// Runs the task to its end and drops its result. Success gives an empty sentence and status -1, so
// comparing with a real sentence also proves that the call failed. Exceptions other than
// AuthFailure are not caught here. The task is taken by value and can only be moved, so a named
// task needs std::move.
template<typename T>
Refusal refusalOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const AuthFailure &e) {
        return Refusal{e.sentence(), e.status()};
    }
    return {};
}

// Tells three outcomes apart: a null string when nothing was thrown, the sentence of a
// FormatError, or "<empty>" when the error has none. Without that marker an error with no sentence
// would look like success, since QString treats null and empty as equal.
QString formatFailure(const std::function<void()> &run)
{
    try {
        run();
    } catch (const FormatError &e) {
        return e.sentence().isEmpty() ? QStringLiteral("<empty>") : e.sentence();
    }
    return QString();
}

// A draft that passes payload as it stands, so a test can change one field and know that field
// caused the outcome. Its risk of 0.75 and spread of 400 differ from the 0.5 and 500 that match
// TressaneRoutes::configuration.
TressaneDraft goldDraft()
{
    TressaneDraft draft;
    draft.symbol = QStringLiteral("XAUUSD.m");
    draft.liveRiskMode = QStringLiteral("percent");
    draft.dailyLossMode = QStringLiteral("percent");
    draft.liveRiskValue = 0.75;
    draft.dailyLoss = 2;
    draft.maxSpreadPoints = 400;
    draft.maxDriftR = 0.25;
    draft.commissionPerLot = 7;
    draft.deviationPoints = 20;
    return draft;
}

// The value as JSON text with the keys of every map in reverse order, as another server might store them.
QByteArray reversedJson(const QJsonValue &value)
{
    // QJsonObject sorts its keys, so another order can only be produced as text. A map
    // {"a":1,"b":2} comes out as {"b":2,"a":1}, and nested maps are reversed by the recursion.
    if (value.isObject()) {
        const QJsonObject map = value.toObject();
        QStringList keys = map.keys();
        std::reverse(keys.begin(), keys.end());
        // The opening brace is already in the buffer, so a size above 1 means that an entry has
        // been written and a comma is due.
        QByteArray out("{");
        for (const QString &key : keys)
            out += (out.size() > 1 ? "," : "") + QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact).mid(1).chopped(1)
                + ':' + reversedJson(map.value(key));
        return out + '}';
    }
    if (value.isArray()) {
        // Items keep their order, because in a JSON list the order is part of the value.
        QByteArray out("[");
        for (const QJsonValue &item : value.toArray())
            out += (out.size() > 1 ? "," : "") + reversedJson(item);
        return out + ']';
    }
    // QJsonDocument holds only a map or a list at its top, so a plain value is wrapped in a list
    // of one and the brackets are cut off again: 7 becomes [7] and then 7. Keys above get their
    // quoting and escaping the same way.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}
} // namespace
// Lets the type travel through QVariant, which addColumn and QFETCH need. The macro has to stand
// at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(TressaneRoutes::Save)

class TressaneApiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    // Several of these objects are built from ones declared above them, so the declaration order,
    // init and cleanup have to be kept in step.
    std::unique_ptr<ServerDouble> server;
    std::unique_ptr<AccountRoutes> accounts;
    std::unique_ptr<DocumentRoutes> documents;
    std::unique_ptr<TressaneRoutes> routes;
    std::unique_ptr<NetworkHttpClient> net;
    std::unique_ptr<DezTransport> transport;
    std::unique_ptr<DezTressaneApi> api;
    // The api's session check compares this pointer, so another AuthSession with equal contents
    // would not count as current.
    std::shared_ptr<const AuthSession> session;
    // Setting this to false makes the api see the session as ended while the session object itself
    // stays unchanged.
    bool sessionCurrent = true;
    AccountCatalog catalog;

    // Hands out the very pointer held by the catalog. That matters because the owner check refuses
    // an equal copy of the record.
    DezAccountRef first() const { return catalog.accounts.first(); }
    TressaneSettings loaded() { return runTask(api->load(session, catalog, first())); }
    QJsonObject answerNow() const { return accounts->tressaneAnswer(QStringLiteral("acc-1")); }
    QJsonObject preferencesNow() const
    {
        return QJsonObject{{QStringLiteral("revision"), documents->revision(QStringLiteral("preferences"))},
                           {QStringLiteral("value"), documents->value(QStringLiteral("preferences"))}};
    }
    // Works on a copy and puts it back, so the edit shows in answers served afterwards. Called
    // before loaded() it shapes the reviewed settings; called after it, it acts as a change made
    // by someone else in the meantime.
    void editAnswer(const std::function<void(QJsonObject &)> &edit)
    {
        QJsonObject answer = accounts->tressane.value(QStringLiteral("acc-1"));
        edit(answer);
        accounts->tressane.insert(QStringLiteral("acc-1"), answer);
    }
    // Counts configuration writes, while puts counts writes of the research document. A refusal
    // has to leave both at zero to show that nothing was sent for saving.
    int posts() const { return server->count(QStringLiteral("POST"), kPath); }
    int puts() const { return server->count(QStringLiteral("PUT"), QStringLiteral("/api/workspace")); }

private Q_SLOTS:
    void init()
    {
        // QtTest calls init before each test function and again before each data row, so a row may
        // edit accounts, move the clock or end the session without touching the next one.
        DezClock::reset();
        clock = std::make_unique<FakeClock>();
        server = std::make_unique<ServerDouble>();
        QVERIFY(server->start());
        DezOrigin::set(server->origin());
        accounts = std::make_unique<AccountRoutes>(*server, QStringLiteral("member-1"));
        accounts->addAccount(QStringLiteral("acc-1"), QStringLiteral("5001"), QStringLiteral("Kel-Live"));
        accounts->addAccount(QStringLiteral("acc-2"), QStringLiteral("5002"), QStringLiteral("Kel-Live"));
        // The second account exists for the owner check: it is in the catalog, but its slot is not
        // active.
        accounts->editAccount(QStringLiteral("acc-2"), [](QJsonObject &a) { a.insert(QStringLiteral("slotActive"), false); });
        documents = std::make_unique<DocumentRoutes>(*server);
        // Revision 4 is relied on throughout: the settings answer has to name the same strategy
        // revision as this document, and a save sends it along.
        documents->set(QStringLiteral("preferences"), 4, TressaneRoutes::savedStrategy());
        routes = std::make_unique<TressaneRoutes>(*server, *accounts, *documents);
        routes->addSettings(QStringLiteral("acc-1"));
        net = std::make_unique<NetworkHttpClient>();
        transport = std::make_unique<DezTransport>(*net);
        // This is a plain member of the one test object, so a row that cleared it would otherwise
        // end the session for the rows that follow.
        sessionCurrent = true;
        // The lambda reads both members when it is called, which is why the api can be built
        // before the session is assigned below.
        api = std::make_unique<DezTressaneApi>(*transport, [this](const std::shared_ptr<const AuthSession> &s) {
            return sessionCurrent && s == session;
        });
        // Expiry is one day ahead on the fake clock, so a test can outlive the session by
        // advancing that clock.
        session = std::make_shared<const AuthSession>(
            AuthSession{SessionCredential{SessionCredential::kSecureName, QStringLiteral("tok")},
                        AuthIdentity{QStringLiteral("member-1"), QStringLiteral("dara@example.com"), QString()},
                        clock->now().addDays(1)});
        // Taken from the credential itself, so the cookie the server side expects and the one the
        // client sends cannot drift apart.
        accounts->sessionCookie = session->credential.header().toLatin1();
        const DezAccountApi accountApi(*transport);
        catalog = runTask(accountApi.accounts(session));
        // Drops the catalog request from the log. Tests that expect an empty log or pick a request
        // by its position depend on this.
        server->clearLog();
    }
    void cleanup()
    {
        // Takes the objects down in the reverse of the order they were built, so none outlives
        // something it was built from.
        api.reset();
        transport.reset();
        net.reset();
        routes.reset();
        documents.reset();
        accounts.reset();
        server.reset();
        clock.reset();
    }

    // One load makes two reads, the settings by account id and the research document by its key,
    // and the resulting settings are usable for a limited time only.
    void loadReadsTheSnapshotWithTheResearchDocument()
    {
        const TressaneSettings settings = loaded();
        QVERIFY(settings.canConfigure());
        QVERIFY(!settings.needsResearchDefaults());
        QCOMPARE(settings.strategyRevision(), 4);
        QCOMPARE(settings.configuration()->value(u"symbol").toString(), QStringLiteral("XAUUSD.m"));
        const LoggedRequest read = server->requests(kPath).first();
        QCOMPARE(read.query.queryItemValue(QStringLiteral("accountId")), QStringLiteral("acc-1"));
        QCOMPARE(read.header("cookie"), accounts->sessionCookie);
        const LoggedRequest document = server->requests(QStringLiteral("/api/workspace")).first();
        QCOMPARE(document.query.toString(), QStringLiteral("key=preferences"));
        // The window excludes its end: at an age of 29999 ms the settings are fresh, and one
        // millisecond later, at 30000, they can no longer be configured.
        clock->advance(29999);
        QVERIFY(settings.fresh());
        clock->advance(1);
        QVERIFY(!settings.canConfigure());
    }

    void parse_data()
    {
        // The edit receives the settings answer and the research document, in that order, and may
        // change either before they are parsed.
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("failure"); // empty: accepted
        // The offset is added to the time already in the answer. The limit of 30000 ms is itself
        // accepted in both directions, and 30001 ahead is refused.
        const auto time = [](qint64 offset) {
            return Edit([offset](QJsonObject &a, QJsonObject &) {
                a.insert(QStringLiteral("serverTime"), a.value(u"serverTime").toInteger() + offset);
            });
        };
        QTest::newRow("as served") << Edit([](QJsonObject &, QJsonObject &) {}) << QString();
        QTest::newRow("server time 30000 ms ahead") << time(30000) << QString();
        QTest::newRow("server time 30000 ms behind") << time(-30000) << QString();
        QTest::newRow("server time 30001 ms ahead") << time(30001) << QStringLiteral("Saved rules changed. Refresh first.");
        QTest::newRow("strategy revision behind the document")
            << Edit([](QJsonObject &a, QJsonObject &) { a.insert(QStringLiteral("strategyRevision"), 3); })
            << QStringLiteral("Saved rules changed. Refresh first.");
        // 5002 is a real login in the catalog but belongs to the second account, so the answer
        // must match the account asked for, not merely a known one.
        QTest::newRow("another login")
            << Edit([](QJsonObject &a, QJsonObject &) { a.insert(QStringLiteral("login"), QStringLiteral("5002")); })
            << QStringLiteral("Account identity mismatch");
        QTest::newRow("unknown currency")
            << Edit([](QJsonObject &a, QJsonObject &) { a.insert(QStringLiteral("currency"), QStringLiteral("EUR")); })
            << QStringLiteral("Verify the account currency first.");
        QTest::newRow("pending as text")
            << Edit([](QJsonObject &a, QJsonObject &) { a.insert(QStringLiteral("pending"), QStringLiteral("false")); })
            << QStringLiteral("<empty>");
        // Sets the account's currency and the currency saved in the configuration independently;
        // Undefined removes the saved one. The rows show that a missing saved currency is read as
        // USD: accepted on a USD account, refused on a USC account.
        const auto units = [](const QString &currency, const QJsonValue &saved) {
            return Edit([currency, saved](QJsonObject &a, QJsonObject &) {
                a.insert(QStringLiteral("currency"), currency);
                QJsonObject configuration = a.value(u"configuration").toObject();
                if (saved.isUndefined())
                    configuration.remove(QStringLiteral("accountCurrency"));
                else
                    configuration.insert(QStringLiteral("accountCurrency"), saved);
                a.insert(QStringLiteral("configuration"), configuration);
            });
        };
        QTest::newRow("saved units absent on USD") << units(QStringLiteral("USD"), QJsonValue::Undefined) << QString();
        QTest::newRow("saved units absent on USC")
            << units(QStringLiteral("USC"), QJsonValue::Undefined) << QStringLiteral("The saved currency units changed.");
        QTest::newRow("saved units USC on USC") << units(QStringLiteral("USC"), QStringLiteral("USC")) << QString();
        // Revision 0 and a null value belong together and mean that no research rules exist yet.
        // The two rows after this one break the pair from either side, and both count as a
        // malformed answer.
        QTest::newRow("empty research workspace")
            << Edit([](QJsonObject &a, QJsonObject &p) {
                   a.insert(QStringLiteral("strategyRevision"), 0);
                   p = QJsonObject{{QStringLiteral("revision"), 0}, {QStringLiteral("value"), QJsonValue::Null}};
               })
            << QString();
        QTest::newRow("revision 0 with rules")
            << Edit([](QJsonObject &a, QJsonObject &p) {
                   a.insert(QStringLiteral("strategyRevision"), 0);
                   p.insert(QStringLiteral("revision"), 0);
               })
            << QStringLiteral("<empty>");
        QTest::newRow("revision 3 without rules")
            << Edit([](QJsonObject &a, QJsonObject &p) {
                   a.insert(QStringLiteral("strategyRevision"), 3);
                   p = QJsonObject{{QStringLiteral("revision"), 3}, {QStringLiteral("value"), QJsonValue::Null}};
               })
            << QStringLiteral("<empty>");
        // Reading a nested QJsonObject gives a copy, so the changed strategy is put back into
        // savedStrategy, and that into the answer. Without both steps the edit would be lost.
        const auto rules = [](const char *key, const QJsonValue &value) {
            return Edit([key, value](QJsonObject &a, QJsonObject &) {
                QJsonObject saved = a.value(u"savedStrategy").toObject();
                QJsonObject strategy = saved.value(u"strategy").toObject();
                strategy.insert(QLatin1String(key), value);
                saved.insert(QStringLiteral("strategy"), strategy);
                a.insert(QStringLiteral("savedStrategy"), saved);
            });
        };
        QTest::newRow("target of 2 R") << rules("rr", 2) << QString();
        QTest::newRow("target of 1.5 R") << rules("rr", 1.5) << QStringLiteral("Invalid Tressane setting");
        QTest::newRow("advanced rules as a list") << rules("advancedRules", QJsonArray()) << QStringLiteral("<empty>");
        // The marker asks for a failure that has a sentence of its own without fixing the wording,
        // unlike the row above, where the error carries none.
        QTest::newRow("advanced rules of another shape")
            << rules("advancedRules", QJsonObject{{QStringLiteral("enabled"), true}, {QStringLiteral("version"), 9}})
            << QStringLiteral("<rule check>");
        QTest::newRow("configuration of another server")
            << Edit([](QJsonObject &a, QJsonObject &) {
                   QJsonObject configuration = a.value(u"configuration").toObject();
                   configuration.insert(QStringLiteral("server"), QStringLiteral("Kel-Demo"));
                   a.insert(QStringLiteral("configuration"), configuration);
               })
            << QStringLiteral("Account identity mismatch");
    }
    void parse()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, failure);
        QJsonObject answer = answerNow();
        // The answer is parsed directly here, without a request, so the strategy revision is set
        // to match the document's revision 4. Rows that need a mismatch change it in their edit,
        // which runs afterwards.
        answer.insert(QStringLiteral("strategyRevision"), 4);
        QJsonObject preferences = preferencesNow();
        edit(answer, preferences);
        const QString seen = formatFailure([&] { TressaneSettings::parse(first(), answer, preferences); });
        // A sentence starting with '<' is rejected too, so the "<empty>" marker from formatFailure
        // cannot pass as a rule check message.
        if (failure == u"<rule check>")
            QVERIFY2(!seen.isEmpty() && !seen.startsWith(u'<'), qPrintable(seen));
        else
            QCOMPARE(seen, failure);
    }

    void aBrokenAnswerHasOneSentenceAndTransportFailuresPassThrough()
    {
        // Parsing alone would say "Verify the account currency first."; load replaces such details
        // with the one general sentence.
        editAnswer([](QJsonObject &a) { a.insert(QStringLiteral("currency"), QStringLiteral("EUR")); });
        QCOMPARE(refusalOf(api->load(session, catalog, first())).sentence, kChanged);
        server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/workspace"),
                          DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("down")}}, 503));
        // The served currency is still EUR at this point, so this also shows that a failed
        // document read is reported ahead of the broken answer, with its own sentence and status
        // 503.
        const Refusal r = refusalOf(api->load(session, catalog, first()));
        QCOMPARE(r.sentence, QStringLiteral("Dez could not complete this request. Please try again."));
        QCOMPARE(r.status, 503);
    }

    void ownerCheck_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("slot not active") << QStringLiteral("slot");
        QTest::newRow("copied account record") << QStringLiteral("copy");
        QTest::newRow("inactive membership") << QStringLiteral("inactive");
        QTest::newRow("another member's catalog") << QStringLiteral("owner");
        QTest::newRow("session no longer current") << QStringLiteral("session");
        QTest::newRow("session expired") << QStringLiteral("expired");
    }
    void ownerCheck()
    {
        // Each kind spoils one condition and leaves the others as they were. The copied record has
        // the same fields but another address, and the expired case moves two days on, past the
        // session's one day.
        QFETCH(QString, kind);
        AccountCatalog shown = catalog;
        DezAccountRef account = first();
        if (kind == u"slot")
            account = catalog.accounts.at(1);
        else if (kind == u"copy")
            account = std::make_shared<const DezAccount>(*first());
        else if (kind == u"inactive")
            shown.active = false;
        else if (kind == u"owner")
            shown.ownerId = QStringLiteral("member-2");
        else if (kind == u"session")
            sessionCurrent = false;
        else if (kind == u"expired")
            clock->advance(2LL * 24 * 3600 * 1000);
        const Refusal r = refusalOf(api->load(session, shown, account));
        QCOMPARE(r.sentence, kOwner);
        QCOMPARE(r.status, 0);
        // The empty log proves that the refusal came before any request, not from an answer.
        QVERIFY(server->requests().isEmpty());
    }

    // Ownership is checked again after the answer arrives. A valid reply is held back, the session
    // ends while it is in flight, and the released reply must then be dropped.
    void anAnswerThatOutlivedItsSessionIsDropped()
    {
        server->routeOnce(QStringLiteral("GET"), kPath, DoubleReply::json(answerNow()).held());
        auto loading = api->load(session, catalog, first());
        // Waits until the request has reached the server. Ending the session sooner could trigger
        // the check made before sending, and the later one would go untested.
        QVERIFY(spinUntil([&] { return server->heldCount() == 1; }));
        sessionCurrent = false;
        server->releaseAll();
        QCOMPARE(refusalOf(std::move(loading)).sentence, kOwner);
    }

    void payloadBounds_data()
    {
        QTest::addColumn<Edit>("unused");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("failure");
        const QString invalid = QStringLiteral("Invalid Tressane setting");
        const QString units = QStringLiteral("Check the broker symbol and risk units.");
        // The value travels as a QVariant because the fields hold text, whole numbers and
        // fractions. An empty failure means that the draft is accepted.
        const auto row = [](const char *name, const char *field, const QVariant &value, const QString &failure) {
            QTest::newRow(name) << Edit() << QString::fromLatin1(field) << value << failure;
        };
        row("risk 10 % passes", "liveRiskValue", 10.0, QString());
        row("risk 10.01 % fails", "liveRiskValue", 10.01, invalid);
        row("risk 0.01 % passes", "liveRiskValue", 0.01, QString());
        // riskAmount is not a field of the draft but stands for a live risk in amount mode, where
        // 100000000 is still allowed; in percent mode the limit is 10.
        row("risk amount of 100000000 passes", "riskAmount", 100000000.0, QString());
        row("risk amount above 100000000 fails", "riskAmount", 100000000.5, invalid);
        row("daily loss of 100 % passes", "dailyLoss", 100.0, QString());
        row("deviation 0 passes", "deviationPoints", 0, QString());
        row("deviation 1000 passes", "deviationPoints", 1000, QString());
        row("deviation 1001 fails", "deviationPoints", 1001, invalid);
        row("commission 0 passes", "commissionPerLot", 0.0, QString());
        row("drift 0 fails", "maxDriftR", 0.0, invalid);
        // JSON has no way to write infinity, so the value has to be stopped before the payload is
        // built.
        row("spread not finite fails", "maxSpreadPoints", qInf(), invalid);
        row("one-character symbol fails", "symbol", QStringLiteral("X"), units);
        row("41-character symbol fails", "symbol", QString(41, u'A'), units);
        row("symbol with a space fails", "symbol", QStringLiteral("XAU USD"), units);
        // Guards the end of the symbol check: in a regular expression a bare $ also matches just
        // before a final line break and would let this symbol through.
        row("symbol with a line break fails", "symbol", QStringLiteral("XAUUSD\n"), units);
        row("broker suffix after a dot passes", "symbol", QStringLiteral("XAUUSD.pro"), QString());
        row("symbol ending in # passes", "symbol", QStringLiteral("XAUUSD#"), QString());
        row("unknown risk mode fails", "liveRiskMode", QStringLiteral("lots"), units);
    }
    void payloadBounds()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, failure);
        // The starting draft is valid, so the one field replaced below decides the result.
        TressaneDraft draft = goldDraft();
        if (field == u"symbol")
            draft.symbol = value.toString();
        else if (field == u"liveRiskMode")
            draft.liveRiskMode = value.toString();
        else if (field == u"liveRiskValue")
            draft.liveRiskValue = value.toDouble();
        else if (field == u"riskAmount") {
            // The mode has to change together with the value, or the percent limit of 10 would
            // refuse even the amounts that should pass.
            draft.liveRiskMode = QStringLiteral("amount");
            draft.liveRiskValue = value.toDouble();
        } else if (field == u"dailyLoss")
            draft.dailyLoss = value.toDouble();
        else if (field == u"deviationPoints")
            draft.deviationPoints = value.toInt();
        else if (field == u"commissionPerLot")
            draft.commissionPerLot = value.toDouble();
        else if (field == u"maxDriftR")
            draft.maxDriftR = value.toDouble();
        else if (field == u"maxSpreadPoints")
            draft.maxSpreadPoints = value.toDouble();
        QCOMPARE(formatFailure([&] { draft.payload(*first(), QStringLiteral("USD")); }), failure);
    }

    void payloadKeepsItsKeyOrderAndMatchesBySavedValue()
    {
        // Compared as bytes because the key order counts here. A QJsonObject would sort the keys,
        // so the payload has to keep its own order. Whole numbers appear without a fraction: 2,
        // not 2.0.
        QCOMPARE(goldDraft().payload(*first(), QStringLiteral("USD")).compactJson(),
                 QByteArray("{\"login\":\"5001\",\"server\":\"Kel-Live\",\"symbol\":\"XAUUSD.m\",\"accountCurrency\":\"USD\","
                            "\"liveRiskMode\":\"percent\",\"liveRiskValue\":0.75,\"dailyLossMode\":\"percent\",\"dailyLoss\":2,"
                            "\"maxSpreadPoints\":400,\"deviationPoints\":20,\"maxDriftR\":0.25,\"commissionPerLot\":7}"));
        QJsonObject configuration = TressaneRoutes::configuration(QStringLiteral("5001"), QStringLiteral("Kel-Live"),
                                                                  QStringLiteral("acc-1"));
        TressaneDraft saved = goldDraft();
        saved.liveRiskValue = 0.5;    // the live risk lives in the bound research rules
        saved.maxSpreadPoints = 500.0; // stored as the whole number 500
        QVERIFY(saved.matches(configuration, *first(), QStringLiteral("USD")));
        // The saved commission is 7, so this single difference is enough to end the match.
        saved.commissionPerLot = 7.5;
        QVERIFY(!saved.matches(configuration, *first(), QStringLiteral("USD")));
        // A configuration without its preferences is malformed and makes matches throw instead of
        // returning false, which keeps "different" and "unreadable" apart.
        configuration.remove(QStringLiteral("preferences"));
        QCOMPARE(formatFailure([&] { saved.matches(configuration, *first(), QStringLiteral("USD")); }), QStringLiteral("<empty>"));
    }

    void aPausedSaveIsProvenByTheReread()
    {
        const TressaneSettings settings = loaded();
        // Removes the two reads made by loaded(), so the positions used below count from the start
        // of the save.
        server->clearLog();
        const TressaneSettings saved = runTask(api->savePaused(session, catalog, settings, goldDraft(), false));
        // The reviewed revision was 3, as the posted body shows, and the reread must show exactly
        // the next one.
        QCOMPARE(saved.answer().value(u"revision").toInteger(), 4);
        QCOMPARE(saved.configuration()->value(u"maxSpreadPoints").toDouble(), 400.0);
        QCOMPARE(posts(), 1);
        QCOMPARE(puts(), 0);
        const LoggedRequest post = server->requests(kPath).at(1); // after the review check's read
        QCOMPARE(post.method, QStringLiteral("POST"));
        QCOMPARE(post.query.queryItemValue(QStringLiteral("accountId")), QStringLiteral("acc-1"));
        // The body names both revisions the review was based on, 3 for the settings and 4 for the
        // rules, and embeds the draft's payload byte for byte.
        QCOMPARE(post.body, QByteArray("{\"action\":\"configure\",\"login\":\"5001\",\"server\":\"Kel-Live\",\"revision\":3,"
                                       "\"strategyRevision\":4,\"config\":")
                                + goldDraft().payload(*first(), QStringLiteral("USD")).compactJson() + '}');
    }

    void enabledAdvancedRulesBindTheirVersion()
    {
        QJsonObject advanced = defaultAdvancedRules();
        // The rules are switched on before loaded() runs, so they are already part of the reviewed
        // settings and the save does not see them as a change.
        editAnswer([&](QJsonObject &a) {
            QJsonObject saved = a.value(u"savedStrategy").toObject();
            QJsonObject strategy = saved.value(u"strategy").toObject();
            strategy.insert(QStringLiteral("advancedRules"), advanced);
            saved.insert(QStringLiteral("strategy"), strategy);
            a.insert(QStringLiteral("savedStrategy"), saved);
        });
        runTask(api->savePaused(session, catalog, loaded(), goldDraft(), false));
        QCOMPARE(routes->configures.size(), 1);
        // With advanced rules enabled, the configure request also carries their version, so the
        // save is tied to one version of the rules.
        QCOMPARE(routes->configures.first().value(u"advancedRulesVersion").toInteger(), 1);
    }

    void keyOrderOfTheStoredRulesIsNoChange()
    {
        const TressaneSettings settings = loaded();
        // The server stores the same rules with their keys in another order this time.
        QJsonObject again = answerNow();
        // This reply is built by hand, so it has to state the research document's revision itself
        // to agree with it.
        again.insert(QStringLiteral("strategyRevision"), 4);
        // The override serves one request, the read that the save makes before writing; the reread
        // after the write gets the usual answer. It is sent as text because a QJsonObject would
        // put the keys back in sorted order.
        server->routeOnce(QStringLiteral("GET"), kPath,
                          DoubleReply::text(reversedJson(again), 200, QByteArrayLiteral("application/json")));
        runTask(api->savePaused(session, catalog, settings, goldDraft(), false));
        QCOMPARE(posts(), 1);
    }

    void refusedBeforeAnythingIsSaved_data()
    {
        // Two groups: in the first three rows the reviewed settings themselves do not allow a
        // save, and in the last two they did, but the read made just before writing no longer
        // agrees with them.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("review older than 30 s") << QStringLiteral("stale") << kRefreshPaused;
        QTest::newRow("entries enabled at review") << QStringLiteral("enabled") << kRefreshPaused;
        QTest::newRow("custom research set-up") << QStringLiteral("custom") << kRefreshPaused;
        QTest::newRow("saved configuration changed meanwhile") << QStringLiteral("moved") << kReviewedChanged;
        QTest::newRow("revision moved meanwhile") << QStringLiteral("revision") << kReviewedChanged;
    }
    void refusedBeforeAnythingIsSaved()
    {
        QFETCH(QString, kind);
        QFETCH(QString, sentence);
        // This case and the custom one are set up before loading, so that they belong to the
        // snapshot under review. The changes further down come after loading and are found only by
        // the save's own read.
        if (kind == u"enabled")
            editAnswer([](QJsonObject &a) { a.insert(QStringLiteral("enabled"), true); });
        if (kind == u"custom")
            editAnswer([](QJsonObject &a) {
                QJsonObject configuration = a.value(u"configuration").toObject();
                configuration.insert(QStringLiteral("customDez"), QJsonObject{{QStringLiteral("engineVersion"), 2}});
                a.insert(QStringLiteral("configuration"), configuration);
            });
        const TressaneSettings settings = loaded();
        // Exactly 30000 ms is the first age at which a review no longer counts as fresh.
        if (kind == u"stale")
            clock->advance(30000);
        if (kind == u"moved")
            editAnswer([](QJsonObject &a) {
                QJsonObject configuration = a.value(u"configuration").toObject();
                configuration.insert(QStringLiteral("maxSpreadPoints"), 650);
                a.insert(QStringLiteral("configuration"), configuration);
            });
        if (kind == u"revision")
            editAnswer([](QJsonObject &a) {
                a.insert(QStringLiteral("revision"), 4);
                // The revision appears twice in the answer, so the one inside status moves to 4 as
                // well and the two still agree.
                a.insert(QStringLiteral("status"), QJsonObject{{QStringLiteral("revision"), 4}, {QStringLiteral("entriesEnabled"), false}});
            });
        QCOMPARE(refusalOf(api->savePaused(session, catalog, settings, goldDraft(), false)).sentence, sentence);
        QCOMPARE(posts(), 0);
    }

    void theFirstSaveCreatesTheResearchDefaultsOnce()
    {
        // Revision 0 with a null value is the state in which no research rules have been saved, so
        // settings can be loaded but a save needs the defaults first.
        documents->set(QStringLiteral("preferences"), 0, QJsonValue::Null);
        const TressaneSettings settings = loaded();
        QVERIFY(settings.needsResearchDefaults());
        // The last argument is the consent to create the defaults. Without it the save stops
        // before either write.
        QCOMPARE(refusalOf(api->savePaused(session, catalog, settings, goldDraft(), false)).sentence, kDefaultsFirst);
        QCOMPARE(puts() + posts(), 0);

        const TressaneSettings saved = runTask(api->savePaused(session, catalog, loaded(), goldDraft(), true));
        QCOMPARE(saved.strategyRevision(), 1);
        QCOMPARE(puts(), 1);
        LoggedRequest put;
        // Reads and writes share this path, so the loop skips the reads and keeps the last PUT.
        // With one PUT counted above, that is the only one.
        for (const LoggedRequest &request : server->requests(QStringLiteral("/api/workspace")))
            put = request.method == u"PUT" ? request : put;
        // Sending revision 0 states that the document is expected not to exist yet.
        QCOMPARE(put.body, QByteArray("{\"revision\":0,\"value\":{\"instrument\":\"XAU_USD\",\"timeframe\":\"M5\",\"strategy\":")
                               + QJsonDocument(TressaneRoutes::researchRules()).toJson(QJsonDocument::Compact) + "}}");
        QCOMPARE(routes->configures.size(), 1);
        // The configuration is bound to revision 1, which the new document has just received, not
        // to the 0 that was reviewed.
        QCOMPARE(routes->configures.first().value(u"strategyRevision").toInteger(), 1);
    }

    void defaultsThatDoNotReadBackAsRevision1SendNoConfiguration()
    {
        documents->set(QStringLiteral("preferences"), 0, QJsonValue::Null);
        DocumentRoutes *docs = documents.get();
        // Replaces the usual handler: the value is stored as sent, but under revision 2 instead of
        // 1. The contents are then right and only the revision tells that something else was saved
        // too.
        server->route(QStringLiteral("PUT"), QStringLiteral("/api/workspace"), [docs](const LoggedRequest &request) {
            docs->set(QStringLiteral("preferences"), 2, request.json().value(u"value")); // another save landed too
            return DoubleReply::json(QJsonObject{{QStringLiteral("revision"), 2}});
        });
        QCOMPARE(refusalOf(api->savePaused(session, catalog, loaded(), goldDraft(), true)).sentence, kUnconfirmed);
        QCOMPARE(puts(), 1);
        // The configuration must not follow, since it would be bound to rules that were not
        // confirmed.
        QCOMPARE(posts(), 0);
    }

    void anUnprovenSaveIsNeverResent_data()
    {
        QTest::addColumn<TressaneRoutes::Save>("save");
        QTest::newRow("not applied") << TressaneRoutes::Save::notApplied;
        QTest::newRow("revision raised by two") << TressaneRoutes::Save::raisedTwice;
        QTest::newRow("entries enabled") << TressaneRoutes::Save::enabled;
    }
    void anUnprovenSaveIsNeverResent()
    {
        // The mode decides what the server does with the POST. In every row the reread fails to
        // show the expected result: revision 3 raised by exactly one, with entries still paused.
        QFETCH(TressaneRoutes::Save, save);
        routes->save = save;
        const Refusal r = refusalOf(api->savePaused(session, catalog, loaded(), goldDraft(), false));
        QCOMPARE(r.sentence, kUnconfirmed);
        // Status 0 shows that the refusal comes from the client's own comparison and not from an
        // error reply.
        QCOMPARE(r.status, 0);
        // One POST in total. A repeat could apply the settings twice if the first had been stored
        // after all.
        QCOMPARE(posts(), 1);
    }

    // Load passes a server's failure on unchanged, but once a configuration has been sent, a
    // refused write gets the unconfirmed sentence and is not repeated.
    void aRefusedConfigurationIsUnconfirmed()
    {
        // The server's own 409 says nothing certain about what was stored.
        server->routeOnce(QStringLiteral("POST"), kPath,
                          DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("changed")}}, 409));
        QCOMPARE(refusalOf(api->savePaused(session, catalog, loaded(), goldDraft(), false)).sentence, kUnconfirmed);
        QCOMPARE(posts(), 1);
    }

private:
    static QJsonObject defaultAdvancedRules();
};

QJsonObject TressaneApiTest::defaultAdvancedRules()
{
    // Starts from the shared default rules and overwrites only the switch, so the version expected
    // in the configure request is the one those defaults carry.
    QJsonObject rules = defaultStrategyRules();
    rules.insert(QStringLiteral("enabled"), true);
    return rules;
}

// The class with Q_OBJECT lives in a .cpp file, so its generated moc code has to be included here,
// after the class is complete.
DEZ_TEST_GUILESS_MAIN(TressaneApiTest)
#include "tressane_api_test.moc"
