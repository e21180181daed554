/*
 * Checks the level comparison and the exit editor without a page stack: each editor is built
 * directly, its fields are set by code and save() is called as the button would. A callback that
 * records its argument shows whether and with what the editor closed. The slots ending in _data
 * supply the rows for the slots of the same name.
 */
#include "kelvaro_workspace/ui/terminal/darevid_exit_editor.h"

#include "kelvaro_workspace/ui/bots/settings_fields.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/test_main.h"

#include <QJsonDocument>
#include <QLineEdit>
#include <QtTest>

using namespace dez;

namespace {

// Text that is not valid JSON gives an empty object here rather than a failure, so a typing slip
// in a row shows up only through the expected result.
QJsonObject parsed(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

class DarevidExitEditorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void targetsMatch_data()
    {
        QTest::addColumn<QString>("strategy");
        QTest::addColumn<QString>("indicator");
        QTest::addColumn<bool>("match");
        // This fragment has no outer braces, so each row can add its own final "rr" before closing
        // the object.
        const QString two = QStringLiteral(R"("partialEnabled":true,"partialLevels":[{"rr":1,"percent":33},{"rr":2,"percent":33}])");
        QTest::newRow("the indicator's defaults") << "{" + two + R"(,"rr":3})" << "{}" << true;
        QTest::newRow("set levels") << R"({"partialEnabled":true,"partialLevels":[{"rr":1.5},{"rr":2.5}],"rr":4})"
                                    << R"({"tp1":1.5,"tp2":2.5,"tp3":4})" << true;
        // With tp1 and tp3 unset they fall back to 1 and 3, so only the second comparison, 2
        // against 2.2, fails.
        QTest::newRow("tp2 moved") << "{" + two + R"(,"rr":3})" << R"({"tp2":2.2})" << false;
        QTest::newRow("final target differs") << "{" + two + R"(,"rr":2.5})" << "{}" << false;
        QTest::newRow("partials off") << R"({"partialEnabled":false,"partialLevels":[{"rr":1},{"rr":2}],"rr":3})" << "{}" << false;
        // The first two levels and the final target all match here; the count alone must refuse
        // it.
        QTest::newRow("three levels") << R"({"partialEnabled":true,"partialLevels":[{"rr":1},{"rr":2},{"rr":2.5}],"rr":3})" << "{}"
                                      << false;
        QTest::newRow("a level that is no object") << R"({"partialEnabled":true,"partialLevels":[{"rr":1},{"rr":2},5],"rr":3})"
                                                   << "{}" << false;
        // A quoted "1" is not read as a number, so it does not equal the default target 1.
        QTest::newRow("a textual level") << R"({"partialEnabled":true,"partialLevels":[{"rr":"1"},{"rr":2}],"rr":3})" << "{}" << false;
    }
    void targetsMatch()
    {
        QFETCH(QString, strategy);
        QFETCH(QString, indicator);
        QTEST(darevidTargetsMatch(parsed(strategy), parsed(indicator)), "match");
    }

    void savingGivesTheWholeSettingsWithTheEditedPlan()
    {
        // The outer optional tells whether the callback ran at all, the inner one whether it
        // carried settings.
        std::optional<std::optional<QJsonObject>> closed;
        const QJsonObject strategy = parsed(R"({"balance":5000,"rr":2,"partialEnabled":false,"advancedRules":{"enabled":false}})");
        DarevidExitEditor editor(strategy, parsed(R"({"tp1":1.2,"tp2":2.4,"tp3":3.6})"),
                                 [&closed](std::optional<QJsonObject> result) { closed = result; });
        // Without a saved plan of two closes the editor starts from the indicator's levels.
        QCOMPARE(editor.field(0)->text(), QStringLiteral("1.2"));
        QCOMPARE(editor.field(2)->text(), QStringLiteral("3.6"));
        // The default shares of 33 and 33 leave 100 - 66 = 34.
        QCOMPARE(editor.remainder()->text(), QStringLiteral("TP3 closes the remaining 34% of the original size."));
        editor.field(3)->input()->setText(QStringLiteral("50"));
        editor.field(4)->input()->setText(QStringLiteral("25"));
        QVERIFY(editor.save());
        QVERIFY(closed && *closed);
        // Comparing whole objects proves that "balance" and "advancedRules" came through untouched
        // while "rr" went from 2 to 3.6. The order of keys does not matter to the comparison.
        QCOMPARE(**closed, parsed(R"({"balance":5000,"rr":3.6,"partialEnabled":true,"advancedRules":{"enabled":false},
            "partialLevels":[{"rr":1.2,"percent":50},{"rr":2.4,"percent":25}]})"));
    }

    void aSavedPlanOpensAsSavedAndTheIndicatorLevelsCanBeCopied()
    {
        // The empty callback is allowed, since the editor tests it before calling.
        DarevidExitEditor editor(parsed(R"({"rr":5,"partialEnabled":true,"partialLevels":[{"rr":1,"percent":20},{"rr":3,"percent":30}]})"),
                                 QJsonObject(), {});
        QCOMPARE(editor.field(1)->text(), QStringLiteral("3"));
        QCOMPARE(editor.field(2)->text(), QStringLiteral("5"));
        QCOMPARE(editor.field(4)->text(), QStringLiteral("30"));
        editor.copyIndicatorLevels();
        // The empty indicator yields the fallback levels, written without decimals.
        QCOMPARE((QStringList{editor.field(0)->text(), editor.field(1)->text(), editor.field(2)->text()}),
                 (QStringList{"1", "2", "3"}));
        // Copying must leave the saved share of 20 alone, not reset it to 33.
        QCOMPARE(editor.field(3)->text(), QStringLiteral("20"));
    }

    void aPlanThatCannotHoldIsRefused_data()
    {
        QTest::addColumn<QStringList>("texts"); // TP1, TP2, TP3 in R, then the TP1 and TP2 shares
        // Each row breaks one rule and keeps the other values acceptable, so a refusal points at
        // that rule.
        QTest::newRow("no number") << QStringList{"x", "2", "3", "33", "33"};
        QTest::newRow("a target of 0") << QStringList{"0", "2", "3", "33", "33"};
        QTest::newRow("out of order") << QStringList{"2", "1", "3", "33", "33"};
        QTest::newRow("tp3 not beyond tp2") << QStringList{"1", "2", "2", "33", "33"};
        QTest::newRow("a share in parts") << QStringList{"1", "2", "3", "33.5", "33"};
        QTest::newRow("a share of 0") << QStringList{"1", "2", "3", "0", "33"};
        // 60 + 40 is exactly 100, the first sum that is refused.
        QTest::newRow("nothing left for tp3") << QStringList{"1", "2", "3", "60", "40"};
    }
    void aPlanThatCannotHoldIsRefused()
    {
        QFETCH(QStringList, texts);
        bool closed = false;
        // Empty settings open with 1, 2, 3, 33 and 33, which would save; the refusal therefore
        // comes from the row's texts.
        DarevidExitEditor editor(QJsonObject(), QJsonObject(), [&closed](std::optional<QJsonObject>) { closed = true; });
        for (int i = 0; i < 5; ++i)
            editor.field(i)->input()->setText(texts.at(i));
        // A refusal has to show in three ways: a false result, no call of the callback and a
        // sentence in error().
        QVERIFY(!editor.save());
        QVERIFY(!closed);
        QVERIFY(editor.error());
    }
};

DEZ_TEST_MAIN(DarevidExitEditorTest)
#include "darevid_exit_editor_test.moc"
