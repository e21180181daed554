/*
 * Checks a study's settings against its catalogue definition and converts them to and from the
 * stored JSON. The checking sits in the constructor: read() tests the shape of a stored object and
 * then goes through it, and so does copyWith(). Inputs and plot looks are held as lists in the
 * definition's order, which toJson() and calculationKey() walk, so the order in which a caller
 * gave them has no effect on the output. A broken rule throws, so no half-checked object comes
 * into being.
 */
#include "kelvaro_workspace/core/native_chart/studies/native_study_configuration.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

namespace dez::chart {

namespace {

// A further alternative in the variant would make the std::get below throw
// std::bad_variant_access, so a new value type needs its own branch.
QJsonValue jsonOf(const NativeInputValue &value)
{
    if (const auto *whole = std::get_if<qint64>(&value))
        return QJsonValue(*whole);
    if (const auto *real = std::get_if<double>(&value))
        return QJsonValue(*real);
    return QJsonValue(std::get<QString>(value));
}

// QJsonObject sorts its keys, so the definition's order is lost here; the constructor restores it
// when it walks the definition.
QJsonObject inputsObject(const NativeStudyConfiguration::Inputs &inputs)
{
    QJsonObject out;
    for (const auto &[key, value] : inputs)
        out.insert(key, jsonOf(value));
    return out;
}

// One JSON value as text (a document holds only arrays and objects, so it goes in one).
QString valueText(const QJsonValue &value)
{
    // The whole number 21 becomes [21], and cutting one character off both ends leaves 21; a text
    // keeps its quotes and escapes.
    const QString array = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    return array.mid(1, array.size() - 2);
}

// The JSON object text with the keys in the given order (QJsonObject sorts its keys).
QString orderedObject(const NativeStudyConfiguration::Inputs &inputs)
{
    QStringList members;
    for (const auto &[key, value] : inputs)
        members << valueText(key) + u':' + valueText(jsonOf(value));
    return u'{' + members.join(u',') + u'}';
}

// MACD shows the rules: plots 0 and 1 take the first two colours of the cycle, while Histogram
// takes #007f73 by its name, not the third colour its index would give. A fifth plot starts the
// cycle again, as 4 % 4 is 0.
NativePlotAppearance defaultAppearance(const QString &study, const QString &plot, qsizetype index)
{
    static const QStringList cycle{QStringLiteral("#536ac8"), QStringLiteral("#a77216"), QStringLiteral("#bd3453"),
                                   QStringLiteral("#007f73")};
    const bool histogram = plot == u"Histogram" || study == u"Awesome Oscillator";
    NativePlotAppearance::Fields fields;
    fields.color = histogram ? QStringLiteral("#007f73") : cycle[index % 4];
    fields.colorByChange = study == u"Awesome Oscillator";
    fields.visible = plot != u"Smoothed MA";
    fields.type = histogram ? NativePlotType::histogram : NativePlotType::line;
    return NativePlotAppearance(fields);
}

} // namespace

// Returns the value in the type the input is declared with, so a whole-number input gives a qint64
// even when the JSON held 21.0.
NativeInputValue validateInput(const NativeInputDefinition &input, const QJsonValue &value)
{
    if (input.type == NativeInputType::choice) {
        // The match is exact, including case: "Close" is refused where the choice is "close".
        if (value.isString() && input.choices.contains(value.toString()))
            return value.toString();
        throw FormatError(QStringLiteral("Choose a valid ") + input.label);
    }
    const bool whole = input.type == NativeInputType::integer;
    const double n = value.isDouble() ? value.toDouble() : std::nan("");
    // Both bounds are allowed. For a whole-number input 9.0 equals its rounded value and passes,
    // while 9.5 rounds to 10 and fails.
    const bool ok = value.isDouble() && std::isfinite(n) && n >= input.min && n <= input.max
        && (!whole || n == std::round(n));
    if (!ok)
        throw FormatError(input.label + QStringLiteral(" must be ")
                          + (whole ? QStringLiteral("a whole number") : QStringLiteral("a number")) + QStringLiteral(" from ")
                          + realText(input.min) + QStringLiteral(" to ") + realText(input.max));
    if (whole)
        return qint64(std::llround(n));
    return n;
}

NativeStudyConfiguration::NativeStudyConfiguration(QString id, QString name, const QJsonObject &inputs,
                                                   const QHash<QString, NativePlotAppearance> &appearance,
                                                   bool showLabel, bool visible)
    : m_id(std::move(id))
    , m_name(std::move(name))
    , m_showLabel(showLabel)
    , m_visible(visible)
{
    // The lookup uses m_name because name has already been moved from.
    const NativeStudyDefinition *def = NativeStudyCatalogue::definition(m_name);
    // A study without a definition is still accepted, but with no inputs and no looks, as there is
    // nothing to check them against.
    if (!def) {
        if (!inputs.isEmpty())
            throw FormatError(QStringLiteral("Typed settings for this study are not implemented yet"));
        if (!appearance.isEmpty())
            throw FormatError(QStringLiteral("Appearance schema unavailable"));
    } else {
        // Unknown keys have to be refused here; the next loop walks the definition and would drop
        // them silently.
        for (auto it = inputs.begin(); it != inputs.end(); ++it) {
            if (!def->input(it.key()))
                throw FormatError(QStringLiteral("Unknown study input; settings were not applied"));
        }
        // Walking the definition sets the stored order. Defaults pass through validateInput too,
        // so a default of 2 for a decimal input is held as the double 2.0.
        for (const NativeInputDefinition &input : def->inputs) {
            const QJsonValue given = inputs.value(input.key);
            const QJsonValue value = given.isUndefined() || given.isNull() ? jsonOf(input.defaultValue) : given;
            m_inputs.append({input.key, validateInput(input, value)});
        }
        for (auto it = appearance.begin(); it != appearance.end(); ++it) {
            if (!def->plots.contains(it.key()))
                throw FormatError(QStringLiteral("Unknown plot appearance"));
        }
        // i is the plot's place in the definition, and it picks the default colour when the caller
        // gave no look.
        for (qsizetype i = 0; i < def->plots.size(); ++i) {
            const QString &plot = def->plots[i];
            m_appearance.append({plot, appearance.contains(plot) ? appearance.value(plot) : defaultAppearance(m_name, plot, i)});
        }
    }
    // anchoredPattern makes the whole id match, so a blank inside it fails, and so do an empty id
    // and one of 101 characters.
    static const QRegularExpression identity(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,100}")));
    if (!identity.match(m_id).hasMatch())
        throw FormatError(QStringLiteral("Stable bounded study identity required"));
}

// A wrong schema number or a missing inputs or appearance object gives FormatError, a wrongly
// typed field NativeChartTypeError. Unknown names, ranges and the form of the id are left to the
// constructor.
NativeStudyConfiguration NativeStudyConfiguration::read(const QJsonObject &json)
{
    if (json.value(u"schema") != QJsonValue(1) || !json.value(u"inputs").isObject() || !json.value(u"appearance").isObject())
        throw FormatError(QStringLiteral("Study schema differs"));
    const auto typeError = [](const char *key) {
        return NativeChartTypeError(QStringLiteral("Study value \"%1\" has the wrong type").arg(QLatin1String(key)));
    };
    // The types are tested first because toString() and toBool() fall back to an empty text and
    // false.
    if (!json.value(u"id").isString())
        throw typeError("id");
    if (!json.value(u"name").isString())
        throw typeError("name");
    if (!json.value(u"showLabel").isBool())
        throw typeError("showLabel");
    if (!json.value(u"visible").isBool())
        throw typeError("visible");
    const QJsonObject inputs = json.value(u"inputs").toObject();
    // The constructor takes null as a request for the default, so a stored null has to be stopped
    // here. A key left out still gets its default.
    for (auto it = inputs.begin(); it != inputs.end(); ++it) {
        if (it.value().isNull())
            throw typeError("inputs");
    }
    QHash<QString, NativePlotAppearance> appearance;
    const QJsonObject looks = json.value(u"appearance").toObject();
    for (auto it = looks.begin(); it != looks.end(); ++it) {
        if (!it.value().isObject())
            throw typeError("appearance");
        appearance.insert(it.key(), NativePlotAppearance::read(it.value().toObject()));
    }
    return NativeStudyConfiguration(json.value(u"id").toString(), json.value(u"name").toString(), inputs, appearance,
                                    json.value(u"showLabel").toBool(), json.value(u"visible").toBool());
}

// The inputs are written with their defaults filled in, so a later change of a catalogue default
// leaves a saved study as it was.
OrderedJson NativeStudyConfiguration::toJson() const
{
    OrderedJson looks; // in the definition's plot order
    for (const auto &[plot, look] : m_appearance)
        looks.insert(plot, look.toJson());
    OrderedJson inputs; // in the definition's order
    for (const auto &[key, value] : m_inputs)
        inputs.insert(key, jsonOf(value));
    // The order of the inserts is the stored key order, so moving one changes the saved text.
    OrderedJson out{{QStringLiteral("schema"), 1}, {QStringLiteral("id"), m_id}, {QStringLiteral("name"), m_name}};
    out.insert(QStringLiteral("inputs"), inputs);
    out.insert(QStringLiteral("showLabel"), m_showLabel).insert(QStringLiteral("visible"), m_visible);
    return out.insert(QStringLiteral("appearance"), looks);
}

// Runs the constructor's checks again. The final false is the visible flag; hiding leaves
// calculationKey() unchanged.
NativeStudyConfiguration NativeStudyConfiguration::copyWith() const
{
    QHash<QString, NativePlotAppearance> looks;
    for (const auto &[plot, look] : m_appearance)
        looks.insert(plot, look);
    return NativeStudyConfiguration(m_id, m_name, inputsObject(m_inputs), looks, m_showLabel, false);
}

// Null for a study that has no definition, so callers must test it.
const NativeStudyDefinition *NativeStudyConfiguration::definition() const
{
    return NativeStudyCatalogue::definition(m_name);
}

bool NativeStudyConfiguration::auxiliaryPlots() const
{
    const NativeStudyDefinition *def = definition();
    return def && def->auxiliaryPlots;
}

// Picks out the text inputs; numericInputs() returns the others, so the two lists together cover
// m_inputs.
QList<QPair<QString, QString>> NativeStudyConfiguration::options() const
{
    QList<QPair<QString, QString>> out;
    for (const auto &[key, value] : m_inputs) {
        if (const auto *text = std::get_if<QString>(&value))
            out.append({key, *text});
    }
    return out;
}

// Whole numbers are widened to double, which is exact up to 2^53.
QList<QPair<QString, double>> NativeStudyConfiguration::numericInputs() const
{
    QList<QPair<QString, double>> out;
    for (const auto &[key, value] : m_inputs) {
        if (const auto *whole = std::get_if<qint64>(&value))
            out.append({key, double(*whole)});
        else if (const auto *real = std::get_if<double>(&value))
            out.append({key, *real});
    }
    return out;
}

// Builds a text such as ["Ichimoku",{},false]. Names and texts are JSON-quoted, so a comma or
// quote in a value can't blur where the parts end. The id, the looks and both display flags stay
// out: a new colour keeps the key, and the controller can then keep its result.
QString NativeStudyConfiguration::calculationKey() const
{
    return u'[' + valueText(m_name) + u',' + orderedObject(m_inputs) + u','
        + (auxiliaryPlots() ? QStringLiteral("true") : QStringLiteral("false")) + u']';
}

} // namespace dez::chart
