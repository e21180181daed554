/*
 * Checks the chart keys down to the hashed bytes and the chart identities against a store fixture.
 * The key tests need no store: they build preferences and compare the digest with the hash of JSON
 * text written by hand, or the memo's answer with a freshly made digest. The identity tests sign
 * the fixture in, put billing data into its store, ask for an identity and then look at what the
 * bindings hold. One bindings object serves several calls in a test, so the order of those calls
 * matters.
 */
#include "kelvaro_workspace/core/terminal/terminal_chart_keys.h"

#include "kelvaro_workspace/core/store/dez_store.h"

#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Billing data with a single account. The login is a JSON value so that rows can pass text, a
// number or null, and the id has to equal the signed-in account for the record to be found.
QJsonObject billing(const QJsonValue &login, const QString &accountId = QStringLiteral("acc-1"))
{
    return QJsonObject{{QStringLiteral("accounts"),
                        QJsonArray{QJsonObject{{QStringLiteral("id"), accountId},
                                               {QStringLiteral("login"), login},
                                               {QStringLiteral("server"), QStringLiteral("Kelvaro-Live")}}}}};
}

} // namespace

class TerminalChartKeysTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void switchesTakeTheirDefaults_data()
    {
        QTest::addColumn<QJsonObject>("prefs");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("expected");
        QTest::newRow("kelvaro missing is on") << QJsonObject() << "kelvaroEnabled" << true;
        // The text "false" is not a JSON false, so a switch that is on by default stays on.
        QTest::newRow("velmora text false is on") << QJsonObject{{"velmoraOnChart", "false"}} << "velmoraOnChart" << true;
        QTest::newRow("kelvaro false is off") << QJsonObject{{"kelvaroOnChart", false}} << "kelvaroOnChart" << false;
        QTest::newRow("darevid missing is off") << QJsonObject() << "darevidEnabled" << false;
        // The number 1 is not a JSON true, so a switch that is off by default stays off.
        QTest::newRow("sideway 1 is off") << QJsonObject{{"sidewayOnChart", 1}} << "sidewayOnChart" << false;
        QTest::newRow("oscillator true is on") << QJsonObject{{"oscillatorEnabled", true}} << "oscillatorEnabled" << true;
    }
    void switchesTakeTheirDefaults()
    {
        QFETCH(QJsonObject, prefs);
        QFETCH(QString, key);
        QFETCH(bool, expected);
        const QJsonValue value = chartCalculationInputs(prefs).value(key);
        // toBool() gives false for a value that is no boolean, so without this check a missing key
        // would pass in the rows that expect off.
        QVERIFY(value.isBool());
        QCOMPARE(value.toBool(), expected);
    }

    void displayKeyHashesTheInputsInTheirOrder()
    {
        // A family held as null still counts; "strategy" has no switches; other keys stay out.
        const QJsonObject prefs{{"velmora", QJsonValue::Null},
                                {"kelvaro", QJsonObject{{"length", 20}}},
                                {"manual", QJsonObject{{"symbols", QJsonObject()}}},
                                {"darevidEnabled", true}};
        const QJsonArray rules{QJsonObject{{"id", "r1"}}};
        // The expected order differs from that of the preferences: "kelvaro" comes before
        // "velmora", "darevidEnabled" moves in among the switches, and "manual" is gone. The
        // adjacent raw strings join into one text without spaces or line breaks, as compact JSON
        // needs.
        const QByteArray text = R"(["EUR_USD","H1",{"kelvaro":{"length":20},"velmora":null,)"
                                R"("kelvaroEnabled":true,"kelvaroOnChart":true,"velmoraEnabled":true,"velmoraOnChart":true,)"
                                R"("darevidEnabled":true,"darevidOnChart":false,"toolkitEnabled":false,"toolkitOnChart":false,)"
                                R"("oscillatorEnabled":false,"oscillatorOnChart":false,"sidewayEnabled":false,"sidewayOnChart":false},)"
                                R"([{"id":"r1"}],true])";
        const QString digest = displayCacheInputs("EUR_USD", "H1", prefs, rules, true);
        // Hashing the handwritten text pins each byte: a changed order, an added space or another
        // default for a switch would give a different digest.
        QCOMPARE(digest, QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex()));
        QCOMPARE(terminalCacheKey("EUR_USD", "H1", digest), QStringLiteral("EUR_USD:H1:") + digest);
        // With empty preferences no family is written, but the twelve switches still are, with
        // their defaults, and the null rules appear as null.
        const QByteArray noRules = R"(["XAU_USD","M5",{"kelvaroEnabled":true,"kelvaroOnChart":true,"velmoraEnabled":true,)"
                                   R"("velmoraOnChart":true,"darevidEnabled":false,"darevidOnChart":false,"toolkitEnabled":false,)"
                                   R"("toolkitOnChart":false,"oscillatorEnabled":false,"oscillatorOnChart":false,)"
                                   R"("sidewayEnabled":false,"sidewayOnChart":false},null,false])";
        QCOMPARE(displayCacheInputs("XAU_USD", "M5", {}, QJsonValue(), false),
                 QString::fromLatin1(QCryptographicHash::hash(noRules, QCryptographicHash::Sha256).toHex()));
    }

    void memoFollowsEveryInput_data()
    {
        QTest::addColumn<QString>("instrument");
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<QJsonObject>("prefs");
        QTest::addColumn<QJsonValue>("rules");
        QTest::addColumn<bool>("dark");
        const QJsonObject prefs{{"kelvaro", QJsonObject{{"length", 20}}}};
        const QJsonValue rules = QJsonArray{QJsonObject{{"id", "r1"}}};
        QTest::newRow("unchanged") << "XAU_USD" << "M5" << prefs << rules << false;
        QTest::newRow("theme only") << "XAU_USD" << "M5" << prefs << rules << true;
        // The empty list is wrapped because a row's value must have the very type its column was
        // declared with. The plain literals for the text columns pass because Qt Test converts
        // those itself.
        QTest::newRow("rules only") << "XAU_USD" << "M5" << prefs << QJsonValue(QJsonArray()) << false;
        // Only a number inside the nested family map differs, 21 for 20, so the memo has to
        // compare the preferences in depth.
        QTest::newRow("a study input") << "XAU_USD" << "M5" << QJsonObject{{"kelvaro", QJsonObject{{"length", 21}}}} << rules << false;
        // "toolkitEnabled" is off when missing, so setting it to true turns one written switch
        // from false to true.
        QTest::newRow("a switch") << "XAU_USD" << "M5" << QJsonObject{{"kelvaro", QJsonObject{{"length", 20}}}, {"toolkitEnabled", true}} << rules << false;
        QTest::newRow("instrument") << "EUR_USD" << "M5" << prefs << rules << false;
        QTest::newRow("timeframe") << "XAU_USD" << "H4" << prefs << rules << false;
    }
    void memoFollowsEveryInput()
    {
        QFETCH(QString, instrument);
        QFETCH(QString, timeframe);
        QFETCH(QJsonObject, prefs);
        QFETCH(QJsonValue, rules);
        QFETCH(bool, dark);
        // A new memo for each row: the first call fills it, and the second either reuses that
        // digest or has to make another.
        DisplayCacheInputsMemo memo;
        // The same values as in the "unchanged" row but built anew, so a match there rests on
        // content and not on shared objects.
        const QString before = memo.digest("XAU_USD", "M5", QJsonObject{{"kelvaro", QJsonObject{{"length", 20}}}},
                                           QJsonArray{QJsonObject{{"id", "r1"}}}, false);
        const QString after = memo.digest(instrument, timeframe, prefs, rules, dark);
        // Catches a stale digest, which would be the first call's answer given for the second
        // call's inputs.
        QCOMPARE(after, displayCacheInputs(instrument, timeframe, prefs, rules, dark));
        // The digest may stay the same in one row only. The QByteArray makes the tag compare by
        // its characters and not by its address.
        QCOMPARE(after == before, QTest::currentDataTag() == QByteArray("unchanged"));
    }

    void brokerIdentityNeedsAnExactLogin_data()
    {
        QTest::addColumn<QJsonValue>("login");
        QTest::addColumn<bool>("bound");
        QTest::newRow("digits") << QJsonValue("5001234") << true;
        // A numeric login has to end up as the text "5001234", the same as in the row above; the
        // bound branch below checks it.
        QTest::newRow("a number") << QJsonValue(5001234) << true;
        QTest::newRow("letters") << QJsonValue("50A1234") << false;
        QTest::newRow("missing") << QJsonValue() << false;
        // Builds a text of 31 sevens. It holds digits only, so its length is what sets it apart
        // from the accepted login.
        QTest::newRow("31 digits") << QJsonValue(QString(31, u'7')) << false;
    }
    void brokerIdentityNeedsAnExactLogin()
    {
        QFETCH(QJsonValue, login);
        QFETCH(bool, bound);
        StoreFixture f;
        f.signIn(QStringLiteral("acc-1"));
        f.store->updateResource(QStringLiteral("billing"), billing(login));
        TerminalBrokerBindings bindings;
        const auto identity = terminalBrokerIdentity(*f.store, "XAU_USD", "M5", bindings);
        QCOMPARE(identity.has_value(), bound);
        // A login that yields no identity must leave no binding behind either.
        QCOMPARE(bindings.entries().size(), bound ? 1 : 0);
        if (bound) {
            QCOMPARE(identity->login(), QStringLiteral("5001234"));
            QCOMPARE(identity->server(), QStringLiteral("Kelvaro-Live"));
            QCOMPARE(identity->sessionGeneration(), f.store->chartSessionGeneration());
        }
        // The chart's own identity is the account's analysis chart whatever the login.
        const auto native = terminalNativeIdentity(*f.store, "XAU_USD", "M5", false, bindings);
        // Not being a replay, this call tries the broker identity once more, yet its failure for a
        // bad login does not stop the analysis chart, which carries no login.
        QVERIFY(native);
        QCOMPARE(native->accountId(), QStringLiteral("acc-1"));
        QVERIFY(native->login().isEmpty());
    }

    void bindingsKeepTwelvePairsAndSkipReplays()
    {
        StoreFixture f;
        TerminalBrokerBindings bindings;
        // Thirteen accounts are one more than the limit, so recording "acc-12" pushes out "acc-0"
        // and leaves "acc-1" as the oldest.
        for (int i = 0; i < 13; ++i) {
            const QString account = QStringLiteral("acc-") + QString::number(i);
            f.signIn(account);
            f.store->updateResource(QStringLiteral("billing"), billing("5001234", account));
            QVERIFY(terminalNativeIdentity(*f.store, "XAU_USD", "M5", false, bindings));
        }
        QCOMPARE(bindings.entries().size(), TerminalBrokerBindings::kLimit);
        QVERIFY(!bindings.find("m1", "acc-0"));
        QVERIFY(bindings.find("m1", "acc-12"));

        // A replay records nothing; a pair seen again keeps its place.
        f.signIn(QStringLiteral("acc-new"));
        f.store->updateResource(QStringLiteral("billing"), billing("5001234", "acc-new"));
        // Billing holds a usable record for "acc-new", so the replay flag alone explains why no
        // binding appears although an identity is returned.
        QVERIFY(terminalNativeIdentity(*f.store, "XAU_USD", "M5", true, bindings));
        QVERIFY(!bindings.find("m1", "acc-new"));
        // "acc-1" is the oldest pair here. Had the update moved it to the end, "acc-2" would be
        // first in the checks below.
        bindings.record("m1", "acc-1", "42", "Other");
        QCOMPARE(bindings.entries().first().accountId, QStringLiteral("acc-1"));
        QCOMPARE(bindings.entries().first().login, QStringLiteral("42"));
    }

    void noNativeChartOutsideASignedInSession()
    {
        StoreFixture f;
        TerminalBrokerBindings bindings;
        QVERIFY(!terminalNativeIdentity(*f.store, "XAU_USD", "M5", false, bindings)); // signed out
        // The first call met a store that was signed out, this one makes it a preview; each state
        // is refused on its own before the broker step is reached.
        f.store->startPreview();
        QVERIFY(!terminalNativeIdentity(*f.store, "XAU_USD", "M5", false, bindings)); // the sample
        f.signIn(QStringLiteral("acc-1"));
        // The empty timeframe makes the identity throw NativeChartArgumentError, which has to come
        // back to the caller as no identity.
        QVERIFY(!terminalNativeIdentity(*f.store, "XAU_USD", QString(), false, bindings)); // refused, not thrown
        // One bindings object went through all three calls, so a pair recorded by any of them
        // would show here.
        QVERIFY(bindings.entries().isEmpty());
    }
};

DEZ_TEST_GUILESS_MAIN(TerminalChartKeysTest)
#include "terminal_chart_keys_test.moc"
