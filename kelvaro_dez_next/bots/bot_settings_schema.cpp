/*
 * Loads a JSON document that describes the bot settings form, and checks and converts user input
 * against it. The document holds a field list and a set of defaults for each of two product
 * groups. Data flows from load through fromJson into an object, whose values fills the form and
 * whose parse turns the edited form back into typed JSON. parse runs validate on each field before
 * converting it, and the conversion relies on that order. Input the user can correct raises
 * AuthFailure with a readable message, while an unreadable or malformed document raises
 * FormatError.
 */
#include "kelvaro_dez_next/bots/bot_settings_schema.h"

#include "kelvaro_dez_next/accounts/account_readers.h"
#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_workspace/core/base/dez_assets.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include <QCoroFuture>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtConcurrent>

#include <cmath>

namespace dez {

namespace {
// The one product id that selects the semi entries; any other id, even an unknown one, reads the
// tavio entries.
const QString kSemi = QStringLiteral("tavio-semi-auto");

// Runs on a pool thread, so it reports a failed open through its result and leaves the throwing to
// load.
std::optional<QByteArray> readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// A value as the form shows it: texts as they are, finite numbers written out, else empty.
QString textForm(const QJsonValue &value)
{
    return textValue(value, QString());
}

// A plain integer or decimal literal as a finite number.
std::optional<double> literal(const QString &text, bool *integer = nullptr)
{
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("[-+]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][-+]?[0-9]+)?")));
    static const QRegularExpression whole(QRegularExpression::anchoredPattern(QStringLiteral("[-+]?[0-9]+")));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    // A text can fit the pattern and still overflow: "1e999" ends here.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // This reports the spelling, not the value: "5" gives true, "5.0" and "5e0" give false. It
    // stays unwritten when the text is refused.
    if (integer)
        *integer = whole.match(text).hasMatch();
    return value;
}

// The largest whole number a JSON number carries exactly; a whole setting stays within it.
constexpr double kExactWhole = 9007199254740991.0;

QString bound(const QJsonValue &value)
{
    return number(value) ? textValue(value) : QStringLiteral("any");
}
} // namespace

QCoro::Task<BotSettingsSchema> BotSettingsSchema::load(QString path)
{
    if (path.isEmpty())
        path = dezAssetPath(QStringLiteral("assets/bot-settings.json"));
    const std::optional<QByteArray> text = co_await QtConcurrent::run(readText, path);
    if (!text)
        throw FormatError(QString());
    co_return fromJson(*text);
}

BotSettingsSchema BotSettingsSchema::fromJson(const QByteArray &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject())
        throw FormatError(QString());
    BotSettingsSchema out;
    out.m_document = document.object();
    return out;
}

QList<QJsonObject> BotSettingsSchema::fields(const QString &product) const
{
    return strict::objects(m_document.value(product == kSemi ? u"semiFields" : u"tavioFields"), kMaxFields);
}

QJsonObject BotSettingsSchema::defaults(const QString &product) const
{
    return strict::object(m_document.value(product == kSemi ? u"semi" : u"tavio"));
}

QJsonObject BotSettingsSchema::values(const QString &product, const std::optional<QJsonObject> &draft) const
{
    // Saved settings overlay the defaults, so a field missing from an older draft keeps its
    // default.
    QJsonObject out = defaults(product);
    if (draft) {
        const QJsonObject saved = strict::object(draft->value(u"settings"));
        for (auto it = saved.begin(); it != saved.end(); ++it)
            out.insert(it.key(), it.value());
    }
    // Every merged name must be known to the schema, since parse copies only schema fields and
    // would silently drop the rest.
    QSet<QString> names;
    for (const QJsonObject &field : fields(product))
        names.insert(field.value(u"name").toString());
    for (auto it = out.begin(); it != out.end(); ++it) {
        if (!names.contains(it.key()))
            throw AuthFailure(QStringLiteral("These settings include a newer field. Update the preview before editing."));
    }
    return out;
}

std::optional<QString> BotSettingsSchema::validate(const QJsonObject &field, const QJsonValue &value)
{
    const QString type = field.value(u"type").toString();
    if (type == u"bool") {
        if (!value.isBool())
            return QStringLiteral("Choose on or off.");
        return std::nullopt;
    }
    // Numbers and their text form take the same path from here, so 5 and "5" are judged alike.
    const QString text = textForm(value);
    if (type == u"string") {
        if (text.isEmpty() || text.size() > 80 || text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0)))
            return QStringLiteral("Enter a valid session time.");
        return std::nullopt;
    }
    const bool whole = type == u"int";
    const QString notNumber = whole ? QStringLiteral("Enter a whole number.") : QStringLiteral("Enter a number.");
    const auto parsed = literal(text);
    if (!parsed)
        return notNumber;
    // Whole is judged by value: "5.0" and "1e3" pass, "5.5" does not.
    if (whole && (std::floor(*parsed) != *parsed || std::fabs(*parsed) > kExactWhole))
        return notNumber;
    const auto min = number(field.value(u"min"));
    const auto max = number(field.value(u"max"));
    // Both ends are inclusive and a missing one sets no limit. With min 1 and no max, 0 gives
    // "Range: 1 to any."
    if ((min && *parsed < *min) || (max && *parsed > *max))
        return QStringLiteral("Range: ") + bound(field.value(u"min")) + QStringLiteral(" to ") + bound(field.value(u"max"))
            + u'.';
    return std::nullopt;
}

QJsonObject BotSettingsSchema::parse(const QString &product, const QJsonObject &values) const
{
    QJsonObject out;
    // The schema drives the loop: extra names in the input are ignored, and a missing one arrives
    // as undefined, which validate refuses.
    for (const QJsonObject &field : fields(product)) {
        const QString name = field.value(u"name").toString();
        const QJsonValue value = values.value(name);
        if (const auto message = validate(field, value))
            throw AuthFailure(textValue(field.value(u"label"), QString()) + QStringLiteral(": ") + *message);
        const QString type = field.value(u"type").toString();
        if (type == u"bool" || type == u"string") {
            out.insert(name, value);
            continue;
        }
        bool integer = false;
        // validate has already parsed this same text, so the dereference always finds a value. In
        // a decimal field "2" is stored as an integer and "2.5" as a real; in an int field "2.0"
        // becomes 2.
        const double parsed = *literal(textForm(value), &integer);
        // Within the exact range the conversion is sound; a decimal setting written without a
        // fraction but past it stays a real.
        if ((type == u"int" || integer) && std::fabs(parsed) <= kExactWhole)
            out.insert(name, qint64(std::llround(parsed)));
        else
            out.insert(name, parsed);
    }
    // Rules across fields come last because they read the converted values in out.
    if (product == QStringLiteral("tavio-quick-scalp")) {
        // Comparing with a JSON true also refuses a field the schema lacks, as its value is
        // undefined.
        if (out.value(u"EnableBasketSL") != QJsonValue(true) || out.value(u"AutoCloseAtSL") != QJsonValue(true))
            throw AuthFailure(QStringLiteral("Automatic basket stop loss must remain on."));
        if (sameJson(out.value(u"GridMagicNumber"), out.value(u"MagicNumber")))
            throw AuthFailure(QStringLiteral("Grid and managed-position magic numbers must differ."));
        const auto mode = number(out.value(u"SL_Mode"));
        const auto stop = number(out.value(u"SL_Value"));
        // The cap holds in mode 3 only: 100 passes, 100.5 throws, and in other modes just the
        // field's own range applies.
        if (mode && *mode == 3 && stop && *stop > 100)
            throw AuthFailure(QStringLiteral("Basket stop loss is limited to 100% of balance."));
    }
    return out;
}

} // namespace dez
