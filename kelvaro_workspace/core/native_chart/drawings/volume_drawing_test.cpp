/*
 * Tests how volume drawing settings are read, written and refused. Stored maps go through read(),
 * directly or from short JSON texts built by json(), and the results are compared by getter, by
 * equality or by written text. Bad values must end in the exception of the entry point used:
 * FormatError from read(), NativeChartArgumentError from the constructor.
 */
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/drawings/volume_drawing.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {
// Single quotes stand for double ones to keep the maps legible, so no value may contain an
// apostrophe. Text that fails to parse gives an empty object, which read() refuses for its missing
// schema; a row of refusedMaps therefore has to be well-formed to test what its name says.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text).replace('\'', '"')).object();
}
} // namespace

class VolumeDrawingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storedMapWithoutNullableSettingsLeavesThemToTheDrawing()
    {
        QCOMPARE(NativeVolumeDrawingSettings::read(QJsonValue()), NativeVolumeDrawingSettings());
        // Gives one colour and one unknown key, so the checks below show the three outcomes apart:
        // nullable settings are none, fallback colours follow the new upColor, and plain settings
        // keep their defaults.
        const auto s = NativeVolumeDrawingSettings::read(json("{'schema':1,'upColor':'#111111','unknown':3}"));
        QVERIFY(!s.boxOpacity() && !s.pocLineWidth() && !s.pocLineStyle());
        QVERIFY(!s.vahLineWidth() && !s.valLineStyle());
        QCOMPARE(s.valueUpColor(), QStringLiteral("#111111")); // falls back to the up colour
        QCOMPARE(s.boxColor(), QStringLiteral("#111111"));
        QCOMPARE(s.vahColor(), QStringLiteral("#2962ff"));
        QCOMPARE(s.rows(), 24);

        const NativeVolumeDrawingSettings defaults;
        QCOMPARE(defaults.boxOpacity(), std::optional<double>(0.05));
        QCOMPARE(defaults.pocLineStyle(), std::optional<QString>(QStringLiteral("solid")));
    }

    void toJsonReadsBackEqual()
    {
        NativeVolumeDrawingSettings::Settings changed;
        // The reset opacity is written as null and must come back as none, not as the default
        // 0.05.
        changed.boxOpacity.reset();
        changed.rowLayout = QStringLiteral("ticks");
        // 100 is the upper bound for a multiplier and must still pass.
        changed.bandMultipliers = {0.5, 1.5, 100};
        changed.vahColor.reset(); // the value-area colour stands in
        changed.valueAreaColor = QStringLiteral("#ABCDEF");
        for (const NativeVolumeDrawingSettings &s : {NativeVolumeDrawingSettings(), NativeVolumeDrawingSettings(changed)}) {
            const NativeJsonObject written = s.toJson();
            QCOMPARE(written.keys().first(), QStringLiteral("schema"));
            // The 39 settings and the schema.
            QCOMPARE(written.keys().size(), 40);
            const auto back = NativeVolumeDrawingSettings::read(written.toObject());
            QCOMPARE(back, s);
            // Comparing the text as well covers key order and number format, which equality of the
            // values does not see.
            QCOMPARE(back.toJson().toText(), written.toText());
        }
        QVERIFY(NativeVolumeDrawingSettings().toJson().toText().contains(u"\"rows\":24,"));
    }

    void refusedMaps_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("other schema") << "{'schema':2}";
        QTest::newRow("no schema") << "{'rows':24}";
        // Refused by the integer reader, before the range of rows is looked at.
        QTest::newRow("rows with a fraction") << "{'schema':1,'rows':24.5}";
        // Has the right kind but exceeds the limit of 500, so this row covers a refusal by the
        // constructor inside read().
        QTest::newRow("rows 501") << "{'schema':1,'rows':501}";
        QTest::newRow("ticks per row 0") << "{'schema':1,'ticksPerRow':0}";
        QTest::newRow("two multipliers") << "{'schema':1,'bandMultipliers':[1,2]}";
        QTest::newRow("four multipliers") << "{'schema':1,'bandMultipliers':[1,2,3,4]}";
        QTest::newRow("multiplier 100.5") << "{'schema':1,'bandMultipliers':[1,2,100.5]}";
        QTest::newRow("five-digit colour") << "{'schema':1,'upColor':'#12345'}";
        QTest::newRow("colour name") << "{'schema':1,'pocColor':'red'}";
        QTest::newRow("nullable colour mistyped") << "{'schema':1,'vahColor':5}";
        QTest::newRow("unknown source") << "{'schema':1,'source':'hlc2'}";
        QTest::newRow("flag as text") << "{'schema':1,'showPoc':'true'}";
    }
    void refusedMaps()
    {
        QFETCH(QString, stored);
        try {
            NativeVolumeDrawingSettings::read(json(stored.toUtf8().constData()));
            QFAIL("read accepted the map");
        } catch (const FormatError &e) {
            QCOMPARE(e.sentence(), QStringLiteral("Invalid volume drawing settings"));
        }
        // A number in place of the whole map is refused too, unlike null.
        QVERIFY_THROWS_EXCEPTION(FormatError, NativeVolumeDrawingSettings::read(QJsonValue(3)));
    }

    void constructorRefusesWithoutClamping()
    {
        NativeVolumeDrawingSettings::Settings s;
        // Just under the lower bound of 1; clamping would have produced a valid 1 and no
        // exception.
        s.widthPercent = 0.5;
        try {
            NativeVolumeDrawingSettings{s};
            QFAIL("accepted");
        } catch (const NativeChartArgumentError &e) {
            QCOMPARE(e.sentence(), QStringLiteral("Invalid bounded volume drawing settings"));
        }
    }
};

DEZ_TEST_GUILESS_MAIN(VolumeDrawingTest)
#include "volume_drawing_test.moc"
