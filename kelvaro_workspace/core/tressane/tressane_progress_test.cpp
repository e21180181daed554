/*
 * Checks the merge, push, pause, label and text functions, mostly through Qt Test tables: a slot
 * ending in _data fills the rows and the slot without that ending runs once for each row. Small
 * helpers build a plain answer and most rows change one detail of it, so a failing row points at
 * one rule. Only the pause test depends on time; it shifts the DezClock state shared by the
 * process and resets it before and after use. The sentence checks need no table and compare
 * directly.
 */
#include "kelvaro_workspace/core/tressane/tressane_progress.h"

#include "kelvaro_workspace/core/base/dez_clock.h"
#include "testing/fake_clock.h"
#include "testing/server_double.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// Builds the few members the merge looks at. An empty test is left out as a key rather than stored
// as an empty object. The login is fixed, so rows make another account by changing the server.
QJsonObject progress(const QJsonValue &revision, const QJsonObject &test = {}, const QString &server = QStringLiteral("A"))
{
    QJsonObject map{{QStringLiteral("login"), 123}, {QStringLiteral("server"), server}, {QStringLiteral("revision"), revision}};
    if (!test.isEmpty())
        map.insert(QStringLiteral("test"), test);
    return map;
}
// The id and the state are the two members the merge reads from a signal test.
QJsonObject test(const QString &id, const QString &state)
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("state"), state}};
}
} // namespace

class TressaneProgressTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void merge_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QJsonObject>("incoming");
        // The expected value is a whole map, so a row also fails when a member that should stay
        // alone has changed.
        QTest::addColumn<QJsonObject>("expected");
        const QJsonObject submitted = test(QStringLiteral("t1"), QStringLiteral("submitted"));
        const QJsonObject preview = test(QStringLiteral("t1"), QStringLiteral("preview"));
        const QJsonObject filled = test(QStringLiteral("t1"), QStringLiteral("filled"));
        const QJsonObject rejected = test(QStringLiteral("t1"), QStringLiteral("rejected"));
        // A state testRank does not list, which makes it rank -1.
        const QJsonObject odd = test(QStringLiteral("t1"), QStringLiteral("odd"));

        QTest::newRow("older revision of the same account") << progress(5) << progress(4) << progress(5);
        // A newer revision wins outright, though its test falls back from submitted (2) to preview
        // (1). Ranks are compared only at equal revisions.
        QTest::newRow("newer revision") << progress(5, submitted) << progress(6, preview) << progress(6, preview);
        // Server B makes this another account, so revision 4 replaces 5.
        QTest::newRow("older revision of another server") << progress(5) << progress(4, {}, QStringLiteral("B"))
                                                          << progress(4, {}, QStringLiteral("B"));
        // 4.5 is not an integer, so the older-revision check is skipped; it then differs from 5
        // and the incoming map is returned.
        QTest::newRow("revision as a fraction is not compared") << progress(5) << progress(4.5) << progress(4.5);
        // The empty stored map has no login to match, so the incoming answer is returned before
        // revisions or tests are looked at.
        QTest::newRow("first answer") << QJsonObject() << progress(3, preview) << progress(3, preview);
        // Stored submitted has rank 2 and incoming preview has rank 1, so the stored test is put
        // back.
        QTest::newRow("test moved on is kept") << progress(5, submitted) << progress(5, preview)
                                               << progress(5, submitted);
        QTest::newRow("filled stays over a later state") << progress(5, filled) << progress(5, test(QStringLiteral("t1"), QStringLiteral("unknown")))
                                                         << progress(5, filled);
        // The incoming state is filled, which also ranks 4. Only the separate check for a stored
        // rank 4 keeps rejected here.
        QTest::newRow("rejected stays over rejected") << progress(5, rejected) << progress(5, filled) << progress(5, rejected);
        QTest::newRow("a test moving on is taken") << progress(5, preview) << progress(5, submitted) << progress(5, submitted);
        // Checking ranks 0 against a stored 2, yet it is taken because the ids differ and the
        // ranks are not compared.
        QTest::newRow("another test id is taken") << progress(5, submitted)
                                                  << progress(5, test(QStringLiteral("t2"), QStringLiteral("checking")))
                                                  << progress(5, test(QStringLiteral("t2"), QStringLiteral("checking")));
        QTest::newRow("an unlisted stored state ranks lowest") << progress(5, odd) << progress(5, preview) << progress(5, preview);
        // Shows the mixed result: the test comes from the stored map, while the extra entries flag
        // comes from the incoming one.
        QTest::newRow("the incoming map's other keys are taken")
            << progress(5, submitted)
            << QJsonObject{{QStringLiteral("login"), 123}, {QStringLiteral("server"), QStringLiteral("A")}, {QStringLiteral("revision"), 5},
                           {QStringLiteral("test"), preview}, {QStringLiteral("entries"), true}}
            << QJsonObject{{QStringLiteral("login"), 123}, {QStringLiteral("server"), QStringLiteral("A")}, {QStringLiteral("revision"), 5},
                           {QStringLiteral("test"), submitted}, {QStringLiteral("entries"), true}};
    }
    void merge()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(QJsonObject, incoming);
        QFETCH(QJsonObject, expected);
        QCOMPARE(mergeTressaneProgress(stored, incoming), expected);
    }

    void push_data()
    {
        QTest::addColumn<QJsonObject>("current");
        QTest::addColumn<QJsonObject>("push");
        QTest::addColumn<QJsonObject>("expected");
        // The code is the same for every status, so the revision and the entry flag alone decide
        // what a row shows.
        const auto status = [](const QJsonValue &revision, bool entries) {
            return QJsonObject{{QStringLiteral("revision"), revision}, {QStringLiteral("entriesEnabled"), entries},
                               {QStringLiteral("code"), QStringLiteral("PAUSED")}};
        };
        // Takes the map by value, so the shared base answer stays unchanged from row to row and
        // calls can be nested.
        const auto with = [](QJsonObject map, const QString &key, const QJsonValue &value) {
            map.insert(key, value);
            return map;
        };
        // The base answer waits for confirmation: it is at revision 7 with pending set, while its
        // status still reports revision 6.
        QJsonObject current = progress(7, test(QStringLiteral("t1"), QStringLiteral("checking")));
        current.insert(QStringLiteral("enabled"), false);
        current.insert(QStringLiteral("pending"), true);
        current.insert(QStringLiteral("status"), status(6, false));
        const QJsonObject receipt{{QStringLiteral("id"), QStringLiteral("t1")}, {QStringLiteral("revision"), 7},
                                  {QStringLiteral("status"), QStringLiteral("ready")}};
        // The test expected after a ready receipt: the state reads preview, and the receipt is
        // kept whole, with its own status still "ready".
        QJsonObject previewed = test(QStringLiteral("t1"), QStringLiteral("preview"));
        previewed.insert(QStringLiteral("receipt"), receipt);

        QTest::newRow("nothing pushed") << current << QJsonObject() << current;
        // The engine's entriesEnabled and the answer's enabled are both false at revision 7, so
        // nothing is left to wait for.
        QTest::newRow("status of this revision clears pending")
            << current << QJsonObject{{QStringLiteral("status"), status(7, false)}}
            << with(with(current, QStringLiteral("status"), status(7, false)), QStringLiteral("pending"), false);
        QTest::newRow("status with entries still on is pending")
            << current << QJsonObject{{QStringLiteral("status"), status(7, true)}}
            << with(with(current, QStringLiteral("status"), status(7, true)), QStringLiteral("pending"), true);
        // Revision 6 is not 7, so the pushed status is dropped and pending stays true.
        QTest::newRow("status of an older revision is ignored")
            << current << QJsonObject{{QStringLiteral("status"), status(6, true)}} << current;
        // The pushed status is of revision 5 and is not stored, yet pending turns false: the rule
        // for a symbol under review does not ask for a matching revision.
        QTest::newRow("symbol under review always clears pending")
            << with(current, QStringLiteral("connectionState"), QStringLiteral("review-symbol"))
            << QJsonObject{{QStringLiteral("status"), status(5, true)}}
            << with(with(current, QStringLiteral("connectionState"), QStringLiteral("review-symbol")), QStringLiteral("pending"), false);
        // The followed test moves from checking (0) to preview (1), which the final merge accepts.
        // No status was pushed, so pending stays true.
        QTest::newRow("ready receipt previews the followed test")
            << current << QJsonObject{{QStringLiteral("testReceipt"), receipt}} << with(current, QStringLiteral("test"), previewed);
        QTest::newRow("receipt of another test is ignored")
            << current << QJsonObject{{QStringLiteral("testReceipt"), with(receipt, QStringLiteral("id"), QStringLiteral("t2"))}} << current;
        QTest::newRow("receipt of another revision is ignored")
            << current << QJsonObject{{QStringLiteral("testReceipt"), with(receipt, QStringLiteral("revision"), 6)}} << current;
        const QJsonObject filledCurrent = with(current, QStringLiteral("test"), test(QStringLiteral("t1"), QStringLiteral("filled")));
        // This receipt passes the id and revision checks, so it is the closing merge that puts the
        // filled test back, without the receipt added to it.
        QTest::newRow("receipt never reopens a filled test")
            << filledCurrent << QJsonObject{{QStringLiteral("testReceipt"), receipt}} << filledCurrent;
    }
    void push()
    {
        QFETCH(QJsonObject, current);
        QFETCH(QJsonObject, push);
        QFETCH(QJsonObject, expected);
        QCOMPARE(applyTressanePush(current, push), expected);
    }

    // The column named change picks the member to spoil. The first four rows spoil nothing and
    // vary only the age; the others keep the age at zero, so the age cannot be what fails them.
    void pauseConfirmed_data()
    {
        QTest::addColumn<qint64>("lastSeenAgeMs");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("confirmed");
        // These four rows stand on both sides of each limit: the upper one at 45000 ms is excluded
        // and the lower one at -5000 ms is included.
        QTest::newRow("seen 44999 ms ago") << 44999LL << QString() << true;
        QTest::newRow("seen 45000 ms ago") << 45000LL << QString() << false;
        // A negative age puts lastSeen after the current time.
        QTest::newRow("seen 5000 ms ahead") << -5000LL << QString() << true;
        QTest::newRow("seen 5001 ms ahead") << -5001LL << QString() << false;
        QTest::newRow("entries still on") << 0LL << QStringLiteral("enabled") << false;
        QTest::newRow("engine on an older revision") << 0LL << QStringLiteral("status") << false;
        QTest::newRow("revision below the expected one") << 0LL << QStringLiteral("revision") << false;
        QTest::newRow("last seen as text") << 0LL << QStringLiteral("lastSeen") << false;
    }
    void pauseConfirmed()
    {
        QFETCH(qint64, lastSeenAgeMs);
        QFETCH(QString, change);
        QFETCH(bool, confirmed);
        FakeClock clock;
        // The device clock runs a minute slow; the engine's report is judged by the corrected clock.
        DezClock::reset();
        // A server date 60 s ahead of the device time gives the correction. Judged by the device
        // clock, the 44999 ms row would come out near -15001 ms and fail, so the row shows which
        // clock is used.
        DezClock::observe(QString::fromLatin1(ServerDouble::httpDate(clock.now().addSecs(60))), clock.now());
        // Passes every check as it stands. The time in lastSeen is taken from the corrected clock
        // too, so the age in the row is the age the function works out.
        QJsonObject answer{{QStringLiteral("revision"), 8}, {QStringLiteral("enabled"), false}, {QStringLiteral("pending"), false},
                           {QStringLiteral("status"), QJsonObject{{QStringLiteral("revision"), 8}, {QStringLiteral("entriesEnabled"), false}}},
                           {QStringLiteral("lastSeen"), DezClock::nowMillis() - lastSeenAgeMs}};
        // Each branch breaks one thing. The status branch keeps entries off and only lowers the
        // engine's revision to 7; the lastSeen branch keeps a current time and only turns it into
        // text.
        if (change == u"enabled")
            answer.insert(change, true);
        else if (change == u"status")
            answer.insert(change, QJsonObject{{QStringLiteral("revision"), 7}, {QStringLiteral("entriesEnabled"), false}});
        else if (change == u"lastSeen")
            answer.insert(change, QString::number(DezClock::nowMillis()));
        // For the revision row the answer stays at 8 and the expected revision rises to 9 instead.
        QCOMPARE(tressanePauseConfirmed(answer, change == u"revision" ? 9 : 8), confirmed);
        // Clears the shared correction for the tests that follow. QCOMPARE leaves the slot when it
        // fails, so the reset at the start is needed as well.
        DezClock::reset();
    }

    void entryLabel_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("label");
        // Passes every check before the last label, so a row that changes one member shows the
        // check which that member trips.
        const QJsonObject paused{{QStringLiteral("revision"), 4}, {QStringLiteral("enabled"), false}, {QStringLiteral("pending"), false},
                                 {QStringLiteral("blocked"), false}, {QStringLiteral("ready"), true},
                                 {QStringLiteral("configuration"), QJsonObject{{QStringLiteral("symbol"), QStringLiteral("XAUUSD")}}},
                                 {QStringLiteral("status"), QJsonObject{{QStringLiteral("revision"), 4}, {QStringLiteral("entriesEnabled"), false}}}};
        const auto with = [paused](const QString &key, const QJsonValue &value) {
            QJsonObject map = paused;
            map.insert(key, value);
            return map;
        };
        // Both flags are set to show that blocked is looked at before pending.
        QJsonObject both = with(QStringLiteral("blocked"), true);
        both.insert(QStringLiteral("pending"), true);
        // Auto on needs two changes, the answer's flag and the engine's status. With the flag
        // alone the label is CONFIRMING, as a later row shows.
        QJsonObject on = with(QStringLiteral("enabled"), true);
        on.insert(QStringLiteral("status"), QJsonObject{{QStringLiteral("revision"), 4}, {QStringLiteral("entriesEnabled"), true}});
        QTest::newRow("empty") << QJsonObject() << QStringLiteral("CHECKING");
        QTest::newRow("blocked and pending") << both << QStringLiteral("NEEDS ATTENTION");
        QTest::newRow("pending") << with(QStringLiteral("pending"), true) << QStringLiteral("CONFIRMING");
        QTest::newRow("nothing saved") << with(QStringLiteral("configuration"), QJsonObject()) << QStringLiteral("SET UP");
        // The text "true" is not the JSON value true, so the engine does not count as ready.
        QTest::newRow("engine not ready") << with(QStringLiteral("ready"), QStringLiteral("true")) << QStringLiteral("CONNECTING");
        // Only the answer moves to revision 5; its status stays at 4.
        QTest::newRow("engine on another revision") << with(QStringLiteral("revision"), 5) << QStringLiteral("CONFIRMING");
        QTest::newRow("entries switched on, engine still paused") << with(QStringLiteral("enabled"), true) << QStringLiteral("CONFIRMING");
        QTest::newRow("auto on") << on << QStringLiteral("AUTO ON");
        QTest::newRow("paused") << paused << QStringLiteral("PAUSED");
    }
    void entryLabel()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, label);
        QCOMPARE(tressaneEntryLabel(answer), label);
    }

    void texts()
    {
        QCOMPARE(tressaneStatusText(QStringLiteral("PAUSED")), QStringLiteral("New entries are paused."));
        // The lower-case code misses the exact key and falls back to the checking sentence, as the
        // null value below does.
        QCOMPARE(tressaneStatusText(QStringLiteral("paused")), QStringLiteral("Checking the account\u2019s Bot status."));
        QCOMPARE(tressaneStatusText(QJsonValue()), QStringLiteral("Checking the account\u2019s Bot status."));
        QCOMPARE(tressaneStatusText(QStringLiteral("INVALID_STRATEGY_STOP")),
                 QStringLiteral("The strategy stop does not satisfy the broker\u2019s current minimum distance."));
        // An issue left at its default is not put in the answer at all, which keeps a missing
        // issue apart from an empty one.
        const auto help = [](const QJsonValue &state, const QJsonValue &issue = QJsonValue::Undefined) {
            QJsonObject answer{{QStringLiteral("connectionState"), state}};
            if (!issue.isUndefined())
                answer.insert(QStringLiteral("configurationIssue"), issue);
            return tressaneConnectionHelp(answer);
        };
        QCOMPARE(help(QStringLiteral("review-symbol"), QStringLiteral("XAUUSD.m is not offered by this broker.")),
                 QStringLiteral("XAUUSD.m is not offered by this broker."));
        QCOMPARE(help(QStringLiteral("review-symbol"), QString()),
                 QStringLiteral("Review the exact broker symbol and save the paused snapshot."));
        // A number is accepted as an issue and shown as its text.
        QCOMPARE(help(QStringLiteral("review-symbol"), 42), QStringLiteral("42"));
        QCOMPARE(help(QStringLiteral("reconnect")), QStringLiteral("The Bot has stopped confirming its status. Open MT5 Connection "
                                                                   "to restore this account\u2019s connection."));
        // An unlisted state and a state that is not text both give the empty help.
        QCOMPARE(help(QStringLiteral("somewhere")), QString());
        QCOMPARE(help(7), QString());
    }
};

// The class carries Q_OBJECT inside a .cpp file, so the moc output has to be included after it for
// Qt Test to find the slots.
DEZ_TEST_GUILESS_MAIN(TressaneProgressTest)
#include "tressane_progress_test.moc"
