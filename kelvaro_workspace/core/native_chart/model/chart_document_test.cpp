/*
 * Checks the limits of a chart layout, the sentence given for each refusal, and that a layout
 * survives the trip to text and back. The helpers build valid drawings and documents, so that a
 * test spoils one thing at a time. failureOf turns the outcome of a call into a string, which lets
 * accepted and refused cases share one table column. Qt Test runs a slot once for each row of the
 * slot with the same name plus _data.
 */
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/chart_document.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <cmath>

using namespace dez;

namespace {
const QString kOwner = QStringLiteral("member-1");
const QString kAccount = QStringLiteral("acct-9");
const QString kSymbol = QStringLiteral("XAU_USD");
const QString kTimeframe = QStringLiteral("M5");

// Gives the drawings the ids d0, d1 and so on, so a list from here does not trip the duplicate-id
// check, whatever its length.
QList<NativeDrawing> drawings(int count)
{
    QList<NativeDrawing> out;
    for (int i = 0; i < count; ++i)
        out.append(NativeDrawing(QStringLiteral("d%1").arg(i), QStringLiteral("trend_line"),
                                 {{1700000000.0 + i, 2300.25}, {1700000600.0 + i, 2310.5}}));
    return out;
}

NativeChartDocument document(QList<NativeDrawing> list, QList<OrderedJson> studies = {}, bool market = false)
{
    return NativeChartDocument(kOwner, kAccount, kSymbol, kTimeframe, std::move(list), std::move(studies),
                               NativeChartAppearance(), NativeDrawingPalette(), market);
}

// Catches the base type Failure, so argument and format errors are both reported by their
// sentence. Another kind of exception passes through and fails the test. A call that throws
// nothing gives "accepted".
QString failureOf(const std::function<void()> &build)
{
    try {
        build();
    } catch (const Failure &e) {
        return e.sentence();
    }
    return QStringLiteral("accepted");
}

// A study value nested `depth` levels below the study object.
QJsonObject nested(int depth, const QJsonValue &leaf)
{
    // The "inputs" key accounts for the first level and the loop adds an array for each further
    // one: depth 3 gives {"inputs":[[leaf]]}, with the leaf at depth 3 as the document's own check
    // counts it.
    QJsonValue value = leaf;
    for (int i = 1; i < depth; ++i)
        value = QJsonArray{value};
    return QJsonObject{{QStringLiteral("inputs"), value}};
}

QString fixtureText(const QString &name)
{
    QFile file(QDir(qEnvironmentVariable("DEZ_SOURCE_DIR"))
                   .filePath(QStringLiteral("kelvaro_workspace/core/native_chart/drawings/testdata/") + name));
    // Stops the whole run, since there is no text to return and the checks on it would mean
    // nothing.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture missing");
    return QString::fromUtf8(file.readAll());
}
} // namespace

class ChartDocumentTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bounds_data()
    {
        QTest::addColumn<int>("drawingCount");
        QTest::addColumn<int>("studyCount");
        QTest::addColumn<QString>("sentence");
        const QString bounded = QStringLiteral("Invalid owner-scoped bounded chart layout");
        // Both counts sit exactly on their limits here. The next two rows go one past a single
        // limit and leave the other count at 0, so the refusal has one possible cause.
        QTest::newRow("1000 drawings, 20 studies") << 1000 << 20 << "accepted";
        QTest::newRow("1001 drawings") << 1001 << 0 << bounded;
        QTest::newRow("21 studies") << 0 << 21 << bounded;
    }
    void bounds()
    {
        QFETCH(int, drawingCount);
        QFETCH(int, studyCount);
        QFETCH(QString, sentence);
        // The studies are all equal, which also shows that only drawings have to differ from one
        // another.
        const QList<OrderedJson> studies(studyCount, OrderedJson{{QStringLiteral("name"), QStringLiteral("EMA")}});
        QCOMPARE(failureOf([&] { document(drawings(drawingCount), studies); }), sentence);
    }

    void refusedLayouts_data()
    {
        QTest::addColumn<QJsonObject>("study");
        QTest::addColumn<bool>("twinDrawings");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("sentence");
        // One key more than an object may hold. The values are plain integers, so nothing but the
        // count can be refused.
        QJsonObject wide;
        for (int i = 0; i < 1001; ++i)
            wide.insert(QString::number(i), i);
        // 24 is the deepest level allowed; the next row goes one level further with the same leaf.
        QTest::newRow("depth 24") << nested(24, 1) << false << kOwner << "accepted";
        QTest::newRow("depth 25") << nested(25, 1) << false << kOwner << "Chart settings nesting exceeds bound";
        QTest::newRow("1001 items") << QJsonObject{{QStringLiteral("l"), QJsonArray::fromVariantList(QVariantList(1001, 1))}}
                                    << false << kOwner << "Chart settings exceed bound";
        QTest::newRow("1001 keys") << wide << false << kOwner << "Chart settings exceed bound";
        // The value sits three levels down, so the check has to reach inside nested arrays to find
        // it.
        QTest::newRow("NaN") << nested(3, QJsonValue(std::nan(""))) << false << kOwner << "Chart settings must be finite JSON values";
        // The study and the owner are both bad, and the expected sentence shows which check comes
        // first.
        QTest::newRow("study checked first") << nested(25, 1) << false << QString() << "Chart settings nesting exceeds bound";
        QTest::newRow("two drawings, one id") << QJsonObject() << true << kOwner << "Invalid owner-scoped bounded chart layout";
        // A line break is U+000A, below the U+0020 limit for identity text.
        QTest::newRow("owner with a line break") << QJsonObject() << false << "m\n1" << "Invalid owner-scoped bounded chart layout";
    }
    void refusedLayouts()
    {
        QFETCH(QJsonObject, study);
        QFETCH(bool, twinDrawings);
        QFETCH(QString, owner);
        QFETCH(QString, sentence);
        QList<NativeDrawing> list = drawings(2);
        // Copying the whole drawing copies its id, so both entries are d0.
        if (twinDrawings)
            list[1] = list[0];
        QCOMPARE(failureOf([&] {
                     NativeChartDocument(owner, kAccount, kSymbol, kTimeframe, list, {study}, NativeChartAppearance(),
                                         NativeDrawingPalette());
                 }),
                 sentence);
    }

    // A study keeps the order its text wrote its keys in, at every level, through a read and a write.
    void studiesKeepTheOrderTheirTextWrote()
    {
        const QString empty = document(drawings(1)).encode();
        // Guards the replacement below: if this piece were not in the text, nothing would be
        // spliced in and the comparison would pass without testing a study.
        QVERIFY(empty.contains(u"\"studies\":[]"));
        // At each level the keys are out of alphabetical order, so a writer that sorted them would
        // put "alpha" first and fail. The objects sit directly under a key and inside an array,
        // the two cases the encoder rebuilds.
        const QString study = QStringLiteral(R"({"zeta":1,"alpha":{"y":1,"x":[{"q":1,"p":2}]},"mid":true})");
        const QString text = QString(empty).replace(QStringLiteral("\"studies\":[]"), QStringLiteral("\"studies\":[") + study + u']');
        const QString again = NativeChartDocument::decode(text, kAccount, kOwner, kSymbol, kTimeframe).encode();
        QCOMPARE(again, text);
        // Reads the order back from the output by path; /studies/0/alpha/x/0 is the first object
        // in the array "x".
        const JsonKeyOrder written = JsonKeyOrder::read(again.toUtf8());
        QCOMPARE(written.keys(QStringLiteral("/studies/0")), (QStringList{"zeta", "alpha", "mid"}));
        QCOMPARE(written.keys(QStringLiteral("/studies/0/alpha")), (QStringList{"y", "x"}));
        QCOMPARE(written.keys(QStringLiteral("/studies/0/alpha/x/0")), (QStringList{"q", "p"}));
    }

    void encodeDecodeGivesTheSameText()
    {
        const QJsonObject study{{QStringLiteral("name"), QStringLiteral("EMA")},
                                {QStringLiteral("inputs"), QJsonObject{{QStringLiteral("length"), 21}, {QStringLiteral("k"), 1.5}}}};
        for (const bool market : {false, true}) {
            const NativeChartDocument doc = document(drawings(3), {study}, market);
            const QString text = doc.encode();
            // The key must be absent, not merely false, when the mark is off.
            QCOMPARE(text.contains(u"\"marketDrawings\""), market);
            QVERIFY(text.startsWith(u"{\"schema\":1,\"owner\":\"member-1\",\"account\":\"acct-9\",\"symbol\":\"XAU_USD\",\"timeframe\":\"M5\",\"drawings\":[{"));
            QVERIFY(text.contains(u"\"appearance\":{\"appearanceVersion\":2,"));
            // Proves compact output only because none of the strings put into this layout holds a
            // space.
            QVERIFY(!text.contains(u' '));
            const NativeChartDocument back = NativeChartDocument::decode(text, kAccount, kOwner, kSymbol, kTimeframe);
            QCOMPARE(back.encode(), text);
            QCOMPARE(back.marketDrawings(), market);
            // Compares values alone, since QJsonObject equality does not depend on the order in
            // which keys were written.
            QCOMPARE(back.studies().first(), study);
        }
        // Two documents built separately from equal parts must give the same text.
        QCOMPARE(document(drawings(2)).encode(), document(drawings(2)).encode());
        // The new list replaces the old one: 2 drawings become 1, not 3.
        QCOMPARE(document(drawings(2)).withDrawings(drawings(1)).drawings().size(), 1);
    }

    void foreignOrBrokenTextsFail_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("sentence");
        const QString foreign = QStringLiteral("Native chart owner or schema differs");
        QTest::newRow("other timeframe") << "timeframe" << QJsonValue(QStringLiteral("M15")) << foreign;
        QTest::newRow("schema 2") << "schema" << QJsonValue(2) << foreign;
        QTest::newRow("other owner") << "owner" << QJsonValue(QStringLiteral("member-2")) << foreign;
        QTest::newRow("drawings not a list") << "drawings" << QJsonValue(QJsonObject()) << foreign;
        QTest::newRow("study not an object") << "studies" << QJsonValue(QJsonArray{1}) << foreign;
        // This value is an array, so it passes the layout's own check and fails in the drawing
        // reader, with that reader's sentence. The palette row likewise gets past the layout
        // check.
        QTest::newRow("bad drawing") << "drawings" << QJsonValue(QJsonArray{QJsonObject{{QStringLiteral("id"), 1}}})
                                     << "Drawing schema differs";
        QTest::newRow("bad palette") << "drawingPalette" << QJsonValue(QJsonObject{{QStringLiteral("favorites"), 1}})
                                     << "Invalid drawing toolbar preferences";
    }
    void foreignOrBrokenTextsFail()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, sentence);
        // Going through QJsonDocument sorts the keys and adds indentation. decode looks keys up by
        // name, so only the replaced value can cause the refusal.
        QJsonObject map = QJsonDocument::fromJson(document(drawings(1)).encode().toUtf8()).object();
        map.insert(key, value);
        const QString text = QString::fromUtf8(QJsonDocument(map).toJson());
        QCOMPARE(failureOf([&] { NativeChartDocument::decode(text, kAccount, kOwner, kSymbol, kTimeframe); }), sentence);
    }

    void markAndSizeBounds()
    {
        QJsonObject map = QJsonDocument::fromJson(document(drawings(1)).encode().toUtf8()).object();
        // A string in place of the boolean must leave the layout unmarked, not make it fail.
        map.insert(QStringLiteral("marketDrawings"), QStringLiteral("true"));
        map.insert(QStringLiteral("schema"), 1.0);
        const NativeChartDocument unmarked = NativeChartDocument::decode(QString::fromUtf8(QJsonDocument(map).toJson()),
                                                                         kAccount, kOwner, kSymbol, kTimeframe);
        QVERIFY(!unmarked.marketDrawings());

        // Removes the closing brace, adds a long extra key and closes the object again. The text
        // is still valid JSON, so its size is the only ground for refusal.
        const QString oversize = document({}).encode().chopped(1) + u",\"pad\":\"" + QString(2000000, u'x') + u"\"}";
        QCOMPARE(failureOf([&] { NativeChartDocument::decode(oversize, kAccount, kOwner, kSymbol, kTimeframe); }),
                 QStringLiteral("Native layout exceeds storage bound"));
        // The text ends where a value is due, so parsing fails before any key is compared.
        QVERIFY_THROWS_EXCEPTION(FormatError, NativeChartDocument::decode(QStringLiteral("{\"schema\":"), kAccount, kOwner, kSymbol, kTimeframe));
    }

    void retiredFavouriteKeepsTheLayout()
    {
        // Written by a version that offered more tools: the layout still opens, without those favourites.
        const NativeChartDocument doc = NativeChartDocument::decode(
            fixtureText(QStringLiteral("layout_with_retired_favourite.json")), kAccount, kOwner, kSymbol, kTimeframe);
        // Favourites that are no longer known are dropped one by one, unlike a "favorites" of the
        // wrong kind, which is refused as a whole.
        QCOMPARE(doc.drawingPalette().favorites(), (QStringList{QStringLiteral("trend_line"), QStringLiteral("rectangle")}));
        QVERIFY(doc.drawingPalette().magnet());
        QCOMPARE(doc.drawings().first().anchors().first().price, 2318.25);
        QCOMPARE(doc.appearance().appearanceVersion(), 1); // none stored: the legacy look
        QCOMPARE(doc.studies().size(), 1);
    }
};

// The class has Q_OBJECT in a .cpp file, so the generated moc code has to be included here, after
// the class is defined.
DEZ_TEST_GUILESS_MAIN(ChartDocumentTest)
#include "chart_document_test.moc"
