/*
 * Feeds small JSON literals to the quick-trade settings functions and compares the results: the
 * take profit read for a side, the message that judges it against a quote and contract, the
 * settings map chosen for an account, and the text of a price. Where a slot has a partner with the
 * same name plus "_data", Qt Test runs it once per row of that partner's table, and QFETCH reads
 * the row's columns by name. Rows share no state, so a new case is usually just a new row.
 */
#include "kelvaro_workspace/core/terminal/quick_trade_settings.h"

#include "testing/test_main.h"

#include <QJsonDocument>
#include <QtTest>

#include <cmath>

using namespace dez;

namespace {
QJsonObject json(const char *text)
{
    // Text that does not parse gives a null document, whose object() is empty, so a mistyped
    // literal behaves like "{}" instead of stopping the test.
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
} // namespace

class QuickTradeSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void targetOfSide_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("side");
        QTest::addColumn<double>("expected"); // NaN for a value that is no number
        QTest::newRow("only targetPrice, buy") << QByteArray(R"({"targetPrice":2400})") << "buy" << 2400.0;
        QTest::newRow("only targetPrice, sell") << QByteArray(R"({"targetPrice":2400})") << "sell" << 2400.0;
        QTest::newRow("own price wins") << QByteArray(R"({"buyTargetPrice":2410,"targetPrice":2400})") << "buy" << 2410.0;
        // A JSON null counts as not set, unlike the text in the last row, which is a value and
        // blocks the fallback.
        QTest::newRow("null falls back") << QByteArray(R"({"buyTargetPrice":null,"targetPrice":2400})") << "buy" << 2400.0;
        QTest::newRow("none set") << QByteArray("{}") << "sell" << 0.0;
        // The quoted "2400" is not converted to a number, although its characters would allow it.
        QTest::newRow("a text") << QByteArray(R"({"buyTargetPrice":"2400"})") << "buy" << qQNaN();
    }
    void targetOfSide()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, side);
        QFETCH(double, expected);
        const double target = quickTradeTarget(json(settings.constData()), side);
        // NaN is not equal to itself under ==, so an expected NaN is tested by kind and not by
        // value.
        if (std::isnan(expected))
            QVERIFY(std::isnan(target));
        else
            QCOMPARE(target, expected);
    }

    void targetJudgedAgainstQuote_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("side");
        QTest::addColumn<QByteArray>("spec");
        QTest::addColumn<QString>("message");
        // With a stops level of 0 the smallest distance is one tick, 0.01, and two digits print it
        // as "0.01".
        const QByteArray tick(R"({"point":0.01,"tickSize":0.01,"stopsLevel":0,"digits":2})");
        QTest::newRow("no take profit") << QByteArray("{}") << "buy" << tick << "";
        QTest::newRow("buy at the bid") << QByteArray(R"({"buyTargetPrice":2000})") << "buy" << tick
                                        << "Take profit for Buy must be above Bid by at least 0.01.";
        QTest::newRow("buy one tick above") << QByteArray(R"({"buyTargetPrice":2000.01})") << "buy" << tick << "";
        // 2000.006 is 200000.6 ticks and rounds to 2000.01, one full tick above the bid.
        // Unrounded, its distance of 0.006 would be too small.
        QTest::newRow("rounded to the tick first") << QByteArray(R"({"buyTargetPrice":2000.006})") << "buy" << tick << "";
        // 2000.004 is 200000.4 ticks and rounds to 2000.00, which is the bid itself, so no
        // distance is left.
        QTest::newRow("rounded down onto the bid") << QByteArray(R"({"buyTargetPrice":2000.004})") << "buy" << tick
                                                   << "Take profit for Buy must be above Bid by at least 0.01.";
        QTest::newRow("sell above the ask") << QByteArray(R"({"sellTargetPrice":2001})") << "sell" << tick
                                            << "Take profit for Sell must be below Ask by at least 0.01.";
        // 15 points of 0.01 ask for 0.15, more than the tick of 0.01. The target is only 0.1 below
        // the ask of 2000.3, so it is refused, and three digits print the distance as "0.150".
        QTest::newRow("stops level wider than a tick")
            << QByteArray(R"({"sellTargetPrice":2000.2})") << "sell"
            << QByteArray(R"({"point":0.01,"tickSize":0.01,"stopsLevel":15,"digits":3})")
            << "Take profit for Sell must be below Ask by at least 0.150.";
        QTest::newRow("point serves as tick") << QByteArray(R"({"buyTargetPrice":2000.5})") << "buy"
                                              << QByteArray(R"({"point":0.01})") << "";
        // With neither a tick size nor a point there is no distance to judge by, so the answer is
        // to wait and not that the price is wrong.
        QTest::newRow("no tick at all waits") << QByteArray(R"({"buyTargetPrice":2000.5})") << "buy" << QByteArray("{}")
                                              << "Waiting for your broker.";
        QTest::newRow("a text") << QByteArray(R"({"buyTargetPrice":"x"})") << "buy" << tick << "Enter a valid Buy TP price.";
        QTest::newRow("below zero") << QByteArray(R"({"sellTargetPrice":-1})") << "sell" << tick
                                    << "Enter a valid Sell TP price.";
    }
    void targetJudgedAgainstQuote()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, side);
        QFETCH(QByteArray, spec);
        QFETCH(QString, message);
        // A buy is measured from the bid of 2000 and a sell from the ask of 2000.3, so a buy
        // target of 2000.01 passes although it lies below the ask.
        const QJsonObject quote = json(R"({"bid":2000,"ask":2000.3})");
        QCOMPARE(quickTradeTargetError(json(settings.constData()), side, quote, json(spec.constData())), message);
    }

    // The ask alone does not help a buy: its distance is taken from the bid, so even a target far
    // above the ask has to wait.
    void missingBidWaits()
    {
        QCOMPARE(quickTradeTargetError(json(R"({"buyTargetPrice":2100})"), QStringLiteral("buy"), json(R"({"ask":2000.3})"),
                                       json(R"({"point":0.01})")),
                 QStringLiteral("Waiting for your broker."));
    }

    void settingsOfAccount_data()
    {
        QTest::addColumn<QByteArray>("preferences");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("own map") << QByteArray(R"({"manualAccounts":{"a1":{"targetPrice":1}},"manual":{"targetPrice":2}})")
                                 << QByteArray(R"({"targetPrice":1})");
        // An own map that is present but empty counts as having none.
        QTest::newRow("empty own map uses manual")
            << QByteArray(R"({"manualAccounts":{"a1":{}},"manual":{"targetPrice":2}})") << QByteArray(R"({"targetPrice":2})");
        // The map of "a2" must not leak into the settings of "a1", and without a "manual" map the
        // result is empty.
        QTest::newRow("another account's map") << QByteArray(R"({"manualAccounts":{"a2":{"targetPrice":1}}})")
                                               << QByteArray("{}");
    }
    void settingsOfAccount()
    {
        QFETCH(QByteArray, preferences);
        QFETCH(QByteArray, expected);
        QCOMPARE(quickTradeSettings(json(preferences.constData()), QStringLiteral("a1")), json(expected.constData()));
    }

    void targetTexts_data()
    {
        QTest::addColumn<double>("target");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 2350.0 << "2350.0";
        QTest::newRow("fraction") << 2350.25 << "2350.25";
        QTest::newRow("none") << 0.0 << "";
        QTest::newRow("no number") << qQNaN() << "NaN";
    }
    void targetTexts()
    {
        QFETCH(double, target);
        QFETCH(QString, text);
        QCOMPARE(quickTradeTargetText(target), text);
    }
};

DEZ_TEST_GUILESS_MAIN(QuickTradeSettingsTest)
#include "quick_trade_settings_test.moc"
