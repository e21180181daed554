/*
 * Checks how profile settings are stored, bounded and turned into a calculation key and a time
 * range, and how a typed UTC time becomes epoch seconds. The two helpers turn a thrown error into
 * its sentence and a success into an empty string, so one expected column can describe both
 * outcomes. Slots ending in _data fill a table, and the slot of the same name then runs once for
 * each row and reads it through QFETCH.
 */
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/ordered_json.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "kelvaro_workspace/core/native_chart/model/profile_settings.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

#include <limits>

using namespace dez;

namespace {
// The sentence a construction fails with, or "" when it succeeds.
QString settingsFailure(const NativeProfileSettings::Fields &fields)
{
    // The construction itself is the check. An exception of another type leaves this helper
    // instead of being compared as a sentence.
    try {
        NativeProfileSettings settings(fields);
        return {};
    } catch (const NativeChartArgumentError &e) {
        return e.sentence();
    }
}

// The parsed value is dropped here, so typedUtcTimes parses the text again when it needs the
// number.
QString utcFailure(const QString &text)
{
    try {
        parseNativeProfileUtc(text);
        return {};
    } catch (const FormatError &e) {
        return e.sentence();
    }
}
} // namespace

class ProfileSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The stored settings keep their stated key order, their look's keys too.
    void storedInTheirKeyOrder()
    {
        // The values set here differ from the defaults and from each other, so swapped or skipped
        // fields would show in the text. The appearance stays at its defaults.
        NativeProfileSettings::Fields fields;
        fields.mode = NativeProfileRangeMode::fixed;
        fields.rowCount = 30;
        fields.valueArea = 0.65;
        fields.fixedStart = 100;
        fields.fixedEnd = 200;
        // The comparison is made on bytes because a QJsonObject sorts its keys and would hide the
        // order being tested.
        QCOMPARE(NativeProfileSettings(fields).toJson().compactJson(),
                 QByteArray(R"({"schema":1,"mode":"fixed","rowCount":30,"valueArea":0.65,"fixedStart":100,"fixedEnd":200,)"
                            R"("appearance":{"placement":"right","display":"upDown","widthFraction":0.25,"opacity":0.3,)"
                            R"("upColor":null,"downColor":null,"levelColor":null,"showPoc":true,"showValueArea":true,)"
                            R"("showLabels":true,"lineStyle":"solid","lineWidth":1.5}})"));
    }

    void defaultsAndJson()
    {
        const NativeProfileSettings settings;
        QVERIFY(settings.mode() == NativeProfileRangeMode::visible);
        QCOMPARE(settings.rowCount(), 24);
        QCOMPARE(settings.valueArea(), 0.7);
        QCOMPARE(std::make_pair(settings.fixedStart(), settings.fixedEnd()), std::make_pair(qint64(0), qint64(0)));
        QVERIFY(settings.appearance() == NativeProfileAppearance());
        QCOMPARE(settings.calculationKey(), QStringLiteral("[24,0.7]"));
        const QJsonObject json = settings.toJson().object();
        QCOMPARE(json.value(u"schema").toInt(), 1);
        QCOMPARE(json.value(u"mode").toString(), QStringLiteral("visible"));
        QCOMPARE(json.value(u"appearance").toObject(), NativeProfileAppearance().toJson().object());
        // Equal counts together with each listed key being present rule out extra stored keys, as
        // long as jsonKeys() holds no duplicates. The order is not tested here.
        QCOMPARE(QStringList(json.keys()).size(), NativeProfileSettings::jsonKeys().size());
        for (const QString &key : NativeProfileSettings::jsonKeys())
            QVERIFY2(json.contains(key), qPrintable(key));

        // The look and the range do not change what is calculated.
        NativeProfileSettings::Fields fixed;
        // Start and end are both 100: a fixed range of no length is accepted, as only an end
        // before its start breaks the order.
        fixed.mode = NativeProfileRangeMode::fixed;
        fixed.fixedStart = 100;
        fixed.fixedEnd = 100;
        NativeProfileAppearance::Fields look;
        look.opacity = 0.9;
        fixed.appearance = NativeProfileAppearance(look);
        const NativeProfileSettings other(fixed);
        QCOMPARE(other.calculationKey(), settings.calculationKey());
        QCOMPARE(other.toJson().value(QStringLiteral("mode")).toString(), QStringLiteral("fixed"));
        // The fixed range at 100 lies outside 5 to 50, so a result clipped to the visible range
        // could not pass by accident.
        const NativeChartTimeRange visible(5, 50);
        QVERIFY(settings.range(visible) == visible);
        QVERIFY(other.range(visible) == NativeChartTimeRange(100, 100));
    }

    void bounds_data()
    {
        // Each row must stream its values in this column order and with these exact types, which
        // is why the numbers are wrapped in qint64.
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<double>("valueArea");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QString>("expected");
        const QString rows = QStringLiteral("Profile rows1\u2013500 and value area0\u2013100% required");
        const QString ordered = QStringLiteral("Ordered chart timestamps required");
        // The bounds are inclusive: 1 and 500 rows pass, as do value areas 0.0 and 1.0.
        QTest::newRow("one row, no value area") << qint64(1) << 0.0 << qint64(0) << qint64(0) << QString();
        QTest::newRow("500 rows, whole value area") << qint64(500) << 1.0 << qint64(0) << qint64(0) << QString();
        QTest::newRow("0 rows") << qint64(0) << 0.7 << qint64(0) << qint64(0) << rows;
        QTest::newRow("501 rows") << qint64(501) << 0.7 << qint64(0) << qint64(0) << rows;
        QTest::newRow("value area 1.01") << qint64(24) << 1.01 << qint64(0) << qint64(0) << rows;
        // NaN compares false with every number, so a check that only rejects values below 0 or
        // above 1 would let it through.
        QTest::newRow("value area NaN") << qint64(24) << std::numeric_limits<double>::quiet_NaN() << qint64(0)
                                        << qint64(0) << rows;
        // Checked in visible mode too, and after the rows.
        QTest::newRow("end before start") << qint64(24) << 0.7 << qint64(10) << qint64(9) << ordered;
        // The pair is in order here, so the refusal can only come from the sign of the start.
        QTest::newRow("negative start") << qint64(24) << 0.7 << qint64(-1) << qint64(9) << ordered;
        // Start 0 is valid and comes first, so only the size of the end can be refused.
        QTest::newRow("end too late") << qint64(24) << 0.7 << qint64(0) << qint64(8'640'000'000'001) << ordered;
        // Both the rows and the range are wrong, and the sentence shows which is reported.
        QTest::newRow("rows before the range") << qint64(0) << 0.7 << qint64(10) << qint64(9) << rows;
    }
    void bounds()
    {
        QFETCH(qint64, rows);
        QFETCH(double, valueArea);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(QString, expected);
        NativeProfileSettings::Fields fields;
        fields.rowCount = rows;
        fields.valueArea = valueArea;
        fields.fixedStart = start;
        fields.fixedEnd = end;
        QCOMPARE(settingsFailure(fields), expected);
    }

    void typedUtcTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("failure");
        const QString form = QStringLiteral("Whole seconds in UTC required");
        const QString date = QStringLiteral("Invalid calendar date");
        // Worked out: 19844 days of 86400 seconds make 1714521600, and 13:30 adds 48600, giving
        // 1714570200.
        QTest::newRow("plain") << "2024-05-01T13:30:00Z" << qint64(1714570200) << QString();
        QTest::newRow("blanks and .000") << "  2024-05-01T13:30:00.000Z\t" << qint64(1714570200) << QString();
        QTest::newRow("epoch") << "1970-01-01T00:00:00Z" << qint64(0) << QString();
        QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << qint64(1709164800) << QString();
        // The text is well formed and a real date, so it gets its own sentence. The 0 in failing
        // rows is a filler that is not compared.
        QTest::newRow("before 1970") << "1969-12-31T23:59:59Z" << qint64(0)
                                     << QStringLiteral("Profile timestamps start at1970");
        QTest::newRow("other fraction") << "2024-05-01T13:30:00.5Z" << qint64(0) << form;
        QTest::newRow("lower-case z") << "2024-05-01T13:30:00z" << qint64(0) << form;
        QTest::newRow("offset") << "2024-05-01T13:30:00+01:00" << qint64(0) << form;
        QTest::newRow("no Z") << "2024-05-01T13:30:00" << qint64(0) << form;
        // The escape takes exactly four hex digits, so the text is one Arabic-Indic two followed
        // by 024. A digit test that accepts any Unicode digit would let it pass.
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("\u0662024-05-01T13:30:00Z") << qint64(0) << form;
        // From here on the shape is right and only the calendar or clock value is impossible,
        // which gives a different sentence from a wrong shape.
        QTest::newRow("February 30") << "2024-02-30T00:00:00Z" << qint64(0) << date;
        QTest::newRow("February 29 of 2023") << "2023-02-29T00:00:00Z" << qint64(0) << date;
        QTest::newRow("hour 24") << "2024-05-01T24:00:00Z" << qint64(0) << date;
        QTest::newRow("month 13") << "2024-13-01T00:00:00Z" << qint64(0) << date;
    }
    void typedUtcTimes()
    {
        QFETCH(QString, text);
        QFETCH(qint64, seconds);
        QFETCH(QString, failure);
        QCOMPARE(utcFailure(text), failure);
        // Without this guard the second parse would throw out of the slot on each failing row.
        if (failure.isEmpty())
            QCOMPARE(parseNativeProfileUtc(text), seconds);
    }
};

// The class is declared in a source file, so its generated meta-object code has to be included
// below, after the class.
DEZ_TEST_APPLESS_MAIN(ProfileSettingsTest)
#include "profile_settings_test.moc"
