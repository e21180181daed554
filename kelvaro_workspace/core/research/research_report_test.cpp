/*
 * Checks the display texts, strategy names and date arithmetic of research_report.h with Qt Test.
 * Table-driven slots take their rows from the function of the same name ending in _data, and run
 * once per row. The figures rows start from JSON text rather than ready values, because the raw
 * text depends on how a number was written.
 */
#include "kelvaro_workspace/core/research/research_report.h"

#include "kelvaro_workspace/core/base/json_number_tokens.h"

#include "testing/fake_clock.h"
#include "testing/test_main.h"

#include <QJsonDocument>
#include <QtTest>

#include <limits>

using namespace dez;
using namespace dez::testing;

class ResearchReportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void figures_data()
    {
        QTest::addColumn<QString>("json"); // the value as the server wrote it, inside a list
        QTest::addColumn<QString>("num");
        QTest::addColumn<QString>("goldPrice");
        QTest::addColumn<QString>("euroPrice");
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QString>("raw");
        QTest::newRow("the epoch") << "[0]" << "0.00" << "0.000" << "0.00000" << "1 Jan 1970 \u00B7 07:00" << "0";
        // 2345.5 seconds are 39 minutes and 5.5 seconds after the epoch, and the seven-hour shift
        // makes that 07:39.
        QTest::newRow("a price") << "[2345.5]" << "2345.50" << "2345.500" << "2345.50000" << "1 Jan 1970 \u00B7 07:39" << "2345.5";
        QTest::newRow("a real") << "[2.25]" << "2.25" << "2.250" << "2.25000" << "1 Jan 1970 \u00B7 07:00" << "2.25";
        // Once parsed, 2.0 and 2 are the same double, so only the tokens read from the text can
        // bring back the point and zero.
        QTest::newRow("a whole real") << "[2.0]" << "2.00" << "2.000" << "2.00000" << "1 Jan 1970 \u00B7 07:00" << "2.0";
        QTest::newRow("a numeric text") << "[\"12\"]" << "\u2014" << "\u2014" << "\u2014" << "\u2014" << "12";
        QTest::newRow("absent") << "[]" << "\u2014" << "\u2014" << "\u2014" << "\u2014" << "null";
        QTest::newRow("a boolean") << "[true]" << "\u2014" << "\u2014" << "\u2014" << "\u2014" << "true";
        // This time is 07:30 UTC, shown seven hours later.
        QTest::newRow("a March afternoon") << "[1709623800]" << "1709623800.00" << "1709623800.000" << "1709623800.00000"
                                          << "5 Mar 2024 \u00B7 14:30" << "1709623800";
    }
    void figures()
    {
        QFETCH(QString, json);
        const QJsonArray list = QJsonDocument::fromJson(json.toUtf8()).array();
        // The empty list stands for an absent field: first() must not be called on it, and an
        // Undefined value is what looking up a missing key returns.
        const QJsonValue value = list.isEmpty() ? QJsonValue(QJsonValue::Undefined) : list.first();
        QTEST(researchNum(value), "num");
        QTEST(researchPrice(value, QStringLiteral("XAU_USD")), "goldPrice");
        // Gold and yen prices both have three decimals, so they share one expected column.
        QTEST(researchPrice(value, QStringLiteral("USD_JPY")), "goldPrice");
        QTEST(researchPrice(value, QStringLiteral("EUR_USD")), "euroPrice");
        QTEST(researchStamp(value), "stamp");
        // The list is the whole document here, so its first element lies at the place "/0". For
        // the empty list nothing lies there and the text is "null".
        QTEST(researchRaw(value, JsonNumberTokens::read(json.toUtf8()).writtenAsReal(QStringLiteral("/0"))), "raw");
    }

    void anInfiniteFigureShowsNothing()
    {
        // JSON text cannot express infinity, so this value is built directly instead of being a
        // row of figures_data.
        const QJsonValue infinite(std::numeric_limits<double>::infinity());
        QCOMPARE(researchNum(infinite), QStringLiteral("\u2014"));
        QCOMPARE(researchStamp(infinite), QStringLiteral("\u2014"));
    }

    void strategyNames()
    {
        QCOMPARE(researchStrategyName(QStringLiteral("kelvaro-premium")), QStringLiteral("Kelvaro Darevid Strategy"));
        QCOMPARE(researchStrategyName(QStringLiteral("tressane")), QStringLiteral("Kelvaro Tressane For Life"));
        QCOMPARE(researchStrategyName(QString()), QStringLiteral("Kelvaro Tressane For Life"));
    }

    void monthsAgo_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("months");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("into a leap February") << QDate(2024, 3, 31) << 1 << QDate(2024, 2, 29);
        // February 2023 has 28 days, so the 29th is cut to the 28th.
        QTest::newRow("a year before a leap day") << QDate(2024, 2, 29) << 12 << QDate(2023, 2, 28);
        QTest::newRow("twenty years") << QDate(2025, 12, 13) << 240 << QDate(2005, 12, 13);
        // January 2026 is month 24312 counted from year 0; three less is 24309, which is year
        // 2025, month 10.
        QTest::newRow("over the turn of the year") << QDate(2026, 1, 15) << 3 << QDate(2025, 10, 15);
        QTest::newRow("none") << QDate(2026, 1, 31) << 0 << QDate(2026, 1, 31);
    }
    void monthsAgo()
    {
        QFETCH(QDate, today);
        QFETCH(int, months);
        QTEST(researchMonthsAgo(today, months), "expected");
    }

    // At 20:00 on 1 March in UTC−5 it is already 2 March in the service's zone.
    void todayIsTheServiceDay()
    {
        FakeClock clock(QDateTime(QDate(2024, 3, 1), QTime(20, 0), QTimeZone(-5 * 3600)));
        QCOMPARE(researchToday(), QDate(2024, 3, 2));
        QCOMPARE(researchDay(researchToday()), QStringLiteral("2024-03-02"));
        // 16:59 UTC is 23:59 in the service's zone, the last minute before its date changes.
        clock.set(QDateTime(QDate(2024, 3, 1), QTime(16, 59), QTimeZone::utc()));
        QCOMPARE(researchToday(), QDate(2024, 3, 1));
    }
};

// The test class is declared in a .cpp file, so the .moc file has to be included after it to
// supply the meta-object code that Q_OBJECT needs.
DEZ_TEST_GUILESS_MAIN(ResearchReportTest)
#include "research_report_test.moc"
