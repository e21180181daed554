#include "kelvaro_workspace/core/native_chart/model/appearance_template.h"

#include "kelvaro_workspace/core/base/failure.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace dez {

namespace {

constexpr int kMaximumDepth = 10;
constexpr int kMaximumValues = 8192;
constexpr qsizetype kMaximumTextBytes = 4096;
constexpr double kMaximumMagnitude = 1e12;
constexpr qsizetype kMaximumItems = 256;
constexpr qsizetype kMaximumContentBytes = 65536;

// Keys that name trading, account, market-data or credential settings, in their normal form.
const QStringList &forbiddenWords()
{
    static const QStringList words = {
        QStringLiteral("prototype"),  QStringLiteral("constructor"),  QStringLiteral("symbol"),
        QStringLiteral("symbolid"),   QStringLiteral("symbolinfo"),   QStringLiteral("ticker"),
        QStringLiteral("interval"),   QStringLiteral("resolution"),   QStringLiteral("timeframe"),
        QStringLiteral("data"),       QStringLiteral("datafeed"),     QStringLiteral("datasource"),
        QStringLiteral("seriesdata"), QStringLiteral("bars"),         QStringLiteral("candles"),
        QStringLiteral("ohlc"),       QStringLiteral("quotes"),       QStringLiteral("history"),
        QStringLiteral("drawings"),   QStringLiteral("linetools"),    QStringLiteral("sources"),
        QStringLiteral("studies"),    QStringLiteral("study"),        QStringLiteral("indicators"),
        QStringLiteral("orders"),     QStringLiteral("positions"),    QStringLiteral("trades"),
        QStringLiteral("tradingproperties"), QStringLiteral("ordertype"), QStringLiteral("qty"),
        QStringLiteral("quantity"),   QStringLiteral("lots"),         QStringLiteral("entry"),
        QStringLiteral("stoploss"),   QStringLiteral("takeprofit"),   QStringLiteral("stopdistance"),
        QStringLiteral("credentials"), QStringLiteral("password"),    QStringLiteral("token"),
        QStringLiteral("broker"),     QStringLiteral("bot"),          QStringLiteral("strategy"),
        QStringLiteral("signal"),
    };
    return words;
}

const QStringList &forbiddenPrefixes()
{
    static const QStringList prefixes = {
        QStringLiteral("trading"),    QStringLiteral("broker"),      QStringLiteral("oneclick"),
        QStringLiteral("ordertype"),  QStringLiteral("orderentry"),  QStringLiteral("orderticket"),
        QStringLiteral("orderpanel"), QStringLiteral("bot"),         QStringLiteral("strategy"),
        QStringLiteral("credential"), QStringLiteral("password"),    QStringLiteral("token"),
        QStringLiteral("secret"),     QStringLiteral("apikey"),      QStringLiteral("risk"),
        QStringLiteral("execution"),  QStringLiteral("position"),    QStringLiteral("signal"),
        QStringLiteral("account"),    QStringLiteral("login"),       QStringLiteral("server"),
        QStringLiteral("owner"),      QStringLiteral("email"),       QStringLiteral("userid"),
        QStringLiteral("memberid"),   QStringLiteral("accesstoken"), QStringLiteral("refreshtoken"),
    };
    return prefixes;
}

bool safeKey(const QString &key)
{
    if (key.isEmpty() || key.size() > 200 || nativeChartHasControlCharacter(key))
        return false;
    if (key.compare(u"__proto__", Qt::CaseInsensitive) == 0)
        return false;
    QString normal = key;
    normal.remove(u'-').remove(u'_').remove(u' ');
    normal = normal.toLower();
    if (forbiddenWords().contains(normal))
        return false;
    return std::none_of(forbiddenPrefixes().begin(), forbiddenPrefixes().end(),
                        [&](const QString &prefix) { return normal.startsWith(prefix); });
}

// The two source entries of the renko and point-and-figure styles, allowed by their full path.
bool allowedSource(const QString &path, const QJsonValue &value)
{
    for (const char *style : {"renkoStyle", "pnfStyle"}) {
        const QString base = QStringLiteral("mainSourceProperties.") + QString::fromLatin1(style);
        if (path == base + QStringLiteral(".inputs.sources"))
            return value.isString() && value.toString().size() <= 200;
        if (path == base + QStringLiteral(".inputInfo.sources")) {
            const QJsonObject info = value.toObject();
            return value.isObject() && info.size() == 1 && info.value(u"name").isString();
        }
    }
    return false;
}

// The bounded tree reader of one content read: the value count is shared by its three sections.
class VisualReader {
public:
    // The value as kept, or none when it is dropped.
    std::optional<QJsonValue> read(const QJsonValue &value, int depth, const QString &path)
    {
        if (++m_count > kMaximumValues || depth > kMaximumDepth)
            return std::nullopt;
        switch (value.type()) {
        case QJsonValue::Null:
        case QJsonValue::Bool:
            return value;
        case QJsonValue::String:
            if (value.toString().toUtf8().size() <= kMaximumTextBytes)
                return value;
            return std::nullopt;
        case QJsonValue::Double: {
            const double v = value.toDouble();
            if (std::isfinite(v) && std::abs(v) <= kMaximumMagnitude)
                return value;
            return std::nullopt;
        }
        case QJsonValue::Array: {
            const QJsonArray items = value.toArray();
            if (items.size() > kMaximumItems)
                return std::nullopt;
            QJsonArray out;
            // One unacceptable item drops the whole list.
            for (const QJsonValue &item : items) {
                const auto kept = read(item, depth + 1, path + QStringLiteral("[]"));
                if (!kept)
                    return std::nullopt;
                out.append(*kept);
            }
            return out;
        }
        case QJsonValue::Object: {
            const QJsonObject entries = value.toObject();
            QJsonObject out;
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                const QString child = path.isEmpty() ? it.key() : path + u'.' + it.key();
                if (!safeKey(it.key()) && !allowedSource(child, it.value()))
                    continue;
                const auto kept = read(it.value(), depth + 1, child);
                if (!kept)
                    continue;
                if (it.key() == u"sessionId" && kept->toString() != u"regular" && kept->toString() != u"extended")
                    continue;
                out.insert(it.key(), *kept);
            }
            return out;
        }
        case QJsonValue::Undefined:
            break;
        }
        return std::nullopt;
    }

private:
    int m_count = 0;
};

std::optional<QJsonObject> nativeExtension(const QJsonValue &value)
{
    const QJsonObject extension = value.toObject();
    const QJsonValue appearance = extension.value(u"appearance");
    const QJsonValue visibility = extension.value(u"companyVisibility");
    if (!value.isObject() || !appearance.isObject() || !visibility.isObject()
        || !extension.value(u"version").isDouble() || extension.value(u"version").toDouble() != 1)
        return std::nullopt;
    try {
        NativeChartAppearance::read(appearance, NativeCompanyVisibility::read(visibility));
    } catch (const FormatError &) {
        return std::nullopt;
    }
    // Kept as given: a partial appearance stays partial.
    return QJsonObject{{QStringLiteral("version"), 1},
                       {QStringLiteral("appearance"), appearance},
                       {QStringLiteral("companyVisibility"), visibility}};
}

} // namespace

bool nativeChartHasControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

std::optional<QJsonObject> nativeChartReadTemplateContent(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject source = value.toObject();
    QJsonObject content;
    const QJsonValue version = source.value(u"version");
    if (version.isDouble()) {
        const double v = version.toDouble();
        if (std::isfinite(v) && v >= 0 && v <= 1000000 && v == std::floor(v))
            content.insert(QStringLiteral("version"), qint64(v));
    }
    VisualReader reader;
    bool kept = false;
    for (const char *name : {"chartProperties", "mainSourceProperties", "sessions"}) {
        const QString key = QString::fromLatin1(name);
        const QJsonValue section = source.value(key);
        if (!section.isObject())
            continue;
        const auto read = reader.read(section, 0, key);
        if (read && read->isObject() && !read->toObject().isEmpty()) {
            content.insert(key, *read);
            kept = true;
        }
    }
    if (const auto extension = nativeExtension(source.value(u"nativeAppearance"))) {
        content.insert(QStringLiteral("nativeAppearance"), *extension);
        kept = true;
    }
    // A version alone is not content.
    if (!kept || QJsonDocument(content).toJson(QJsonDocument::Compact).size() > kMaximumContentBytes)
        return std::nullopt;
    return content;
}

QJsonObject nativeChartTemplateExtension(const NativeChartAppearance &appearance)
{
    return QJsonObject{{QStringLiteral("version"), 1},
                       {QStringLiteral("appearance"), appearance.toJson()},
                       {QStringLiteral("companyVisibility"), appearance.companyVisibility().toJson()}};
}

} // namespace dez
