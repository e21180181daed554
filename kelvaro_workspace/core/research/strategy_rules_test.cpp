/*
 * Checks the rules document of strategy_rules.h through its public functions, with the document as
 * plain JSON. The helpers at the top build it from the default document and swap in single parts,
 * so a row can break the rule it names while the rest stays valid. Each slot ending in _data fills
 * a table, and the slot of the same name runs once per row of it. Refusals are compared word for
 * word, so the order in which the checks run is tested along with their limits.
 */
#include "kelvaro_workspace/core/research/strategy_rules.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/core/base/failure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {

// The header exposes none of these sentences, so they are spelled out again here and a change of
// wording has to be made on both sides. In the rows an empty sentence stands for a valid document,
// so none of these may become empty.
const QString kLifetime = QStringLiteral("Choose a setup lifetime from 1 to 500 whole candles.");
const QString kEnable = QStringLiteral("Add setup and entry conditions before enabling advanced rules.");
const QString kNodes = QStringLiteral("Use at most 64 rule nodes and four group levels.");
const QString kGroup = QStringLiteral("Each group needs ALL or ANY and 1–16 conditions.");
const QString kCondition = QStringLiteral("Check the condition, threshold and lookback (1–100 candles).");
const QString kBlock = QStringLiteral("Selected order-block conditions use the current entry candle.");
const QString kThreshold = QStringLiteral("Check the condition threshold.");
const QString kMatch = QStringLiteral("Use must match / must not match, and one candle for current trend or threshold conditions.");
const QString kTimeframe = QStringLiteral("Choose the entry timeframe or an exact higher-timeframe multiple.");
const QString kFrames = QStringLiteral("Use up to four higher timeframes within 100,000 warm-up candles.");

// The base that the rows vary. The default document passes as it is, so a refusal comes from the
// change a row makes. The flag is a parameter because some checks apply only to an enabled
// document.
QJsonObject rules(bool enabled = true)
{
    QJsonObject doc = defaultStrategyRules();
    doc.insert(QStringLiteral("enabled"), enabled);
    return doc;
}

// Replaces the whole stage, its default conditions included, while the other three stages keep
// theirs. A row that sets entry therefore still carries the default conditions of setup and
// retest, and they count towards the node limit. The document comes by value, so the caller's copy
// is unchanged.
QJsonObject withStage(QJsonObject doc, const QString &stage, const QJsonArray &children, const QString &op = QStringLiteral("all"))
{
    doc.insert(stage, QJsonObject{{QStringLiteral("op"), op}, {QStringLiteral("children"), children}});
    return doc;
}

// The value goes in unconverted, so a row can store the text "20" where a number belongs and have
// that type reach the checks.
QJsonObject with(QJsonObject doc, const QString &key, const QJsonValue &value)
{
    doc.insert(key, value);
    return doc;
}

// insert() replaces a key that is already there, so frame and lookback win over whatever
// ruleCondition() set. A lookback of QJsonValue() is stored as JSON null; only an undefined value
// would remove the key.
QJsonObject condition(const QString &kind, const QJsonValue &value = 1, const QString &compare = QStringLiteral("gte"),
                      const QString &frame = QStringLiteral("chart"), const QJsonValue &lookback = 1)
{
    QJsonObject c = ruleCondition(kind, value, compare);
    c.insert(QStringLiteral("frame"), frame);
    c.insert(QStringLiteral("lookback"), lookback);
    return c;
}

QJsonObject nested(const QJsonArray &children, const QString &op = QStringLiteral("any"))
{
    return QJsonObject{{QStringLiteral("op"), op}, {QStringLiteral("children"), children}};
}

// An entry stage of the given number of conditions (the stage group itself is one more node).
QJsonArray axes(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(condition(QStringLiteral("ax")));
    return list;
}

// A chain of groups below the stage, the deepest holding one condition.
QJsonObject chain(int groups)
{
    // Built from the inside out: chain(0) is the bare condition, chain(2) a group holding a group
    // that holds it.
    QJsonObject node = condition(QStringLiteral("ax"));
    for (int i = 0; i < groups; ++i)
        node = nested({node});
    return node;
}

} // namespace

class StrategyRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultIsValidForEveryTimeframe_data()
    {
        QTest::addColumn<QString>("timeframe");
        // MN and the empty text have no readable length. They are in the list to show that a
        // disabled document is accepted without a usable timeframe.
        for (const char *tf : {"M1", "M3", "M5", "H1", "H2", "D", "MN", ""})
            QTest::newRow(tf) << QString::fromLatin1(tf);
    }
    void defaultIsValidForEveryTimeframe()
    {
        QFETCH(QString, timeframe);
        QCOMPARE(strategyRulesError(rules(false), timeframe), std::nullopt);
        // An enabled document is refused when the step is 0, as the row "unreadable timeframe"
        // below expects, so the second comparison runs only for frames with a length.
        if (strategyRuleStep(timeframe) >= 1)
            QCOMPARE(strategyRulesError(rules(true), timeframe), std::nullopt);
    }

    void firstProblemDecides_data()
    {
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<QString>("sentence");
        const QString m5 = QStringLiteral("M5");
        QTest::newRow("version 2") << with(rules(), QStringLiteral("version"), 2) << m5 << kLifetime;
        QTest::newRow("enabled as text") << with(rules(), QStringLiteral("enabled"), QStringLiteral("true")) << m5 << kLifetime;
        // The lambda edits its own copy, because remove() changes the object in place and returns
        // nothing that could be streamed into the row.
        QTest::newRow("retest flag missing") << [] { auto d = rules(); d.remove(QStringLiteral("entryOnRetestBar")); return d; }() << m5 << kLifetime;
        QTest::newRow("expiry 500") << with(rules(), QStringLiteral("expiryBars"), 500) << m5 << QString();
        QTest::newRow("expiry 501") << with(rules(), QStringLiteral("expiryBars"), 501) << m5 << kLifetime;
        QTest::newRow("expiry 0") << with(rules(), QStringLiteral("expiryBars"), 0) << m5 << kLifetime;
        QTest::newRow("expiry 20.5") << with(rules(), QStringLiteral("expiryBars"), 20.5) << m5 << kLifetime;
        // JSON numbers are doubles, so 20.0 is as whole as 20 and passes, while 20.5 is refused.
        QTest::newRow("expiry 20.0") << with(rules(), QStringLiteral("expiryBars"), 20.0) << m5 << QString();
        QTest::newRow("expiry as text") << with(rules(), QStringLiteral("expiryBars"), QStringLiteral("20")) << m5 << kLifetime;
        QTest::newRow("not a map") << QJsonObject() << m5 << kLifetime;
        QTest::newRow("stage is a list") << with(rules(), QStringLiteral("retest"), QJsonArray()) << m5
                                         << QStringLiteral("Each stage needs a condition group.");
        // An enabled document needs conditions in both setup and entry, so emptying either one is
        // enough for the refusal. The same empty setup passes two rows further down, where the
        // document is off.
        QTest::newRow("enabled, empty setup") << withStage(rules(), QStringLiteral("setup"), {}) << m5 << kEnable;
        QTest::newRow("enabled, entry of no maps") << withStage(rules(), QStringLiteral("entry"), {}) << m5 << kEnable;
        QTest::newRow("disabled, empty setup") << withStage(rules(false), QStringLiteral("setup"), {}) << m5 << QString();
        // Four stage groups and the default conditions of setup and retest make 6 nodes.
        QTest::newRow("64 nodes") << withStage(rules(), QStringLiteral("entry"),
                                                {nested(axes(16)), nested(axes(16)), nested(axes(16)), nested(axes(6))})
                                  << m5 << QString();
        // The entry stage adds four nested groups and 16 + 16 + 16 + 7 = 55 conditions, which is
        // 59 nodes; with the other 6 that makes 65. The row before has 6 conditions in its last
        // group and lands on 64 exactly. No group exceeds 16 children, so only the node limit can
        // decide.
        QTest::newRow("65 nodes") << withStage(rules(), QStringLiteral("entry"),
                                                {nested(axes(16)), nested(axes(16)), nested(axes(16)), nested(axes(7))})
                                  << m5 << kNodes;
        QTest::newRow("three nested groups") << withStage(rules(), QStringLiteral("entry"), {chain(3)}) << m5 << QString();
        // With the stage group as level 0, the condition inside chain(3) sits at level 4 and
        // passes, while the one inside chain(4) sits at level 5 and is refused.
        QTest::newRow("four nested groups") << withStage(rules(), QStringLiteral("entry"), {chain(4)}) << m5 << kNodes;
        // The fourth nested group is itself still within the depth limit, so it is refused for
        // being empty and not for its level. Together with the row before, this fixes where the
        // limit lies: on the child below that group.
        QTest::newRow("empty group at the fourth level") << withStage(rules(), QStringLiteral("entry"), {nested({nested({nested({nested({})})})})})
                                                         << m5 << kGroup;
        QTest::newRow("empty nested group") << withStage(rules(), QStringLiteral("entry"), {nested({})}) << m5 << kGroup;
        // A child that is not a map gets the sentence about nodes, not the one about conditions.
        QTest::newRow("a number as node") << withStage(rules(), QStringLiteral("entry"), {3}) << m5 << kNodes;
        QTest::newRow("16 in a stage") << withStage(rules(), QStringLiteral("entry"), axes(16)) << m5 << QString();
        QTest::newRow("17 in a stage") << withStage(rules(), QStringLiteral("entry"), axes(17)) << m5 << kGroup;
        QTest::newRow("op none") << withStage(rules(), QStringLiteral("entry"), axes(1), QStringLiteral("none")) << m5 << kGroup;
        QTest::newRow("unknown kind") << withStage(rules(), QStringLiteral("entry"), {condition(QStringLiteral("macd"))}) << m5 << kCondition;
        // W1 is missing from the frame table, so it fails as a bad condition before its length is
        // compared with the entry timeframe.
        QTest::newRow("unknown frame") << withStage(rules(), QStringLiteral("entry"), {condition(QStringLiteral("ax"), 1, QStringLiteral("gte"), QStringLiteral("W1"))}) << m5 << kCondition;
        QTest::newRow("lookback 101") << withStage(rules(), QStringLiteral("entry"), {condition(QStringLiteral("bos"), 1, QStringLiteral("gte"), QStringLiteral("chart"), 101)}) << m5 << kCondition;
        QTest::newRow("lookback missing") << withStage(rules(), QStringLiteral("entry"), {condition(QStringLiteral("bos"), 1, QStringLiteral("gte"), QStringLiteral("chart"), QJsonValue())}) << m5 << kCondition;
        QTest::newRow("value above a billion") << withStage(rules(), QStringLiteral("entry"), {condition(QStringLiteral("signedDelta"), 1e9 + 1)}) << m5 << kCondition;
        // An order-block condition must stay on the chart frame with a lookback of 1. H1 and a
        // lookback of 2 are both acceptable values in general, so these two rows reach the block
        // sentence and not the general condition sentence.
        QTest::newRow("blockTouch on H1") << withStage(rules(), QStringLiteral("retest"), {condition(QStringLiteral("blockTouch"), 1, QStringLiteral("gte"), QStringLiteral("H1"))}) << m5 << kBlock;
        QTest::newRow("blockTouch lookback 2") << withStage(rules(), QStringLiteral("retest"), {condition(QStringLiteral("blockTouch"), 1, QStringLiteral("gte"), QStringLiteral("chart"), 2)}) << m5 << kBlock;
        QTest::newRow("rsi 100") << withStage(rules(), QStringLiteral("entry"), {condition(QStringLiteral("rsi"), 100)}) << m5 << QString();
        QTest::newRow("rsi 100.5") << withStage(rules(), QStringLiteral("entry"), {condition(QStringLiteral("rsi"), 100.5)}) << m5 << kThreshold;
        // The value is judged before the comparison's own rule: 2 is no match value for ax and
        // gives the threshold sentence, whereas a value of 1 with "gt" in the next row gives the
        // match sentence.
        QTest::newRow("ax value 2") << withStage(rules(), QStringLiteral("entry"), {condition(QStringLiteral("ax"), 2)}) << m5 << kThreshold;
        QTest::newRow("ax compare gt") << withStage(rules(), QStringLiteral("entry"), {condition(QStringLiteral("ax"), 1, QStringLiteral("gt"))}) << m5 << kMatch;
        // emaTrend describes the current candle, so a lookback of 3 is refused although it lies
        // within 1 to 100. bos in the next row looks back over a window and may use all 100
        // candles.
        QTest::newRow("emaTrend lookback 3") << withStage(rules(), QStringLiteral("entry"), {condition(QStringLiteral("emaTrend"), 1, QStringLiteral("gte"), QStringLiteral("chart"), 3)}) << m5 << kMatch;
        QTest::newRow("bos lookback 100") << withStage(rules(), QStringLiteral("entry"), {condition(QStringLiteral("bos"), 1, QStringLiteral("gte"), QStringLiteral("chart"), 100)}) << m5 << QString();
        QTest::newRow("M3 below M5") << withStage(rules(), QStringLiteral("entry"), {condition(QStringLiteral("ax"), 1, QStringLiteral("gte"), QStringLiteral("M3"))}) << m5 << kTimeframe;
        // The frame is compared with the entry timeframe only in an enabled document; switched
        // off, the same M3 condition passes.
        QTest::newRow("M3 below M5, off") << withStage(rules(false), QStringLiteral("entry"), {condition(QStringLiteral("ax"), 1, QStringLiteral("gte"), QStringLiteral("M3"))}) << m5 << QString();
        QTest::newRow("H1 over M5") << withStage(rules(), QStringLiteral("entry"), {condition(QStringLiteral("ax"), 1, QStringLiteral("gte"), QStringLiteral("H1"))}) << m5 << QString();
        // A higher frame must be a whole multiple of the entry frame: H1 over M5 is 3600 / 300 =
        // 12 and passes, M10 over M3 is 600 / 180, about 3.33, and does not.
        QTest::newRow("M10 over M3 is no multiple") << withStage(rules(), QStringLiteral("entry"), {condition(QStringLiteral("ax"), 1, QStringLiteral("gte"), QStringLiteral("M10"))}) << QStringLiteral("M3") << kTimeframe;
        QJsonArray five;
        for (const char *frame : {"M10", "M15", "M30", "H1", "H4"})
            five.append(condition(QStringLiteral("ax"), 1, QStringLiteral("gte"), QString::fromLatin1(frame)));
        // Unlike the multiple check, the limit of four higher frames also holds while the document
        // is off.
        QTest::newRow("five higher frames, off") << withStage(rules(false), QStringLiteral("entry"), five) << m5 << kFrames;
        // The row above keeps its own copy of the array, so dropping H4 here leaves its five
        // frames intact.
        five.removeLast();
        QTest::newRow("four higher frames") << withStage(rules(), QStringLiteral("entry"), five) << m5 << QString();
        // One D candle spans 1440 M1 candles and one H4 candle 240. The same condition therefore
        // passes the 100,000 warm-up candles on D and stays within them on H4.
        QTest::newRow("D over M1 warm-up") << withStage(rules(), QStringLiteral("entry"), {condition(QStringLiteral("ax"), 1, QStringLiteral("gte"), QStringLiteral("D"))}) << QStringLiteral("M1") << kFrames;
        QTest::newRow("H4 over M1 warm-up") << withStage(rules(), QStringLiteral("entry"), {condition(QStringLiteral("ax"), 1, QStringLiteral("gte"), QStringLiteral("H4"))}) << QStringLiteral("M1") << QString();
        // All default conditions are on the chart frame, so no higher frame can be at fault here;
        // the entry timeframe itself has a step of 0.
        QTest::newRow("unreadable timeframe") << rules() << QStringLiteral("MN") << kTimeframe;
    }
    void firstProblemDecides()
    {
        QFETCH(QJsonObject, document);
        QFETCH(QString, timeframe);
        QFETCH(QString, sentence);
        // No problem becomes an empty text, which equals the QString() the valid rows carry.
        QCOMPARE(strategyRulesError(document, timeframe).value_or(QString()), sentence);
    }

    void stepOfTimeframes_data()
    {
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<qint64>("seconds");
        // The lengths are written with LL because the column is qint64 and a QTest row must stream
        // exactly the type its column was declared with.
        QTest::newRow("chart") << QStringLiteral("chart") << 0LL;
        QTest::newRow("D") << QStringLiteral("D") << 86400LL;
        QTest::newRow("H2") << QStringLiteral("H2") << 7200LL;
        QTest::newRow("M2") << QStringLiteral("M2") << 120LL;
        QTest::newRow("W1") << QStringLiteral("W1") << 0LL;
        QTest::newRow("MN") << QStringLiteral("MN") << 0LL;
        QTest::newRow("H") << QStringLiteral("H") << 0LL;
        // These digits times 3600 lie far beyond a qint64, and so do those of the next row times
        // 60 on the negative side. The result has to be 0 and not a wrapped number that looks like
        // a length.
        QTest::newRow("hours past every length") << QStringLiteral("H8888888888888888888") << 0LL;
        QTest::newRow("minutes past every length") << QStringLiteral("M-8888888888888888888") << 0LL;
    }
    void stepOfTimeframes()
    {
        QFETCH(QString, timeframe);
        QFETCH(qint64, seconds);
        QCOMPARE(strategyRuleStep(timeframe), seconds);
    }

    void summaryOfTheDefaultDocument()
    {
        QCOMPARE(strategyRuleSummary(rules(false)), QStringList{QStringLiteral("Original Tressane rules")});
        // Only the boolean true switches the rules on; the text "true" is described as off.
        QCOMPARE(strategyRuleSummary(with(rules(), QStringLiteral("enabled"), QStringLiteral("true"))),
                 QStringList{QStringLiteral("Original Tressane rules")});
        // The lines come in stage order with expiry last. A stage without conditions still gets
        // its line, and each condition stands in its own brackets, joined by AND for "all".
        const QStringList expected{
            QStringLiteral("Trend filter: No extra filter"),
            QStringLiteral("Qualify setup: (Buyer / seller control · entry timeframe · > 55 · 1 candle(s))"),
            QStringLiteral("Wait for retest: (Order-block retest · entry timeframe · ≥ 1 · 1 candle(s))"),
            QStringLiteral("Confirm entry: (AX confirmation · entry timeframe · ≥ 1 · 1 candle(s)) AND (Synthetic delta · entry "
                           "timeframe · > 1700 · 1 candle(s))"),
            QStringLiteral("Expires after 20 entry candles. Entry may confirm on the retest candle."),
        };
        QCOMPARE(strategyRuleSummary(rules()), expected);
    }

    void summaryOfNestedGroupsAndStoredNumbers()
    {
        // This document would not pass strategyRulesError(), yet the summary has to describe it:
        // the unknown kind macd appears under its raw key and the unknown comparison as a question
        // mark. A nested group gets a further pair of brackets, and a higher frame is marked UTC.
        QJsonObject doc = withStage(rules(), QStringLiteral("entry"),
                                    {condition(QStringLiteral("rsi"), 50.5, QStringLiteral("lt"), QStringLiteral("H1")),
                                     nested({condition(QStringLiteral("bos"), 1, QStringLiteral("gte"), QStringLiteral("chart"), 5),
                                             condition(QStringLiteral("macd"), 1, QStringLiteral("odd"))}, QStringLiteral("all"))},
                                    QStringLiteral("any"));
        doc.insert(QStringLiteral("expiryBars"), 25);
        doc.insert(QStringLiteral("entryOnRetestBar"), false);
        const QStringList lines = strategyRuleSummary(doc);
        QCOMPARE(lines.at(3), QStringLiteral("Confirm entry: (RSI · H1 UTC · < 50.5 · 1 candle(s)) OR ((BOS · entry timeframe · ≥ 1 · 5 "
                                             "candle(s)) AND (macd · entry timeframe · ? 1 · 1 candle(s)))"));
        QCOMPARE(lines.at(4), QStringLiteral("Expires after 25 entry candles. Entry requires a later candle."));
    }

    void cloneIsDeepAndShapesOddValues()
    {
        QJsonObject original = rules();
        QJsonObject copy = cloneStrategyRules(original);
        QCOMPARE(copy, original);
        // Changing the copy must leave the original at its default expiry of 20.
        copy.insert(QStringLiteral("expiryBars"), 7);
        QCOMPARE(original.value(u"expiryBars").toInt(), 20);
        QCOMPARE(cloneStrategyRules(QJsonValue()), defaultStrategyRules());
        QCOMPARE(cloneStrategyRules(QJsonValue(QJsonValue::Undefined)), defaultStrategyRules());
        QCOMPARE(cloneStrategyRules(QJsonArray{1, 2}), QJsonObject());
        QCOMPARE(cloneStrategyRules(QStringLiteral("rules")), QJsonObject());
    }

    void presetImport_data()
    {
        QTest::addColumn<QString>("text");
        // An empty refusal means the preset is accepted, a star means that some sentence is
        // required but its wording is left open, and other text must match exactly.
        QTest::addColumn<QString>("refusal");
        const QString preset = rulePresetText(rules());
        QTest::newRow("a copied preset") << preset << QString();
        QTest::newRow("null gives the default") << QStringLiteral("null") << QString();
        // The list parses, but cloning turns it into an empty map, which then fails the first
        // check of the document.
        QTest::newRow("a list") << QStringLiteral("[1]") << kLifetime;
        QTest::newRow("not JSON") << QStringLiteral("{\"version\": 1,") << QString(u'*');
        QTest::newRow("empty") << QString() << QString(u'*');
        // Padded with spaces to one character over the limit. Trailing spaces are legal in JSON,
        // so nothing but the length can cause the refusal.
        QTest::newRow("32,001 characters") << preset + QString(kRulePresetMaxLength + 1 - preset.size(), u' ')
                                           << QStringLiteral("Rule preset is too large.");
        QTest::newRow("deep nesting") << QString(100, u'[') + QString(100, u']') << QStringLiteral("Rule preset is nested too deeply.");
        // Brackets inside texts are no nesting.
        QJsonObject doc = rules();
        // The text ends in a backslash and a quote, both escaped in the JSON. A bracket count that
        // took that quote for the end of the text would lose its place for the stages that follow.
        doc.insert(QStringLiteral("note"), QString(QString(200, u'[') + QStringLiteral("\\\"")));
        QTest::newRow("brackets in a text") << QString::fromUtf8(QJsonDocument(doc).toJson()) << QString();
    }
    void presetImport()
    {
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        try {
            const QJsonObject copy = readRulePreset(text, QStringLiteral("M5"));
            // Reached only when nothing was thrown, so a row that expects a refusal fails here.
            QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
            QCOMPARE(strategyRulesError(copy, QStringLiteral("M5")), std::nullopt);
        } catch (const FormatError &error) {
            QVERIFY2(!refusal.isEmpty(), qPrintable(error.sentence()));
            QVERIFY(!error.sentence().isEmpty());
            if (refusal != u"*")
                QCOMPARE(error.sentence(), refusal);
        }
    }

    void presetTextIsIndentedByTwo()
    {
        const QString text = rulePresetText(rules());
        QVERIFY(text.startsWith(QStringLiteral("{\n  \"")));
        // The root's members are indented by 2, the children key by 4, the condition's brace by 6
        // and its members by 8. "compare" comes first because QJsonObject keeps its keys sorted.
        QVERIFY(text.contains(QStringLiteral("\n      {\n        \"compare\"")));
        QCOMPARE(QJsonDocument::fromJson(text.toUtf8()).object(), rules());
    }
};

// The class is declared in a .cpp file, so its moc file is included below, after the full
// definition.
DEZ_TEST_GUILESS_MAIN(StrategyRulesTest)
#include "strategy_rules_test.moc"
