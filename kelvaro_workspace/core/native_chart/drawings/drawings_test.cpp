/*
 * Checks how analysis drawings are read from stored JSON, bounded, written back, copied and
 * upgraded to the second geometry, and what the tool catalogue answers. The small helpers build
 * inputs: a stored map from the fixture file, a copy of it with one key changed, and a run of
 * distinct anchors. Tests of refusals pass the building code to one helper that turns a thrown
 * Failure into its sentence, so success and failure are compared as plain text. The tests share no
 * state, since each one builds its own drawings.
 */
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_tools.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawings.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {
// The path starts at DEZ_SOURCE_DIR; with that variable unset it is resolved against the current
// directory. A file that can't be opened stops the whole run, but an unknown name quietly gives an
// empty object, so a misspelt name shows up later as a read failure.
QJsonObject fixture(const QString &name)
{
    QFile file(QDir(qEnvironmentVariable("DEZ_SOURCE_DIR"))
                   .filePath(QStringLiteral("kelvaro_workspace/core/native_chart/drawings/testdata/stored_drawings.json")));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("stored_drawings.json is missing");
    return QJsonDocument::fromJson(file.readAll()).object().value(name).toObject();
}

// The map is taken by value, so the caller's fixture stays unchanged. Undefined stands for "key
// absent", which lets a data row remove a key as well as replace it; a JSON null would be inserted
// as a value.
QJsonObject with(QJsonObject map, const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        map.remove(key);
    else
        map.insert(key, value);
    return map;
}

// Times are a minute apart and prices one apart, so anchor 2 is (1700000120, 2302). No two anchors
// are equal, which geometryUpgrade needs to see a changed order.
QList<NativeAnchor> anchors(int count)
{
    QList<NativeAnchor> out;
    for (int i = 0; i < count; ++i)
        out.append({1700000000.0 + i * 60, 2300.0 + i});
    return out;
}

// Only exceptions derived from Failure become text; any other escapes and fails the test. The
// comparison covers the sentence, not the exception's exact type.
QString failureOf(const std::function<void()> &build)
{
    try {
        build();
    } catch (const Failure &e) {
        return e.sentence();
    }
    return QStringLiteral("accepted");
}
} // namespace

// QtTest runs a slot once for each row filled in by the slot of the same name ending in _data. The
// column names and types there must match the QFETCH lines, or the test stops at run time.
class DrawingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storedMapsTakeTheReadDefaults()
    {
        const NativeDrawing gann = NativeDrawing::read(fixture(QStringLiteral("firstGeometryGannBox")));
        QCOMPARE(gann.geometryVersion(), 1);
        QVERIFY(!gann.showBackground()); // first geometry had none
        QCOMPARE(gann.textSize(), 11.0);
        QCOMPARE(gann.timeLevels(), gann.levels());
        // Needing an upgrade and being changed by one are separate answers: this drawing reports
        // true, yet the upgrade returns an equal drawing, still at version 1.
        QVERIFY(nativeDrawingNeedsGeometryUpgrade(gann));
        QCOMPARE(upgradeNativeDrawingGeometry(gann), gann);
        // Only the version differs from the map read above, so the background turning on shows
        // that its read default depends on the geometry version.
        const QJsonObject second = with(fixture(QStringLiteral("firstGeometryGannBox")), QStringLiteral("geometryVersion"), 2);
        QVERIFY(NativeDrawing::read(second).showBackground());

        const QJsonObject trend = fixture(QStringLiteral("trendLineWithoutBackground"));
        QVERIFY(NativeDrawing::read(trend).showBackground());
        QVERIFY(NativeDrawing::read(with(trend, QStringLiteral("geometryVersion"), 2)).showBackground());

        // Reading and constructing differ here: a stored path without the key has no end arrow,
        // while a new path gets one. Sharing a single default would add arrowheads to drawings
        // already saved.
        QVERIFY(!NativeDrawing::read(fixture(QStringLiteral("pathWithoutArrowEnd"))).arrowEnd());
        const NativeDrawing newPath(QStringLiteral("p"), QStringLiteral("path"), anchors(2));
        QVERIFY(newPath.arrowEnd());
        QCOMPARE(newPath.textSize(), 14.0);
        QCOMPARE(newPath.geometryVersion(), 2);

        const NativeDrawing vwap = NativeDrawing::read(fixture(QStringLiteral("vwapWithSettings")));
        QCOMPARE(vwap.volumeSettings().source(), QStringLiteral("close"));
        QCOMPARE(vwap.volumeSettings().rows(), 40);
        QVERIFY(!vwap.volumeSettings().boxOpacity()); // not stored: the drawing's fill applies
    }

    // Each row spoils one key of an otherwise readable map, so the sentence can be traced to that
    // key.
    void malformedMapsFail_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("sentence");
        const QString schema = QStringLiteral("Drawing schema differs");
        QTest::newRow("no levels") << "levels" << QJsonValue(QJsonValue::Undefined) << schema;
        QTest::newRow("level as text") << "levels" << QJsonValue(QJsonArray{QStringLiteral("1")}) << schema;
        // 2.5 is refused while reading, since a version must be whole. 3 is a proper whole number,
        // gets through reading and fails only at the bounds, hence the other sentence.
        QTest::newRow("version with a fraction") << "geometryVersion" << QJsonValue(2.5) << schema;
        QTest::newRow("version 3") << "geometryVersion" << QJsonValue(3) << "Invalid bounded drawing";
        QTest::newRow("flag as number") << "locked" << QJsonValue(1) << schema;
        QTest::newRow("anchor not an object") << "anchors" << QJsonValue(QJsonArray{1}) << schema;
        QTest::newRow("anchor without price")
            << "anchors" << QJsonValue(QJsonArray{QJsonObject{{QStringLiteral("time"), 1}}})
            << "Finite time and price required";
        QTest::newRow("id as number") << "id" << QJsonValue(7) << schema;
        QTest::newRow("bad volume settings") << "volumeSettings" << QJsonValue(QJsonObject{{QStringLiteral("schema"), 2}})
                                             << "Invalid volume drawing settings";
        // A mistyped colour or size has a sentence of its own, unlike a mistyped id or flag, which
        // counts as a schema difference.
        QTest::newRow("colour as number") << "color" << QJsonValue(5) << "Drawing text or colour must be text";
        QTest::newRow("line width as text") << "lineWidth" << QJsonValue(QStringLiteral("2")) << "Drawing size must be a number";
        QTest::newRow("line width 13") << "lineWidth" << QJsonValue(13) << "Invalid bounded drawing";
    }
    void malformedMapsFail()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, sentence);
        const QJsonObject map = with(fixture(QStringLiteral("trendLineWithoutBackground")), key, value);
        QCOMPARE(failureOf([&] { NativeDrawing::read(map); }), sentence);
    }

    // The first row puts anchors, levels, level value and text length at their upper limits
    // together and must pass. Each refused row then breaks a single rule, so a failure points to
    // one bound.
    void boundsAreRefusedNotClamped_data()
    {
        QTest::addColumn<int>("anchorCount");
        QTest::addColumn<int>("levelCount");
        QTest::addColumn<double>("level");
        QTest::addColumn<int>("textLength");
        QTest::addColumn<QString>("color");
        QTest::addColumn<bool>("gannWithInterval");
        QTest::addColumn<bool>("valid");
        QTest::newRow("largest") << 2048 << 64 << 10000.0 << 2000 << "#ABCdef" << true << true;
        QTest::newRow("level -10000") << 1 << 1 << -10000.0 << 0 << "#5679ef" << true << true;
        QTest::newRow("2049 anchors") << 2049 << 1 << 0.0 << 0 << "#5679ef" << true << false;
        QTest::newRow("65 levels") << 1 << 65 << 0.0 << 0 << "#5679ef" << true << false;
        QTest::newRow("level 10000.5") << 1 << 1 << 10000.5 << 0 << "#5679ef" << true << false;
        QTest::newRow("text 2001") << 1 << 1 << 0.0 << 2001 << "#5679ef" << true << false;
        QTest::newRow("seven digits") << 1 << 1 << 0.0 << 0 << "#5679eff" << true << false;
        QTest::newRow("five digits") << 1 << 1 << 0.0 << 0 << "#5679e" << true << false;
        QTest::newRow("no number sign") << 1 << 1 << 0.0 << 0 << "5679ef" << true << false;
        QTest::newRow("gann scale alone") << 1 << 1 << 0.0 << 0 << "#5679ef" << false << false;
    }
    void boundsAreRefusedNotClamped()
    {
        QFETCH(int, anchorCount);
        QFETCH(int, levelCount);
        QFETCH(double, level);
        QFETCH(int, textLength);
        QFETCH(QString, color);
        QFETCH(bool, gannWithInterval);
        QFETCH(bool, valid);
        NativeDrawing::Fields f;
        // Parentheses give levelCount copies of level; braces would select the constructor that
        // takes the list's items.
        f.levels = QList<double>(levelCount, level);
        f.text = QString(textLength, u'x');
        f.color = color;
        // The scale is set in every row, so leaving out the interval produces the refused case of
        // a price per bar with no bar length.
        f.gannPricePerBar = 0.5;
        if (gannWithInterval)
            f.barIntervalSeconds = 300;
        const QString outcome = failureOf([&] { NativeDrawing(QStringLiteral("d"), QStringLiteral("gannbox"), anchors(anchorCount), f); });
        QCOMPARE(outcome, valid ? QStringLiteral("accepted") : QStringLiteral("Invalid bounded drawing"));
    }

    // The three drawings cover a Gann scale with given levels, volume settings, and neither.
    // Quotes and a line break in the text exercise escaping.
    void toJsonReadsBackToTheSameText()
    {
        NativeDrawing::Fields f;
        f.text = QStringLiteral("Entry \"zone\"\n");
        f.levels = QList<double>{0, 0.618};
        f.barIntervalSeconds = 300;
        f.gannPricePerBar = 0.25;
        f.lineWidth = 2.5;
        const NativeDrawing gann(QStringLiteral("g"), QStringLiteral("gannbox_fan"), anchors(2), f);
        const NativeDrawing vwap(QStringLiteral("v"), QStringLiteral("anchored_vwap"), anchors(1));
        const NativeDrawing trend(QStringLiteral("t"), QStringLiteral("trend_line"), anchors(2));
        for (const NativeDrawing &d : {gann, vwap, trend}) {
            const QString text = d.toJson().toText();
            // A QJsonObject keeps its keys sorted and loses the written order, so getting the same
            // text again shows that toJson sets the order itself. Comparing the drawings as well
            // catches a field that is never written.
            const NativeDrawing back = NativeDrawing::read(d.toJson().toObject());
            QCOMPARE(back.toJson().toText(), text);
            QCOMPARE(back, d);
        }
        QCOMPARE(vwap.toJson().keys().first(), QStringLiteral("volumeSettings"));
        QVERIFY(!trend.toJson().contains(QStringLiteral("volumeSettings")));
        QCOMPARE(trend.toJson().keys().mid(0, 4),
                 (QStringList{QStringLiteral("geometryVersion"), QStringLiteral("id"), QStringLiteral("tool"), QStringLiteral("anchors")}));
        QCOMPARE(trend.toJson().keys().last(), QStringLiteral("dashed"));
        // An unset optional is left out of the map instead of being written as null.
        QVERIFY(!trend.toJson().contains(QStringLiteral("gannPricePerBar")));
    }

    void copyWithKeepsStoredValues()
    {
        NativeDrawing::Fields f;
        f.gannPricePerBar = 0.5;
        f.barIntervalSeconds = 60;
        const NativeDrawing d(QStringLiteral("g"), QStringLiteral("gannbox"), anchors(2), f);
        NativeDrawing::Changes c;
        c.gannPricePerBar = 2;
        // Clearing wins over the value 2 set just before. The bar interval of 60 stays, because an
        // interval without a scale is valid while the reverse is not.
        c.clearGannScale = true;
        c.levels = QList<double>{0.5};
        const NativeDrawing copy = d.copyWith(c);
        QVERIFY(!copy.gannPricePerBar());
        QCOMPARE(copy.barIntervalSeconds(), std::optional<double>(60));
        QCOMPARE(copy.levels(), QList<double>{0.5});
        QCOMPARE(copy.timeLevels(), d.timeLevels()); // the old time levels stay
        QCOMPARE(copy.tool(), d.tool());
        // A copy passes the same bounds as a new drawing, so a width of 0.4 is refused and not
        // raised to the nearest allowed one.
        NativeDrawing::Changes bad;
        bad.lineWidth = 0.4;
        QCOMPARE(failureOf([&] { d.copyWith(bad); }), QStringLiteral("Invalid bounded drawing"));
    }

    // order lists, for each place in the upgraded drawing, the old anchor that belongs there. With
    // {0, 3, 1, 2} the last of four anchors moves to second place and the two between shift back
    // by one. An unexpected anchor count keeps the order: the pitchfan of 2 also stays at version
    // 1, while the curve of 4 still becomes version 2.
    void geometryUpgrade_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<int>("anchorCount");
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("pitchfan of 3 anchors") << "pitchfan" << 3 << 2 << false << QList<int>{0, 1, 2};
        QTest::newRow("pitchfan of 2 anchors") << "pitchfan" << 2 << 1 << false << QList<int>{0, 1};
        // The flag flips because the projection inverts it for first-geometry retracements;
        // version 2 with the flag on puts the levels at the same prices as version 1 with it off.
        QTest::newRow("retracement") << "fib_retracement" << 2 << 2 << true << QList<int>{0, 1};
        QTest::newRow("curve") << "curve" << 3 << 2 << false << QList<int>{0, 2, 1};
        QTest::newRow("double curve") << "double_curve" << 4 << 2 << false << QList<int>{0, 3, 1, 2};
        QTest::newRow("curve of 4 anchors") << "curve" << 4 << 2 << false << QList<int>{0, 1, 2, 3};
    }
    void geometryUpgrade()
    {
        QFETCH(QString, tool);
        QFETCH(int, anchorCount);
        QFETCH(int, version);
        QFETCH(bool, reverse);
        QFETCH(QList<int>, order);
        NativeDrawing::Fields f;
        // New drawings start at version 2, so the old geometry has to be asked for.
        f.geometryVersion = 1;
        const NativeDrawing d(QStringLiteral("d"), tool, anchors(anchorCount), f);
        const NativeDrawing up = upgradeNativeDrawingGeometry(d);
        QCOMPARE(up.geometryVersion(), version);
        QCOMPARE(up.reverse(), reverse);
        for (int i = 0; i < order.size(); ++i)
            QCOMPARE(up.anchors().at(i), d.anchors().at(order.at(i)));
        // A second upgrade must change nothing, otherwise opening a drawing again would flip the
        // retracement back or move the curve's anchors once more.
        QCOMPARE(upgradeNativeDrawingGeometry(up), up);
    }

    void catalogueAnswersNoneOutsideItself()
    {
        int tools = 0;
        for (const auto &group : nativeDrawingTools())
            tools += int(group.second.size());
        QCOMPARE(nativeDrawingTools().size(), 9);
        QCOMPARE(tools, 78);
        QCOMPARE(nativeDrawingTool(QStringLiteral("3divers_pattern"))->anchorCount, 7);
        QCOMPARE(nativeDrawingTool(QStringLiteral("brush"))->anchorCount, 0);
        QVERIFY(nativeDrawingTool(QStringLiteral("brush"))->freehand);
        // Drawn by the projection but offered by no picker: the lookup answers none, never fails.
        for (const char *id : {"cursor", "dot", "arrow_cursor", "eraser", "zoom", "anchored_text", "anchored_note",
                               "balloon", "comment", "text_note", "arrow_marker", "emoji", "sticker", ""})
            QVERIFY2(!nativeDrawingTool(QString::fromLatin1(id)), id);
        // QCOMPARE on doubles allows a tiny relative difference, so rounding in the last digits
        // passes but a shortened 0.333 would not.
        QCOMPARE(nativeDrawingDefaultLevels(QStringLiteral("gannbox_fan")).at(2), 1.0 / 3);
        // Default levels don't depend on the catalogue: balloon has no entry in it, as the loop
        // above shows, yet gets ten levels.
        QCOMPARE(nativeDrawingDefaultLevels(QStringLiteral("balloon")).size(), 10);
        QCOMPARE(nativeDrawingDefaultLineWidth(QStringLiteral("highlighter")), 12.0);
        // The tool id alone doesn't make a position drawing; two anchors are too few and three are
        // enough.
        QVERIFY(!isNativePositionDrawing(NativeDrawing(QStringLiteral("l"), QStringLiteral("long_position"), anchors(2))));
        QVERIFY(isNativePositionDrawing(NativeDrawing(QStringLiteral("l"), QStringLiteral("long_position"), anchors(3))));
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the moc output
// has to be included here for the test to link.
DEZ_TEST_GUILESS_MAIN(DrawingsTest)
#include "drawings_test.moc"
