/*
 * Builds cards from chosen values and reads the texts back from the child labels by object name,
 * without showing a window. The tables cover figures that are present, absent or of the wrong JSON
 * type, the sign and tone of the period result, and the smallest curve that is drawn. Along the
 * way each of the three status texts is checked once, by setting sample, connected or neither.
 */
#include "kelvaro_dez_next/setup/account_balance_card.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"

#include <QtTest>

using namespace dez;

// QTest columns and QFETCH go through Qt's meta types, so the optional has to be declared as one.
// The macro specialises a Qt template and must stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {
// Gives an empty string for an absent label, so the comparison fails with a message where a null
// pointer would crash.
QString textOf(const QWidget &card, const QString &key)
{
    const auto *t = card.findChild<DezText *>(key);
    return t ? t->text() : QString();
}

// The expected lists rely on the amounts coming back in the order the card adds its tiles, from
// equity to net deposits.
QStringList tiles(const QWidget &card)
{
    QStringList out;
    for (const DezText *t : card.findChildren<DezText *>(QStringLiteral("balance-tile-amount")))
        out.append(t->text());
    return out;
}
} // namespace

class AccountBalanceCardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void figuresFollowTheAccountValues_data()
    {
        QTest::addColumn<QJsonObject>("info");
        QTest::addColumn<std::optional<double>>("deposits");
        QTest::addColumn<std::optional<double>>("withdrawals");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("currencyLine");
        QTest::addColumn<QStringList>("tiles");
        // Typed as the column is; std::nullopt itself would not match the column's type.
        const std::optional<double> none;
        // With an empty account only the money moved is known: 100 - 40 gives the net $60.00.
        QTest::newRow("empty info") << QJsonObject() << std::optional(100.0) << std::optional(40.0) << "ACCOUNT · #—" << "—"
                                    << "USD · —x" << QStringList{"—", "—", "—", "$100.00", "$40.00", "$60.00"};
        // 1012.5 - 1000 gives the floating 12.50. Withdrawals are none, so the net is a dash
        // although the deposits are known.
        QTest::newRow("EUR account") << QJsonObject{{"currency", "EUR"}, {"balance", 1000}, {"equity", 1012.5},
                                                    {"freeMargin", 900}, {"login", 5001}, {"leverage", 500}}
                                     << std::optional(50.0) << none << "ACCOUNT · #5001" << "EUR 1,000.00" << "EUR · 500x"
                                     << QStringList{"EUR 1,012.50", "EUR 12.50", "EUR 900.00", "EUR 50.00", "—", "—"};
        // The equity is readable but the balance is text, so the floating result is a dash as
        // well.
        QTest::newRow("balance as text is none") << QJsonObject{{"balance", "1000"}, {"equity", 1000}} << none << none
                                                 << "ACCOUNT · #—" << "—" << "USD · —x"
                                                 << QStringList{"$1,000.00", "—", "—", "—", "—", "—"};
    }
    void figuresFollowTheAccountValues()
    {
        QFETCH(QJsonObject, info);
        QFETCH(std::optional<double>, deposits);
        QFETCH(std::optional<double>, withdrawals);
        QFETCH(QString, account);
        QFETCH(QString, balance);
        QFETCH(QString, currencyLine);
        QFETCH(QStringList, tiles);
        AccountBalanceCard::Values values;
        values.info = info;
        values.deposits = deposits;
        values.withdrawals = withdrawals;
        AccountBalanceCard card(values);
        QCOMPARE(textOf(card, QStringLiteral("balance-account")), account);
        QCOMPARE(textOf(card, QStringLiteral("balance-amount")), balance);
        QCOMPARE(textOf(card, QStringLiteral("balance-currency")), currencyLine);
        // The fetched variable hides the function of the same name; the leading colons reach the
        // function.
        QCOMPARE(::tiles(card), tiles);
        QCOMPARE(textOf(card, QStringLiteral("balance-status")), QStringLiteral("Checking"));
    }

    // Zero has neither sign nor colour, a loss shows one minus, and a gain a plus. The empty label
    // must also drop the dot that would separate it.
    void periodResultIsToned_data()
    {
        QTest::addColumn<double>("result");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("tone");
        QTest::newRow("zero") << 0.0 << "This month" << "$0.00 · This month" << QColor(Qt::white);
        QTest::newRow("loss") << -12.5 << "This month" << "-$12.50 · This month" << QColor::fromRgba(0xFFFFCCD5);
        QTest::newRow("gain, no label") << 12.5 << "" << "+$12.50" << QColor::fromRgba(0xFFB7F5DD);
    }
    void periodResultIsToned()
    {
        QFETCH(double, result);
        QFETCH(QString, label);
        QFETCH(QString, text);
        QFETCH(QColor, tone);
        AccountBalanceCard::Values values;
        values.periodResult = result;
        values.periodLabel = label;
        values.sample = true;
        AccountBalanceCard card(values);
        QCOMPARE(textOf(card, QStringLiteral("balance-period-text")), text);
        QCOMPARE(AccountBalanceCard::resultTone(result), tone);
        QCOMPARE(textOf(card, QStringLiteral("balance-status")), QStringLiteral("Sample"));
    }

    // A long server name takes two lines at most, the second cut with an ellipsis.
    void theServerNameTakesAtMostTwoLines()
    {
        AccountBalanceCard::Values values;
        values.info = QJsonObject{{"server", "ExampleBrokerInternational-MT5-Live-Trading-Server-Number-Twenty-Seven-Europe-West"}};
        AccountBalanceCard card(values);
        auto *server = card.findChild<DezText *>(QStringLiteral("balance-server"));
        QVERIFY(server);
        const QFontMetricsF metrics(server->resolvedFont());
        // Wide enough for the whole name, so this is the height of a single line.
        const int oneLine = server->heightForWidth(100000);
        // At a quarter of its full width the name would need about four lines, so a height that
        // stops growing shows the limit at work.
        const int quarter = int(metrics.horizontalAdvance(server->text()) / 4);
        QVERIFY(server->heightForWidth(quarter) > oneLine);
        // A twelfth of the full width would need still more lines, yet the height stays the same.
        QCOMPARE(server->heightForWidth(quarter / 3), server->heightForWidth(quarter));
        // The label gets its size by hand, as the card is never shown and shownLines() is to be
        // read at this width.
        server->resize(quarter, server->heightForWidth(quarter));
        const QStringList shown = server->shownLines();
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown.last().endsWith(QChar(0x2026)));

        values.info = QJsonObject{{"server", "Exness-MT5Real17"}};
        AccountBalanceCard shortName(values);
        server = shortName.findChild<DezText *>(QStringLiteral("balance-server"));
        // A short name takes one line at 300 wide; no room is kept for a second.
        QCOMPARE(server->heightForWidth(300), server->heightForWidth(100000));
    }

    // The two rows stand on either side of the limit, which is more than two values.
    void aCurveNeedsThreeValues_data()
    {
        QTest::addColumn<QList<double>>("curve");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("two") << QList<double>{1, 2} << false;
        QTest::newRow("three") << QList<double>{1, 2, 3} << true;
    }
    // The period result is left unset to show that the curve does not depend on it and that its
    // row stays out.
    void aCurveNeedsThreeValues()
    {
        QFETCH(QList<double>, curve);
        QFETCH(bool, drawn);
        AccountBalanceCard::Values values;
        values.resultCurve = curve;
        values.connected = true;
        AccountBalanceCard card(values);
        QCOMPARE(bool(card.findChild<QWidget *>(QStringLiteral("balance-period-line"))), drawn);
        QVERIFY(!card.findChild<QWidget *>(QStringLiteral("balance-period-result")));
        QCOMPARE(textOf(card, QStringLiteral("balance-status")), QStringLiteral("Connected"));
    }
};

DEZ_TEST_MAIN(AccountBalanceCardTest)
#include "account_balance_card_test.moc"
