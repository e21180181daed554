/*
 * Checks how stored layouts are read, how settings are written, and how views are set and
 * recognised. Most tests feed a small JSON text through restore() on a new object and compare
 * single fields; the table-driven ones take their rows from a slot with the same name ending in
 * _data. The rest edit an object directly and look at the JSON it writes or the view name it
 * reports.
 */
#include "kelvaro_workspace/core/order_flow/flow_settings.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez::flow;

namespace {
// Text that does not parse gives an empty object, so a typo in a literal would silently test the
// defaults of an empty layout.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

FlowSettings restored(const QJsonObject &stored)
{
    FlowSettings s;
    s.restore(stored);
    return s;
}
} // namespace

// Qt Test finds the private slots through the meta-object and runs each as a test, except the
// _data slots, which it calls first to fill the table.
class FlowSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newObjectAndEmptyLayoutAreTheHuntDefaults()
    {
        const FlowSettings fresh;
        QCOMPARE(fresh.view(), QStringLiteral("Hunt"));
        const FlowSettings empty = restored({});
        QCOMPARE(empty.rightWidth, 300.0); // 235 for a missing key, raised by the Hunt view
        // Compares every field, so a default in the struct and the value restore() gives for a
        // missing key must be changed together.
        QVERIFY(empty == fresh);
    }

    // Each value in a row must have exactly the type of its column, which is why the expected
    // numbers carry the LL suffix: a plain int would not match qint64.
    void integersAndTimeframesAreBounded_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("field");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("timeframe not allowed") << QByteArray(R"({"timeframe":2000})") << "timeframe" << 5000LL;
        QTest::newRow("timeframe allowed") << QByteArray(R"({"timeframe":900000})") << "timeframe" << 900000LL;
        // The text "60000" is refused as a timeframe, while the text "5" is accepted for
        // minQuantity below: timeframes take real JSON numbers only.
        QTest::newRow("timeframe as text") << QByteArray(R"({"timeframe":"60000"})") << "timeframe" << 5000LL;
        // Beyond every qint64: no timeframe, and no conversion that overflows.
        QTest::newRow("timeframe huge") << QByteArray(R"({"timeframe":5.00033e+35})") << "timeframe" << 5000LL;
        QTest::newRow("group zero") << QByteArray(R"({"group":0})") << "group" << 1LL;
        QTest::newRow("group null") << QByteArray(R"({"group":null})") << "group" << 1LL;
        QTest::newRow("group missing") << QByteArray(R"({})") << "group" << 10LL;
        QTest::newRow("group truncated") << QByteArray(R"({"group":7.9})") << "group" << 7LL;
        QTest::newRow("group huge") << QByteArray(R"({"group":1e300})") << "group" << 10000LL;
        QTest::newRow("minQuantity text") << QByteArray(R"({"minQuantity":"5"})") << "minQuantity" << 5LL;
        // 61000 is close to an allowed timeframe but is not rounded to it. The result is the
        // fallback of secondaryB, which happens to be 60000.
        QTest::newRow("secondaryB bad") << QByteArray(R"({"secondaryB":61000})") << "secondaryB" << 60000LL;
        QTest::newRow("colour below opaque") << QByteArray(R"({"buyColor":16})") << "buyColor" << 0xFF000000LL;
    }

    void integersAndTimeframesAreBounded()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, field);
        QFETCH(qint64, expected);
        const FlowSettings s = restored(QJsonDocument::fromJson(stored).object());
        // The last branch takes any name not listed, so a row for another field needs its own
        // branch here or it would be compared with buyColor.
        const qint64 actual = field == u"timeframe" ? s.timeframe
            : field == u"group"                     ? s.group
            : field == u"minQuantity"               ? s.minQuantity
            : field == u"secondaryB"                ? s.secondaryB
                                                    : s.buyColor;
        QCOMPARE(actual, expected);
    }

    // The layout carries view 4 on purpose. Without it the Hunt view would be applied at the end
    // and mode would read "heatmap", not "footprint".
    void realsAndTextsFallBack()
    {
        const FlowSettings s = restored(parse(
            R"({"barWidth":200,"fontSize":"12.5","intensity":"x","mode":"footprint","numbers":"weird","timezone":7,)"
            R"("profile":"visible","preset":"Intraday","view":4})"));
        QCOMPARE(s.barWidth, 180.0);
        QCOMPARE(s.fontSize, 12.5);
        QCOMPARE(s.intensity, 0.1); // a present value that is not a number reads 0, then the bound
        QCOMPARE(s.mode, QStringLiteral("footprint"));
        QCOMPARE(s.numbers, QStringLiteral("bidAsk"));
        QCOMPARE(s.timezone, QStringLiteral("local"));
        QCOMPARE(s.profile, QStringLiteral("visible"));
        QCOMPARE(s.levelTimeframes, (QList<qint64>{900000, 3600000})); // missing list: the preset's pair
    }

    // Covers both directions: the text "5" is read as a number and goes out as text again, in the
    // chart's document and in the server request.
    void minQuantityIsWrittenAsText()
    {
        const FlowSettings s = restored(parse(R"({"minQuantity":"5"})"));
        QCOMPARE(s.toJson().value(QStringLiteral("minQuantity")), QJsonValue(QStringLiteral("5")));
        QCOMPARE(s.serverOptions().value(QStringLiteral("minQuantity")), QJsonValue(QStringLiteral("5")));
    }

    void largeTradeOfOlderLayouts_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<double>("largeTrade");
        QTest::addColumn<bool>("sound");
        // Without the mark, 5 is taken for the old default and becomes 20, and the stored sound is
        // dropped even though it is true.
        QTest::newRow("older scheme, old default") << QByteArray(R"({"largeTrade":5,"largeTradeSound":true})") << 20.0 << false;
        QTest::newRow("current scheme keeps 5") << QByteArray(R"({"alertSettings":2,"largeTrade":5,"largeTradeSound":true})") << 5.0 << true;
        // 5000 is cut to the bound 1000. The sound key is absent, which reads as off under the
        // current scheme too.
        QTest::newRow("current scheme, over bound") << QByteArray(R"({"alertSettings":2,"largeTrade":5000})") << 1000.0 << false;
    }

    void largeTradeOfOlderLayouts()
    {
        QFETCH(QByteArray, stored);
        QFETCH(double, largeTrade);
        QFETCH(bool, sound);
        const FlowSettings s = restored(QJsonDocument::fromJson(stored).object());
        QCOMPARE(s.largeTrade, largeTrade);
        QCOMPARE(s.largeTradeSound, sound);
    }

    void viewSchemeDecidesTheToggles()
    {
        // The same toggles are read under two view marks, so any difference between the results
        // comes from the mark alone.
        const QByteArray toggles = R"("vwap":true,"ladder":true,"tape":false,"hunt":false,"mode":"footprint")";
        const FlowSettings old = restored(QJsonDocument::fromJson("{\"view\":3," + toggles + "}").object());
        QCOMPARE(old.view(), QStringLiteral("Hunt"));
        QVERIFY(old.hunt);
        const FlowSettings current = restored(QJsonDocument::fromJson("{\"view\":4," + toggles + "}").object());
        QVERIFY(current.vwap && current.ladder && !current.tape && !current.hunt);
        QCOMPARE(current.mode, QStringLiteral("footprint"));
        // No named view uses the footprint mode, so these toggles cannot match one.
        QCOMPARE(current.view(), QStringLiteral("Custom"));
    }

    void levelTimeframes_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QList<qint64>>("expected");
        // 60000 is a valid chart timeframe but not a level timeframe, so it is dropped along with
        // the repeated 900000.
        QTest::newRow("duplicates and foreign") << QByteArray(R"({"levelTimeframes":[900000,900000,60000]})")
                                                << QList<qint64>{900000};
        // Only three of the four are distinct, yet the list is refused as a whole, because the
        // count is taken before duplicates go.
        QTest::newRow("four elements") << QByteArray(R"({"levelTimeframes":[300000,900000,3600000,300000]})")
                                       << QList<qint64>{300000, 900000};
        // A text is not a number here, so the only element is skipped. The list was an array of
        // valid length, so it stays empty instead of taking the preset's pair.
        QTest::newRow("may be empty") << QByteArray(R"({"levelTimeframes":["300000"]})") << QList<qint64>{};
        QTest::newRow("not a list") << QByteArray(R"({"levelTimeframes":5})") << QList<qint64>{300000, 900000};
        QTest::newRow("huge") << QByteArray(R"({"levelTimeframes":[1e300,-1e300,900000]})") << QList<qint64>{900000};
        QTest::newRow("order kept") << QByteArray(R"({"levelTimeframes":[3600000,300000]})")
                                    << QList<qint64>{3600000, 300000};
    }

    void levelTimeframes()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QList<qint64>, expected);
        QCOMPARE(restored(QJsonDocument::fromJson(stored).object()).levelTimeframes, expected);
    }

    void namedViews()
    {
        FlowSettings s;
        s.applyView(QStringLiteral("Full"));
        QCOMPARE(s.view(), QStringLiteral("Full"));
        QCOMPARE(s.mode, QStringLiteral("combined"));
        // nakedPoc is not part of the comparison, so the view keeps its name; vwap is part of it,
        // and switching that off gives "Custom".
        s.nakedPoc = true;
        QCOMPARE(s.view(), QStringLiteral("Full"));
        s.vwap = false;
        QCOMPARE(s.view(), QStringLiteral("Custom"));
        // The views are applied one after another to the same object: each sets all the compared
        // toggles, so nothing of the view before it shows through.
        for (const QString &name : {QStringLiteral("Hunt"), QStringLiteral("Simple"), QStringLiteral("Scalper")}) {
            s.applyView(name);
            QCOMPARE(s.view(), name);
        }
        s.applyView(QStringLiteral("Anything"));
        QCOMPARE(s.view(), QStringLiteral("Scalper"));
        QVERIFY(!s.nakedPoc);
    }

    // The values differ from the defaults and lie within the bounds of restore(), so a key that is
    // not written or not read back makes the comparison fail. The Full view also shows that the
    // view mark was written, as Hunt would replace it otherwise.
    void storedLayoutRoundTrips()
    {
        FlowSettings s;
        s.applyView(QStringLiteral("Full"));
        s.preset = QStringLiteral("Intraday");
        s.levelTimeframes = {3600000};
        s.largeTrade = 7.5;
        s.largeTradeSound = true;
        s.rightWidth = 222;
        s.buyColor = 0xFF102030;
        s.minQuantity = 12;
        const dez::OrderedJson stored = s.toStored();
        QCOMPARE(stored.keys().first(), QStringLiteral("timeframe"));
        QCOMPARE(stored.keys().last(), QStringLiteral("setups"));
        QCOMPARE(stored.value(QStringLiteral("levelMode")), QJsonValue(QStringLiteral("intraday")));
        // Through the text, as the file holds it.
        const QJsonObject back = QJsonDocument::fromJson(stored.compactJson()).object();
        QVERIFY(restored(back) == s);
        // A whole real number must keep its decimal in the text, 10.0 and not 10.
        QVERIFY(stored.compactJson().contains(R"("fontSize":10.0)"));
    }

    // Compares the exact text, so the order of the keys, the quotes around minQuantity and the
    // level mode are all fixed by this test.
    void serverOptionsInOrder()
    {
        const FlowSettings s;
        QCOMPARE(QString::fromUtf8(s.serverOptions().compactJson()),
                 QStringLiteral(R"({"protocol":2,"timeframe":5000,"group":10,"ratio":300,"stack":3,"minQuantity":"1",)"
                                R"("valueArea":70,"profile":"session","heatGroup":2,"strongLevels":true,)"
                                R"("levelMode":"scalping","levelTimeframes":[300000,900000]})"));
    }

    void widths()
    {
        FlowSettings s;
        s.setWidthFor(QStringLiteral("heatmap"), 500);
        s.setWidthFor(QStringLiteral("footprint"), 20);
        QCOMPARE(s.widthFor(QStringLiteral("heatmap")), 240.0);
        QCOMPARE(s.widthFor(QStringLiteral("combined")), 20.0);
        s.restore(s.toStored().object());
        // setWidthFor() accepts 20, as its range is 3..240, but restore() holds barWidth to
        // 35..180, so the reloaded width is 35.
        QCOMPARE(s.barWidth, 35.0);
    }
};

// The include that follows brings in the generated meta-object code, which Qt needs here because
// the Q_OBJECT class is declared in a .cpp file.
DEZ_TEST_GUILESS_MAIN(FlowSettingsTest)
#include "flow_settings_test.moc"
