/*
 * Checks the stored form of a chart appearance: which defaults apply, which settings are derived
 * from others, what JSON is written and which input is refused. Values are read from JSON texts or
 * built from Settings, written back and compared, and refusals are compared by their exact
 * sentence. Company visibility travels beside the appearance as a separate argument and is not
 * part of its JSON, so it has its own reading test at the end. A missing version means version 1,
 * which is why many texts name version 2 explicitly.
 */
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/chart_appearance.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {
// JSON written with single quotes, to keep the tables readable.
QJsonObject json(const char *text)
{
    // Bad JSON becomes an empty object, which reads successfully as legacy, so a mistyped refusal
    // row fails with an empty sentence.
    return QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).object();
}

// Reads for the exception alone and discards the appearance. An empty result means the value was
// accepted.
QString readFailure(const QJsonValue &value)
{
    try {
        NativeChartAppearance::read(value);
    } catch (const FormatError &e) {
        return e.sentence();
    }
    return QString();
}

// The object is taken by value, so several rows can extend the same base without affecting one
// another. A key already present is replaced.
QJsonObject withKey(QJsonObject o, const QString &key, const QJsonValue &value)
{
    o.insert(key, value);
    return o;
}
} // namespace

class ChartAppearanceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultsAndDerivedSettings()
    {
        const NativeChartAppearance a;
        // A default-constructed appearance is version 2, whereas reading an empty object gives
        // version 1.
        QCOMPARE(a.appearanceVersion(), 2);
        QCOMPARE(a.gradientTop(), QStringLiteral("#ffffff"));
        QCOMPARE(a.bullWickColor(), QStringLiteral("#089981"));
        QCOMPARE(a.bearBorderColor(), QStringLiteral("#f23645"));
        QVERIFY(a.showSymbolValue());
        QCOMPARE(a.horizontalGridColor(), QStringLiteral("#2e2e2e33"));
        QCOMPARE(a.timezone(), QStringLiteral("Asia/Phnom_Penh"));
        QCOMPARE(a.companyVisibility(), NativeCompanyVisibility{});

        // Settings left unset are filled from related ones: the vertical grid colour comes from
        // gridColor and gradientTop from background. The odd colours make it visible which source
        // was used.
        NativeChartAppearance::Settings s;
        s.gridColor = QStringLiteral("#112233");
        s.background = QStringLiteral("#445566");
        s.bullColor = QStringLiteral("#000000");
        const NativeChartAppearance derived(s);
        QCOMPARE(derived.verticalGridColor(), QStringLiteral("#112233"));
        QCOMPARE(derived.gradientTop(), QStringLiteral("#445566"));
        QCOMPARE(derived.bullWickColor(), QStringLiteral("#089981")); // version 2 ignores bullColor

        const NativeChartAppearance legacy = NativeChartAppearance::legacy();
        QCOMPARE(legacy.appearanceVersion(), 1);
        // In version 1 both wicks fall back to the shared wick colour, not to the body colours as
        // one might expect.
        QCOMPARE(legacy.bullWickColor(), QStringLiteral("#64748b"));
        QCOMPARE(legacy.horizontalGridColor(), QStringLiteral("#94a3b8"));
        QCOMPARE(legacy.backgroundBottom(), QStringLiteral("#f1f5fa"));
        QCOMPARE(legacy.dateFormat(), QStringLiteral("legacy"));
        QVERIFY(legacy.showSymbolValue()); // follows lastPriceLine
    }

    void jsonHasEveryKeyInOrder()
    {
        const QJsonObject o = NativeChartAppearance().toJson();
        // The two counts and the lookup loop belong together: a setting added to the writer but
        // not to jsonKeys(), or the other way round, breaks one of them.
        QCOMPARE(o.size(), 87);
        QCOMPARE(NativeChartAppearance::jsonKeys().size(), 87);
        // QJsonObject sorts its keys, so the order can be checked on the key list alone; the two
        // ends stand in for the whole.
        QCOMPARE(NativeChartAppearance::jsonKeys().first(), QStringLiteral("appearanceVersion"));
        QCOMPARE(NativeChartAppearance::jsonKeys().last(), QStringLiteral("wheel"));
        for (const QString &key : NativeChartAppearance::jsonKeys())
            QVERIFY2(o.contains(key), qPrintable(key));
        // A missing key would give an undefined value, for which isNull() is false. These lines
        // therefore prove that unset optionals are written as explicit nulls.
        QVERIFY(o.value(u"priceToBarRatio").isNull());
        QVERIFY(o.value(u"symbolLineColor").isNull());
        QVERIFY(!o.contains(u"companyVisibility"));
    }

    void emptyObjectIsLegacyAndVersionTwoIsDefault()
    {
        // An absent version key selects version 1, so older stored objects without it keep their
        // look.
        QCOMPARE(NativeChartAppearance::read(QJsonObject()), NativeChartAppearance::legacy());
        // A JSON null counts as nothing stored and is treated like an empty object, while a list
        // or a text is refused.
        QCOMPARE(NativeChartAppearance::read(QJsonValue(QJsonValue::Null)), NativeChartAppearance::legacy());
        QCOMPARE(NativeChartAppearance::read(json("{'appearanceVersion':2}")), NativeChartAppearance());
    }

    void roundTripsThroughText_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        // These rows contain the nulls written for unset optionals, so reading has to accept null
        // for those two keys.
        QTest::newRow("default") << NativeChartAppearance().toJson();
        QTest::newRow("legacy") << NativeChartAppearance::legacy().toJson();
        // Covers optional values, a fraction, the non-zone word for the timezone and a repeated
        // override, which reading reduces before the first comparison.
        QTest::newRow("edited") << json("{'appearanceVersion':2,'colorOverrides':['textColor','background','textColor'],'priceToBarRatio':0.5,'lockPriceToBarRatio':true,'symbolLineColor':'#ff000080','textSize':12.5,'timezone':'exchange','dateFormat':'legacy','pricePrecision':'1/32'}");
    }
    void roundTripsThroughText()
    {
        QFETCH(QJsonObject, stored);
        // The JSON does not carry the visibility, so it is handed to both reads; omitting it from
        // the second would make the results differ.
        const NativeCompanyVisibility visibility{true, false, false, true, true};
        const NativeChartAppearance a = NativeChartAppearance::read(stored, visibility);
        // Going through bytes and not just through a QJsonObject also checks that numbers and text
        // survive being printed and parsed.
        const QByteArray text = QJsonDocument(a.toJson()).toJson(QJsonDocument::Compact);
        const NativeChartAppearance back = NativeChartAppearance::read(QJsonDocument::fromJson(text).object(), visibility);
        // The comparison is with the first appearance, not with the stored object, because reading
        // may already have sorted the overrides and filled in defaults.
        QCOMPARE(back, a);
        QCOMPARE(back.companyVisibility(), visibility);
    }

    void overridesAreASet()
    {
        const auto a = NativeChartAppearance::read(json("{'appearanceVersion':2,'colorOverrides':['textColor','background','textColor']}"));
        // Three entries become two, in alphabetical order, so two lists with the same roles
        // compare equal whatever their order. The outer parentheses keep the comma inside the
        // braces from splitting the macro's arguments.
        QCOMPARE(a.colorOverrides(), (QStringList{QStringLiteral("background"), QStringLiteral("textColor")}));
        QCOMPARE(a.toJson().value(u"colorOverrides").toArray().size(), 2);
    }

    void derivedSettingsComeFromTheStoredValue()
    {
        // One stored wick colour supplies both directions when neither has its own.
        const auto v1 = NativeChartAppearance::read(json("{'wickColor':'#123456'}"));
        QCOMPARE(v1.bullWickColor(), QStringLiteral("#123456"));
        QCOMPARE(v1.bearWickColor(), QStringLiteral("#123456"));
        const auto v2 = NativeChartAppearance::read(json("{'appearanceVersion':2,'bullColor':'#000000'}"));
        QCOMPARE(v2.bullWickColor(), QStringLiteral("#089981"));
        // In version 1 the symbol value follows the last price line unless it is stored itself.
        const auto lastPrice = NativeChartAppearance::read(json("{'lastPriceLine':false}"));
        QVERIFY(!lastPrice.showSymbolValue());
    }

    // Refusals fall into groups with one sentence each: wrong container, unknown version, wrong
    // key or JSON type, and a well-typed value outside its range or list. The rows fix which group
    // a mistake belongs to.
    void readRefusals_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("sentence");
        const QString field = QStringLiteral("Invalid chart appearance field.");
        const QString values = QStringLiteral("Review chart appearance values.");
        const QString version = QStringLiteral("Unknown chart appearance version.");
        const QJsonObject v2 = json("{'appearanceVersion':2}");
        QTest::newRow("list") << QJsonValue(QJsonArray()) << "Invalid chart appearance.";
        QTest::newRow("text") << QJsonValue(QStringLiteral("dark")) << "Invalid chart appearance.";
        QTest::newRow("version 3") << QJsonValue(json("{'appearanceVersion':3}")) << version;
        // A version given as text is reported as an unknown version, while a null version further
        // down is reported as a bad field.
        QTest::newRow("version as text") << QJsonValue(json("{'appearanceVersion':'2'}")) << version;
        QTest::newRow("version as real") << QJsonValue(QJsonObject{{QStringLiteral("appearanceVersion"), 1.5}})
                                         << version;
        QTest::newRow("version null") << QJsonValue(json("{'appearanceVersion':null}")) << field;
        // The value does not matter here; the key alone causes the refusal.
        QTest::newRow("unknown key") << QJsonValue(withKey(v2, QStringLiteral("fontFamily"), 1)) << field;
        QTest::newRow("company visibility inside")
            << QJsonValue(withKey(v2, QStringLiteral("companyVisibility"), QJsonObject())) << field;
        // Flags and numbers are not converted: 1 is no true, and a quoted 12 in the next row is no
        // number.
        QTest::newRow("flag as number") << QJsonValue(withKey(v2, QStringLiteral("showVolume"), 1)) << field;
        QTest::newRow("number as text") << QJsonValue(withKey(v2, QStringLiteral("textSize"), QStringLiteral("12")))
                                        << field;
        // Null is allowed for the optional settings, but an ordinary colour has to be a text.
        QTest::newRow("null colour") << QJsonValue(withKey(v2, QStringLiteral("background"), QJsonValue::Null))
                                     << field;
        QTest::newRow("ratio as text")
            << QJsonValue(withKey(v2, QStringLiteral("priceToBarRatio"), QStringLiteral("1"))) << field;
        QTest::newRow("line colour as number") << QJsonValue(withKey(v2, QStringLiteral("symbolLineColor"), 3)) << field;
        // The limit applies to the list as stored. Twelve equal entries would shrink to one after
        // removing repeats, yet they are refused.
        QTest::newRow("twelve overrides, even repeated")
            << QJsonValue(withKey(v2, QStringLiteral("colorOverrides"),
                                  QJsonArray::fromStringList(QStringList(12, QStringLiteral("background")))))
            << field;
        // A wrong element type is a field error, while a text naming a setting that is not a
        // canvas role is a value error in the next row.
        QTest::newRow("override not a text")
            << QJsonValue(withKey(v2, QStringLiteral("colorOverrides"), QJsonArray{1})) << field;
        QTest::newRow("override not a role")
            << QJsonValue(withKey(v2, QStringLiteral("colorOverrides"), QJsonArray{QStringLiteral("bullColor")}))
            << values;
        // Each margin is acceptable alone; the sum of 0.95 is what fails. A sum of 0.94 passes in
        // the accepted cases below.
        QTest::newRow("margins sum to 0.95")
            << QJsonValue(json("{'appearanceVersion':2,'marginTop':0.5,'marginBottom':0.45}")) << values;
        QTest::newRow("negative margin") << QJsonValue(json("{'appearanceVersion':2,'marginTop':-0.01}")) << values;
        // The limit depends on the mode: 150 is too much as a percentage, but it is accepted below
        // when no mode is given.
        QTest::newRow("percentage margin 150")
            << QJsonValue(json("{'appearanceVersion':2,'rightMarginMode':'percentage','rightMargin':150}"))
            << values;
        QTest::newRow("margin above 5000") << QJsonValue(json("{'appearanceVersion':2,'rightMargin':5001}"))
                                           << values;
        // Locking needs a ratio to lock to, so the flag is refused while priceToBarRatio is unset.
        QTest::newRow("lock without ratio") << QJsonValue(json("{'appearanceVersion':2,'lockPriceToBarRatio':true}"))
                                            << values;
        // The ratio has to be above zero. The upper limit of 1e12 is itself allowed, as the
        // accepted cases show.
        QTest::newRow("ratio 0") << QJsonValue(json("{'appearanceVersion':2,'priceToBarRatio':0}")) << values;
        QTest::newRow("ratio above 1e12") << QJsonValue(json("{'appearanceVersion':2,'priceToBarRatio':2e12}"))
                                          << values;
        QTest::newRow("bad colour") << QJsonValue(json("{'appearanceVersion':2,'gridColor':'red'}")) << values;
        QTest::newRow("bad line colour") << QJsonValue(json("{'appearanceVersion':2,'symbolLineColor':'#12'}"))
                                         << values;
        // A four-digit colour is refused in a stored setting, although NativeChartColor::fromCss()
        // would expand it. The key is one that is otherwise derived, so a given value is checked
        // as well.
        QTest::newRow("bad derived colour") << QJsonValue(json("{'bullWickColor':'#1234'}")) << values;
        QTest::newRow("unknown zone") << QJsonValue(json("{'timezone':'Mars/Base'}")) << values;
        // The text describes an offset from UTC and is refused, since a zone name is required.
        QTest::newRow("offset name is no zone") << QJsonValue(json("{'timezone':'UTC+07:00'}")) << values;
        QTest::newRow("unknown precision") << QJsonValue(json("{'pricePrecision':'16'}")) << values;
        QTest::newRow("unknown date format") << QJsonValue(json("{'dateFormat':'yyyy'}")) << values;
        QTest::newRow("unknown theme") << QJsonValue(json("{'theme':'blue'}")) << values;
        QTest::newRow("line style") << QJsonValue(json("{'crosshairStyle':'wavy'}")) << values;
        QTest::newRow("line width") << QJsonValue(json("{'sessionBreakWidth':4.5}")) << values;
        QTest::newRow("text size") << QJsonValue(json("{'textSize':7}")) << values;
        QTest::newRow("grid opacity") << QJsonValue(json("{'gridOpacity':1.1}")) << values;
    }
    void readRefusals()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, sentence);
        // A wrongly accepted value yields an empty sentence and fails here just like a wrong
        // sentence.
        QCOMPARE(readFailure(value), sentence);
    }

    void acceptedEdges()
    {
        // 0.5 + 0.44 = 0.94 lies just under the refused sum of 0.95.
        const auto margins = NativeChartAppearance::read(json("{'appearanceVersion':2,'marginTop':0.5,'marginBottom':0.44}"));
        QCOMPARE(margins.marginBottom(), 0.44);
        QCOMPARE(NativeChartAppearance::read(json("{'rightMargin':150}")).rightMargin(), 150.0);
        // A whole number in the JSON is fine for a real setting.
        QCOMPARE(NativeChartAppearance::read(json("{'textSize':12}")).textSize(), 12.0);
        // Lock and ratio are given together, which satisfies the dependency, and the ratio sits
        // exactly on its upper limit.
        const auto ratio = NativeChartAppearance::read(json("{'lockPriceToBarRatio':true,'priceToBarRatio':1e12}"));
        QCOMPARE(ratio.priceToBarRatio(), std::optional<double>(1e12));
        QCOMPARE(NativeChartAppearance::read(json("{'timezone':'exchange','dateFormat':'legacy'}")).timezone(),
                 QStringLiteral("exchange"));
        QCOMPARE(NativeChartAppearance::read(json("{'timezone':'US/Eastern'}")).timezone(),
                 QStringLiteral("US/Eastern")); // database links count as zone names
    }

    void constructorChecks()
    {
        NativeChartAppearance::Settings s;
        // The constructor checks values as well, so settings filled in code meet the same refusal
        // as stored ones.
        s.appearanceVersion = 3;
        QVERIFY_THROWS_EXCEPTION(FormatError, NativeChartAppearance{s});
        // Start again from valid defaults, or the bad version would still cause the throw and hide
        // the next check.
        s = {};
        // NaN compares false with both limits, so a plain below-or-above test would let it
        // through; it needs to be caught explicitly.
        s.symbolLineWidth = std::numeric_limits<double>::quiet_NaN();
        QVERIFY_THROWS_EXCEPTION(FormatError, NativeChartAppearance{s});
    }

    // In rows with valid set to false the last two columns are fillers, as the read throws before
    // they are compared.
    void companyVisibility_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("structure");
        QTest::addColumn<bool>("priorDay");
        // Nothing stored gives the defaults, with structure off and priorDay on. The next two rows
        // change one flag and expect the other to keep its default.
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << true << false << true;
        QTest::newRow("structure only") << QJsonValue(json("{'structure':true}")) << true << true << true;
        QTest::newRow("prior day off") << QJsonValue(json("{'priorDay':false}")) << true << false << false;
        QTest::newRow("structure as text") << QJsonValue(json("{'structure':'true'}")) << false << false << false;
        // An unknown key spoils the whole object, even beside a correct one.
        QTest::newRow("sixth key") << QJsonValue(json("{'structure':true,'volume':true}")) << false << false << false;
        QTest::newRow("list") << QJsonValue(QJsonArray()) << false << false << false;
    }
    void companyVisibility()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, valid);
        QFETCH(bool, structure);
        QFETCH(bool, priorDay);
        // Both outcomes check the valid column: returning normally fails for a bad row, and
        // throwing fails for a good one.
        try {
            const auto v = NativeCompanyVisibility::read(value);
            QVERIFY(valid);
            QCOMPARE(v.structure, structure);
            QCOMPARE(v.priorDay, priorDay);
            // Writing and reading again has to give the same flags, including those the row did
            // not mention.
            QCOMPARE(NativeCompanyVisibility::read(v.toJson()), v);
        } catch (const FormatError &e) {
            QVERIFY(!valid);
            QCOMPARE(e.sentence(), QStringLiteral("Invalid company display preference."));
        }
    }
};

DEZ_TEST_GUILESS_MAIN(ChartAppearanceTest)
#include "chart_appearance_test.moc"
