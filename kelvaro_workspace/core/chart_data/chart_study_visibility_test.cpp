/*
 * Checks chartStudyVisibility on small JSON charts, comparing what is left in each list. The
 * overlay rules run as a table: overlays_data supplies one row per case and overlays puts the
 * row's item through both lists that share the rule. The other slots feed whole charts with no
 * preferences, with all of kAllOn, with only some families on, and with per-study choices. The
 * helpers parse and left turn text into objects and result lists into plain strings to compare.
 */
#include "kelvaro_workspace/core/chart_data/chart_study_visibility.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {
// Text that does not parse gives an empty object, so a typing slip in a fixture shows up as
// missing items and not as a parse error.
QJsonObject parse(const QByteArray &text) { return QJsonDocument::fromJson(text).object(); }

// The `field` texts of the items left under `key`.
QStringList left(const QJsonObject &chart, const QString &key, const QString &field)
{
    // An item without the field still adds an entry, an empty string, so the length of the list
    // also checks how many items were kept.
    QStringList out;
    for (const QJsonObject &item : objects(chart.value(key)))
        out.append(textValue(item.value(field), QString()));
    return out;
}

// Holds the flags that must be exactly true. "velmoraEnabled" and "kelvaroEnabled" are left out
// because their absence hides nothing.
const QByteArray kAllOn = R"({"darevidOnChart":true,"darevidEnabled":true,"toolkitOnChart":true,"toolkitEnabled":true,
    "oscillatorOnChart":true,"oscillatorEnabled":true,"sidewayOnChart":true,"sidewayEnabled":true,"tressaneOnChart":true})";
} // namespace

class ChartStudyVisibilityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before overlays and calls that slot once per row. Values are streamed in
    // column order, and QFETCH finds them by column name and type, so a renamed or retyped column
    // has to change in both slots.
    void overlays_data()
    {
        QTest::addColumn<QJsonObject>("overlay");
        QTest::addColumn<QByteArray>("preferences");
        QTest::addColumn<QByteArray>("choices");
        QTest::addColumn<bool>("shown");
        const QByteArray none = "{}";
        const auto item = [](const char *json) { return parse(json); };
        QTest::newRow("darevid, no preferences") << item(R"({"key":"darevidBands:1"})") << none << none << false;
        QTest::newRow("darevid on chart") << item(R"({"key":"darevidBands:1"})") << kAllOn << none << true;
        // One flag of the pair is not enough; "darevidOnChart" is missing here.
        QTest::newRow("darevid, only enabled")
            << item(R"({"key":"darevid"})") << QByteArray(R"({"darevidEnabled":true})") << none << false;
        // The text "true" is not the JSON value true, so the enabled flag does not count although
        // the other one does.
        QTest::newRow("darevid, flag as text")
            << item(R"({"key":"darevid"})") << QByteArray(R"({"darevidEnabled":"true","darevidOnChart":true})") << none
            << false;
        QTest::newRow("toolkit, no preferences") << item(R"({"key":"toolkitVwap"})") << none << none << false;
        QTest::newRow("oscillator, no preferences") << item(R"({"key":"oscillator:rsi"})") << none << none << false;
        // This row and the next are hidden by the sideway test at the top of overlayShown, before
        // any flag is read.
        QTest::newRow("sideway by study, all on") << item(R"({"studyId":"sideway","key":"x"})") << kAllOn << none << false;
        QTest::newRow("sideway by key, all on") << item(R"({"key":"sideway:box"})") << kAllOn << none << false;
        // Without a colon after "sideway" the key passes that first test, then matches the family
        // by prefix and is shown because both sideway flags are on.
        QTest::newRow("sidewayZones, all on") << item(R"({"key":"sidewayZones"})") << kAllOn << none << true;
        QTest::newRow("strategy, no preferences") << item(R"({"key":"strategy:entries"})") << none << none << false;
        // Depends on "tressaneOnChart" alone; no family name is a prefix of "reviewOrders".
        QTest::newRow("reviewOrders, marks on") << item(R"({"key":"reviewOrders"})") << kAllOn << none << true;
        // A missing "kelvaroEnabled" is not a cleared one, so the part stays.
        QTest::newRow("orders, kelvaro missing") << item(R"({"key":"orders:blocks"})") << none << none << true;
        QTest::newRow("orders, kelvaro off")
            << item(R"({"key":"orders:blocks"})") << QByteArray(R"({"kelvaroEnabled":false})") << none << false;
        // A key without a colon is its own part, so "profile" is matched in full.
        QTest::newRow("profile, kelvaro off")
            << item(R"({"key":"profile"})") << QByteArray(R"({"kelvaroEnabled":false})") << none << false;
        QTest::newRow("ordersX is not a kelvaro part")
            << item(R"({"key":"ordersX"})") << QByteArray(R"({"kelvaroEnabled":false})") << none << true;
        QTest::newRow("velmora, missing") << item(R"({"key":"velmoraTrend:a"})") << none << none << true;
        QTest::newRow("velmora, off")
            << item(R"({"key":"velmoraTrend:a"})") << QByteArray(R"({"velmoraEnabled":false})") << none << false;
        // Null is not false, so it hides no more than a missing flag does.
        QTest::newRow("velmora, null")
            << item(R"({"key":"velmora"})") << QByteArray(R"({"velmoraEnabled":null})") << none << true;
        // A study's own overlay skips the family test.
        QTest::newRow("darevid study, no preferences") << item(R"({"studyId":"darevid","key":"darevid:x"})") << none
                                                       << none << true;
        QTest::newRow("darevid hidden") << item(R"({"studyId":"darevid","key":"x"})") << none
                                        << QByteArray(R"({"darevid":{"visible":false}})") << false;
        // The two choices contradict each other on purpose: remove is tested first and decides.
        QTest::newRow("darevid removed") << item(R"({"studyId":"darevid","key":"x"})") << none
                                         << QByteArray(R"({"darevid":{"remove":true,"visible":true}})") << false;
        QTest::newRow("visible as text") << item(R"({"studyId":"darevid","key":"x"})") << none
                                         << QByteArray(R"({"darevid":{"visible":"false"}})") << true;
        // The item has no studyId, so it passes the family test and then takes the choice stored
        // under "".
        QTest::newRow("built-in hidden by the empty id")
            << item(R"({"key":"structure"})") << none << QByteArray(R"({"":{"visible":false}})") << false;
    }
    void overlays()
    {
        QFETCH(QJsonObject, overlay);
        QFETCH(QByteArray, preferences);
        QFETCH(QByteArray, choices);
        QFETCH(bool, shown);
        // The same overlay goes into both lists because both are filtered by one rule; each must
        // end with one item or none.
        const QJsonObject chart{{QStringLiteral("overlays"), QJsonArray{overlay}},
                                {QStringLiteral("customPanels"), QJsonArray{overlay}}};
        // Choices come before preferences in the call, the reverse of the column order. Both are
        // plain QJsonObject, so a swap would still compile.
        const QJsonObject out = chartStudyVisibility(chart, parse(choices), parse(preferences));
        QCOMPARE(out.value(u"overlays").toArray().size(), shown ? 1 : 0);
        QCOMPARE(out.value(u"customPanels").toArray().size(), shown ? 1 : 0);
    }

    void familyListsWithoutPreferences()
    {
        // Each list mixes items that need a flag with items that do not, so an empty preferences
        // object has to separate them.
        const QJsonObject chart = parse(R"({"candles":[1,2],"timeframe":"M5",
            "shapes":[{"group":"sideway"},{"group":"strategy"},{"group":"reviewOrders"},{"group":"structure"}],
            "signals":[{"type":"Sideway · Break","scope":"x"},{"type":"Buy","scope":"Kelvaro Sideway Detector"},
                       {"type":"Strategy entry"},{"type":"Divergence"}],
            "companyPanes":[{"studyId":"oscillator"}],
            "companyTables":[{"id":"toolkit-stats"},{"id":"sideway-range"}],
            "companyBarColors":[{"studyId":"darevid"},{"studyId":"oscillator"}],
            "overlays":[{"key":"darevid"},{"key":"toolkit"},{"key":"oscillator"},{"key":"sidewayZones"},
                        {"key":"structure:bos"},{"key":"velmora"}]})");
        const QJsonObject out = chartStudyVisibility(chart, {}, {});
        QCOMPARE(left(out, QStringLiteral("shapes"), QStringLiteral("group")), QStringList{QStringLiteral("structure")});
        // The first signal falls by its type, the second by its scope although its type is "Buy",
        // and the third because strategy marks are off.
        QCOMPARE(left(out, QStringLiteral("signals"), QStringLiteral("type")), QStringList{QStringLiteral("Divergence")});
        QVERIFY(out.value(u"companyPanes").toArray().isEmpty());
        QVERIFY(out.value(u"companyTables").toArray().isEmpty());
        QVERIFY(out.value(u"companyBarColors").toArray().isEmpty());
        // "sidewayZones" goes here because its flags are missing, not because of its key. The two
        // that stay belong to groups that only an exact false hides.
        QCOMPARE(left(out, QStringLiteral("overlays"), QStringLiteral("key")),
                 (QStringList{QStringLiteral("structure:bos"), QStringLiteral("velmora")}));
        // Other keys come through unchanged; missing lists come back empty.
        QCOMPARE(out.value(u"candles"), chart.value(u"candles"));
        QCOMPARE(out.value(u"timeframe"), chart.value(u"timeframe"));
        // Neither key is in the input, so this shows that the lists are created and not merely
        // filtered.
        for (const auto key : {u"customStudies", u"customPanels"})
            QVERIFY(out.value(key).isArray() && out.value(key).toArray().isEmpty());
    }

    void familyListsWithEverythingOn()
    {
        // With every flag on, what still disappears is what no preference can show: the sideway
        // shapes, signals, panes and bar colours, and "sideway-stats".
        const QJsonObject chart = parse(R"({
            "shapes":[{"group":"sideway"},{"group":"strategy"}],
            "signals":[{"type":"Sideway · Break"},{"type":"Strategy entry"}],
            "companyPanes":[{"studyId":"oscillator"},{"studyId":"sideway"}],
            "companyTables":[{"id":"toolkit-stats"},{"id":"sideway-range"},{"id":"sideway-stats"}],
            "companyBarColors":[{"studyId":"darevid"},{"studyId":"oscillator"},{"studyId":"sideway"}]})");
        const QJsonObject out = chartStudyVisibility(chart, {}, parse(kAllOn));
        QCOMPARE(left(out, QStringLiteral("shapes"), QStringLiteral("group")), QStringList{QStringLiteral("strategy")});
        QCOMPARE(left(out, QStringLiteral("signals"), QStringLiteral("type")), QStringList{QStringLiteral("Strategy entry")});
        QCOMPARE(left(out, QStringLiteral("companyPanes"), QStringLiteral("studyId")), QStringList{QStringLiteral("oscillator")});
        // Two flag pairs are at work here: toolkit keeps the first table and sideway keeps the
        // second.
        QCOMPARE(left(out, QStringLiteral("companyTables"), QStringLiteral("id")),
                 (QStringList{QStringLiteral("toolkit-stats"), QStringLiteral("sideway-range")}));
        QCOMPARE(left(out, QStringLiteral("companyBarColors"), QStringLiteral("studyId")),
                 (QStringList{QStringLiteral("darevid"), QStringLiteral("oscillator")}));
    }

    void barColoursAndTablesFollowTheirOwnFamily()
    {
        const QJsonObject chart = parse(R"({"companyTables":[{"id":"toolkit-stats"},{"id":"sideway-range"}],
            "companyBarColors":[{"studyId":"darevid"},{"studyId":"oscillator"}]})");
        // The toolkit and oscillator flags are absent, so a table or colour judged by the wrong
        // family would change the result: "sideway-range" must stay without toolkit, and the
        // darevid colours without oscillator.
        const QJsonObject darevid = chartStudyVisibility(chart, {}, parse(R"({"darevidOnChart":true,"darevidEnabled":true,
            "sidewayOnChart":true,"sidewayEnabled":true})"));
        QCOMPARE(left(darevid, QStringLiteral("companyBarColors"), QStringLiteral("studyId")),
                 QStringList{QStringLiteral("darevid")});
        QCOMPARE(left(darevid, QStringLiteral("companyTables"), QStringLiteral("id")),
                 QStringList{QStringLiteral("sideway-range")});
    }

    void customStudiesTakeTheMembersChoice()
    {
        // One study for each outcome: "ema" is overwritten, "rsi" is dropped, "macd" gets a null
        // choice, "bands" gains a visible it never had, and the last has no id.
        const QJsonObject chart = parse(R"({"customStudies":[{"id":"ema","visible":true},{"id":"rsi","visible":true},
            {"id":"macd","visible":false},{"id":"bands"},{"visible":true}]})");
        const QJsonObject choices = parse(R"({"ema":{"visible":false},"rsi":{"remove":true},"macd":{"visible":null},
            "bands":{"visible":true},"—":{"visible":false}})");
        const QJsonObject out = chartStudyVisibility(chart, choices, {});
        const QJsonArray studies = out.value(u"customStudies").toArray();
        // Four of five remain in their old order. Dropping "rsi" moves "macd" to index 1 and
        // "bands" to index 2, which the checks below rely on; the empty string stands for the
        // study without an id.
        QCOMPARE(left(out, QStringLiteral("customStudies"), QStringLiteral("id")),
                 (QStringList{QStringLiteral("ema"), QStringLiteral("macd"), QStringLiteral("bands"), QString()}));
        QCOMPARE(studies.at(0).toObject().value(u"visible"), QJsonValue(false));
        QCOMPARE(studies.at(1).toObject().value(u"visible"), QJsonValue(false)); // a null choice keeps the study's own
        QCOMPARE(studies.at(2).toObject().value(u"visible"), QJsonValue(true));
        // A study without an id is looked up under the standard fallback text.
        QCOMPARE(studies.at(3).toObject().value(u"visible"), QJsonValue(false));
        // The input is not changed.
        QCOMPARE(chart.value(u"customStudies").toArray().at(0).toObject().value(u"visible"), QJsonValue(true));
    }
};

// The include after this line pulls in moc's output, which a Q_OBJECT class defined in a .cpp file
// needs in order to link.
DEZ_TEST_GUILESS_MAIN(ChartStudyVisibilityTest)
#include "chart_study_visibility_test.moc"
