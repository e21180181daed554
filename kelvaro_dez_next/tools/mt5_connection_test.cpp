/*
 * Checks the rules that turn JSON answers into the MT5 connection section, and the lookup of a
 * server under its broker. Two table-driven tests feed Mt5Connection::read(): one follows only
 * whether the password form shows, the other the texts and their fallbacks. The last test asks the
 * real broker catalogue, so a change of its entries can break it.
 */
#include "kelvaro_dez_next/tools/mt5_connection.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace Qt::StringLiterals;

namespace {
// The smallest answer that opens the form before any connect is sent; most rows below change one
// thing in it.
const QJsonObject kOpen{{u"approved"_s, true}, {u"serviceReady"_s, true}, {u"login"_s, u"81234567"_s}};

QJsonObject with(QJsonObject base, const QJsonObject &more)
{
    // The merge is shallow: a key in `more` replaces the whole value, nested objects included.
    for (auto it = more.begin(); it != more.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}
} // namespace

class Mt5ConnectionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void thePasswordFormOpensOnlyThroughEveryGate_data()
    {
        // Values in a row are streamed in the order of these columns, and QFETCH finds them by the
        // same names and types.
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QJsonObject>("slot");
        QTest::addColumn<bool>("connectSent");
        QTest::addColumn<bool>("newAnswer");
        QTest::addColumn<bool>("shown");
        const QJsonObject none;
        // Neither setupCanSubmit nor accessAllowed is present here, which shows that absence does
        // not close the form as false does.
        QTest::newRow("approved and ready, the rest absent") << kOpen << none << false << false << true;
        QTest::newRow("no new submission allowed") << with(kOpen, {{u"setupCanSubmit"_s, false}}) << none << false << false << false;
        QTest::newRow("access refused") << with(kOpen, {{u"accessAllowed"_s, false}}) << none << false << false << false;
        QTest::newRow("not approved") << with(kOpen, {{u"approved"_s, false}}) << none << false << false << false;
        QTest::newRow("a saved sign-in")
            << with(kOpen, {{u"connection"_s, QJsonObject{{u"savedLogin"_s, true}}}}) << none << false << false << false;
        QTest::newRow("the terminal installing")
            << with(kOpen, {{u"connection"_s, QJsonObject{{u"state"_s, u"terminal_installing"_s}}}}) << none << false << false << false;
        // This state carries the terminal_ prefix too, yet is the one exempted from counting as
        // active.
        QTest::newRow("a stopped terminal")
            << with(kOpen, {{u"connection"_s, QJsonObject{{u"state"_s, u"terminal_stopped"_s}}}}) << none << false << false << true;
        QTest::newRow("the slot held") << kOpen << QJsonObject{{u"nextAction"_s, u"slot_held"_s}} << false << false << false;
        // This row and the next differ only in newAnswer, so together they pin down that the flag
        // alone reopens the form.
        QTest::newRow("sent, the same answer") << with(kOpen, {{u"setupCanSubmit"_s, true}}) << none << true << false << false;
        QTest::newRow("sent, a reloaded answer allows it") << with(kOpen, {{u"setupCanSubmit"_s, true}}) << none << true << true << true;
        QTest::newRow("sent, a reloaded answer without the allowance") << kOpen << none << true << true << false;
        // A released slot that wants credentials opens the form although a connect was sent and
        // the answer is not new.
        QTest::newRow("sent, the slot asks for credentials again")
            << kOpen << QJsonObject{{u"nextAction"_s, u"credentials"_s}, {u"observer_state"_s, u"released"_s}} << true << false << true;
    }
    void thePasswordFormOpensOnlyThroughEveryGate()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QJsonObject, slot);
        QFETCH(bool, connectSent);
        QFETCH(bool, newAnswer);
        QFETCH(bool, shown);
        // The selected account stays empty, as it supplies only broker, login and server and has
        // no say in formShown.
        QCOMPARE(Mt5Connection::read(answer, slot, {}, connectSent, newAnswer).formShown, shown);
    }

    void linesFallBack_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QJsonObject>("slot");
        QTest::addColumn<QJsonObject>("selected");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("state");
        QTest::newRow("nothing known") << QJsonObject() << QJsonObject() << QJsonObject()
                                       << u"Choose an approved trading account"_s << u"—"_s
                                       << u"Your account details must match your referral approval."_s << u"Not connected"_s;
        // No broker is known, so the title uses the general "MT5 account"; with no connection
        // object the label comes from the pilot state.
        QTest::newRow("the selected account, the pilot state")
            << QJsonObject{{u"pilotConnection"_s, QJsonObject{{u"state"_s, u"terminal_queued"_s}}},
                           {u"accessReason"_s, u"Renew your membership first."_s}}
            << QJsonObject() << QJsonObject{{u"login"_s, u"55"_s}, {u"server"_s, u"Lirunex-Live"_s}}
            << u"MT5 account · #55"_s << u"Lirunex-Live"_s << u"Renew your membership first."_s << u"Waiting for installation"_s;
        // The message "x" must not appear: a held slot takes its note from the slot or the fixed
        // sentence, never from the connection.
        QTest::newRow("a held slot without detail")
            << QJsonObject{{u"broker"_s, u"Exness"_s}, {u"login"_s, u"7"_s}, {u"connection"_s, QJsonObject{{u"state"_s, u"login_failed"_s}, {u"message"_s, u"x"_s}}}}
            << QJsonObject{{u"nextAction"_s, u"slot_held"_s}} << QJsonObject() << u"Exness · #7"_s << u"—"_s
            << u"Slot activation is paused."_s << u"Check server and password"_s;
    }
    void linesFallBack()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QJsonObject, slot);
        QFETCH(QJsonObject, selected);
        QFETCH(QString, title);
        QFETCH(QString, server);
        QFETCH(QString, note);
        QFETCH(QString, state);
        const Mt5Connection c = Mt5Connection::read(answer, slot, selected, false, false);
        QCOMPARE(c.title, title);
        QCOMPARE(c.serverLine, server);
        QCOMPARE(c.note, note);
        QCOMPARE(c.stateLabel, state);
    }

    void onlyAListedServerOfTheBrokerCounts()
    {
        QVERIFY(hasSelectedServer(u"Exness"_s, u"Exness-MT5Real"_s));
        QVERIFY(hasSelectedServer(u"Exness"_s, u"Exness-MT5Real51"_s));
        // Builds names such as "Exness-MT5Real13", numbers the catalogue leaves out; a check by
        // prefix or pattern would wrongly accept them.
        for (const char *skipped : {"13", "14", "45", "47", "49"})
            QVERIFY(!hasSelectedServer(u"Exness"_s, u"Exness-MT5Real"_s + QLatin1String(skipped)));
        // The trailing space alone makes this fail, since names are compared untrimmed.
        QVERIFY(!hasSelectedServer(u"Exness"_s, u"Exness-MT5Real8 "_s));
        QVERIFY(!hasSelectedServer(u"Lirunex Limited"_s, u"Exness-MT5Real8"_s));
        QVERIFY(hasSelectedServer(u"Lirunex Limited"_s, u"LirunexLimited-Demo"_s));
    }
};

// The moc output is included below because the Q_OBJECT class is declared in this source file, not
// in a header.
DEZ_TEST_MAIN(Mt5ConnectionTest)
#include "mt5_connection_test.moc"
