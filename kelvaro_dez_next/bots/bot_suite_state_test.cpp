/*
 * Tests the snapshot by taking valid answers from the fixture, changing one thing in them and
 * parsing the result. Each row of the two tables carries its change as a function, so one short
 * test body serves the whole table. The parse table covers what stops a snapshot from being built;
 * the blocker table covers snapshots that are built but allow no change. A further test reads
 * profiles, revisions and the selection from a good snapshot.
 */
#include "kelvaro_dez_next/bots/bot_suite_state.h"

#include "testing/automation_fixture.h"
#include "testing/test_main.h"

#include <QtTest>

#include <functional>

using namespace dez;
using namespace dez::testing;

namespace {
// Has the 36 characters a profile id needs; rows below shorten it, lengthen it or swap a character
// to step just outside the form.
const QString kQuickId = QStringLiteral("7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
// Stands for a refusal without a sentence. Without this marker it would look the same as no
// refusal, which the table writes as an empty text.
const QString kFormat = QStringLiteral("<empty>");
const QString kPauseTressane = QStringLiteral("Pause Tressane and resolve its outstanding result first.");

// The three answers of one account, as the server double gives them.
struct Answers {
    QJsonObject bots;
    QJsonObject trading;
    QJsonObject tressane;
};
using Edit = std::function<void(Answers &)>;

// An undefined value takes the key out, so a row can test an absent field with the same helper. A
// null value is different: it stays in the object as null.
QJsonObject with(QJsonObject map, const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        map.remove(key);
    else
        map.insert(key, value);
    return map;
}

// Changes one element of a list of the bots answer.
Edit botsEntry(const char *list, int index, const std::function<void(QJsonObject &)> &edit)
{
    // Qt's JSON containers are values: at() and toArray() hand out copies, so the changed entry
    // has to go back into the list and the list back into the answer. The list name is held as a
    // bare pointer, which is fine for the string literals passed here but not for a temporary
    // text.
    return [list, index, edit](Answers &a) {
        QJsonArray entries = a.bots.value(QLatin1String(list)).toArray();
        QJsonObject entry = entries.at(index).toObject();
        edit(entry);
        entries.replace(index, entry);
        a.bots.insert(QLatin1String(list), entries);
    };
}
Edit appendLicense(const QJsonObject &license)
{
    // Appending keeps the engine's licence at index 0, where the suite helper expects it.
    return [license](Answers &a) {
        QJsonArray licenses = a.bots.value(u"licenses").toArray();
        licenses.append(license);
        a.bots.insert(QStringLiteral("licenses"), licenses);
    };
}
// Changes the shared engine's suite (licence 0 is the engine's).
Edit suite(const QString &key, const QJsonValue &value)
{
    // The suite sits two levels down, so the changed copy is written into remote and remote into
    // the licence.
    return botsEntry("licenses", 0, [key, value](QJsonObject &l) {
        QJsonObject remote = l.value(u"remote").toObject();
        remote.insert(QStringLiteral("suite"), with(remote.value(u"suite").toObject(), key, value));
        l.insert(QStringLiteral("remote"), remote);
    });
}
Edit trading(const QString &key, const QJsonValue &value)
{
    return [key, value](Answers &a) { a.trading = with(a.trading, key, value); };
}
Edit tressane(const QString &key, const QJsonValue &value)
{
    return [key, value](Answers &a) { a.tressane = with(a.tressane, key, value); };
}
// Valid in every field parse reads for an additional profile, so a row that alters one argument
// fails for that reason alone. It has no remote part because parse reads that only from the
// engine's profile.
QJsonObject quickLicense(const QString &accountId, const QString &id = kQuickId, const QString &botId = QStringLiteral("tavio-quick-scalp"))
{
    return QJsonObject{{QStringLiteral("accountId"), accountId},
                       {QStringLiteral("botId"), botId},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("access"), QJsonObject{{QStringLiteral("allowed"), true}}},
                       {QStringLiteral("draft"), QJsonObject{{QStringLiteral("revision"), 4},
                                                             {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                                                             {QStringLiteral("timeframe"), QStringLiteral("M5")},
                                                             {QStringLiteral("settings"), QJsonObject{{QStringLiteral("LotSize"), 0.01}}}}}};
}
// Empty objects are enough for the size limits: parse checks the kind and number of positions, and
// blocker only whether there are any.
QJsonArray objectsOf(int n)
{
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(QJsonObject());
    return out;
}
} // namespace
// QTest columns and QFETCH carry values through QVariant, which needs the type declared. The macro
// must stand at global scope, so it comes after the unnamed namespace has closed.
Q_DECLARE_METATYPE(Edit)

class BotSuiteStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AutomationFixture> f;

    // Asks the fixture again on every call, so an edit changes its own copy and nothing carries
    // over to a later parse.
    Answers answers() const
    {
        return Answers{f->accounts->botsAnswer(), f->tressane->bookAnswer(AutomationFixture::kAccount),
                       f->accounts->tressaneAnswer(AutomationFixture::kAccount)};
    }
    BotSuiteState parsed(const Edit &edit) const
    {
        Answers a = answers();
        edit(a);
        return BotSuiteState::parse(f->account(), a.bots, a.trading, a.tressane);
    }
    // Tells three outcomes apart: empty for a snapshot that was built, the marker for a refusal
    // without words, otherwise the sentence. Only FormatError is caught, so an exception of
    // another kind fails the test instead of passing as a refusal.
    QString refusal(const Edit &edit) const
    {
        try {
            parsed(edit);
        } catch (const FormatError &e) {
            return e.sentence().isEmpty() ? kFormat : e.sentence();
        }
        return QString();
    }

private Q_SLOTS:
    // Qt Test runs this before each row as well as each test, so a clock moved forward by one row
    // does not age the next.
    void init()
    {
        f = std::make_unique<AutomationFixture>(false, QStringLiteral("XAUUSD"));
        QVERIFY(f->started);
    }
    void cleanup() { f.reset(); }

    void parse_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("refusal");
        // Shifts the time the server reported and leaves the device clock alone; a positive offset
        // puts the answer ahead.
        const auto serverTime = [](const char *which, qint64 offset) {
            return Edit([which, offset](Answers &a) {
                QJsonObject &answer = QLatin1String(which) == QLatin1String("bots") ? a.bots : a.trading;
                answer.insert(QStringLiteral("serverTime"), answer.value(u"serverTime").toInteger() + offset);
            });
        };
        const QString stale = QStringLiteral("Status is stale.");
        const QString duplicate = QStringLiteral("Duplicate or unknown Bot profile.");
        const QString invalid = QStringLiteral("Invalid Bot profile.");
        // The control row: if the unchanged answers were refused, the other rows would prove
        // nothing.
        QTest::newRow("as served") << Edit([](Answers &) {}) << QString();
        QTest::newRow("a profile of this account") << appendLicense(quickLicense(AutomationFixture::kAccount)) << QString();
        // Uses the engine's own Bot id under another account. If parse did not skip foreign
        // profiles first, this would be refused as a duplicate.
        QTest::newRow("another account's profile of a known Bot")
            << appendLicense(quickLicense(QStringLiteral("acc-2"), kQuickId, QStringLiteral("dar-udada-ziredo"))) << QString();
        // The first added profile is accepted, as the row for one profile shows, so the refusal
        // comes from the second.
        QTest::newRow("two profiles of one Bot")
            << Edit([](Answers &a) {
                   appendLicense(quickLicense(AutomationFixture::kAccount))(a);
                   appendLicense(quickLicense(AutomationFixture::kAccount))(a);
               })
            << duplicate;
        QTest::newRow("a profile of an unknown Bot")
            << appendLicense(quickLicense(AutomationFixture::kAccount, kQuickId, QStringLiteral("tavio-turbo"))) << duplicate;
        QTest::newRow("profile id of 35 characters") << appendLicense(quickLicense(AutomationFixture::kAccount, kQuickId.left(35)))
                                                     << invalid;
        QTest::newRow("profile id of 37 characters")
            << appendLicense(quickLicense(AutomationFixture::kAccount, kQuickId + u'0')) << invalid;
        // Only the first character changes, so the length stays 36 and the refusal can come only
        // from the letter.
        QTest::newRow("profile id with a g")
            << appendLicense(quickLicense(AutomationFixture::kAccount, QString(kQuickId).replace(0, 1, u'g'))) << invalid;
        // The other draft fields are valid, which leaves the lower limit of 1 for the revision as
        // the only cause.
        QTest::newRow("draft at revision 0")
            << appendLicense(with(quickLicense(AutomationFixture::kAccount), QStringLiteral("draft"),
                                  QJsonObject{{QStringLiteral("revision"), 0}, {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                                              {QStringLiteral("timeframe"), QStringLiteral("M5")}, {QStringLiteral("settings"), QJsonObject()}}))
            << kFormat;
        QTest::newRow("the account listed twice")
            << Edit([](Answers &a) {
                   QJsonArray listed = a.bots.value(u"accounts").toArray();
                   listed.append(listed.at(0));
                   a.bots.insert(QStringLiteral("accounts"), listed);
               })
            << QStringLiteral("Account changed.");
        // This sentence comes from strict::exactAccount, which parse calls before it looks at the
        // lists.
        QTest::newRow("Tressane answer of another login") << tressane(QStringLiteral("login"), QStringLiteral("5002"))
                                                         << QStringLiteral("Account identity mismatch");
        // These four rows sit on the edges of the window: 5000 ms ahead is still accepted and 5001
        // is not, 29999 ms behind is accepted and 30000 is not.
        QTest::newRow("bots answer 5000 ms ahead") << serverTime("bots", 5000) << QString();
        QTest::newRow("bots answer 5001 ms ahead") << serverTime("bots", 5001) << stale;
        QTest::newRow("book 29999 ms behind") << serverTime("trading", -29999) << QString();
        QTest::newRow("book 30000 ms behind") << serverTime("trading", -30000) << stale;
        QTest::newRow("shared engine still installing")
            << botsEntry("accountInstallations", 0, [](QJsonObject &i) { i.insert(QStringLiteral("phase"), QStringLiteral("installing")); })
            << QStringLiteral("Verify the shared installation first.");
        QTest::newRow("connector not paired")
            << botsEntry("licenses", 0, [](QJsonObject &l) {
                   QJsonObject remote = l.value(u"remote").toObject();
                   remote.insert(QStringLiteral("paired"), false);
                   l.insert(QStringLiteral("remote"), remote);
               })
            << QStringLiteral("Wait for the native connector proof.");
        QTest::newRow("book of another generation") << trading(QStringLiteral("generation"), QStringLiteral("gen-0"))
                                                    << QStringLiteral("Wait for the native connector proof.");
        // A value of the wrong kind is refused by strict::object before the proof itself is
        // judged, so the refusal has no sentence here, unlike an access that is denied.
        QTest::newRow("access not a map") << botsEntry("licenses", 0, [](QJsonObject &l) { l.insert(QStringLiteral("access"), true); })
                                          << kFormat;
        // The module is a known one, so this reaches the second test of the selection, the one
        // that asks for a profile.
        QTest::newRow("a selected Bot without a profile") << suite(QStringLiteral("selected"), QStringLiteral("tavio-semi-auto"))
                                                          << QStringLiteral("Wait for the native connector proof.");
        // The counterpart of the row above: Tressane may be selected without a profile of its own.
        QTest::newRow("Tressane selected without a Tressane profile") << suite(QStringLiteral("selected"), QStringLiteral("tressane"))
                                                                      << QString();
        // Open positions do not stop parse, only their number can; blocker is what objects to them
        // later.
        QTest::newRow("400 positions") << trading(QStringLiteral("positions"), objectsOf(400)) << QString();
        QTest::newRow("401 positions") << trading(QStringLiteral("positions"), objectsOf(401)) << kFormat;
        // An empty list is neither absent, null nor an object, so it may not pass as "no command".
        QTest::newRow("suite command as a list") << suite(QStringLiteral("command"), QJsonArray()) << kFormat;
        // enabled is valid here, so the refusal is due to the status, which may be absent or an
        // object but not a text.
        QTest::newRow("Risk Manager status as text")
            << trading(QStringLiteral("riskManager"), QJsonObject{{QStringLiteral("enabled"), false}, {QStringLiteral("status"), QStringLiteral("off")}})
            << kFormat;
    }
    void parse()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, refusal);
        // The local variable made by QFETCH hides the method of the same name, hence this->.
        QCOMPARE(this->refusal(edit), refusal);
    }

    void profilesAndTheirSelection()
    {
        // QJsonValue() is null rather than undefined, so the draft stays in the profile as null.
        // That gives a profile that is saved but has no settings: saved() is true and the revision
        // is 0.
        const BotSuiteState state = parsed(appendLicense(with(quickLicense(AutomationFixture::kAccount), QStringLiteral("draft"), QJsonValue())));
        QVERIFY(state.saved(QStringLiteral("tavio-quick-scalp")));
        QCOMPARE(state.revision(QStringLiteral("tavio-quick-scalp")), 0);
        QVERIFY(!state.saved(QStringLiteral("tavio-semi-auto")));
        // Tressane runs on the shared engine's profile.
        QCOMPARE(state.profile(QStringLiteral("tressane"))->value(u"id").toString(), TressaneRoutes::engineId(AutomationFixture::kAccount));
        // This is the revision of the engine's draft, reached through the shared profile.
        QCOMPARE(state.revision(QStringLiteral("tressane")), 2);
        // Both ids lead to one profile, yet only the engine matches, because the selected module
        // is compared as well.
        QVERIFY(state.matches(QStringLiteral("dar-udada-ziredo")));
        QVERIFY(!state.matches(QStringLiteral("tressane")));
        QCOMPARE(state.blocker(), std::nullopt);
    }

    void blockers_data()
    {
        QTest::addColumn<Edit>("edit");
        // How far the clock moves between parsing and asking, which is zero where the answers
        // themselves hold the reason.
        QTest::addColumn<qint64>("waitMs");
        QTest::addColumn<QString>("blocker");
        const Edit none = [](Answers &) {};
        QTest::newRow("ready") << none << 0LL << QString();
        // The age is counted in whole seconds, so 24.9 s is still 24 and below the limit of 25.
        QTest::newRow("24.9 s after the read") << none << 24900LL << QString();
        QTest::newRow("25 s after the read") << none << 25000LL << QStringLiteral("Refresh the connector status before continuing.");
        // Removes the flag altogether: a pause that is not stated must block just like a Tressane
        // that is on.
        QTest::newRow("Tressane answer without enabled") << tressane(QStringLiteral("enabled"), QJsonValue::Undefined) << 0LL
                                                         << kPauseTressane;
        QTest::newRow("Tressane blocked") << tressane(QStringLiteral("blocked"), true) << 0LL << kPauseTressane;
        QTest::newRow("automatic trading on") << suite(QStringLiteral("mode"), QStringLiteral("live")) << 0LL
                                              << QStringLiteral("Keep automatic trading paused before changing this pilot.");
        QTest::newRow("a command being delivered") << suite(QStringLiteral("pending"), true) << 0LL
                                                   << QStringLiteral("Follow the existing settings or selection acknowledgement.");
        // Pins the wording when the server gives no reason: the colon is followed directly by the
        // full stop.
        QTest::newRow("a refused command without a reason")
            << suite(QStringLiteral("command"), QJsonObject{{QStringLiteral("status"), QStringLiteral("rejected")}}) << 0LL
            << QStringLiteral("The previous command was rejected: . Refresh its result before another change.");
        QTest::newRow("a refused command with its reason")
            << suite(QStringLiteral("command"), QJsonObject{{QStringLiteral("status"), QStringLiteral("rejected")},
                                                            {QStringLiteral("reason"), QStringLiteral("ACCOUNT_NOT_FLAT")}})
            << 0LL << QStringLiteral("The previous command was rejected: ACCOUNT_NOT_FLAT. Refresh its result before another change.");
        QTest::newRow("suite unhealthy") << suite(QStringLiteral("healthy"), false) << 0LL
                                         << QStringLiteral("Wait for a healthy, connected native Bot suite.");
        QTest::newRow("book incomplete") << trading(QStringLiteral("bookReady"), false) << 0LL
                                         << QStringLiteral("Waiting for the complete native account book.");
        QTest::newRow("an open position") << trading(QStringLiteral("positions"), objectsOf(1)) << 0LL
                                          << QStringLiteral("This account has positions or pending orders. No settings or switch will be sent.");
        QTest::newRow("a request still submitted")
            << trading(QStringLiteral("history"), QJsonArray{QJsonObject{{QStringLiteral("status"), QStringLiteral("submitted")}}}) << 0LL
            << QStringLiteral("Resolve the outstanding broker request before switching.");
        // Replaces the whole object, so there is no status either; enabled alone is enough to
        // block.
        QTest::newRow("Risk Manager on") << trading(QStringLiteral("riskManager"), QJsonObject{{QStringLiteral("enabled"), true}}) << 0LL
                                         << QStringLiteral("Verify that the separate Risk Manager is off.");
    }
    void blockers()
    {
        QFETCH(Edit, edit);
        QFETCH(qint64, waitMs);
        QFETCH(QString, blocker);
        // The snapshot must be built before the clock moves, because parse records the time from
        // which its age is counted.
        const BotSuiteState state = parsed(edit);
        f->clock.advance(waitMs);
        // No blocker is compared as an empty text, the way the ready rows write it.
        QCOMPARE(state.blocker().value_or(QString()), blocker);
    }
};

DEZ_TEST_GUILESS_MAIN(BotSuiteStateTest)
#include "bot_suite_state_test.moc"
