/*
 * Checks the calendar's month arithmetic, its lookup of day and month records, and the colour and
 * text of a day's net. The grid and net cases are tables: each _data method fills rows that the
 * method of the same name reads back by column. Records are written as JSON text, so a missing
 * field can be told from a zero one.
 */
#include "kelvaro_workspace/core/research/research_calendar.h"

#include "testing/test_main.h"

#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {

QJsonObject parsed(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

class ResearchCalendarTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void monthGrid_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("blanks");
        QTest::addColumn<int>("cells");
        // Begins on a Sunday and has 28 days: four full rows.
        QTest::newRow("February 2026") << QDate(2026, 2, 14) << 0 << 28;
        // Begins on a Friday: five blanks, six rows, the last six cells empty.
        QTest::newRow("March 2024") << QDate(2024, 3, 1) << 5 << 42;
        // Six blanks and 30 days make 36 cells, which round up to six rows of seven.
        QTest::newRow("a Saturday start") << QDate(2025, 11, 1) << 6 << 42;
    }
    void monthGrid()
    {
        QFETCH(QDate, month);
        const ResearchCalendarMonth shown = ResearchCalendarMonth::of(QJsonObject(), month);
        QTEST(shown.blanks, "blanks");
        QTEST(shown.cells, "cells");
        // Cells count from 0, so the number of blanks is also the index of day 1.
        QCOMPARE(shown.dayOf(shown.blanks), QDate(month.year(), month.month(), 1));
        // For February 2026 this is cell 28, already past the grid.
        QVERIFY(!shown.dayOf(shown.blanks + shown.days));
        // A month that begins on a Sunday has no cell before day 1 to ask for.
        if (shown.blanks)
            QVERIFY(!shown.dayOf(shown.blanks - 1));
    }

    void daysAndMonthSummary()
    {
        const QJsonObject result = parsed(R"({
            "days":[{"day":"2024-03-04","net":5},{"day":"2024-03-04","net":-7},{"net":1},{"day":"2024-03-05","net":0}],
            "months":[{"month":"2024-02","trades":3},{"month":"2024-03","trades":9,"pnl":120.5},{"month":"2024-03","trades":1}]})");
        const ResearchCalendarMonth shown = ResearchCalendarMonth::of(result, QDate(2024, 3, 20));
        QCOMPARE(shown.month, QDate(2024, 3, 1));
        // A later record of the same day replaces the earlier one.
        QCOMPARE(shown.record(QDate(2024, 3, 4))->value(u"net").toInteger(), -7);
        // A net of 0 is still a record, unlike the next day, which has none.
        QVERIFY(shown.record(QDate(2024, 3, 5)));
        QVERIFY(!shown.record(QDate(2024, 3, 6)));
        // Two records name March; the first one counts here, whereas among days the last one does.
        QCOMPARE(shown.summary.value(u"trades").toInteger(), 9);
        QVERIFY(ResearchCalendarMonth::of(result, QDate(2024, 4, 1)).summary.isEmpty());
        QVERIFY(ResearchCalendarMonth::of(QJsonObject(), QDate(2024, 3, 1)).dayIndex.isEmpty());
    }

    void dayColourAndNet_data()
    {
        QTest::addColumn<QString>("record"); // empty: no record
        QTest::addColumn<quint32>("colour");
        QTest::addColumn<QString>("net");
        QTest::newRow("no record") << "" << 0xFF2864EDu << "";
        QTest::newRow("zero") << R"({"net":0})" << 0xFF8157C8u << "0";
        QTest::newRow("no net") << R"({"trades":1})" << 0xFF8157C8u << "0";
        // A half rounds away from zero: 12.5 gives 13.
        QTest::newRow("a half up") << R"({"net":12.5})" << 0xFF087D74u << "+13";
        // Colour and sign follow the net before rounding, so -0.4 is a loss although it rounds to
        // 0.
        QTest::newRow("a small loss") << R"({"net":-0.4})" << 0xFFC3465Bu << "-0";
        QTest::newRow("a loss") << R"({"net":-1250.6})" << 0xFFC3465Bu << "-1251";
    }
    void dayColourAndNet()
    {
        QFETCH(QString, record);
        const std::optional<QJsonObject> day = record.isEmpty() ? std::nullopt
                                                                : std::optional(QJsonDocument::fromJson(record.toUtf8()).object());
        QTEST(researchDayColour(day), "colour");
        if (day)
            QTEST(researchDayNet(*day), "net");
    }
};

DEZ_TEST_MAIN(ResearchCalendarTest)
#include "research_calendar_test.moc"
