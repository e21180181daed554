/*
 * Runs the fund factories on JSON literals written in the tests and compares the records they
 * build. The json helper decodes a literal, the view tests pass it to FundView::from, and the
 * others go straight to fundInt, FundWithdrawal::from or a hand-filled FundNight. Besides correct
 * values, the cases pin down the defaults, so changing a default in the records shows up here.
 */
#include "kelvaro_workspace/core/fund/fund_records.h"

#include "kelvaro_workspace/core/server/dez_api_decode.h"

#include "testing/test_main.h"

#include <QtTest>

#include <limits>

using namespace dez;

namespace {
// The literal must be valid JSON, since the decoded result is dereferenced without a check. A top
// level that is not an object becomes an empty map.
QJsonObject json(const char *text) { return api::decodeJson(QByteArray(text))->toObject(); }
} // namespace

class FundRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An empty expected state stands for an answer that must be refused.
    void states_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("state");
        QTest::newRow("disabled wins over active") << QByteArray(R"({"enabled":false,"state":"active"})") << "off";
        QTest::newRow("locked needs no contract") << QByteArray(R"({"state":"locked"})") << "locked";
        QTest::newRow("active with contract") << QByteArray(R"({"state":"active","contract":{}})") << "active";
        QTest::newRow("unknown state") << QByteArray(R"({"state":"paused"})") << QString();
        // The key is present but holds an array, which must count as no contract.
        QTest::newRow("active without contract") << QByteArray(R"({"state":"active","contract":[1]})") << QString();
        QTest::newRow("state not a text") << QByteArray(R"({"state":3})") << QString();
    }
    void states()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, state);
        const auto view = FundView::from(json(answer.constData()));
        // Checked before the state is read, so a wrongly refused answer fails here and not by
        // reading an empty optional.
        QCOMPARE(view.has_value(), !state.isEmpty());
        if (view)
            QCOMPARE(view->state, state);
    }

    void emptyContractTakesDefaults()
    {
        // The empty contract must be accepted and filled with defaults, and rules sent as a text
        // must fall back the same way.
        const auto view = FundView::from(json(R"({"state":"terms","contract":{},"rules":"x"})"));
        QVERIFY(view && view->contract);
        const FundContract &c = *view->contract;
        QCOMPARE(c.investedCents, 0);
        QCOMPARE(c.feeBps, 2000);
        QCOMPARE(c.lossLimitBps, 1000);
        QCOMPARE(c.lockMonths, 3);
        QCOMPARE(c.noticeDays, 3);
        QCOMPARE(c.minimumCents, 500000);
        QVERIFY(!c.bank);
        QVERIFY(!c.canTakeOut);
        QCOMPARE(view->rules, FundRules{});
    }

    void wholeAnswer()
    {
        // One answer mixes good sections with flawed ones: a null limit, a pay map with an empty
        // picture and a text among the nights. The flaws must stay local and leave the
        // neighbouring records intact.
        const auto view = FundView::from(json(R"({"state":"active","today":"2025-03-03","founder":"u1",
            "contract":{"investedCents":1000000,"canTakeOut":true,"bank":{"name":"ABA","picture":"p9"},
                        "startedOn":"2025-01-02","endsUnderCents":null},
            "pay":{"bankName":"ABA","picture":""},
            "terms":{"version":2,"body":"One.\r\n \t\r\nTwo.\n\n\nThree"},
            "withdrawal":{"id":"w","dueOn":"2025-03-06","everything":true},
            "lastRefusal":{"note":"Too early"},
            "nights":[{"date":"2025-03-02","resultCents":500,"bps":12},"skip"],
            "payouts":[{"status":"paid","amountCents":300}],
            "deposits":[{"id":"d1","status":"rejected"},{"id":"d0","status":"confirmed"}]})"));
        QVERIFY(view);
        QCOMPARE(view->founder, QStringLiteral("u1"));
        QCOMPARE(view->contract->bank, (FundBank{QStringLiteral("ABA"), QStringLiteral("p9")}));
        QCOMPARE(view->contract->startedOn, QStringLiteral("2025-01-02"));
        QVERIFY(!view->contract->endsUnderCents);
        QVERIFY(view->contract->canTakeOut);
        QVERIFY(!view->pay);                         // a pay map without a picture
        // The body separates its paragraphs once by CRLF lines with a space and a tab between them
        // and once by three plain breaks; both must split without leaving an empty piece.
        QCOMPARE(view->terms->paragraphs(), (QStringList{QStringLiteral("One."), QStringLiteral("Two."), QStringLiteral("Three")}));
        QVERIFY(view->withdrawal->everything);
        QVERIFY(!view->withdrawal->amountCents);
        QCOMPARE(view->refusalNote, QStringLiteral("Too early"));
        // The text "skip" is passed over, so one of the two items remains.
        QCOMPARE(view->nights.size(), 1);
        // Its fee and payout are missing and read as 0, so the result of 500 alone makes it a
        // refill.
        QVERIFY(view->nights.first().refillOnly());
        QVERIFY(view->payouts.first().paid());
        // The first listed deposit, d1, is rejected and the answer has no current deposit.
        QCOMPARE(view->rejected()->id, QStringLiteral("d1"));
        FundView waiting = *view;
        // A deposit with default fields is enough, because rejected() tests only whether one is
        // present.
        waiting.deposit = FundDeposit{};
        QVERIFY(!waiting.rejected());
    }

    void integers_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << QJsonValue(qint64(1250)) << qint64(1250);
        QTest::newRow("whole real") << QJsonValue(1250.0) << qint64(1250);
        QTest::newRow("fraction") << QJsonValue(1250.5) << qint64(-1);
        QTest::newRow("text") << QJsonValue(QStringLiteral("1250")) << qint64(-1);
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << qint64(-1);
        QTest::newRow("1e300") << QJsonValue(1e300) << qint64(-1);
        // The first value past the 64-bit range. The row after it is the lowest value inside, so
        // the two ends are deliberately treated differently.
        QTest::newRow("2^63") << QJsonValue(9223372036854775808.0) << qint64(-1);
        QTest::newRow("-2^63") << QJsonValue(-9223372036854775808.0) << std::numeric_limits<qint64>::min();
        QTest::newRow("infinite") << QJsonValue(std::numeric_limits<double>::infinity()) << qint64(-1);
    }
    void integers()
    {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, expected);
        // The fallback is -1 and not the default 0, so a refused value can't be mistaken for a
        // parsed zero; no row expects -1 as a real value.
        QCOMPARE(fundInt(value, -1), expected);
    }

    void optionalIntegers()
    {
        const auto w = FundWithdrawal::from(json(R"({"amountCents":"5"})"));
        QCOMPARE(w->amountCents, qint64(0));        // present but not a number
        // The contrast to the line above: an absent amount stays none, while the withdrawal itself
        // still exists.
        QVERIFY(!FundWithdrawal::from(json(R"({})"))->amountCents);
        QVERIFY(!FundWithdrawal::from(QJsonValue(3)));
    }

    // payoutCents stays 0 in these rows, so the outcome depends on the result, the fee and the
    // note.
    void refill_data()
    {
        QTest::addColumn<qint64>("result");
        QTest::addColumn<qint64>("fee");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("refill");
        QTest::newRow("profit with fee") << qint64(500) << qint64(100) << QString() << false;
        QTest::newRow("profit, no fee") << qint64(500) << qint64(0) << QString() << true;
        QTest::newRow("loss") << qint64(-500) << qint64(0) << QString() << false;
        // A result of 0 does not qualify by itself; the start of the note makes this row true.
        QTest::newRow("refills note") << qint64(0) << qint64(0) << QStringLiteral("Refills losses") << true;
    }
    void refill()
    {
        QFETCH(qint64, result);
        QFETCH(qint64, fee);
        QFETCH(QString, note);
        QFETCH(bool, refill);
        FundNight night;
        night.resultCents = result;
        night.feeCents = fee;
        night.note = note;
        QCOMPARE(night.refillOnly(), refill);
    }
};

DEZ_TEST_GUILESS_MAIN(FundRecordsTest)
#include "fund_records_test.moc"
