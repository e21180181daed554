/*
 * Exercises the preset rules by applying one small change at a time to a valid document and
 * comparing the exact refusal sentence, with an empty one meaning accepted. The helpers build the
 * defaults, the schema fields and the valid document that the cases start from. Further cases
 * cover the normalised result, the round trip through encodeBotPreset and decodeBotPreset, and the
 * size limit. Every case builds its own document, so none depends on another.
 */
#include "kelvaro_workspace/core/bots/bot_presets.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <functional>

using namespace dez;
using namespace Qt::StringLiterals;

namespace {
const QString kQuick = u"tavio-quick-scalp"_s;
const QString kSemi = u"tavio-semi-auto"_s;

// Holds the three kinds the check knows: boolean, number and text. Loose has no entry in
// quickFields, so it shows what happens to a number without a schema field.
QJsonObject quickDefaults()
{
    return QJsonObject{{u"EnableBasketSL"_s, true}, {u"AutoCloseAtSL"_s, true}, {u"SL_Mode"_s, 1},
                       {u"SL_Value"_s, 2},          {u"GridMaxLevels"_s, 5},   {u"Comment"_s, u"tavio"_s},
                       {u"Loose"_s, 1.5}};
}

// SL_Value has a minimum but no maximum and no type. That lets 100.5 pass the schema test and
// reach the basket rule, which the percent rows need.
QList<QJsonObject> quickFields()
{
    return {QJsonObject{{u"name"_s, u"GridMaxLevels"_s}, {u"type"_s, u"int"_s}, {u"min"_s, 1}, {u"max"_s, 12}},
            QJsonObject{{u"name"_s, u"SL_Value"_s}, {u"min"_s, 0.1}}};
}

// Its settings equal the defaults, so it passes unchanged, and a refusal in a row comes from that
// row's change.
QJsonObject validPreset(const QString &product = kQuick)
{
    return QJsonObject{{u"format"_s, u"kelvaro.bot-settings"_s}, {u"version"_s, 1},     {u"product"_s, product},
                       {u"name"_s, u"Calm gold"_s},                {u"timeframe"_s, u"M5"_s}, {u"settings"_s, quickDefaults()}};
}

using Change = std::function<void(QJsonObject &)>;

void setSetting(QJsonObject &doc, const QString &key, const QJsonValue &value)
{
    // toObject gives a separate object, so the changed settings must be inserted back into the
    // document.
    QJsonObject settings = doc.value(u"settings"_s).toObject();
    settings.insert(key, value);
    doc.insert(u"settings"_s, settings);
}

// Returns the sentence of the FormatError, or an empty string when the candidate passes. An
// exception of another type is not caught and fails the test.
QString refusal(const QJsonValue &candidate, const QString &product = kQuick)
{
    try {
        checkedBotPreset(candidate, quickDefaults(), product, quickFields());
    } catch (const FormatError &failure) {
        return failure.sentence();
    }
    return QString();
}
} // namespace

// Registers the function type with Qt's metatype system so that a data column can hold it and
// QFETCH can read it. The macro specialises a Qt template, so it must stay outside the anonymous
// namespace.
Q_DECLARE_METATYPE(Change)

class BotPresetsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checks_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("sentence");
        const QString incompatible = u"Choose a compatible Kelvaro settings preset for this Bot."_s;
        const QString badName = u"Give the preset a name of 1–60 characters."_s;
        const QString unknown = u"This preset has missing or unknown settings. Export it again from the current app."_s;
        const QString range = u"GridMaxLevels is outside its allowed range."_s;
        // Lambdas are wrapped in Change in the rows because a value's type has to match its
        // column's type exactly.
        auto none = [](QJsonObject &) {};
        QTest::newRow("valid") << Change(none) << kQuick << QString();
        QTest::newRow("a seventh key") << Change([](QJsonObject &d) { d.insert(u"account"_s, u"1"_s); }) << kQuick << incompatible;
        QTest::newRow("made for the other Bot") << Change([](QJsonObject &d) { d.insert(u"product"_s, kSemi); }) << kQuick << incompatible;
        // The document and the call name the same product, so the comparison between them would
        // succeed; only the list of known Bots refuses this one.
        QTest::newRow("not a Tavio Bot") << Change([](QJsonObject &d) { d.insert(u"product"_s, u"tressane"_s); })
                                         << u"tressane"_s << incompatible;
        // JSON has one number type, so 1.0 is the same version as 1.
        QTest::newRow("version 1.0") << Change([](QJsonObject &d) { d.insert(u"version"_s, 1.0); }) << kQuick << QString();
        QTest::newRow("version 2") << Change([](QJsonObject &d) { d.insert(u"version"_s, 2); }) << kQuick << incompatible;
        QTest::newRow("version as text") << Change([](QJsonObject &d) { d.insert(u"version"_s, u"1"_s); }) << kQuick << incompatible;
        QTest::newRow("name of 60") << Change([](QJsonObject &d) { d.insert(u"name"_s, QString(60, u'a')); }) << kQuick << QString();
        // 1 + 59 + 1 characters is 61. Trimmed it would be 59, so this pins that the length is
        // taken before trimming.
        QTest::newRow("name of 61 with spaces") << Change([](QJsonObject &d) { d.insert(u"name"_s, QString(u' ' + QString(59, u'a') + u' ')); })
                                               << kQuick << badName;
        QTest::newRow("name of spaces") << Change([](QJsonObject &d) { d.insert(u"name"_s, u"   "_s); }) << kQuick << badName;
        QTest::newRow("name with a tab") << Change([](QJsonObject &d) { d.insert(u"name"_s, u"a\tb"_s); }) << kQuick << badName;
        QTest::newRow("name missing") << Change([](QJsonObject &d) { d.remove(u"name"_s); }) << kQuick << badName;
        QTest::newRow("timeframe W1") << Change([](QJsonObject &d) { d.insert(u"timeframe"_s, u"W1"_s); }) << kQuick
                                      << u"Choose a supported Bot timeframe."_s;
        // Six settings against seven defaults: the count gives it away.
        QTest::newRow("a key missing") << Change([](QJsonObject &d) {
            QJsonObject s = d.value(u"settings"_s).toObject();
            s.remove(u"Loose"_s);
            d.insert(u"settings"_s, s);
        }) << kQuick << unknown;
        // One key is swapped for another, so the count is still seven and only the lookup of each
        // key can refuse it.
        QTest::newRow("a key unknown") << Change([](QJsonObject &d) {
            QJsonObject s = d.value(u"settings"_s).toObject();
            s.remove(u"Loose"_s);
            s.insert(u"Other"_s, 1);
            d.insert(u"settings"_s, s);
        }) << kQuick << unknown;
        // 2.5 lies between 1 and 12, so the whole-number rule alone refuses it, with the same
        // sentence as a value out of range.
        QTest::newRow("whole number given 2.5") << Change([](QJsonObject &d) { setSetting(d, u"GridMaxLevels"_s, 2.5); })
                                                << kQuick << range;
        // The maximum itself is allowed; the next row, 13, is the first whole number refused.
        QTest::newRow("at the maximum") << Change([](QJsonObject &d) { setSetting(d, u"GridMaxLevels"_s, 12); }) << kQuick << QString();
        QTest::newRow("over the maximum") << Change([](QJsonObject &d) { setSetting(d, u"GridMaxLevels"_s, 13); }) << kQuick << range;
        QTest::newRow("no schema field: kind only") << Change([](QJsonObject &d) { setSetting(d, u"Loose"_s, -1e9); }) << kQuick << QString();
        QTest::newRow("text of 100") << Change([](QJsonObject &d) { setSetting(d, u"Comment"_s, QString(100, u'x')); }) << kQuick << QString();
        QTest::newRow("text of 101") << Change([](QJsonObject &d) { setSetting(d, u"Comment"_s, QString(101, u'x')); }) << kQuick
                                     << u"Invalid value for Comment."_s;
        // A boolean is not converted to 1.
        QTest::newRow("boolean for a number") << Change([](QJsonObject &d) { setSetting(d, u"Loose"_s, true); }) << kQuick
                                              << u"Invalid value for Loose."_s;
        QTest::newRow("basket stop off") << Change([](QJsonObject &d) { setSetting(d, u"AutoCloseAtSL"_s, false); }) << kQuick
                                         << u"Automatic basket stop loss must stay enabled."_s;
        // Exactly 100 is the highest percentage accepted in mode 3, and the next row goes just
        // past it.
        QTest::newRow("percent stop of 100") << Change([](QJsonObject &d) {
            setSetting(d, u"SL_Mode"_s, 3);
            setSetting(d, u"SL_Value"_s, 100);
        }) << kQuick << QString();
        QTest::newRow("percent stop of 100.5") << Change([](QJsonObject &d) {
            setSetting(d, u"SL_Mode"_s, 3);
            setSetting(d, u"SL_Value"_s, 100.5);
        }) << kQuick << u"Basket stop loss is limited to 100% of balance."_s;
        // The same 100.5 that mode 3 refuses passes in mode 2, which shows that the limit depends
        // on the mode.
        QTest::newRow("money stop of 100.5") << Change([](QJsonObject &d) {
            setSetting(d, u"SL_Mode"_s, 2);
            setSetting(d, u"SL_Value"_s, 100.5);
        }) << kQuick << QString();
        // Breaks both basket rules at once, the switched-off stop and 150 in mode 3, and still
        // passes because they apply only to the quick-scalp Bot.
        QTest::newRow("semi-auto keeps no basket rule") << Change([](QJsonObject &d) {
            d.insert(u"product"_s, kSemi);
            setSetting(d, u"AutoCloseAtSL"_s, false);
            setSetting(d, u"SL_Mode"_s, 3);
            setSetting(d, u"SL_Value"_s, 150);
        }) << kSemi << QString();
    }
    void checks()
    {
        QFETCH(Change, change);
        QFETCH(QString, product);
        QFETCH(QString, sentence);
        QJsonObject doc = validPreset();
        change(doc);
        QCOMPARE(refusal(doc, product), sentence);
    }

    void notAnObjectIsRefused()
    {
        // The array holds a valid preset, so the refusal comes from the outer type alone.
        QCOMPARE(refusal(QJsonValue(QJsonArray{validPreset()})), u"Choose a compatible Kelvaro settings preset for this Bot."_s);
    }

    // Starts from a padded name and version 1.0 to see both normalised, then encodes the result
    // and reads it back to an equal document.
    void theCheckedDocumentIsTrimmedAndRoundTrips()
    {
        QJsonObject doc = validPreset();
        doc.insert(u"name"_s, u"  Calm gold  "_s);
        doc.insert(u"version"_s, 1.0);
        const QJsonObject checked = checkedBotPreset(doc, quickDefaults(), kQuick, quickFields());
        QCOMPARE(checked.value(u"name"_s).toString(), u"Calm gold"_s);
        QCOMPARE(checked.value(u"settings"_s).toObject(), quickDefaults());

        const QString code = encodeBotPreset(checked);
        QVERIFY(code.startsWith(u"{\n  \"format\": \"kelvaro.bot-settings\",\n  \"version\": 1,\n  \"product\": "_s));
        // Sorted keys would put "settings" before "timeframe", so this fails if the encoder falls
        // back to QJsonObject's own order.
        QVERIFY(code.indexOf(u"\"timeframe\""_s) < code.indexOf(u"\"settings\""_s));
        // AutoCloseAtSL sorts first among the settings, so its line has the four-space indent and
        // a comma.
        QVERIFY(code.contains(u"\n    \"AutoCloseAtSL\": true,\n"_s));
        // Leading line breaks, as a pasted code may have, are plain JSON whitespace and do not
        // disturb the reading.
        QCOMPARE(decodeBotPreset(u"\n\n"_s + code, quickDefaults(), kQuick, quickFields()), checked);
    }

    // Tests the limit from both sides: a code of exactly the maximum is read, and one byte more is
    // refused.
    void codesAreBoundedBeforeParsing()
    {
        const QString code = encodeBotPreset(checkedBotPreset(validPreset(), quickDefaults(), kQuick, quickFields()));
        // Padding after the document keeps it valid JSON of the exact size.
        const QString exact = code + QString(kMostBotPresetBytes - code.toUtf8().size(), u' ');
        QCOMPARE(exact.toUtf8().size(), kMostBotPresetBytes);
        QCOMPARE(decodeBotPreset(exact, quickDefaults(), kQuick, quickFields()).value(u"name"_s).toString(), u"Calm gold"_s);
        try {
            // The extra space leaves the JSON valid, so only the size can be the reason. QFAIL is
            // reached only if nothing was thrown.
            decodeBotPreset(exact + u' ', quickDefaults(), kQuick, quickFields());
            QFAIL("a code over 32 KB was read");
        } catch (const FormatError &failure) {
            QCOMPARE(failure.sentence(), u"Choose a preset smaller than 32 KB."_s);
        }
        try {
            decodeBotPreset(u"{\"format\":"_s, quickDefaults(), kQuick, quickFields());
            QFAIL("broken JSON was read");
        } catch (const FormatError &failure) {
            // Checks only that there is a sentence, not its wording.
            QVERIFY(!failure.sentence().isEmpty());
        }
    }
};

DEZ_TEST_APPLESS_MAIN(BotPresetsTest)
#include "bot_presets_test.moc"
