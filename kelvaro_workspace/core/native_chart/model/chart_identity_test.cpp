/*
 * Tests which texts an identity accepts, when it counts as live, and how analysis identities
 * compare, hash and print their cache scope. The first two tests run from tables and change only a
 * few fields around fixed valid ones. The last builds the same identity in two ways and checks
 * that a hash set treats them as one.
 */
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "kelvaro_workspace/core/native_chart/model/chart_identity.h"
#include "testing/test_main.h"

#include <QSet>
#include <QtTest>

using namespace dez;

class ChartIdentityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fieldsAreChecked_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("instrument");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("sentence");
        const QString exact = QStringLiteral("Exact chart identity required");
        const QString broker = QStringLiteral("Invalid chart session/broker identity");
        // 300 characters is the longest text allowed. It passes here as a login although it is far
        // too long for a live scope. The instrument of 301 goes one past the limit.
        QTest::newRow("valid") << "m1" << "XAU_USD" << QString(300, u'1') << "Demo" << QString();
        QTest::newRow("empty owner") << "" << "XAU_USD" << "" << "" << exact;
        QTest::newRow("instrument of 301") << "m1" << QString(301, u'X') << "" << "" << exact;
        QTest::newRow("tab in the server") << "m1" << "XAU_USD" << "" << "Demo\tA" << broker;
        // Required fields are checked first, so their sentence wins over the one for the server.
        QTest::newRow("both wrong") << "" << "XAU_USD" << "" << "Demo\tA" << exact;
    }
    void fieldsAreChecked()
    {
        QFETCH(QString, owner);
        QFETCH(QString, instrument);
        QFETCH(QString, login);
        QFETCH(QString, server);
        QFETCH(QString, sentence);
        // Stays empty when the constructor accepts the fields, which is what the "valid" row
        // expects.
        QString outcome;
        try {
            NativeChartIdentity(owner, QStringLiteral("a1"), instrument, QStringLiteral("M5"), QStringLiteral("g1"), login, server);
        } catch (const NativeChartArgumentError &e) {
            outcome = e.sentence();
        }
        QCOMPARE(outcome, sentence);
    }

    void liveScope_data()
    {
        QTest::addColumn<QString>("generation");
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("live");
        // The login is compared as text, so leading zeros do not matter.
        QTest::newRow("0012") << "g1" << "0012" << true;
        QTest::newRow("12a") << "g1" << "12a" << false;
        QTest::newRow("empty login") << "g1" << "" << false;
        // One digit over the live limit of 30, yet well within the 300 that the constructor
        // allows, so the identity is built and merely not live.
        QTest::newRow("31 digits") << "g1" << QString(31, u'7') << false;
        QTest::newRow("no generation") << "" << "12" << false;
    }
    void liveScope()
    {
        QFETCH(QString, generation);
        QFETCH(QString, login);
        QFETCH(bool, live);
        const NativeChartIdentity id(QStringLiteral("m1"), QStringLiteral("a1"), QStringLiteral("EUR_USD"),
                                     QStringLiteral("H1"), generation, login, QStringLiteral("Broker-Live"));
        QCOMPARE(id.hasLiveScope(), live);
    }

    void analysisAndEquality()
    {
        // A null namespace is replaced by the reserved owner analysis id, and with no login or
        // server the identity is owner-only.
        const auto own = NativeChartIdentity::analysis(QStringLiteral("m1"), QStringLiteral("XAU_USD"), QStringLiteral("M5"), QString(), QStringLiteral("g"));
        QCOMPARE(own.accountId(), QStringLiteral("@kelvaro-owner-analysis"));
        QVERIFY(own.ownerOnlyAnalysis());
        const auto scoped = NativeChartIdentity::analysis(QStringLiteral("m1"), QStringLiteral("XAU_USD"), QStringLiteral("M5"), QStringLiteral("A1"), QStringLiteral("g"));
        QVERIFY(!scoped.ownerOnlyAnalysis());
        // Empty fields keep their place in the array.
        QCOMPARE(scoped.cacheScope(), QStringLiteral("[\"g\",\"\",\"\"]"));
        const NativeChartIdentity a(QStringLiteral("m1"), QStringLiteral("A1"), QStringLiteral("XAU_USD"), QStringLiteral("M5"), QStringLiteral("g"));
        // analysis adds no hidden mark: the plain constructor with the same texts gives an equal
        // identity.
        QCOMPARE(a, scoped);
        QCOMPARE(qHash(a), qHash(scoped));
        const NativeChartIdentity other(QStringLiteral("m1"), QStringLiteral("A1"), QStringLiteral("XAU_USD"), QStringLiteral("M5"), QStringLiteral("g"), QStringLiteral("1"));
        QVERIFY(a != other);
        // The first two collapse into one entry and the third differs only by its login, so 3
        // identities leave 2.
        QCOMPARE(QSet<NativeChartIdentity>({a, scoped, other}).size(), 2);
    }
};

DEZ_TEST_GUILESS_MAIN(ChartIdentityTest)
#include "chart_identity_test.moc"
