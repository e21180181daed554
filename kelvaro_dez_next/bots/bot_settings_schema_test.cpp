/*
 * Checks the settings schema: what it accepts for one value, how it converts a whole form, and
 * when it refuses a document. Most tests run against the packaged asset, which initTestCase()
 * loads once and the others only read; the rest build a small schema inline to isolate one rule. A
 * refusal of typed or saved settings is expected as AuthFailure with an exact sentence, while a
 * malformed document is expected as FormatError. The data-driven tests pair a _data slot, which
 * fills the rows, with the slot of the same name that runs once per row.
 */
#include "kelvaro_dez_next/bots/bot_settings_schema.h"

#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// The document stores this product under "tavio" and "tavioFields", and the other one under "semi"
// and "semiFields", so the inline schemas below use those keys.
const QString kQuick = QStringLiteral("tavio-quick-scalp");
const QString kSemi = QStringLiteral("tavio-semi-auto");

// Builds a descriptor whose label equals its name. A bound that is not given leaves its key out
// altogether, so the validator sees an open side and not a null one.
QJsonObject field(const QString &name, const QString &type, const QJsonValue &min = QJsonValue::Undefined,
                  const QJsonValue &max = QJsonValue::Undefined)
{
    QJsonObject out{{QStringLiteral("name"), name}, {QStringLiteral("label"), name}, {QStringLiteral("type"), type}};
    if (!min.isUndefined())
        out.insert(QStringLiteral("min"), min);
    if (!max.isUndefined())
        out.insert(QStringLiteral("max"), max);
    return out;
}

// An empty result means parse() accepted the values. Only AuthFailure is caught, so another kind
// of exception ends the test as a failure.
QString failureOf(const BotSettingsSchema &schema, const QString &product, const QJsonObject &values)
{
    try {
        schema.parse(product, values);
    } catch (const AuthFailure &e) {
        return e.sentence();
    }
    return QString();
}
} // namespace

// The loaded schema is shared by the tests, so a test that needs other fields builds its own.
class BotSettingsSchemaTest : public QObject {
    Q_OBJECT

    BotSettingsSchema packaged;

private Q_SLOTS:
    // Qt Test runs this once before the first test, and runTask() waits for the coroutine to
    // finish.
    void initTestCase() { packaged = runTask(BotSettingsSchema::load()); }

    void validate_data()
    {
        QTest::addColumn<QJsonObject>("field");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("message");
        const QString session = QStringLiteral("Enter a valid session time.");
        const QString whole = QStringLiteral("Enter a whole number.");
        const QJsonObject text = field(QStringLiteral("SessionStart"), QStringLiteral("string"));
        // Both bounds count as inside: the rows below accept 1 and 12 and refuse 13.
        const QJsonObject count = field(QStringLiteral("MaxLayers"), QStringLiteral("int"), 1, 12);
        const QJsonObject real = field(QStringLiteral("LotSize"), QStringLiteral("double"), 0.01, 5);
        // Text must hold 1 to 80 characters and no line break, so "01:00" with a trailing break is
        // refused although the time itself reads well.
        QTest::newRow("text of 80") << text << QJsonValue(QString(80, u'x')) << QString();
        QTest::newRow("text of 81") << text << QJsonValue(QString(81, u'x')) << session;
        QTest::newRow("empty text") << text << QJsonValue(QString()) << session;
        QTest::newRow("text with a line break") << text << QJsonValue(QStringLiteral("01:00\n")) << session;
        // What counts is the number, not its spelling: "7.0" has no fractional part and passes,
        // "7.5" does not.
        QTest::newRow("whole 7.0") << count << QJsonValue(QStringLiteral("7.0")) << QString();
        QTest::newRow("whole 7.5") << count << QJsonValue(QStringLiteral("7.5")) << whole;
        QTest::newRow("whole abc") << count << QJsonValue(QStringLiteral("abc")) << whole;
        QTest::newRow("whole at its minimum") << count << QJsonValue(QStringLiteral("1")) << QString();
        QTest::newRow("whole at its maximum") << count << QJsonValue(QStringLiteral("12")) << QString();
        QTest::newRow("whole past its maximum") << count << QJsonValue(QStringLiteral("13")) << QStringLiteral("Range: 1 to 12.");
        // Saved settings arrive as JSON numbers and edited ones as text, so both forms must be
        // accepted.
        QTest::newRow("stored whole number") << count << QJsonValue(5) << QString();
        // No maximum to stop it: a whole number past what a JSON number holds exactly is no whole number.
        const QJsonObject open = field(QStringLiteral("MagicNumber"), QStringLiteral("int"), 0);
        // 9007199254740991 is 2^53 - 1. The next row's 9007199254740993 has no exact double and
        // would silently become a neighbouring number.
        QTest::newRow("whole at the largest exact number") << open << QJsonValue(QStringLiteral("9007199254740991")) << QString();
        QTest::newRow("whole past the largest exact number") << open << QJsonValue(QStringLiteral("9007199254740993")) << whole;
        QTest::newRow("whole of 1e300") << open << QJsonValue(QStringLiteral("1e300")) << whole;
        // This field has neither bound, so only the whole-number check can stop -1e19, which is
        // also below the 64-bit minimum of about -9.2e18.
        QTest::newRow("whole below the least exact number")
            << field(QStringLiteral("Offset"), QStringLiteral("int")) << QJsonValue(QStringLiteral("-1e19")) << whole;
        // NaN compares false with both bounds, so a range comparison alone would not catch it; the
        // expected message is the one for no number.
        QTest::newRow("decimal NaN") << real << QJsonValue(QStringLiteral("NaN")) << QStringLiteral("Enter a number.");
        QTest::newRow("decimal below its minimum") << real << QJsonValue(QStringLiteral("0.001")) << QStringLiteral("Range: 0.01 to 5.");
        QTest::newRow("no upper bound")
            << field(QStringLiteral("TP_Value"), QStringLiteral("double"), 1) << QJsonValue(QStringLiteral("0.5"))
            << QStringLiteral("Range: 1 to any.");
        // A switch takes a JSON boolean only; the text "true" is not converted.
        QTest::newRow("switch as text") << field(QStringLiteral("ShowPanel"), QStringLiteral("bool")) << QJsonValue(QStringLiteral("true"))
                                        << QStringLiteral("Choose on or off.");
        QTest::newRow("switch") << field(QStringLiteral("ShowPanel"), QStringLiteral("bool")) << QJsonValue(true) << QString();
    }
    void validate()
    {
        QFETCH(QJsonObject, field);
        QFETCH(QJsonValue, value);
        QFETCH(QString, message);
        // Acceptance is no message at all, which is turned into an empty string to match the rows.
        QCOMPARE(BotSettingsSchema::validate(field, value).value_or(QString()), message);
    }

    void valuesAreConvertedToTheirKinds()
    {
        // None of these fields has bounds, so the test sees conversion alone.
        const BotSettingsSchema schema = BotSettingsSchema::fromJson(QJsonDocument(QJsonObject{
            {QStringLiteral("semi"), QJsonObject()},
            {QStringLiteral("semiFields"), QJsonArray{field(QStringLiteral("A"), QStringLiteral("int")),
                                                      field(QStringLiteral("B"), QStringLiteral("double")),
                                                      field(QStringLiteral("C"), QStringLiteral("double")),
                                                      field(QStringLiteral("D"), QStringLiteral("string")),
                                                      field(QStringLiteral("F"), QStringLiteral("double"))}}})
                                                                         .toJson());
        const QJsonObject saved = schema.parse(kSemi, QJsonObject{{QStringLiteral("A"), QStringLiteral("7.0")},
                                                                  {QStringLiteral("B"), QStringLiteral("0.25")},
                                                                  {QStringLiteral("C"), QStringLiteral("3")},
                                                                  {QStringLiteral("D"), QStringLiteral("01:00")},
                                                                  {QStringLiteral("F"), QStringLiteral("100000000000000000000000")},
                                                                  {QStringLiteral("E"), true}});
        QVERIFY(isJsonInteger(saved.value(u"A")));
        QCOMPARE(saved.value(u"A").toInteger(), 7);
        QCOMPARE(saved.value(u"B").toDouble(), 0.25);
        // The field's kind is double, yet "3" has no fraction and is saved as a whole number.
        QVERIFY(isJsonInteger(saved.value(u"C")));
        QCOMPARE(saved.value(u"D").toString(), QStringLiteral("01:00"));
        // Written without a fraction, yet past any whole number a save can carry: it stays a real.
        QCOMPARE(saved.value(u"F").toDouble(), 1e23);
        // "E" was passed in but has no descriptor: parse() walks the fields, so an extra value is
        // left out and not refused.
        QVERIFY(!saved.contains(u"E"));
        // The sentence is the label, a colon and the message. The other fields are missing here
        // too, but A comes first and is the one reported.
        QCOMPARE(failureOf(schema, kSemi, QJsonObject{{QStringLiteral("A"), QStringLiteral("7.5")}}),
                 QStringLiteral("A: Enter a whole number."));
    }

    void thePackagedDefaultsSaveAsTheyStand()
    {
        for (const QString &product : {kQuick, kSemi}) {
            const QJsonObject values = packaged.values(product, std::nullopt);
            QCOMPARE(failureOf(packaged, product, values), QString());
            // The packaged lists are held to 70 entries, far under the kMaxFields limit of 400.
            QVERIFY(packaged.fields(product).size() <= 70);
            QCOMPARE(packaged.parse(product, values).size(), packaged.fields(product).size());
        }
    }

    void quickScalpSafetyRules_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<QString>("failure");
        const auto change = [](const char *key, const QJsonValue &value) { return QJsonObject{{QLatin1String(key), value}}; };
        // The limit includes 100 itself, and 100.5 is refused. These rows change only SL_Value, so
        // they rely on the packaged mode being the percentage one.
        QTest::newRow("stop of 100 % of balance") << kQuick << change("SL_Value", 100) << QString();
        QTest::newRow("stop of 100.5 % of balance") << kQuick << change("SL_Value", QStringLiteral("100.5"))
                                                   << QStringLiteral("Basket stop loss is limited to 100% of balance.");
        // With SL_Mode at 2 the value is money, so the 100 % limit does not apply and 500 passes.
        QTest::newRow("stop of 500 in money mode")
            << kQuick << QJsonObject{{QStringLiteral("SL_Mode"), 2}, {QStringLiteral("SL_Value"), 500}} << QString();
        QTest::newRow("basket stop off") << kQuick << change("EnableBasketSL", false)
                                         << QStringLiteral("Automatic basket stop loss must remain on.");
        // Either switch being off is enough for the refusal, with the same sentence as the row
        // above.
        QTest::newRow("no close at the stop") << kQuick << change("AutoCloseAtSL", false)
                                              << QStringLiteral("Automatic basket stop loss must remain on.");
        // Only one of the two numbers is changed, so the clash is with the packaged default of the
        // other.
        QTest::newRow("one magic number for both") << kQuick << change("GridMagicNumber", 260301)
                                                   << QStringLiteral("Grid and managed-position magic numbers must differ.");
        // The sentence carries the field's label, "Most layers", and not its name.
        QTest::newRow("a value out of range names its field") << kQuick << change("MaxLayers", 13)
                                                             << QStringLiteral("Most layers: Range: 1 to 12.");
        QTest::newRow("semi-auto keeps its own rules") << kSemi << change("MagicNumber", 1) << QString();
    }
    void quickScalpSafetyRules()
    {
        QFETCH(QString, product);
        QFETCH(QJsonObject, changes);
        QFETCH(QString, failure);
        // Starts from defaults that are known to save, so a refusal can only come from the row's
        // changes.
        QJsonObject values = packaged.values(product, std::nullopt);
        for (auto it = changes.begin(); it != changes.end(); ++it)
            values.insert(it.key(), it.value());
        QCOMPARE(failureOf(packaged, product, values), failure);
    }

    void savedSettingsOfANewerSchemaAreNotEdited()
    {
        QJsonObject draft{{QStringLiteral("settings"), QJsonObject{{QStringLiteral("LotSize"), 0.02}, {QStringLiteral("TrailingATR"), 2}}}};
        try {
            packaged.values(kQuick, draft);
            // Reached only when values() did not throw.
            QFAIL("an unknown saved setting was taken");
        } catch (const AuthFailure &e) {
            QCOMPARE(e.sentence(), QStringLiteral("These settings include a newer field. Update the preview before editing."));
        }
        // The same draft without the unknown key is taken, which shows that the key alone caused
        // the refusal.
        draft.insert(QStringLiteral("settings"), QJsonObject{{QStringLiteral("LotSize"), 0.02}});
        QCOMPARE(packaged.values(kQuick, draft).value(u"LotSize").toDouble(), 0.02);
    }

    void aDocumentThatIsNoObjectIsRefused()
    {
        QVERIFY_THROWS_EXCEPTION(FormatError, BotSettingsSchema::fromJson("[1, 2]"));
        // The document itself is an object, so fromJson() accepts it; the wrong kinds inside come
        // to light only when the fields or defaults are asked for.
        const BotSettingsSchema broken = BotSettingsSchema::fromJson(R"({"tavio": [], "tavioFields": {}})");
        QVERIFY_THROWS_EXCEPTION(FormatError, broken.fields(kQuick));
        QVERIFY_THROWS_EXCEPTION(FormatError, broken.defaults(kQuick));
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included below for the
// Q_OBJECT parts to link.
DEZ_TEST_GUILESS_MAIN(BotSettingsSchemaTest)
#include "bot_settings_schema_test.moc"
