/*
 * Checks that the review appears for a boolean true and nothing else, and that its tile outlives a
 * change of document. Expected lines come from the same summary function the view uses, so the
 * first test follows changes in wording. The second walks one view through three documents in
 * order: enabled, changed, switched off.
 */
#include "kelvaro_workspace/ui/research/strategy_rules_review.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/core/research/strategy_rules.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"

#include <QJsonObject>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;

class StrategyRulesReviewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsOnlyEnabledRules_data()
    {
        QTest::addColumn<QJsonValue>("enabled");
        QTest::addColumn<bool>("shown");
        QTest::newRow("off") << QJsonValue(false) << false;
        // Text that reads "true" must not switch the section on.
        QTest::newRow("on as text") << QJsonValue(QStringLiteral("true")) << false;
        QTest::newRow("on") << QJsonValue(true) << true;
    }
    void showsOnlyEnabledRules()
    {
        QFETCH(QJsonValue, enabled);
        QFETCH(bool, shown);
        QJsonObject rules = defaultStrategyRules();
        rules.insert(QStringLiteral("enabled"), enabled);
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        auto *review = new StrategyRulesReview(rules);
        layout->addWidget(review);
        // isVisible() needs shown ancestors, so the host is shown before the comparison.
        host.show();
        QCOMPARE(review->isVisible(), shown);
        QCOMPARE(review->shown(), shown);
        // The off rows stop here because tile() is null for them.
        if (!shown)
            return;
        QVERIFY(!review->tile()->isExpanded());
        QCOMPARE(review->lines(), strategyRuleSummary(rules));
        QVERIFY(review->lines().first().endsWith(QStringLiteral("No extra filter")));
    }

    void openStateSurvivesAnotherDocument()
    {
        QJsonObject rules = defaultStrategyRules();
        rules.insert(QStringLiteral("enabled"), true);
        StrategyRulesReview review(rules);
        review.show();
        review.tile()->setExpanded(true);
        // A changed value makes the last line differ, which proves the lines were replaced while
        // the tile stayed open.
        rules.insert(QStringLiteral("expiryBars"), 7);
        review.setAdvancedRules(rules);
        QVERIFY(review.tile()->isExpanded());
        QCOMPARE(review.lines().last(), QStringLiteral("Expires after 7 entry candles. Entry may confirm on the retest candle."));
        rules.insert(QStringLiteral("enabled"), false);
        review.setAdvancedRules(rules);
        QVERIFY(!review.isVisible());
        QVERIFY(review.lines().isEmpty());
    }
};

DEZ_TEST_MAIN(StrategyRulesReviewTest)
#include "strategy_rules_review_test.moc"
