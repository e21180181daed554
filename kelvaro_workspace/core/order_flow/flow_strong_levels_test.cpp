/*
 * Checks FlowStrongContext::read and flowContextLabel against JSON built in memory. One sound
 * document is the base; replaced and with return changed copies of it, so a test states only the
 * value it alters. The fault table feeds such copies to read and expects the unavailable context,
 * while the bounds test expects values that lie just on a limit to pass. The number test goes
 * through JSON text instead, since a QJsonObject no longer shows how a number was written.
 */
#include "kelvaro_workspace/core/order_flow/flow_strong_levels.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using namespace dez::flow;

namespace {
// A document at 1,000,000 ms whose levels object is sound: one demand level of M5 with M15 agreeing.
QJsonObject document()
{
    // The level's times are in seconds and lie in order: from 900, confirmedAt 950, then asOf
    // 1000. Its agreeing timeframes hold its own 300 as well as 900, and both are ready in the
    // coverage below. Rows of the fault table break these relations one by one.
    const QJsonObject level{{QStringLiteral("instrumentId"), QStringLiteral("wx_6t9319q4")},
                            {QStringLiteral("feedId"), QStringLiteral("gold-primary")},
                            {QStringLiteral("id"), QStringLiteral("z1")},
                            {QStringLiteral("bull"), true},
                            {QStringLiteral("timeframeSeconds"), 300},
                            {QStringLiteral("top"), 265200},
                            {QStringLiteral("bottom"), 265100},
                            {QStringLiteral("from"), 900},
                            {QStringLiteral("confirmedAt"), 950},
                            {QStringLiteral("confluenceTimeframes"), QJsonArray{300, 900}},
                            {QStringLiteral("reasons"), QJsonArray{QStringLiteral("Displacement"), QStringLiteral("Fresh zone")}}};
    // The H1 entry is still loading and has no bars. No level leans on it here, so the document
    // stays sound; the row that lets a level agree with 3600 needs it.
    const QJsonArray coverage{
        QJsonObject{{QStringLiteral("timeframeSeconds"), 300}, {QStringLiteral("completedBars"), 300}, {QStringLiteral("state"), QStringLiteral("ready")}},
        QJsonObject{{QStringLiteral("timeframeSeconds"), 900}, {QStringLiteral("completedBars"), 120}, {QStringLiteral("state"), QStringLiteral("ready")}},
        QJsonObject{{QStringLiteral("timeframeSeconds"), 3600}, {QStringLiteral("completedBars"), 0}, {QStringLiteral("state"), QStringLiteral("loading")}}};
    // The instrument and feed are named here and again in the level, so changing one place makes
    // the two disagree. asOf counts seconds.
    const QJsonObject levels{{QStringLiteral("enabled"), true},
                             {QStringLiteral("instrumentId"), QStringLiteral("wx_6t9319q4")},
                             {QStringLiteral("feedId"), QStringLiteral("gold-primary")},
                             {QStringLiteral("mode"), QStringLiteral("scalping")},
                             {QStringLiteral("state"), QStringLiteral("ready")},
                             {QStringLiteral("asOf"), 1000},
                             {QStringLiteral("levels"), QJsonArray{level}},
                             {QStringLiteral("coverage"), coverage}};
    // This time is in milliseconds: 1,000,000 ms is the same moment as the asOf of 1000 s.
    return QJsonObject{{QStringLiteral("instrument"), QJsonObject{{QStringLiteral("id"), QStringLiteral("wx_6t9319q4")}}},
                       {QStringLiteral("at"), 1000000},
                       {QStringLiteral("strongLevels"), levels}};
}

// The document with one value replaced, named by a path of keys and list positions.
QJsonValue replaced(const QJsonValue &at, QStringList path, const QJsonValue &value)
{
    // The end of the path: the new value takes the place of whatever stood here, whatever its
    // type.
    if (path.isEmpty())
        return value;
    // path is passed by value, so each level of the recursion shortens its own copy.
    const QString step = path.takeFirst();
    if (at.isArray()) {
        QJsonArray list = at.toArray();
        // The step must be the position of an existing element, because operator[] needs an index
        // in range; a list is never made longer here.
        list[step.toInt()] = replaced(list.at(step.toInt()), path, value);
        return list;
    }
    QJsonObject object = at.toObject();
    // An undefined value at the last step takes the key away, which is how a row gets a document
    // with no strongLevels at all.
    if (value.isUndefined() && path.isEmpty())
        object.remove(step);
    else
        object.insert(step, replaced(object.value(step), path, value));
    return object;
}

QJsonObject with(const QString &path, const QJsonValue &value)
{
    // Numeric steps are list positions: "strongLevels/coverage/0/completedBars" goes through two
    // objects, takes the first coverage entry and changes its bar count. Each call starts from a
    // fresh document, so changes made through with do not add up.
    return replaced(document(), path.split(u'/'), value).toObject();
}

// With an idKey the copies get the ids z0, z1 and so on, so that a list can be too long without
// repeating an id. Without one they stay identical, which is what the test of a repeated id wants.
QJsonArray copies(const QJsonValue &entry, int count, const QString &idKey = {})
{
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        QJsonObject copy = entry.toObject();
        if (!idKey.isEmpty())
            copy.insert(idKey, QStringLiteral("z%1").arg(i));
        list.append(copy);
    }
    return list;
}
} // namespace

// Qt Test runs the private slots as tests; a slot whose name ends in _data fills the table for the
// slot of the same name without that ending.
class FlowStrongLevelsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aSoundDocumentReadsWhole()
    {
        const FlowStrongContext context = FlowStrongContext::read(document());
        QCOMPARE(context.state, QStringLiteral("ready"));
        QCOMPARE(context.mode, QStringLiteral("scalping"));
        QCOMPARE(context.coverage.size(), 3);
        // A timeframe that is still loading is reported in the coverage, not dropped.
        QCOMPARE(context.coverage.at(2), (FlowLevelCoverage{3600, 0, QStringLiteral("loading")}));
        QCOMPARE(context.levels.size(), 1);
        const FlowStrongLevel &level = context.levels.first();
        // Seconds in the document become milliseconds in the level: 900 is read as 900,000.
        QCOMPARE(level.from, 900000.0);
        QCOMPARE(level.confirmedAt, 950000.0);
        QCOMPARE(level.confluenceTimeframes, (QList<int>{300, 900}));
        QCOMPARE(level.reasons, (QStringList{QStringLiteral("Displacement"), QStringLiteral("Fresh zone")}));
        QVERIFY(!context.isUnavailable());
    }

    void oneFaultMakesTheWholeContextUnavailable_data()
    {
        QTest::addColumn<QJsonObject>("doc");
        // The entries to be copied come from the sound document, so they are valid by themselves.
        const QJsonObject level = document().value(u"strongLevels").toObject().value(u"levels").toArray().at(0).toObject();
        const QJsonObject cover = document().value(u"strongLevels").toObject().value(u"coverage").toArray().at(0).toObject();
        QTest::newRow("no levels object") << with(QStringLiteral("strongLevels"), QJsonValue::Undefined);
        QTest::newRow("not enabled") << with(QStringLiteral("strongLevels/enabled"), false);
        QTest::newRow("another instrument") << with(QStringLiteral("instrument/id"), QStringLiteral("EURUSD"));
        // The level still names gold-primary, so it no longer belongs to the feed of the object
        // around it.
        QTest::newRow("another feed") << with(QStringLiteral("strongLevels/feedId"), QStringLiteral("gold-b"));
        QTest::newRow("unknown mode") << with(QStringLiteral("strongLevels/mode"), QStringLiteral("swing"));
        QTest::newRow("unknown state") << with(QStringLiteral("strongLevels/state"), QStringLiteral("busy"));
        // 1001.001 s is 1,001,001 ms, while the document's time plus one second is 1,001,000 ms.
        // boundsThatHold covers the limit itself.
        QTest::newRow("as of 1 ms past a second ahead") << with(QStringLiteral("strongLevels/asOf"), 1001.001);
        // The digits are right, but text does not count as a number.
        QTest::newRow("document time no number") << with(QStringLiteral("at"), QStringLiteral("1000000"));
        QTest::newRow("five levels") << with(QStringLiteral("strongLevels/levels"), copies(level, 5, QStringLiteral("id")));
        QTest::newRow("four coverage entries") << with(QStringLiteral("strongLevels/coverage"), copies(cover, 4));
        // The sound entry already has 300 bars, the most that is accepted.
        QTest::newRow("301 bars") << with(QStringLiteral("strongLevels/coverage/0/completedBars"), 301);
        QTest::newRow("12.5 bars") << with(QStringLiteral("strongLevels/coverage/0/completedBars"), 12.5);
        QTest::newRow("a repeated coverage timeframe") << with(QStringLiteral("strongLevels/coverage/1/timeframeSeconds"), 300);
        // 3600 is listed in the coverage, but its state is loading, so a level may not claim its
        // agreement.
        QTest::newRow("agreement of a loading timeframe")
            << with(QStringLiteral("strongLevels/levels/0/confluenceTimeframes"), QJsonArray{300, 3600});
        // The level is of 300 s, and its own timeframe has to be among those that agree.
        QTest::newRow("agreement without its own timeframe")
            << with(QStringLiteral("strongLevels/levels/0/confluenceTimeframes"), QJsonArray{900});
        // A zone needs some height: equal edges are refused, not only reversed ones.
        QTest::newRow("bottom at top") << with(QStringLiteral("strongLevels/levels/0/bottom"), 265200);
        QTest::newRow("confirmed before it began") << with(QStringLiteral("strongLevels/levels/0/confirmedAt"), 899);
        // The one second of tolerance is for asOf against the document's time; a level confirmed
        // half a second after asOf gets none.
        QTest::newRow("confirmed after as of") << with(QStringLiteral("strongLevels/levels/0/confirmedAt"), 1000.5);
        // Both copies keep the id z1.
        QTest::newRow("two levels of one id") << with(QStringLiteral("strongLevels/levels"), copies(level, 2));
        QTest::newRow("an empty id") << with(QStringLiteral("strongLevels/levels/0/id"), QString());
        QTest::newRow("a 301-character id") << with(QStringLiteral("strongLevels/levels/0/id"), QString(301, u'z'));
        QTest::newRow("an unknown reason")
            << with(QStringLiteral("strongLevels/levels/0/reasons"), QJsonArray{QStringLiteral("Gut feeling")});
        QTest::newRow("bull as a number") << with(QStringLiteral("strongLevels/levels/0/bull"), 1);
        QTest::newRow("a level of another feed") << with(QStringLiteral("strongLevels/levels/0/feedId"), QStringLiteral("x"));
        // flowContextLabel has a name for 60 s, yet a strong level may not be of that timeframe.
        QTest::newRow("a timeframe of 60 s") << with(QStringLiteral("strongLevels/levels/0/timeframeSeconds"), 60);
        QTest::newRow("a coverage entry no map") << with(QStringLiteral("strongLevels/coverage/0"), 7);
    }

    void oneFaultMakesTheWholeContextUnavailable()
    {
        QFETCH(QJsonObject, doc);
        // isUnavailable compares the state, mode, levels and coverage together, so a context that
        // kept some of the levels beside the fault would fail here.
        QVERIFY(FlowStrongContext::read(doc).isUnavailable());
        QCOMPARE(FlowStrongContext::read(doc).state, QStringLiteral("unavailable"));
    }

    // Qt's reader keeps a whole number written as a real (120.0) as 120: how the text wrote it
    // tells them apart.
    void aWholeNumberWrittenAsARealIsRefused()
    {
        // The compact form has no space after the colon, which the search text below relies on.
        const QByteArray whole = QJsonDocument(document()).toJson(QJsonDocument::Compact);
        QByteArray real = whole;
        real.replace(R"("completedBars":120)", R"("completedBars":120.0)");
        // If the replacement finds nothing, the test stops here, where the cause is plain.
        QVERIFY(real != whole);
        for (const QByteArray &text : {whole, real}) {
            // The tokens are read from the same text as the object, then narrowed to strongLevels
            // because read counts places from that object.
            const FlowStrongContext context = FlowStrongContext::read(
                QJsonDocument::fromJson(text).object(), JsonNumberTokens::read(text).under(QStringLiteral("/strongLevels")));
            QCOMPARE(context.isUnavailable(), text == real);
        }
    }

    void boundsThatHold()
    {
        // Exactly one second ahead of the document, no reasons, a 300-character id.
        QJsonObject doc = with(QStringLiteral("strongLevels/asOf"), 1001);
        // replaced works on the document changed so far; with would start again and lose the new
        // asOf.
        doc = replaced(doc, {QStringLiteral("strongLevels"), QStringLiteral("levels"), QStringLiteral("0"), QStringLiteral("reasons")},
                       QJsonArray())
                  .toObject();
        doc = replaced(doc, {QStringLiteral("strongLevels"), QStringLiteral("levels"), QStringLiteral("0"), QStringLiteral("id")},
                       QString(300, u'z'))
                  .toObject();
        const FlowStrongContext context = FlowStrongContext::read(doc);
        QVERIFY(!context.isUnavailable());
        QVERIFY(context.levels.first().reasons.isEmpty());
    }

    void contextLabel_data()
    {
        // The rows lie on both sides of the change from minutes to hours: 900 s is M15, 3600 s is
        // H1 and 7200 s is H2.
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("label");
        QTest::newRow("M5") << 300 << QStringLiteral("M5");
        QTest::newRow("M15") << 900 << QStringLiteral("M15");
        QTest::newRow("M1") << 60 << QStringLiteral("M1");
        QTest::newRow("H1") << 3600 << QStringLiteral("H1");
        QTest::newRow("H2") << 7200 << QStringLiteral("H2");
    }

    void contextLabel()
    {
        QFETCH(int, seconds);
        QFETCH(QString, label);
        QCOMPARE(flowContextLabel(seconds), label);
    }
};

// The .moc include after this line is needed because a class with Q_OBJECT is declared in a .cpp.
DEZ_TEST_GUILESS_MAIN(FlowStrongLevelsTest)
#include "flow_strong_levels_test.moc"
