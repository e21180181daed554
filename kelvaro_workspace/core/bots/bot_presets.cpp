/*
 * Turns untrusted JSON into a normalised preset document, or throws a FormatError at the first
 * rule it breaks, and writes such a document back as text. decodeBotPreset bounds the size,
 * parses, and hands the value to checkedBotPreset, which holds the rules for the document, its
 * settings and the basket stop. encodeBotPreset goes the other way and checks nothing itself, so
 * it expects a document that has already passed. The functions keep no state between calls beyond
 * constant tables.
 */
#include "kelvaro_workspace/core/bots/bot_presets.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"

#include <QJsonDocument>

#include <cmath>

namespace dez {

namespace {
// Shared by the refusals for a wrong shape, Bot, format, version or extra key, so the sentence
// alone does not tell which of them failed.
const QString kIncompatible = QStringLiteral("Choose a compatible Kelvaro settings preset for this Bot.");
// Serves twice: as the list of allowed keys in checkedBotPreset and as the writing order in
// encodeBotPreset. A new key also has to be added to the object checkedBotPreset returns, or it is
// dropped there.
const QStringList kDocumentKeys{QStringLiteral("format"), QStringLiteral("version"), QStringLiteral("product"),
                                QStringLiteral("name"),   QStringLiteral("timeframe"), QStringLiteral("settings")};

bool tavioBot(const QString &product)
{
    return product == u"tavio-quick-scalp" || product == u"tavio-semi-auto";
}

// Covers U+0000 to U+001F, so tabs and line breaks count, while U+007F and above do not.
bool holdsControl(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() <= 0x1F)
            return true;
    }
    return false;
}

// Keeps NaN out of the range test: NaN is neither below a minimum nor above a maximum, so
// withinField could let it pass.
bool finitePresetNumber(const QJsonValue &value)
{
    return value.isDouble() && std::isfinite(value.toDouble());
}

// The first field with the name wins. The pointer refers into `fields`, so it is valid only while
// that list lives unchanged; null means the schema has no such field.
const QJsonObject *schemaField(const QList<QJsonObject> &fields, const QString &name)
{
    for (const QJsonObject &field : fields) {
        if (field.value(u"name").isString() && field.value(u"name").toString() == name)
            return &field;
    }
    return nullptr;
}

// Both bounds are inclusive, and a bound that is missing or not a finite number does not limit.
// With type "int", min 1 and max 12, the value 12 passes, while 13 and 2.5 fail.
bool withinField(const QJsonObject &field, double n)
{
    if (field.value(u"type") == QJsonValue(QStringLiteral("int")) && n != std::floor(n))
        return false;
    const QJsonValue min = field.value(u"min");
    const QJsonValue max = field.value(u"max");
    if (finitePresetNumber(min) && n < min.toDouble())
        return false;
    if (finitePresetNumber(max) && n > max.toDouble())
        return false;
    return true;
}

// One JSON scalar as it stands in the code.
QString scalarJson(const QJsonValue &value)
{
    // QJsonDocument takes only an array or an object at its top, so the scalar is wrapped and the
    // brackets are cut off again: ["M5"] becomes "M5" with its quotes. Qt does the escaping this
    // way.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}
} // namespace

const QStringList &botPresetTimeframes()
{
    static const QStringList frames{QStringLiteral("M1"),  QStringLiteral("M5"), QStringLiteral("M15"),
                                    QStringLiteral("M30"), QStringLiteral("H1"), QStringLiteral("H4"),
                                    QStringLiteral("D1")};
    return frames;
}

// The steps run from the document's identity to its details, and the first failure decides the
// sentence. The basket rules come last because they rely on settings whose keys and kinds have
// been checked.
QJsonObject checkedBotPreset(const QJsonValue &candidate, const QJsonObject &defaults, const QString &product,
                             const QList<QJsonObject> &fields)
{
    if (!candidate.isObject() || !tavioBot(product))
        throw FormatError(kIncompatible);
    const QJsonObject doc = candidate.toObject();
    // A missing key reads as undefined and fails its comparison here. The version is compared as a
    // double, so 1 and 1.0 both pass, but the text "1" does not.
    if (doc.value(u"format") != QJsonValue(kBotPresetFormat) || !doc.value(u"version").isDouble()
        || doc.value(u"version").toDouble() != 1 || doc.value(u"product") != QJsonValue(product))
        throw FormatError(kIncompatible);
    // Only looks for extra keys; missing ones are caught by the checks on each value.
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (!kDocumentKeys.contains(it.key()))
            throw FormatError(kIncompatible);
    }

    const QJsonValue nameValue = doc.value(u"name");
    const QString name = nameValue.toString();
    // Length and control characters are tested before trimming. A space, 59 letters and a space
    // make 61 and are refused, though the trimmed name would fit. The size counts UTF-16 units, so
    // a character outside the basic plane counts as two.
    if (!nameValue.isString() || name.trimmed().isEmpty() || name.size() > kMostBotPresetNameLength
        || holdsControl(name))
        throw FormatError(QStringLiteral("Give the preset a name of 1–60 characters."));

    const QJsonValue timeframe = doc.value(u"timeframe");
    if (!timeframe.isString() || !botPresetTimeframes().contains(timeframe.toString()))
        throw FormatError(QStringLiteral("Choose a supported Bot timeframe."));

    const QJsonValue settingsValue = doc.value(u"settings");
    const QJsonObject settings = settingsValue.toObject();
    // Equal counts plus every key being known means the two key sets are the same, since an object
    // cannot hold a key twice. The count alone would miss one key swapped for another.
    bool known = settingsValue.isObject() && settings.size() == defaults.size();
    for (auto it = settings.begin(); known && it != settings.end(); ++it)
        known = defaults.contains(it.key());
    if (!known)
        throw FormatError(QStringLiteral("This preset has missing or unknown settings. Export it again from the current app."));

    for (auto it = settings.begin(); it != settings.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        // The default's own JSON type decides what is accepted, with no conversion: true is
        // refused where the default is 1.5. A default that is neither boolean nor number takes the
        // text branch.
        const QJsonValue kind = defaults.value(key);
        bool fits;
        if (kind.isBool())
            fits = value.isBool();
        else if (kind.isDouble())
            fits = finitePresetNumber(value);
        else
            fits = value.isString() && value.toString().size() <= 100 && !holdsControl(value.toString());
        if (!fits)
            throw FormatError(QStringLiteral("Invalid value for ") + key + u'.');
        if (value.isDouble()) {
            // A number without a schema field is held only to its kind.
            if (const QJsonObject *field = schemaField(fields, key); field && !withinField(*field, value.toDouble()))
                throw FormatError(key + QStringLiteral(" is outside its allowed range."));
        }
    }

    if (product == u"tavio-quick-scalp") {
        // A missing key reads as undefined, which differs from true, so it is refused too.
        if (settings.value(u"EnableBasketSL") != QJsonValue(true) || settings.value(u"AutoCloseAtSL") != QJsonValue(true))
            throw FormatError(QStringLiteral("Automatic basket stop loss must stay enabled."));
        const QJsonValue mode = settings.value(u"SL_Mode");
        // Only mode 3 is read as a percentage here, so 100 passes and 100.5 fails; other modes get
        // no such limit.
        if (mode.isDouble() && mode.toDouble() == 3) {
            const QJsonValue stop = settings.value(u"SL_Value");
            if ((stop.isDouble() ? stop.toDouble() : 0) > 100)
                throw FormatError(QStringLiteral("Basket stop loss is limited to 100% of balance."));
        }
    }

    // Built anew rather than copied, so version 1.0 is stored as the integer 1 and the name is
    // trimmed.
    return QJsonObject{{QStringLiteral("format"), kBotPresetFormat},
                       {QStringLiteral("version"), 1},
                       {QStringLiteral("product"), product},
                       {QStringLiteral("name"), name.trimmed()},
                       {QStringLiteral("timeframe"), timeframe},
                       {QStringLiteral("settings"), settings}};
}

// Walks kDocumentKeys and collects lines, with only "settings" written as a nested block. Settings
// appear in QJsonObject's sorted order, so equal documents give the same text.
QString encodeBotPreset(const QJsonObject &preset)
{
    // QJsonObject keeps its keys sorted, and the code's readers expect the document's own order.
    QStringList lines{QStringLiteral("{")};
    for (const QString &key : kDocumentKeys) {
        const QString comma = key == kDocumentKeys.last() ? QString() : QStringLiteral(",");
        const QString head = QStringLiteral("  ") + scalarJson(key) + QStringLiteral(": ");
        if (key != u"settings") {
            lines << head + scalarJson(preset.value(key)) + comma;
            continue;
        }
        const QJsonObject settings = preset.value(key).toObject();
        // Without this case an empty object would be spread over an opening and a closing line.
        if (settings.isEmpty()) {
            lines << head + QStringLiteral("{}") + comma;
            continue;
        }
        lines << head + u'{';
        // Counts down so that the last setting gets no comma: with two settings it is 1 after the
        // first and 0 after the second.
        qsizetype left = settings.size();
        for (auto it = settings.begin(); it != settings.end(); ++it)
            lines << QStringLiteral("    ") + scalarJson(it.key()) + QStringLiteral(": ") + scalarJson(it.value())
                    + (--left > 0 ? QStringLiteral(",") : QString());
        lines << QStringLiteral("  }") + comma;
    }
    lines << QStringLiteral("}");
    return lines.join(u'\n');
}

QJsonObject decodeBotPreset(const QString &text, const QJsonObject &defaults, const QString &product,
                            const QList<QJsonObject> &fields)
{
    const QByteArray bytes = text.toUtf8();
    // Measured in UTF-8 bytes, not characters, and before parsing, so an oversized text never
    // reaches the parser. Exactly 32768 bytes is still accepted.
    if (bytes.size() > kMostBotPresetBytes)
        throw FormatError(QStringLiteral("Choose a preset smaller than 32 KB."));
    const std::optional<QJsonValue> parsed = api::decodeJson(bytes);
    if (!parsed)
        throw FormatError(QStringLiteral("This settings code is not valid JSON."));
    return checkedBotPreset(*parsed, defaults, product, fields);
}

QString botPresetFileName(const QString &product)
{
    return product + kBotPresetFileSuffix;
}

} // namespace dez
