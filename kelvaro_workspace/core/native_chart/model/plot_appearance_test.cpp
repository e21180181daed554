/*
 * Pins which values the two look classes accept, which they refuse and how they write themselves
 * to JSON. Plot looks come in two ways: built from Fields, where a bad colour or number throws,
 * and read from a JSON object, where a value of the wrong kind is told apart from one out of
 * range. An accepted plot look is also written and read back, which holds writer and reader to the
 * same keys. Profile looks are built and written but not read.
 */
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/ordered_json.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "kelvaro_workspace/core/native_chart/model/plot_appearance.h"
#include "testing/test_main.h"

#include <QJsonDocument>
#include <QtTest>

#include <limits>

using namespace dez;

namespace {
// Single quotes stand in for double quotes to keep the literals readable, so a text cannot hold an
// apostrophe of its own. A text that fails to parse gives an empty object, not an error.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).object();
}

// Sets the three fields under test and leaves the others at their defaults, so a refusal can only
// come from these three. The text is copied into a QString, so the caller's buffer may be a
// temporary.
NativePlotAppearance::Fields plot(const char *colour, double width, double opacity)
{
    NativePlotAppearance::Fields f;
    f.color = QString::fromLatin1(colour);
    f.width = width;
    f.opacity = opacity;
    return f;
}
} // namespace

class PlotAppearanceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this first and then calls plotBounds() once per row. Each row moves one value
    // away from an accepted look, and both ends of the width range are inclusive.
    void plotBounds_data()
    {
        QTest::addColumn<QString>("colour");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<bool>("valid");
        QTest::newRow("capitals") << "#536AC8" << 1.5 << 1.0 << true;
        QTest::newRow("alpha digits") << "#536ac8ff" << 1.5 << 1.0 << false;
        // A pattern ending in "$" would also match before a final line break; this row demands
        // that the whole string is the colour.
        QTest::newRow("trailing line break") << "#536ac8\n" << 1.5 << 1.0 << false;
        QTest::newRow("width 0.5") << "#536ac8" << 0.5 << 1.0 << true;
        QTest::newRow("width 6") << "#536ac8" << 6.0 << 1.0 << true;
        QTest::newRow("width 0.49") << "#536ac8" << 0.49 << 1.0 << false;
        QTest::newRow("width 6.01") << "#536ac8" << 6.01 << 1.0 << false;
        // NaN compares false with both limits, so a test written as "below 0.5 or above 6" would
        // let it through.
        QTest::newRow("width NaN") << "#536ac8" << std::numeric_limits<double>::quiet_NaN() << 1.0 << false;
        QTest::newRow("opacity 0") << "#536ac8" << 1.5 << 0.0 << true;
        QTest::newRow("opacity above 1") << "#536ac8" << 1.5 << 1.01 << false;
    }
    void plotBounds()
    {
        QFETCH(QString, colour);
        QFETCH(double, width);
        QFETCH(double, opacity);
        QFETCH(bool, valid);
        try {
            const NativePlotAppearance p(plot(colour.toLatin1().constData(), width, opacity));
            QVERIFY(valid);
            // Writing and reading back must give an equal look, so a field lost or changed on the
            // way fails here even at a bound such as width 6.
            QCOMPARE(NativePlotAppearance::read(p.toJson().object()), p);
        } catch (const FormatError &e) {
            QVERIFY(!valid);
            QCOMPARE(e.sentence(), QStringLiteral("Invalid bounded plot appearance"));
        }
    }

    void readsAPlotObject()
    {
        // Neither negativeColor nor colorByChange is given, so both must come out at their
        // defaults.
        const auto p = NativePlotAppearance::read(
            json("{'color':'#112233','width':2,'opacity':0.5,'visible':false,'type':'histogram','dashed':true}"));
        QCOMPARE(p.negativeColor(), QStringLiteral("#bd3453"));
        QVERIFY(!p.colorByChange());
        QCOMPARE(p.type(), NativePlotType::histogram);
        QCOMPARE(p.width(), 2.0);
        QVERIFY(!p.visible());
        QVERIFY(p.dashed());
        // An explicit null counts as absent for the two optional keys, and the unknown key "extra"
        // is ignored.
        const auto nulls = NativePlotAppearance::read(json("{'color':'#112233','width':2,'opacity':0.5,'visible':true,"
                                                           "'type':'dots','dashed':false,'negativeColor':null,"
                                                           "'colorByChange':null,'extra':1}"));
        QCOMPARE(nulls.negativeColor(), QStringLiteral("#bd3453"));
        QCOMPARE(NativePlotAppearance().toJson().keys().size(), NativePlotAppearance::jsonKeys().size());
    }

    // Both looks are written with their keys in their stated order.
    void looksAreWrittenInTheirKeyOrder()
    {
        // (Plain literals: moc loses a class whose raw strings hold a "#".)
        QCOMPARE(NativePlotAppearance().toJson().compactJson(),
                 QByteArray("{\"color\":\"#536ac8\",\"width\":1.5,\"opacity\":1,\"visible\":true,\"type\":\"line\","
                            "\"dashed\":false,\"negativeColor\":\"#bd3453\",\"colorByChange\":false}"));
        // Only levelColor is set: the two unset colours must be written as null, not left out.
        NativeProfileAppearance::Fields profile;
        profile.levelColor = QStringLiteral("#112233");
        QCOMPARE(NativeProfileAppearance(profile).toJson().compactJson(),
                 QByteArray("{\"placement\":\"right\",\"display\":\"upDown\",\"widthFraction\":0.25,\"opacity\":0.3,"
                            "\"upColor\":null,\"downColor\":null,\"levelColor\":\"#112233\",\"showPoc\":true,"
                            "\"showValueArea\":true,\"showLabels\":true,\"lineStyle\":\"solid\",\"lineWidth\":1.5}"));
    }

    // Rows with typeError true leave the sentence empty, since it is compared only for a
    // FormatError.
    void plotReadRefusals_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<bool>("typeError");
        QTest::addColumn<QString>("sentence");
        // Holds the six required keys. Both lambdas parse it afresh, so a change made for one row
        // cannot leak into the next.
        const char *base = "{'color':'#112233','width':2,'opacity':0.5,'visible':true,'type':'line','dashed':false}";
        auto with = [&](const char *key, const QJsonValue &v) {
            QJsonObject o = json(base);
            o.insert(QString::fromLatin1(key), v);
            return o;
        };
        auto without = [&](const char *key) {
            QJsonObject o = json(base);
            o.remove(QString::fromLatin1(key));
            return o;
        };
        QTest::newRow("area") << with("type", QStringLiteral("area")) << false << "Unknown plot type";
        // A missing type is reported as an unknown type, unlike a missing color, which is a type
        // error.
        QTest::newRow("no type") << without("type") << false << "Unknown plot type";
        QTest::newRow("width as text") << with("width", QStringLiteral("2")) << true << QString();
        QTest::newRow("no colour") << without("color") << true << QString();
        QTest::newRow("visible null") << with("visible", QJsonValue::Null) << true << QString();
        // Optional does not mean unchecked: null would give the default colour, but a number is a
        // type error.
        QTest::newRow("negative colour as number") << with("negativeColor", 1) << true << QString();
        QTest::newRow("out of range") << with("opacity", 2) << false << "Invalid bounded plot appearance";
    }
    void plotReadRefusals()
    {
        QFETCH(QJsonObject, object);
        QFETCH(bool, typeError);
        QFETCH(QString, sentence);
        try {
            NativePlotAppearance::read(object);
            QFAIL("accepted");
        } catch (const NativeChartTypeError &) {
            QVERIFY(typeError);
        } catch (const FormatError &e) {
            QVERIFY(!typeError);
            QCOMPARE(e.sentence(), sentence);
        }
    }

    void profileBounds()
    {
        NativeProfileAppearance::Fields f;
        QCOMPARE(NativeProfileAppearance(f).upColor(), std::nullopt);
        // Both ends of the width fraction are allowed.
        for (double w : {0.05, 0.6}) {
            f.widthFraction = w;
            QCOMPARE(NativeProfileAppearance(f).widthFraction(), w);
        }
        f.lineWidth = 4;
        QCOMPARE(NativeProfileAppearance(f).lineWidth(), 4.0);
        f.upColor = QStringLiteral("#A1B2C3");
        QVERIFY(NativeProfileAppearance(f).upColor());

        // False means either that the look was accepted or that the sentence differed; an
        // exception of another class is not caught here.
        auto refused = [](NativeProfileAppearance::Fields bad) {
            try {
                NativeProfileAppearance p(bad);
                return false;
            } catch (const NativeChartArgumentError &e) {
                return e.sentence() == QStringLiteral("Valid bounded profile appearance required");
            }
        };
        NativeProfileAppearance::Fields bad;
        bad.widthFraction = 0.04;
        QVERIFY(refused(bad));
        // Resetting to the defaults before each case leaves a single bad field, so an earlier one
        // cannot cause the refusal.
        bad = {};
        bad.lineWidth = 4.5;
        QVERIFY(refused(bad));
        bad = {};
        bad.opacity = std::numeric_limits<double>::infinity();
        QVERIFY(refused(bad));
        bad = {};
        bad.levelColor = QStringLiteral("#a1b2c3d4");
        QVERIFY(refused(bad));
    }

    void profileJson()
    {
        const QJsonObject o = NativeProfileAppearance().toJson().object();
        QCOMPARE(o.size(), 12);
        // For a missing key value() gives an undefined value, whose isNull() is false, so this
        // also proves that the key is written.
        QVERIFY(o.value(u"upColor").isNull());
        QVERIFY(o.value(u"downColor").isNull());
        QVERIFY(o.value(u"levelColor").isNull());
        QCOMPARE(o.value(u"placement").toString(), QStringLiteral("right"));
        QCOMPARE(o.value(u"display").toString(), QStringLiteral("upDown"));
        QCOMPARE(o.value(u"lineStyle").toString(), QStringLiteral("solid"));
        // Together with the size of 12 this ties jsonKeys() to the written keys. QJsonObject does
        // not keep their order, so that is compared on the compact text instead.
        for (const QString &key : NativeProfileAppearance::jsonKeys())
            QVERIFY(o.contains(key));
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output must be included after it.
DEZ_TEST_GUILESS_MAIN(PlotAppearanceTest)
#include "plot_appearance_test.moc"
