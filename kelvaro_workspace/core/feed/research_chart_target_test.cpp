/*
 * Feeds small JSON posts to dezResearchChartTarget and checks whether a target comes back and, if
 * so, that it repeats the post's own texts. The rows sit mostly at the edges of the accepted
 * timeframes.
 */
#include "kelvaro_workspace/core/feed/research_chart_target.h"

#include "testing/test_main.h"

#include <QJsonDocument>
#include <QtTest>

using namespace dez;

class ResearchChartTargetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row is a raw post and whether it should open a chart.
    void targets_data()
    {
        QTest::addColumn<QByteArray>("post");
        QTest::addColumn<bool>("opens");
        QTest::newRow("gold, day") << QByteArray(R"({"instrument":"XAU_USD","timeframe":"D"})") << true;
        QTest::newRow("yen, H12") << QByteArray(R"({"instrument":"USD_JPY","timeframe":"H12"})") << true;
        QTest::newRow("M1") << QByteArray(R"({"instrument":"EUR_USD","timeframe":"M1"})") << true;
        // The largest minute count accepted; the next row, one higher, is refused.
        QTest::newRow("M1439") << QByteArray(R"({"instrument":"GBP_USD","timeframe":"M1439"})") << true;
        QTest::newRow("M1440") << QByteArray(R"({"instrument":"GBP_USD","timeframe":"M1440"})") << false;
        QTest::newRow("M0") << QByteArray(R"({"instrument":"GBP_USD","timeframe":"M0"})") << false;
        // This row and "M+5" hold numbers that toInt can read, so it takes the written-back
        // comparison to refuse them.
        QTest::newRow("M05") << QByteArray(R"({"instrument":"GBP_USD","timeframe":"M05"})") << false;
        QTest::newRow("M+5") << QByteArray(R"({"instrument":"GBP_USD","timeframe":"M+5"})") << false;
        QTest::newRow("M 5") << QByteArray(R"({"instrument":"GBP_USD","timeframe":"M 5"})") << false;
        QTest::newRow("M alone") << QByteArray(R"({"instrument":"GBP_USD","timeframe":"M"})") << false;
        QTest::newRow("H5") << QByteArray(R"({"instrument":"XAU_USD","timeframe":"H5"})") << false;
        QTest::newRow("D1") << QByteArray(R"({"instrument":"XAU_USD","timeframe":"D1"})") << false;
        // A well-formed pair that is not in the instrument list, with a valid timeframe, so the
        // instrument alone causes the refusal.
        QTest::newRow("silver") << QByteArray(R"({"instrument":"XAG_USD","timeframe":"D"})") << false;
        QTest::newRow("lower-case instrument") << QByteArray(R"({"instrument":"xau_usd","timeframe":"D"})") << false;
        // A missing field must count as an invalid timeframe, not as a default one.
        QTest::newRow("no timeframe") << QByteArray(R"({"instrument":"XAU_USD"})") << false;
    }
    void targets()
    {
        QFETCH(QByteArray, post);
        QFETCH(bool, opens);
        const QJsonObject object = QJsonDocument::fromJson(post).object();
        const auto target = dezResearchChartTarget(object);
        QCOMPARE(target.has_value(), opens);
        // The target is dereferenced for opening rows alone, as it is empty in the others.
        if (opens)
            QCOMPARE(*target, (ResearchChartTarget{object.value(u"instrument").toString(),
                                                   object.value(u"timeframe").toString()}));
    }
};

DEZ_TEST_GUILESS_MAIN(ResearchChartTargetTest)
#include "research_chart_target_test.moc"
