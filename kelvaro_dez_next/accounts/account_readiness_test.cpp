/*
 * Feeds Readiness::parse() with the answers of a prepared two-account fixture and checks how
 * changes to them alter the result. An Edit is a function that alters the AccountRoutes before the
 * answers are made; the helpers build edits and both() chains two of them. read() applies one
 * edit, parses the catalog and then the four answers under the fake clock. The data-driven tests
 * cover refusals by message, and accepted states by flags, lifetime and status text. init()
 * rebuilds the fixture before each test, and a test that reads twice must call it again, because
 * edits stay in the routes.
 */
#include "kelvaro_dez_next/accounts/account_readiness.h"

#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "testing/routes/account_routes.h"
#include "testing/fake_clock.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
using Edit = std::function<void(AccountRoutes &)>;
const QString kId = QStringLiteral("acc-1");

Edit none()
{
    return [](AccountRoutes &) {};
}

// Passing QJsonValue::Undefined removes the key, which tells an absent value apart from a null
// one. The key pointer is captured as it is, so it has to be a literal or outlive the edit.
Edit suite(const char *key, const QJsonValue &value)
{
    return [key, value](AccountRoutes &r) {
        r.editSuite(kId, [&](QJsonObject &s) {
            if (value.isUndefined())
                s.remove(QLatin1String(key));
            else
                s.insert(QLatin1String(key), value);
        });
    };
}

// Changes both the flag and the status object and leaves the suite's mode alone, so the running
// state comes from the Tressane answer only.
Edit tressaneEnabled()
{
    return [](AccountRoutes &r) {
        r.tressane[kId].insert(QStringLiteral("enabled"), true);
        r.tressane[kId].insert(QStringLiteral("status"),
                               QJsonObject{{QStringLiteral("revision"), 3}, {QStringLiteral("entriesEnabled"), true}});
    };
}

// Replaces the whole entry instead of merging, so a key left out of entry is really gone, and
// accountId and botId have to be repeated in it.
Edit eligibilityOf(const QString &bot, const QJsonObject &entry)
{
    return [bot, entry](AccountRoutes &r) {
        r.editBotsEntries(QStringLiteral("eligibility"), kId, [&](QJsonObject &e) {
            if (e.value(u"botId").toString() == bot)
                e = entry;
        });
    };
}

// Rebuilds the list without the one bot of this account; both ids must match, so an entry of
// another account for the same bot stays.
Edit withoutEligibility(const QString &bot)
{
    return [bot](AccountRoutes &r) {
        QJsonArray kept;
        for (const QJsonValue &e : r.bots.value(u"eligibility").toArray()) {
            if (!(e[u"accountId"] == QJsonValue(kId) && e[u"botId"] == QJsonValue(bot)))
                kept.append(e);
        }
        r.bots.insert(QStringLiteral("eligibility"), kept);
    };
}

// toArray() returns a copy, so the longer list has to be put back. The list name is held as a
// pointer, like the key in suite().
Edit appendTo(const char *list, const QJsonValue &entry)
{
    return [list, entry](AccountRoutes &r) {
        QJsonArray entries = r.bots.value(QLatin1String(list)).toArray();
        entries.append(entry);
        r.bots.insert(QLatin1String(list), entries);
    };
}

Edit both(Edit a, Edit b)
{
    return [a, b](AccountRoutes &r) {
        a(r);
        b(r);
    };
}
} // namespace

// QTest carries the columns of a data table as metatypes, and this type is not one that Qt
// declares by itself.
Q_DECLARE_METATYPE(Edit)

class AccountReadinessTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<ServerDouble> server; // never started: the routes only make the answers
    std::unique_ptr<AccountRoutes> routes;
    AuthSession session{SessionCredential{}, AuthIdentity{QStringLiteral("member-1"), QStringLiteral("d@example.com"), QString()}, {}};

    // The edit comes first, since each answer is made from the routes afterwards. accounts.first()
    // relies on the account under test heading the catalog, in the order init() adds them.
    Readiness read(const Edit &edit)
    {
        edit(*routes);
        const AccountCatalog catalog = AccountCatalog::parse(routes->summaryAnswer(), session);
        return Readiness::parse(catalog.accounts.first(), routes->botsAnswer(), catalog, routes->mt5Answer(kId),
                                routes->tressaneAnswer(kId), routes->setupAnswer(kId));
    }

private Q_SLOTS:
    void init()
    {
        cleanup(); // also when a test starts over
        DezClock::reset();
        clock = std::make_unique<FakeClock>();
        server = std::make_unique<ServerDouble>();
        routes = std::make_unique<AccountRoutes>(*server, QStringLiteral("member-1"));
        routes->addAccount(kId, QStringLiteral("5001"), QStringLiteral("Kel-Live"));
        routes->addAccount(QStringLiteral("acc-2"), QStringLiteral("5002"), QStringLiteral("Kel-Live"));
    }
    // Takes the fixture down in reverse order, because routes is built on *server. Before the
    // first test the pointers are empty and reset() does nothing.
    void cleanup()
    {
        routes.reset();
        server.reset();
        clock.reset();
    }

    void readyAccountPassesAndAges()
    {
        const Readiness r = read(none());
        QVERIFY(r.paidAccess);
        QVERIFY(r.mt5Connected);
        QVERIFY(r.engineReady);
        QVERIFY(r.connectorVerified);
        QVERIFY(r.checksPassed);
        QCOMPARE(r.automationStatus, QStringLiteral("Automation paused"));
        QCOMPARE(r.setupDetail, QStringLiteral("Your MT5 account is connected."));
        QCOMPARE(r.modules.size(), 4);
        for (const AccountModule &m : accountModules())
            QVERIFY2(r.modules.value(m.id), qPrintable(m.id));
        QCOMPARE(r.tressane.label, QStringLiteral("Paused"));
        QCOMPARE(r.installationCount, 1);
        QCOMPARE(r.account->id, kId);
        QCOMPARE(r.freshFor.count(), 28000); // the connector was seen 2 s ago
        QVERIFY(r.passed());
        QVERIFY(r.pilotVerified());
        clock->advance(27999);
        QVERIFY(r.fresh());
        clock->advance(1);
        QVERIFY(!r.fresh());
        QVERIFY(!r.passed());
        QVERIFY(!r.pilotVerified());
        QVERIFY(r.checksPassed); // still shown, only no longer fresh
        // The clock was 28000 ms past checkedAt, so it now stands 32000 ms before it and elapsed
        // is negative.
        clock->advance(-60000);
        QVERIFY(!r.fresh()); // a clock set back does not stretch a reading
    }

    void malformedOrForeignAnswersFail_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("message");
        const QString mismatch = QStringLiteral("Account identity mismatch");
        const QString late = QStringLiteral("Account response is not current");
        // The appended entry is a correct one; the count of two matches alone makes it fail.
        QTest::newRow("bots lists the account twice")
            << appendTo("accounts", QJsonObject{{QStringLiteral("id"), kId}, {QStringLiteral("login"), QStringLiteral("5001")},
                                                {QStringLiteral("server"), QStringLiteral("Kel-Live")}})
            << mismatch;
        QTest::newRow("bots does not list the account") << Edit([](AccountRoutes &r) {
            QJsonArray list = r.bots.value(u"accounts").toArray();
            list.removeAt(0);
            r.bots.insert(QStringLiteral("accounts"), list);
        }) << mismatch;
        QTest::newRow("bots lists it with another server") << Edit([](AccountRoutes &r) {
            r.editBotsEntries(QStringLiteral("accounts"), kId, [](QJsonObject &a) { a.insert(QStringLiteral("server"), QStringLiteral("Kel-Demo")); });
        }) << mismatch;
        QTest::newRow("mt5 answer of another login")
            << Edit([](AccountRoutes &r) { r.mt5[kId].insert(QStringLiteral("login"), QStringLiteral("5002")); }) << mismatch;
        QTest::newRow("set-up answer of another account id")
            << Edit([](AccountRoutes &r) { r.setup[kId].insert(QStringLiteral("accountId"), QStringLiteral("acc-2")); }) << mismatch;
        // The fixture already holds an engine licence for this account, so this one is the
        // duplicate, whatever its id.
        QTest::newRow("two licences of one bot")
            << appendTo("licenses", QJsonObject{{QStringLiteral("id"), QStringLiteral("x")}, {QStringLiteral("accountId"), kId},
                                                {QStringLiteral("botId"), QStringLiteral("dar-udada-ziredo")}})
            << QString();
        QTest::newRow("licence botId as a number")
            << appendTo("licenses", QJsonObject{{QStringLiteral("accountId"), kId}, {QStringLiteral("botId"), 7}}) << QString();
        QTest::newRow("remote as a list")
            << Edit([](AccountRoutes &r) { r.editLicense(kId, [](QJsonObject &l) { l.insert(QStringLiteral("remote"), QJsonArray()); }); })
            << QString();
        QTest::newRow("manual engine as text") << Edit([](AccountRoutes &r) {
            r.editLicense(kId, [](QJsonObject &l) { l.insert(QStringLiteral("manualEngine"), QStringLiteral("ready")); });
        }) << QString();
        // An integer below 0 throws, whereas an absent lastSeen would only leave the connector
        // unverified.
        QTest::newRow("suite lastSeen negative") << suite("lastSeen", -1) << QString();
        QTest::newRow("two eligibility entries of one bot")
            << appendTo("eligibility", QJsonObject{{QStringLiteral("accountId"), kId}, {QStringLiteral("botId"), QStringLiteral("tavio-semi-auto")},
                                                   {QStringLiteral("allowed"), true}})
            << QString();
        QTest::newRow("refusal reason of 1001")
            << eligibilityOf(QStringLiteral("tavio-semi-auto"),
                             QJsonObject{{QStringLiteral("accountId"), kId}, {QStringLiteral("botId"), QStringLiteral("tavio-semi-auto")},
                                         {QStringLiteral("allowed"), false}, {QStringLiteral("reason"), QString(1001, u'r')}})
            << QString();
        QTest::newRow("refusal without reason")
            << eligibilityOf(QStringLiteral("tavio-semi-auto"),
                             QJsonObject{{QStringLiteral("accountId"), kId}, {QStringLiteral("botId"), QStringLiteral("tavio-semi-auto")},
                                         {QStringLiteral("allowed"), false}})
            << QString();
        // The data function runs before init(), while clock is null. Capturing this lets the edit
        // look the clock up only when the test applies it. 30001 is one past the accepted 30000.
        QTest::newRow("mt5 answer 30001 ms behind")
            << Edit([this](AccountRoutes &r) { r.mt5[kId].insert(QStringLiteral("serverTime"), clock->nowMillis() - 30001); }) << late;
        QTest::newRow("tressane answer 30001 ms ahead")
            << Edit([this](AccountRoutes &r) { r.tressane[kId].insert(QStringLiteral("serverTime"), clock->nowMillis() + 30001); })
            << late;
        // Null is not an integer, so strict::count throws its empty message before the window is
        // compared, not the late one.
        QTest::newRow("bots serverTime missing")
            << Edit([](AccountRoutes &r) { r.bots.insert(QStringLiteral("serverTime"), QJsonValue::Null); }) << QString();
        QTest::newRow("connection as text")
            << Edit([](AccountRoutes &r) { r.mt5[kId].insert(QStringLiteral("connection"), QStringLiteral("connected")); }) << QString();
        // The title never reaches the record, yet a bad one still refuses the whole set of
        // answers.
        QTest::newRow("set-up title of 301")
            << Edit([](AccountRoutes &r) { r.setup[kId].insert(QStringLiteral("title"), QString(301, u't')); }) << QString();
        QTest::newRow("set-up detail missing")
            << Edit([](AccountRoutes &r) { r.setup[kId].remove(QStringLiteral("detail")); }) << QString();
        QTest::newRow("tressane malformed")
            << Edit([](AccountRoutes &r) { r.tressane[kId].insert(QStringLiteral("configuration"), QJsonArray()); }) << QString();
    }
    void malformedOrForeignAnswersFail()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, message);
        // QFAIL leaves the test function, so it is reached only when read() accepted the answers.
        // Exceptions of other types are not caught here and fail the test as well.
        try {
            read(edit);
            QFAIL("the answers were accepted");
        } catch (const FormatError &e) {
            QCOMPARE(e.sentence(), message);
        }
    }

    // Each row is accepted by parse(); the columns are what becomes of the connector, the checks,
    // the lifetime and the status text. Where the connector is left as it is, the lifetime stays
    // 28000; an unverified one gives the full 30000 unless Tressane's limit is shorter.
    void incompleteStates_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("connectorVerified");
        QTest::addColumn<bool>("checksPassed");
        QTest::addColumn<qint64>("freshFor");
        QTest::addColumn<QString>("status");
        const QString paused = QStringLiteral("Automation paused");
        const QString unknown = QStringLiteral("Automation status needs verification");
        QTest::newRow("connector 29999 ms old") << Edit([](AccountRoutes &r) { r.connectorAgeMs = 29999; }) << true << true << 1LL
                                                << paused;
        // Age 30000 is no longer under the window, so the lifetime jumps from 1 in the row above
        // to the full 30000 instead of falling to 0.
        QTest::newRow("connector 30000 ms old") << Edit([](AccountRoutes &r) { r.connectorAgeMs = 30000; }) << false << false
                                                << 30000LL << unknown;
        // The unverified connector would allow 30000, so the 25000 here is Tressane's recheckAfter
        // winning the min.
        QTest::newRow("connector old, engine seen 20 s ago") << Edit([](AccountRoutes &r) {
            r.connectorAgeMs = 30000;
            r.engineAgeMs = 20000;
        }) << false << false << 25000LL << unknown;
        QTest::newRow("connector never seen") << Edit([](AccountRoutes &r) { r.connectorAgeMs.reset(); }) << false << false
                                              << 30000LL << unknown;
        QTest::newRow("connector seen in the future") << Edit([](AccountRoutes &r) { r.connectorAgeMs = -1; }) << false << false
                                                      << 30000LL << unknown;
        // lag is 20000 and lastSeen lies 5000 before serverTime, so age is 25000 and 5000 remain.
        // Without lag the answer's own delay would be lost and 25000 would remain.
        QTest::newRow("bots answer 20 s late counts in the age") << Edit([this](AccountRoutes &r) {
            r.bots.insert(QStringLiteral("serverTime"), clock->nowMillis() - 20000);
            r.editSuite(kId, [this](QJsonObject &s) { s.insert(QStringLiteral("lastSeen"), clock->nowMillis() - 25000); });
        }) << true << true << 5000LL << paused;
        // Undefined makes suite() drop the key; only an explicit false counts as nothing pending.
        QTest::newRow("suite without pending") << suite("pending", QJsonValue::Undefined) << false << false << 30000LL << unknown;
        QTest::newRow("suite protocol 2") << suite("protocol", 2) << false << false << 30000LL << unknown;
        QTest::newRow("suite of another generation") << suite("generation", QStringLiteral("gen-2")) << false << false << 30000LL
                                                     << unknown;
        QTest::newRow("remote disabled") << Edit([](AccountRoutes &r) {
            r.editRemote(kId, [](QJsonObject &remote) { remote.insert(QStringLiteral("disabled"), true); });
        }) << false << false << 30000LL << unknown;
        // With two installations the engine does not count as installed, and connectorVerified
        // builds on that, so the connector fails although its suite is unchanged.
        QTest::newRow("two installations") << appendTo("accountInstallations", AccountRoutes::engineInstallation(kId)) << false
                                           << false << 30000LL << unknown;
        QTest::newRow("installation of another licence") << Edit([](AccountRoutes &r) {
            r.editBotsEntries(QStringLiteral("accountInstallations"), kId,
                              [](QJsonObject &i) { i.insert(QStringLiteral("botId"), QStringLiteral("engine-acc-2")); });
        }) << false << false << 30000LL << unknown;
        QTest::newRow("mode active, semi-auto") << both(suite("mode", QStringLiteral("active")), suite("selected", QStringLiteral("tavio-semi-auto")))
                                                << true << false << 28000LL << QStringLiteral("TAVIO Dazo Zuza is active");
        QTest::newRow("mode active, unknown bot") << both(suite("mode", QStringLiteral("active")), suite("selected", QStringLiteral("other")))
                                                  << true << false << 28000LL << QStringLiteral("Selected Bot is active");
        QTest::newRow("mode protect") << suite("mode", QStringLiteral("protect")) << true << false << 28000LL
                                      << QStringLiteral("Protection mode");
        // The mode alone would read as Protection mode, so this row pins the order of the status
        // branches.
        QTest::newRow("tressane enabled in any mode") << both(tressaneEnabled(), suite("mode", QStringLiteral("protect"))) << true
                                                      << false << 28000LL << QStringLiteral("Tressane automation is enabled");
        // tavio-quick-scalp is allowed but not in the suite's list, which makes the state
        // incomplete. The pause is untouched, so the status still reads paused.
        QTest::newRow("allowed module the suite does not list")
            << suite("modules", QJsonArray{QStringLiteral("dar-udada-ziredo"), QStringLiteral("tavio-semi-auto"), QStringLiteral("tressane")})
            << true << false << 28000LL << paused;
        // A module without an entry is unconfirmed but not incomplete, and the suite still lists
        // it, so the checks pass.
        QTest::newRow("module without eligibility") << withoutEligibility(QStringLiteral("tavio-quick-scalp")) << true << true
                                                    << 28000LL << paused;
        // A refusal does not count as incomplete; the checks fail because the engine's own row
        // must be confirmed. The reason is exactly at its limit of 1000.
        QTest::newRow("engine module not allowed")
            << eligibilityOf(QStringLiteral("dar-udada-ziredo"),
                             QJsonObject{{QStringLiteral("accountId"), kId}, {QStringLiteral("botId"), QStringLiteral("dar-udada-ziredo")},
                                         {QStringLiteral("allowed"), false}, {QStringLiteral("reason"), QString(1000, u'r')}})
            << true << false << 28000LL << paused;
        // Only mt5Connected depends on the set-up state, so the connector stays verified and the
        // checks fail on the MT5 part.
        QTest::newRow("set-up not complete")
            << Edit([](AccountRoutes &r) { r.setup[kId].insert(QStringLiteral("state"), QStringLiteral("pending")); }) << true << false
            << 28000LL << paused;
    }
    void incompleteStates()
    {
        QFETCH(Edit, edit);
        QFETCH(bool, connectorVerified);
        QFETCH(bool, checksPassed);
        QFETCH(qint64, freshFor);
        QFETCH(QString, status);
        const Readiness r = read(edit);
        QCOMPARE(r.connectorVerified, connectorVerified);
        QCOMPARE(r.checksPassed, checksPassed);
        QCOMPARE(qint64(r.freshFor.count()), freshFor);
        QCOMPARE(r.automationStatus, status);
    }

    void modulesFollowTheirRules()
    {
        const Readiness missing = read(withoutEligibility(QStringLiteral("tavio-quick-scalp")));
        QVERIFY(!missing.modules.value(QStringLiteral("tavio-quick-scalp")));
        QVERIFY(missing.modules.value(QStringLiteral("tavio-semi-auto")));

        // Without a new fixture the entry removed above would still be missing in the second read.
        init();
        const Readiness noEngine = read(eligibilityOf(
            QStringLiteral("dar-udada-ziredo"),
            QJsonObject{{QStringLiteral("accountId"), kId}, {QStringLiteral("botId"), QStringLiteral("dar-udada-ziredo")},
                        {QStringLiteral("allowed"), false}, {QStringLiteral("reason"), QStringLiteral("Plan")}}));
        QVERIFY(!noEngine.modules.value(QStringLiteral("dar-udada-ziredo")));
        QVERIFY(!noEngine.modules.value(QStringLiteral("tressane"))); // needs the engine module first
    }

    void inactiveMembershipStillYieldsARecord()
    {
        // Membership feeds paidAccess and mt5Connected, and through paidAccess the Tressane row.
        // The other module rows do not ask for it, so the engine stays confirmed and parse() still
        // returns a record.
        const Readiness r = read([](AccountRoutes &routes) { routes.active = false; });
        QVERIFY(!r.paidAccess);
        QVERIFY(!r.mt5Connected);
        QVERIFY(!r.modules.value(QStringLiteral("tressane")));
        QVERIFY(r.modules.value(QStringLiteral("dar-udada-ziredo")));
        QVERIFY(r.connectorVerified);
        QVERIFY(!r.checksPassed);
    }

    void pilotAdmitsRunningTressane()
    {
        const Readiness r = read(tressaneEnabled());
        QVERIFY(!r.checksPassed); // automation is not paused
        QVERIFY(!r.passed());
        // passed() is false, so this comes from the second way in pilotVerified(), where Tressane
        // must be ready and enabled.
        QVERIFY(r.pilotVerified());
        init();
        // The extra installation is in another phase, yet it counts: installationCount becomes 2,
        // which fails both the demand for exactly one and the engine check.
        const Readiness twice = read(both(tressaneEnabled(), [](AccountRoutes &routes) {
            QJsonObject other = AccountRoutes::engineInstallation(kId);
            other.insert(QStringLiteral("phase"), QStringLiteral("removing"));
            appendTo("accountInstallations", other)(routes);
        }));
        QCOMPARE(twice.installationCount, 2);
        QVERIFY(!twice.pilotVerified());
    }
};

DEZ_TEST_GUILESS_MAIN(AccountReadinessTest)
#include "account_readiness_test.moc"
