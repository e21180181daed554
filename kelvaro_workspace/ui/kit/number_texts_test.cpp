/*
 * Checks the texts of money() and percent() with table-driven Qt tests. Each test function has a
 * partner with the _data suffix, which Qt Test runs first to fill the rows; the function then runs
 * once per row and fetches its columns by name. The rows cover missing values, rounding, signs and
 * grouping.
 */
#include "kelvaro_workspace/ui/kit/number_texts.h"

#include "testing/test_main.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace dez;
using Amount = std::optional<double>;

class NumberTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void moneyText_data();
    void moneyText();
    void percentText_data();
    void percentText();
};

void NumberTextsTest::moneyText_data()
{
    // The column names and types must match the QFETCH lines in moneyText(), which look them up at
    // run time.
    QTest::addColumn<Amount>("value");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << Amount() << QStringLiteral("USD") << QStringLiteral("—");
    QTest::newRow("grouped") << Amount(1234.5) << QStringLiteral("USD") << QStringLiteral("$1,234.50");
    QTest::newRow("negative") << Amount(-1234.5) << QStringLiteral("USD") << QStringLiteral("-$1,234.50");
    // The minus goes before the code, and a code other than USD is followed by a space.
    QTest::newRow("other code") << Amount(-3) << QStringLiteral("EUR") << QStringLiteral("-EUR 3.00");
    QTest::newRow("always two decimals") << Amount(2) << QStringLiteral("JPY") << QStringLiteral("JPY 2.00");
    // Rounded to cents before formatting: 123456789.1 becomes 123456789, so the third decimal is
    // dropped here.
    QTest::newRow("millions") << Amount(1234567.891) << QStringLiteral("USD") << QStringLiteral("$1,234,567.89");
    QTest::newRow("zero") << Amount(0) << QStringLiteral("USD") << QStringLiteral("$0.00");
    // A loss too small to show is no loss: no "-$0.00".
    QTest::newRow("rounds to zero") << Amount(-0.004) << QStringLiteral("USD") << QStringLiteral("$0.00");
    // An optional that holds a value can still have no text: NaN and infinity fail the finite
    // check and give the same dash as an empty one.
    QTest::newRow("not a number") << Amount(std::nan("")) << QStringLiteral("USD") << QStringLiteral("—");
    QTest::newRow("infinite") << Amount(std::numeric_limits<double>::infinity()) << QStringLiteral("USD") << QStringLiteral("—");
}

void NumberTextsTest::moneyText()
{
    QFETCH(Amount, value);
    QFETCH(QString, currency);
    QFETCH(QString, text);
    QCOMPARE(money(value, currency), text);
    QCOMPARE(money(value, currency), text);  // the cached format gives the same
}

void NumberTextsTest::percentText_data()
{
    QTest::addColumn<Amount>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << Amount() << QStringLiteral("—");
    QTest::newRow("one decimal") << Amount(62.5) << QStringLiteral("62.5%");
    QTest::newRow("negative whole") << Amount(-3) << QStringLiteral("-3.0%");
    // Scaled to 123456.7, rounded to 123457 and divided back to 12345.7; no thousands comma,
    // unlike money().
    QTest::newRow("no grouping") << Amount(12345.67) << QStringLiteral("12345.7%");
    QTest::newRow("no plus sign") << Amount(4.04) << QStringLiteral("4.0%");
    // Scaling gives -0.1, which rounds to negative zero. That equals 0, so percent() swaps in a
    // plain 0.0 and no minus is printed.
    QTest::newRow("tiny negative") << Amount(-0.01) << QStringLiteral("0.0%");
}

void NumberTextsTest::percentText()
{
    QFETCH(Amount, value);
    QFETCH(QString, text);
    QCOMPARE(percent(value), text);
}

DEZ_TEST_MAIN(NumberTextsTest)
#include "number_texts_test.moc"
