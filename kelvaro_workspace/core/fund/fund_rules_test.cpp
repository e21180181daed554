/*
 * Pins the results of the fund rules with fixed inputs, many of them at the edge between accepted
 * and refused. Qt Test pairs a slot with the slot of the same name ending in _data and runs it
 * once per row, while days(), addDays() and endsUnder() check their values directly. The rows are
 * independent of each other and share no state.
 */
#include "kelvaro_workspace/core/fund/fund_rules.h"

#include "testing/test_main.h"

#include <QTimeZone>
#include <QtTest>

#include <limits>

using namespace dez;

namespace {
// The 64-bit limits serve as inputs that would overflow if a function calculated in 64 bits or
// added before checking.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
} // namespace

class FundRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cents_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("cents"); // -1: not an amount
        QTest::newRow("one decimal") << "12.5" << qint64(1250);
        QTest::newRow("two decimals") << "1.05" << qint64(105);
        QTest::newRow("grouped with dollar") << "$1,250.50" << qint64(125050);
        // The outer spaces go with the trim and the inner one with the removal of spaces and
        // commas.
        QTest::newRow("spaces") << " 1 000 " << qint64(100000);
        // The largest amount accepted: 99999999999 * 100 + 99.
        QTest::newRow("eleven digits") << "99999999999.99" << qint64(9999999999999);
        QTest::newRow("empty") << "" << qint64(-1);
        QTest::newRow("three decimals") << "12.345" << qint64(-1);
        QTest::newRow("two points") << "1.2.3" << qint64(-1);
        QTest::newRow("twelve digits") << "100000000000" << qint64(-1);
        // The line break is trimmed away before the pattern is applied, so this is an amount and
        // not a refusal.
        QTest::newRow("line break after") << "12\n" << qint64(1200);
        QTest::newRow("letters") << "12a" << qint64(-1);
    }
    void cents()
    {
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        // Folding none into -1 is unambiguous, because the pattern takes no minus sign and so no
        // amount is negative.
        QCOMPARE(fundCentsOf(text).value_or(-1), cents);
    }

    void contacts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("telegram");
        // Five characters with the "@", but the name itself needs five.
        QTest::newRow("four letters") << "@abcd" << false << false;
        QTest::newRow("five letters") << "@abcde" << false << true;
        QTest::newRow("no at") << "kelvaro_1" << false << true;
        QTest::newRow("starts with digit") << "@1abcde" << false << false;
        // No user name, yet valid for Telegram through the fallback to the phone check.
        QTest::newRow("phone") << "+855 (12) 345-678" << true << true;
        // Six characters satisfy the phone pattern; the count of five digits is what refuses it.
        QTest::newRow("five digits") << "12-345" << false << false;
        QTest::newRow("six digits") << "123456" << true << true;
        // The anchored pattern must cover the whole text, so a good first line is not enough.
        QTest::newRow("line break inside") << "@abcde\nx" << false << false;
    }
    void contacts()
    {
        QFETCH(QString, text);
        QFETCH(bool, phone);
        QFETCH(bool, telegram);
        QCOMPARE(fundPhoneValid(text), phone);
        QCOMPARE(fundTelegramValid(text), telegram);
    }

    void days()
    {
        QVERIFY(!fundDate(QStringLiteral("2025-02-30")));
        // The date exists, but its month lacks the leading zero the shape asks for.
        QVERIFY(!fundDate(QStringLiteral("2025-3-03")));
        QCOMPARE(fundDay(QStringLiteral("2025-03-03")), QStringLiteral("Mon 3 Mar"));
        QCOMPARE(fundLongDay(QStringLiteral("2025-03-03")), QStringLiteral("3 Mar 2025"));
        QCOMPARE(fundDay(QStringLiteral("soon")), QStringLiteral("soon"));
        QCOMPARE(fundDay(QString()), QStringLiteral("\u2014"));
        QCOMPARE(fundMoment(0), QStringLiteral("\u2014"));
        QCOMPARE(fundMoment(std::nullopt), QStringLiteral("\u2014"));
        // Adding the seven hours to this moment would overflow, so it must be refused before the
        // sum.
        QCOMPARE(fundMoment(kMax), QStringLiteral("\u2014"));
        // 2025-03-02 17:30 UTC is 00:30 on the 3rd in the service's day.
        const qint64 moment = QDateTime(QDate(2025, 3, 2), QTime(17, 30), QTimeZone::utc()).toMSecsSinceEpoch();
        QCOMPARE(fundMoment(moment), QStringLiteral("3 Mar 2025, 00:30"));
        QCOMPARE(fundMomentDay(moment), QStringLiteral("3 Mar"));
        QCOMPARE(fundMomentDay(moment, true), QStringLiteral("3 Mar 2025"));
        QCOMPARE(fundDateOf(moment), QStringLiteral("2025-03-03"));
        QCOMPARE(fundDateOf(-5), QString());
        QCOMPARE(fundMonthName(QStringLiteral("2025-03")), QStringLiteral("March"));
        // Long enough to hold a month but out of range, whereas the next key is too short to hold
        // one; both come back as given.
        QCOMPARE(fundMonthName(QStringLiteral("2025-13")), QStringLiteral("2025-13"));
        QCOMPARE(fundMonthName(QStringLiteral("2025")), QStringLiteral("2025"));
    }

    void addMonths_data()
    {
        QTest::addColumn<QString>("day");
        QTest::addColumn<qint64>("months");
        QTest::addColumn<QString>("expected");
        QTest::newRow("to short February") << "2025-01-31" << qint64(1) << "2025-02-28";
        QTest::newRow("to leap February") << "2024-01-31" << qint64(1) << "2024-02-29";
        QTest::newRow("across a year") << "2025-11-30" << qint64(3) << "2026-02-28";
        // Index 2025 * 12 + 0 - 1 = 24299 splits into year 2024 and month 11, December.
        QTest::newRow("back across a year") << "2025-01-15" << qint64(-1) << "2024-12-15";
        QTest::newRow("not a day") << "soon" << qint64(1) << "soon";
        // With kMax and kMin the computed year lies far outside 1 to 9999, so the day comes back
        // unchanged instead of wrapping into some other date.
        QTest::newRow("beyond the calendar") << "2025-01-15" << kMax << "2025-01-15";
        QTest::newRow("before the calendar") << "2025-01-15" << kMin << "2025-01-15";
    }
    void addMonths()
    {
        QFETCH(QString, day);
        QFETCH(qint64, months);
        QFETCH(QString, expected);
        QCOMPARE(fundAddMonths(day, months), expected);
    }

    void addDays()
    {
        // 2025 is no leap year, so 28 February is followed directly by 1 March.
        QCOMPARE(fundAddDays(QStringLiteral("2025-02-27"), 3), QStringLiteral("2025-03-02"));
        QCOMPARE(fundAddDays(QStringLiteral("2025-01-01"), -1), QStringLiteral("2024-12-31"));
        QCOMPARE(fundAddDays(QStringLiteral("2025-01-01"), kMax), QStringLiteral("2025-01-01"));
        QCOMPARE(fundAddDays(QStringLiteral("x"), 1), QStringLiteral("x"));
    }

    void percentages_data()
    {
        QTest::addColumn<qint64>("bps");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("share");
        QTest::newRow("125") << qint64(125) << "+1.25%" << "1.25%";
        QTest::newRow("-5") << qint64(-5) << "\u22120.05%" << "\u22120.05%";
        QTest::newRow("0") << qint64(0) << "0.00%" << "0%";
        // Shows where the two formats differ: a percentage keeps its plus sign and two decimals, a
        // share drops both.
        QTest::newRow("2000") << qint64(2000) << "+20.00%" << "20%";
        QTest::newRow("1050") << qint64(1050) << "+10.50%" << "10.5%";
        QTest::newRow("1005") << qint64(1005) << "+10.05%" << "10.05%";
        // -9223372036854775808 has no positive counterpart in 64 signed bits; its size splits into
        // 92233720368547758 and 08.
        QTest::newRow("lowest") << kMin << "\u221292233720368547758.08%" << "\u221292233720368547758.08%";
    }
    void percentages()
    {
        QFETCH(qint64, bps);
        QFETCH(QString, percent);
        QFETCH(QString, share);
        QCOMPARE(fundPercent(bps), percent);
        QCOMPARE(fundShare(bps), share);
    }

    // In "huge at a loss" the exact share is half of kMax, which is odd, so it ends in one half
    // and rounds up. That is the + 1 in the expected value.
    void moneyArithmetic_data()
    {
        QTest::addColumn<qint64>("takeOut");
        QTest::addColumn<qint64>("balance");
        QTest::addColumn<qint64>("invested");
        QTest::addColumn<qint64>("stays");
        // 1000 * 300 / 800 = 375 is taken from the invested 1000.
        QTest::newRow("at a loss") << qint64(300) << qint64(800) << qint64(1000) << qint64(625);
        QTest::newRow("in profit") << qint64(300) << qint64(1200) << qint64(1000) << qint64(700);
        // The take-out exceeds the invested amount, so the result stops at 0 instead of turning
        // negative.
        QTest::newRow("more than invested") << qint64(1500) << qint64(2000) << qint64(1000) << qint64(0);
        QTest::newRow("no balance") << qint64(300) << qint64(0) << qint64(1000) << qint64(1000);
        // 64-bit products of these overflow; the result must still be exact.
        QTest::newRow("huge at a loss") << kMax / 2 << kMax - 1 << kMax << kMax - (kMax / 2 + 1);
        // The share is kMax times kMax, so the difference lies far below the 64-bit range and is
        // held at kMin.
        QTest::newRow("huge take-out") << kMax << qint64(1) << kMax << kMin;
    }
    void moneyArithmetic()
    {
        QFETCH(qint64, takeOut);
        QFETCH(qint64, balance);
        QFETCH(qint64, invested);
        QFETCH(qint64, stays);
        QCOMPARE(fundStaysInvested(takeOut, balance, invested), stays);
    }

    void endsUnder()
    {
        QCOMPARE(fundEndsUnder(1000000, 1000), qint64(900000));
        QCOMPARE(fundEndsUnder(999, 1000), qint64(900));   // 99.9 truncated to 99
        // kMax * 1000 overflows 64 bits; the exact answer is kMax - floor(kMax / 10).
        QCOMPARE(fundEndsUnder(kMax, 1000), kMax - kMax / 10);
        QCOMPARE(fundEndsUnder(kMax, -10000), kMax);       // doubled, held at the limit
    }
};

// The class is declared in a .cpp file, so its generated meta-object code has to be included here,
// after the class. Without it the test slots could not be found.
DEZ_TEST_APPLESS_MAIN(FundRulesTest)
#include "fund_rules_test.moc"
