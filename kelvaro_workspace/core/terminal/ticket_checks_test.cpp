#include "kelvaro_workspace/core/terminal/ticket_checks.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

class TicketChecksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fullForm_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("quick");
        QTest::addColumn<QString>("sizing");
        QTest::addColumn<QString>("error");
        const QString finite = QStringLiteral("Enter a finite number");
        const QString percent = QStringLiteral("Use more than 0 and up to 10%");
        const int amount = int(TicketField::amount);
        const int stop = int(TicketField::stop);
        const int commission = int(TicketField::commission);
        const int slippage = int(TicketField::slippage);
        QTest::newRow("blank stop, quick lots") << stop << QStringLiteral(" ") << true << QStringLiteral("lots") << QString();
        QTest::newRow("blank buy target, quick lots") << int(TicketField::buyTarget) << QString() << true << QStringLiteral("lots") << QString();
        QTest::newRow("letters") << stop << QStringLiteral("abc") << true << QStringLiteral("lots") << finite;
        QTest::newRow("infinity") << stop << QStringLiteral("inf") << false << QStringLiteral("percent") << finite;
        QTest::newRow("exponent") << stop << QStringLiteral("2.4e3") << false << QStringLiteral("percent") << QString();
        QTest::newRow("empty commission") << commission << QString() << false << QStringLiteral("percent") << finite;
        QTest::newRow("fractional slippage") << slippage << QStringLiteral("2.5") << false << QStringLiteral("percent") << finite;
        QTest::newRow("whole slippage") << slippage << QStringLiteral("2") << false << QStringLiteral("percent") << QString();
        // Bounds the form adds.
        QTest::newRow("negative risk") << amount << QStringLiteral("-1") << false << QStringLiteral("percent") << percent;
        QTest::newRow("risk of half the equity") << amount << QStringLiteral("50") << false << QStringLiteral("equity") << percent;
        QTest::newRow("10 %") << amount << QStringLiteral("10") << false << QStringLiteral("percent") << QString();
        QTest::newRow("negative lots") << amount << QStringLiteral("-0.1") << false << QStringLiteral("lots")
                                       << QStringLiteral("Enter a positive volume");
        // The server judges a cash risk, the commission and the slippage: any finite value goes.
        QTest::newRow("no cash risk") << amount << QStringLiteral("0") << false << QStringLiteral("cash") << QString();
        QTest::newRow("negative commission") << commission << QStringLiteral("-3") << false << QStringLiteral("cash") << QString();
        QTest::newRow("huge slippage") << slippage << QStringLiteral("50000") << false << QStringLiteral("cash") << QString();
        QTest::newRow("negative slippage") << slippage << QStringLiteral("-20") << false << QStringLiteral("cash") << QString();
    }
    void fullForm()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(bool, quick);
        QFETCH(QString, sizing);
        QFETCH(QString, error);
        QCOMPARE(fullFieldError(TicketField(field), text, quick, sizing), error);
    }

    void compactForm_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("optional");
        QTest::addColumn<QString>("sizing");
        QTest::addColumn<QString>("error");
        const QString percent = QStringLiteral("Use more than 0 and up to 10%");
        const QString volume = QStringLiteral("Enter a positive volume");
        const int amount = int(TicketField::amount);
        const int stop = int(TicketField::stop);
        QTest::newRow("10 %") << amount << QStringLiteral("10") << false << QStringLiteral("percent") << QString();
        QTest::newRow("10.01 %") << amount << QStringLiteral("10.01") << false << QStringLiteral("percent") << percent;
        QTest::newRow("0 %") << amount << QStringLiteral("0") << false << QStringLiteral("percent") << percent;
        QTest::newRow("0 cash") << amount << QStringLiteral("0") << false << QStringLiteral("cash") << volume;
        QTest::newRow("-1 lots") << amount << QStringLiteral("-1") << false << QStringLiteral("lots") << volume;
        QTest::newRow("blank optional stop") << stop << QString() << true << QStringLiteral("lots") << QString();
        QTest::newRow("blank stop") << stop << QString() << false << QStringLiteral("percent")
                                    << QStringLiteral("Enter a finite number");
        QTest::newRow("zero stop") << stop << QStringLiteral("0") << false << QStringLiteral("percent")
                                   << QStringLiteral("A positive stop is required");
    }
    void compactForm()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(bool, optional);
        QFETCH(QString, sizing);
        QFETCH(QString, error);
        QCOMPARE(compactFieldError(TicketField(field), text, optional, sizing), error);
    }

    void closeShare_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0") << QStringLiteral("0") << false;
        QTest::newRow("above 100") << QStringLiteral("100.5") << false;
        QTest::newRow("negative") << QStringLiteral("-20") << false;
        QTest::newRow("letters") << QStringLiteral("half") << false;
        QTest::newRow("100") << QStringLiteral("100") << true;
        QTest::newRow("33") << QStringLiteral("33") << true;
    }
    void closeShare()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(closeShareError(text).isEmpty(), accepted);
    }

    void prices_data()
    {
        QTest::addColumn<QJsonValue>("digits");
        QTest::addColumn<QString>("text");
        QTest::newRow("missing") << QJsonValue() << QStringLiteral("2000.13");
        QTest::newRow("10") << QJsonValue(10) << QStringLiteral("2000.12700000");
        QTest::newRow("-1") << QJsonValue(-1) << QStringLiteral("2000");
        QTest::newRow("2.7") << QJsonValue(2.7) << QStringLiteral("2000.13");
    }
    void prices()
    {
        QFETCH(QJsonValue, digits);
        QFETCH(QString, text);
        const QJsonObject quote{{QStringLiteral("bid"), 2000.127}};
        QCOMPARE(ticketPrice(quote, QStringLiteral("bid"), digits), text);
        QCOMPARE(ticketPrice(quote, QStringLiteral("ask"), digits), QStringLiteral("—"));
        QCOMPARE(confirmText(QStringLiteral("Confirm · "), 1), QStringLiteral("Confirm · 1 s"));
        QCOMPARE(confirmText(QStringLiteral("Confirm · "), 0), QStringLiteral("Review expired"));
    }
};

DEZ_TEST_GUILESS_MAIN(TicketChecksTest)
#include "ticket_checks_test.moc"
